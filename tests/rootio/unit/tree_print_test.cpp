// Checks TTree::Print's summary against ROOT's layout and sizes, for a small tree before and
// after it is written, for a compressed tree, and for names and titles too long for their columns.
#include "TFile.h"
#include "TTree.h"
#include "compression.h"
#include "rootio/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Turns each space into a middle dot (two bytes in UTF-8) so that a shifted column shows in a
// failure message. It serves the messages only; the comparisons use the text as printed.
std::string visible(std::string s)
{
   std::string out;
   for (char c : s)
      out += c == ' ' ? std::string("\xc2\xb7") : std::string(1, c);
   return out;
}

// Members are built in the order they are declared, so the file is already open when the tree is
// created and the tree goes into it; that is why nothing here deletes the tree. The branches hold
// the addresses of one, two and three, so an object of this type must stay where it was built.
struct simple_tree {
   TFile file{"print_test.root", "recreate", "", 1};
   TTree *tree = new TTree("tree", "fake data", 99);
   int one = 0;
   float two = 0;
   char three[16] = {};

   simple_tree()
   {
      tree->Branch("one", &one, "one/I");
      tree->Branch("two", &two, "two/F");
      tree->Branch("three", three, "three/C");
      const char *words[] = {"uno", "dos", "tres", "quatro"};
      // Fill() reads the current values through the branch addresses, so all three are set before
      // each call. The longest word, "quatro", takes 7 bytes with its final zero and fits in
      // three.
      for (int i = 0; i < 4; ++i) {
         one = i + 1;
         two = 1.1f * float(i + 1);
         std::strcpy(three, words[i]);
         tree->Fill();
      }
   }
};

// GoogleTest redirects standard output itself, so whatever Print() writes there is caught, however
// it writes it. Only one capture can be active at a time, so calls to this function can't be
// nested.
std::string printed(const TTree &t)
{
   testing::internal::CaptureStdout();
   t.Print("");
   return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(TreePrint, BeforeWriteEveryBasketIsInMemory)
{
   simple_tree s;
   // The whole text is compared, so an extra or missing line fails too. Nothing has been written
   // yet: the tree's File Size is 0 and each branch counts 0 baskets, with its data still in
   // memory.
   const std::string want =
      "******************************************************************************\n"
      "*Tree    :tree      : fake data                                              *\n"
      "*Entries :        4 : Total =            2247 bytes  File  Size =          0 *\n"
      "*        :          : Tree compression factor =   1.00                       *\n"
      "******************************************************************************\n"
      "*Br    0 :one       : one/I                                                  *\n"
      "*Entries :        4 : Total  Size=        638 bytes  One basket in memory    *\n"
      "*Baskets :        0 : Basket Size=      32000 bytes  Compression=   1.00     *\n"
      "*............................................................................*\n"
      "*Br    1 :two       : two/F                                                  *\n"
      "*Entries :        4 : Total  Size=        638 bytes  One basket in memory    *\n"
      "*Baskets :        0 : Basket Size=      32000 bytes  Compression=   1.00     *\n"
      "*............................................................................*\n"
      "*Br    2 :three     : three/C                                                *\n"
      "*Entries :        4 : Total  Size=        674 bytes  One basket in memory    *\n"
      "*Baskets :        0 : Basket Size=      32000 bytes  Compression=   1.00     *\n"
      "*............................................................................*\n";
   std::string got = printed(*s.tree);
   EXPECT_EQ(got, want) << visible(got);
}

TEST(TreePrint, AfterWriteSizesComeFromTheFile)
{
   simple_tree s;
   // Writing moves each branch's basket from memory to the file: the branches now count 1 basket
   // and show a File Size, and the tree's Total falls from 2247 to 2078.
   s.tree->Write();
   std::string got = printed(*s.tree);
   // Total = key length 47 + 288 bytes of baskets + 1743 bytes of the tree object.
   EXPECT_NE(got.find("*Entries :        4 : Total =            2078 bytes  File  Size = "), std::string::npos)
      << got;
   // The three branches are looked for as one block, so their order and the lines between them
   // count as well. Their file sizes add up to the basket bytes in the Total above: 86 + 86 + 116
   // = 288. A numeric branch has 4 values of 4 bytes, so 16 of its 86 bytes are data.
   const char *branches =
      "*Br    0 :one       : one/I                                                  *\n"
      "*Entries :        4 : Total  Size=        560 bytes  File Size  =         86 *\n"
      "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.00     *\n"
      "*............................................................................*\n"
      "*Br    1 :two       : two/F                                                  *\n"
      "*Entries :        4 : Total  Size=        560 bytes  File Size  =         86 *\n"
      "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.00     *\n"
      "*............................................................................*\n"
      "*Br    2 :three     : three/C                                                *\n"
      "*Entries :        4 : Total  Size=        598 bytes  File Size  =        116 *\n"
      "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.00     *\n"
      "*............................................................................*\n";
   EXPECT_NE(got.find(branches), std::string::npos) << visible(got);
}

TEST(TreePrint, LongNamesAndTitles)
{
   TFile file("print_long.root", "recreate", "", 1);
   TTree *t = new TTree("tree1", "Reconstruction ntuple", 99);
   // All three branches can share x because the tree is never filled; only their names and titles
   // matter here.
   float x = 0;
   // 80 characters are more than the whole 78-column line, so neither this name nor its title, 82
   // characters with "/F", can fit.
   std::string long_leaf(80, 'q');
   t->Branch("std_PHOMA_correct", &x, "std_PHOMA_correct/F");
   t->Branch(long_leaf.c_str(), &x, (long_leaf + "/F").c_str());
   // Without a type after a slash the leaf counts as a float, so the variable bound to it must be
   // one.
   t->Branch("untyped", &x, "untyped");
   std::string got = printed(*t);
   // The name is longer than its 10-column field, so it pushes the title right and the padding
   // shrinks to keep the closing star in column 78: 10 + 17 + 3 + 19 + 28 + 1 = 78.
   std::string wide = "*Br    0 :std_PHOMA_correct : std_PHOMA_correct/F" + std::string(28, ' ') + "*\n";
   EXPECT_NE(got.find(wide), std::string::npos) << visible(got);
   // A title that can't fit is moved to a continuation line of its own.
   std::string cont = "*Br    1 :" + long_leaf + " : " + std::string(0, ' ') + "*\n*         | " + long_leaf + "/F*\n";
   EXPECT_NE(got.find(cont), std::string::npos) << visible(got);
   // A leaf list without a type names the leaf's type.
   EXPECT_NE(got.find("*Br    2 :untyped   : Float_t                                                *"), std::string::npos) << visible(got);
}

// The compression factors are rounded to two places, not cut: this tree's are x.xx5 or more in
// their third place with each deflate library, whose sizes differ.
TEST(TreePrint, CompressedTreeRoundsItsFactors)
{
   TFile file("print_compressed.root", "recreate", "", 1);
   TTree *t = new TTree("tree", "compressed", 99);
   float x = 0;
   double y = 0;
   t->Branch("x", &x, "x/F");
   t->Branch("y", &y, "y/D");
   for (int i = 0; i < 140; ++i) {
      // i * 7 reaches at most 973, so the remainder changes nothing for 140 entries: x climbs from
      // 0 to 9.73 in steps of 0.07. Changing the loop or either formula changes the data and so
      // the sizes expected below.
      x = 0.01f * float(i * 7 % 1000);
      y = 0.001 * i;
      t->Fill();
   }
   // The baskets must be in the file before printing, since the compressed sizes and the factors
   // come from there.
   t->Write();
   std::string got = printed(*t);
   // The tree's lines and each branch's; the tree's factor cut to two places would be 0.01 less
   // with each library.
   // isa-l's bytes for the tree's own record (not its baskets) differ with the processor's code
   // path (AVX-512 or not): there its File Size is left out.
   struct golden {
      // library is matched against the name the compressor gives; the other four are pieces of the
      // printout. The pieces for x and y leave out the branch's name line, but their Total Size,
      // 1094 or 1662, tells them apart.
      const char *library, *tree_size, *tree_factor, *x, *y;
   };
   // The factors fit the data bytes plus 68 per basket, divided by File Size. With libdeflate, x
   // has 140 * 4 + 68 = 628 and 628 / 577 = 1.088, printed as 1.09; y has 1188 / 759 = 1.565,
   // printed as 1.57; the tree has 1816 / 1336 = 1.359, printed as 1.36.
   const golden goldens[] = {
      {"libdeflate",
       "*Entries :      140 : Total =            3106 bytes  File  Size =       1753 *\n",
       "*        :          : Tree compression factor =   1.36                       *\n",
       "*Entries :      140 : Total  Size=       1094 bytes  File Size  =        577 *\n"
       "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.09     *\n",
       "*Entries :      140 : Total  Size=       1662 bytes  File Size  =        759 *\n"
       "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.57     *\n"},
      {"isa-l",
       "*Entries :      140 : Total =            3106 bytes  File  Size =",
       "*        :          : Tree compression factor =   1.31                       *\n",
       "*Entries :      140 : Total  Size=       1094 bytes  File Size  =        576 *\n"
       "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.09     *\n",
       "*Entries :      140 : Total  Size=       1662 bytes  File Size  =        812 *\n"
       "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.46     *\n"},
      {"zlib",
       "*Entries :      140 : Total =            3106 bytes  File  Size =       1719 *\n",
       "*        :          : Tree compression factor =   1.42                       *\n",
       "*Entries :      140 : Total  Size=       1094 bytes  File Size  =        531 *\n"
       "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.18     *\n",
       "*Entries :      140 : Total  Size=       1662 bytes  File Size  =        752 *\n"
       "*Baskets :        1 : Basket Size=      32000 bytes  Compression=   1.58     *\n"},
   };
   const golden *g = nullptr;
   for (const golden &c : goldens)
      if (std::strcmp(c.library, rootio::compressor::library()) == 0)
         g = &c;
   // A library without a row in the table ends the test here, before g is dereferenced. The
   // message gives its name and the full printout, from which a new row can be filled in.
   ASSERT_NE(g, nullptr) << rootio::compressor::library() << "\n" << got;
   // Each piece is searched for on its own, so a failure shows which one is missing, and the parts
   // of the printout that no piece covers may vary.
   for (const char *part : {g->tree_size, g->tree_factor, g->x, g->y})
      EXPECT_NE(got.find(part), std::string::npos) << visible(part) << "\n" << visible(got);
}

// Checks implicit multi-threading: a tree written with its baskets compressed on 2, 3 or 8
// threads is byte for byte the file of one thread, whatever the branch types or the compression
// level; what Print shows mid-way is the same too. The file takes the thread count it was created
// with: switching the threads on or off while it is written changes nothing.
#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"
#include "rootio/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const unsigned char kUuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct written {
   std::string bytes;
   std::string printed; // Print in the middle of the fills
};

std::string file_bytes(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// When the threads are switched: before the file (0 entries in), or after some entries.
struct plan {
   unsigned threads;
   int compress;
   long switch_on_at = 0;   // EnableImplicitMT(threads) once this many entries are filled (0: before the file)
   long switch_off_at = -1; // DisableImplicitMT() then, if not negative
   bool delete_tree_first = false; // the tree is deleted before the file is closed, not written
};

written write_tree(const std::string &path, const plan &p)
{
   rootio::testing::set_fixed_clock(0x6a5c8a41u, kUuid);
   ROOT::DisableImplicitMT();
   if (p.switch_on_at == 0)
      ROOT::EnableImplicitMT(p.threads);
   written out;
   {
      TFile file(path.c_str(), "recreate", "threads", p.compress);
      auto *tree = new TTree("tree1", "many baskets", 99);
      float f[3] = {};
      double d = 0;
      int i = 0;
      short s = 0;
      long long l = 0;
      char c = 0;
      bool o = false;
      char text[400] = {};
      tree->Branch("f0", &f[0], "f0/F", 4000);
      tree->Branch("text", text, "text/C", 2000);
      tree->Branch("f1", &f[1], "f1/F");
      tree->Branch("d", &d, "d/D", 6000);
      tree->Branch("i", &i, "i/I", 3000);
      tree->Branch("s", &s, "s/S", 1500);
      tree->Branch("f2", &f[2], "f2/F", 5000);
      tree->Branch("l", &l, "l/L", 8000);
      tree->Branch("c", &c, "c/B", 1000);
      tree->Branch("o", &o, "o/O", 1000);
      const long entries = 30000;
      unsigned x = 12345;
      for (long e = 0; e < entries; ++e) {
         if (e == p.switch_on_at && e > 0)
            ROOT::EnableImplicitMT(p.threads);
         if (e == p.switch_off_at)
            ROOT::DisableImplicitMT();
         x = x * 1103515245u + 12345u;
         f[0] = 0.5f * float(e % 200);
         f[1] = float(x >> 16) / 65536.0f;
         f[2] = 3.0f + 0.001f * float(e);
         d = 1e-3 * double(x % 100000);
         i = int(e) * 7;
         s = short(x >> 20);
         l = (long long)(e) << 20;
         c = char(e % 100);
         o = (x >> 5) & 1;
         // Mostly short values, now and then one of 300 bytes (a five-byte length).
         std::size_t len = (e % 997 == 0) ? 300 : (x >> 8) % 24;
         for (std::size_t k = 0; k < len; ++k)
            text[k] = char('a' + (k + e) % 26);
         text[len] = 0;
         tree->Fill();
         if (e == entries / 2) {
            testing::internal::CaptureStdout();
            tree->Print();
            out.printed = testing::internal::GetCapturedStdout();
         }
      }
      if (p.delete_tree_first)
         delete tree;
      else
         tree->Write();
      file.Close();
   }
   ROOT::DisableImplicitMT();
   rootio::testing::use_real_clock();
   out.bytes = file_bytes(path);
   std::remove(path.c_str());
   return out;
}

} // namespace

TEST(ImplicitMT, SwitchAndPoolSize)
{
   ROOT::DisableImplicitMT();
   EXPECT_FALSE(ROOT::IsImplicitMTEnabled());
   EXPECT_EQ(ROOT::GetThreadPoolSize(), 0u);
   ROOT::EnableImplicitMT(3);
   EXPECT_TRUE(ROOT::IsImplicitMTEnabled());
   EXPECT_EQ(ROOT::GetThreadPoolSize(), 3u);
   ROOT::EnableImplicitMT();
   EXPECT_GE(ROOT::GetThreadPoolSize(), 1u); // one a core
   ROOT::DisableImplicitMT();
   EXPECT_EQ(ROOT::GetThreadPoolSize(), 0u);
}

TEST(ImplicitMT, SameBytesOnAnyNumberOfThreads)
{
   for (int compress : {1, 6}) {
      const written one = write_tree("implicit_mt_same.root", {0, compress, -1});
      ASSERT_GT(one.bytes.size(), 100000u);
      ASSERT_NE(one.printed.find("*Br    1 :text"), std::string::npos);
      const plan plans[] = {
         {2, compress},
         {3, compress},
         {8, compress},
         {8, compress, 7000},        // switched on mid-tree: the file stays on one thread
         {3, compress, 0, 16000},    // switched off before Print: the file keeps its threads
         {2, compress, 5000, 25000}, // on and off between baskets of other branches: one thread
      };
      for (const plan &p : plans) {
         const unsigned long before = rootio::testing::baskets_compressed_on_threads();
         const written mt = write_tree("implicit_mt_same.root", p);
         if (p.switch_on_at == 0)
            EXPECT_GT(rootio::testing::baskets_compressed_on_threads(), before + 50);
         else
            EXPECT_EQ(rootio::testing::baskets_compressed_on_threads(), before);
         SCOPED_TRACE("compress " + std::to_string(compress) + ", " + std::to_string(p.threads) + " threads from entry " +
                      std::to_string(p.switch_on_at) + " to " + std::to_string(p.switch_off_at));
         EXPECT_EQ(mt.printed, one.printed);
         ASSERT_EQ(mt.bytes.size(), one.bytes.size());
         EXPECT_TRUE(mt.bytes == one.bytes) << "first difference at byte "
                                            << std::mismatch(mt.bytes.begin(), mt.bytes.end(), one.bytes.begin()).first -
                                                  mt.bytes.begin();
      }
   }
}

// A tree deleted with baskets in flight: they reach the file before the branches go.
TEST(ImplicitMT, TreeDeletedWhileBasketsAreInFlight)
{
   const written one = write_tree("implicit_mt_deleted.root", {0, 1, -1, -1, true});
   const written mt = write_tree("implicit_mt_deleted.root", {8, 1, 0, -1, true});
   EXPECT_TRUE(mt.bytes == one.bytes);
}

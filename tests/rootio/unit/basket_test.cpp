// Checks the baskets of a branch: where ROOT's rule closes a basket (exactly at its size, on
// branches of 8-, 4- and 2-byte values and of text) and the bytes of one text basket's record,
// from its key header through its entry offset table.
#include "TFile.h"
#include "TTree.h"
#include "access.h"
#include "branch_data.h"
#include "file_format.h"
#include "key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The key length of the baskets of branch in tree: a 64-bit key and the basket header.
std::int32_t basket_keylen(const char *branch, const char *tree)
{
   rootio::key_header k;
   k.fVersion = rootio::kLargeKeyVersion;
   k.fClassName = "TBasket";
   k.fName = branch;
   k.fTitle = tree;
   return k.header_length() + rootio::basket_header::length();
}

std::uint32_t be32(const std::uint8_t *p)
{
   return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

} // namespace

// ROOT writes a basket once the bytes so far (key included), twice the offset table's share and
// one more entry reach the basket size. Each basket size here is chosen so that entry N lands
// exactly on it: every basket then holds N entries, not N + 1.
TEST(Basket, ClosesExactlyAtItsSize)
{
   struct row {
      const char *leaflist;
      std::int32_t value_bytes; // bytes of one entry in the basket
      std::int32_t table_bytes; // twice the offset table's 4 bytes an entry, for text
      std::int32_t per_basket;  // N
   };
   const row rows[] = {
      {"d/D", 8, 0, 10},
      {"i/I", 4, 0, 15},
      {"s/S", 2, 0, 20},
      {"c/C", 10, 8, 60}, // nine letters and their length byte
   };
   TFile file("basket_boundary.root", "recreate", "", 0);
   ASSERT_FALSE(file.IsZombie());
   auto *tree = new TTree("t", "boundaries", 99);
   union {
      double d;
      int i;
      short s;
   } value{};
   char text[16] = "ninechars";
   std::vector<TBranch *> branches;
   for (const row &r : rows) {
      std::string name(r.leaflist, 1);
      std::int32_t keylen = basket_keylen(name.c_str(), "t");
      std::int32_t size = keylen + (r.value_bytes + r.table_bytes) * r.per_basket + r.value_bytes;
      void *address = r.leaflist[2] == 'C' ? static_cast<void *>(text) : static_cast<void *>(&value);
      TBranch *b = tree->Branch(name.c_str(), address, r.leaflist, size);
      ASSERT_NE(b, nullptr);
      const rootio::branch_data &d = rootio::access::data(*b);
      ASSERT_EQ(d.basket_keylen(), keylen) << r.leaflist;
      ASSERT_EQ(d.basket_size(), size) << r.leaflist << ": below the smallest basket size";
      branches.push_back(b);
   }
   // Every branch gets its own entries; the others fill alongside.
   for (std::size_t k = 0; k < branches.size(); ++k) {
      const rootio::branch_data &d = rootio::access::data(*branches[k]);
      const row &r = rows[k];
      while (d.entries() < 3 * r.per_basket)
         tree->Fill();
      std::vector<std::int64_t> want;
      for (std::int64_t e = 0; e <= d.entries(); e += r.per_basket)
         want.push_back(e);
      EXPECT_EQ(d.basket_entry(), want) << r.leaflist;
      EXPECT_EQ(d.write_basket_count(), static_cast<std::int32_t>(want.size()) - 1) << r.leaflist;
      EXPECT_EQ(d.open_entries(), 0) << r.leaflist;
   }
}

// A text basket on disk: key header, basket header, the entries as ROOT strings, then the entry
// offset table (its length fNevBuf + 1, each entry's offset from the start of the key, a closing 0).
TEST(Basket, TextBasketRecordByteByByte)
{
   std::int64_t seek = 0;
   std::int32_t nbytes = 0;
   const std::int32_t keylen = basket_keylen("c", "t");
   {
      TFile file("basket_text.root", "recreate", "", 0);
      ASSERT_FALSE(file.IsZombie());
      auto *tree = new TTree("t", "text", 99);
      char text[8] = {};
      TBranch *b = tree->Branch("c", text, "c/C");
      for (const char *s : {"a", "bb", "ccc"}) {
         std::strcpy(text, s);
         tree->Fill();
      }
      tree->Write();
      const rootio::branch_data &d = rootio::access::data(*b);
      ASSERT_EQ(d.basket_seek().size(), 1u);
      seek = d.basket_seek()[0];
      nbytes = d.basket_bytes()[0];
      file.Close();
   }
   std::ifstream in("basket_text.root", std::ios::binary);
   std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   ASSERT_GE(all.size(), static_cast<std::size_t>(seek + nbytes));
   const std::uint8_t *rec = all.data() + seek;
   const std::uint32_t k = static_cast<std::uint32_t>(keylen);
   const std::uint32_t entries_bytes = 2 + 3 + 4;
   EXPECT_EQ(be32(rec), static_cast<std::uint32_t>(nbytes));
   EXPECT_EQ(static_cast<std::uint32_t>(nbytes), k + entries_bytes + 4 * 5);
   // The basket header: version 2, fBufferSize, fNevBufSize (the offset table's length), fNevBuf,
   // fLast, and 0 for a header alone.
   const std::uint8_t *h = rec + keylen - rootio::basket_header::length();
   EXPECT_EQ(h[0], 0);
   EXPECT_EQ(h[1], 2);
   EXPECT_EQ(be32(h + 2), 32000u);
   EXPECT_EQ(be32(h + 6), 1000u);
   EXPECT_EQ(be32(h + 10), 3u);
   EXPECT_EQ(be32(h + 14), k + entries_bytes);
   EXPECT_EQ(h[18], 0);
   const std::uint8_t *data = rec + keylen;
   const std::vector<std::uint8_t> want_entries{1, 'a', 2, 'b', 'b', 3, 'c', 'c', 'c'};
   EXPECT_EQ(std::vector<std::uint8_t>(data, data + entries_bytes), want_entries);
   const std::uint8_t *table = data + entries_bytes;
   EXPECT_EQ(be32(table), 4u);
   EXPECT_EQ(be32(table + 4), k);
   EXPECT_EQ(be32(table + 8), k + 2);
   EXPECT_EQ(be32(table + 12), k + 5);
   EXPECT_EQ(be32(table + 16), 0u);
}

// Branches of 4-byte values are filled through slots that the tree keeps side by side: a branch
// added after some fills, which moves them, and a branch whose address is taken away, which
// stores zeros, keep every value where ROOT puts it.
TEST(Basket, FillSlotsFollowNewBranchesAndMissingAddresses)
{
   TTree tree("t", "slots", 99); // in memory: no file
   float f = 0;
   int i = 0;
   TBranch *bf = tree.Branch("f", &f, "f/F");
   for (int e = 0; e < 3; ++e) {
      f = 1.5f * float(e + 1);
      tree.Fill();
   }
   std::vector<TBranch *> more;
   for (int k = 0; k < 20; ++k) // enough new slots for the tree to move them
      more.push_back(tree.Branch(("i" + std::to_string(k)).c_str(), &i, ("i" + std::to_string(k) + "/I").c_str()));
   i = 7;
   f = 9.0f;
   tree.Fill();
   bf->SetAddress(nullptr);
   tree.Fill();
   const rootio::branch_data &df = rootio::access::data(*bf);
   const rootio::branch_data &di = rootio::access::data(*more.back());
   EXPECT_EQ(df.entries(), 5);
   EXPECT_EQ(df.open_entries(), 5);
   EXPECT_EQ(df.open_last(), df.basket_keylen() + 20);
   EXPECT_EQ(di.entries(), 2);
   EXPECT_EQ(di.open_last(), di.basket_keylen() + 8);
   const std::uint8_t *p = df.open_data();
   const float want[] = {1.5f, 3.0f, 4.5f, 9.0f, 0.0f};
   for (int e = 0; e < 5; ++e) {
      std::uint32_t bits = be32(p + 4 * e);
      float got;
      std::memcpy(&got, &bits, 4);
      EXPECT_EQ(got, want[e]) << "entry " << e;
   }
   EXPECT_EQ(be32(di.open_data()), 7u);
   EXPECT_EQ(be32(di.open_data() + 4), 7u);
}

// Checks the sizes that decide where records go: key header lengths in both seek widths, basket
// key lengths, allocation at the end of the file, the free-segment record and the file header's
// switch to 64-bit seeks.
#include "byte_buffer.h"
#include "directory_writer.h"
#include "file_format.h"
#include "file_space.h"
#include "key.h"

#include <gtest/gtest.h>

TEST(FileLayout, KeyHeaderLengths)
{
   rootio::key_header k;
   k.fClassName = "TTree";
   k.fName = "tree";
   k.fTitle = "fake data";
   EXPECT_EQ(k.header_length(), 47); // 26 + 6 + 5 + 10
   k.fVersion = rootio::kLargeKeyVersion;
   EXPECT_EQ(k.header_length(), 55);
   rootio::byte_buffer b;
   k.write(b);
   EXPECT_EQ(b.size(), 55u);

   // A basket of branch "Eacc" in tree "tree1": large key, then the 19-byte basket header.
   rootio::key_header basket;
   basket.fVersion = rootio::kLargeKeyVersion;
   basket.fClassName = "TBasket";
   basket.fName = "Eacc";
   basket.fTitle = "tree1";
   EXPECT_EQ(basket.header_length() + 19, 72);
}

TEST(FileLayout, SpaceIsTakenFromTheEnd)
{
   rootio::file_space s(100, false);
   EXPECT_EQ(s.allocate(118), 100);
   EXPECT_EQ(s.allocate(86), 218);
   EXPECT_EQ(s.end(), 304);
   EXPECT_FALSE(s.large_at_end());
   rootio::byte_buffer b;
   s.write_free_segments(b);
   ASSERT_EQ(static_cast<std::int32_t>(b.size()), s.free_segments_length());
   // version 1, first free byte 304, last 2000000000
   EXPECT_EQ(std::vector<std::uint8_t>(b.data(), b.data() + b.size()),
             (std::vector<std::uint8_t>{0, 1, 0, 0, 0x01, 0x30, 0x77, 0x35, 0x94, 0x00}));
}

TEST(FileLayout, PastTwoGigabytesSeeksAreSixtyFourBits)
{
   rootio::file_space s(100, false);
   s.allocate(rootio::kStartBigFile - 100);
   EXPECT_FALSE(s.large_at_end());
   s.allocate(2000);
   EXPECT_TRUE(s.large_at_end());
   rootio::byte_buffer b;
   s.write_free_segments(b);
   ASSERT_EQ(b.size(), 18u);
   EXPECT_EQ(b.data()[1], 0xe9); // version 1001
   // The free segment's end moved on by ROOT's step of 10^9 bytes.
   std::uint64_t last = 0;
   for (int i = 10; i < 18; ++i)
      last = (last << 8) | b.data()[i];
   EXPECT_EQ(last, 3000000000ULL);

   rootio::file_space forced(100, true);
   EXPECT_TRUE(forced.large_at_end());
   EXPECT_EQ(forced.free_segments_length(), 18);
}

// The one rule for the switch to 64-bit seeks: a record that reaches past 2 000 000 000 bytes.
TEST(FileLayout, SixtyFourBitSeeksStartPastExactlyTwoBillion)
{
   EXPECT_FALSE(rootio::needs_large_seeks(1999999999));
   EXPECT_FALSE(rootio::needs_large_seeks(2000000000));
   EXPECT_TRUE(rootio::needs_large_seeks(2000000001));
   rootio::file_space s(100, false);
   s.allocate(2000000000 - 100);
   EXPECT_FALSE(s.large_at_end());
   EXPECT_EQ(s.free_segments_length(), 10);
   s.allocate(1);
   EXPECT_TRUE(s.large_at_end());
   EXPECT_EQ(s.free_segments_length(), 18); // the free segment's end moved past 2 000 000 000 too
}

namespace {
std::uint64_t big_endian(const rootio::byte_buffer &b, std::size_t at, int bytes)
{
   std::uint64_t v = 0;
   for (int i = 0; i < bytes; ++i)
      v = (v << 8) | b.data()[at + static_cast<std::size_t>(i)];
   return v;
}
} // namespace

// The file header at either side of the switch: a file that ends exactly at 2 000 000 000 bytes
// keeps ROOT's small header (its keys are small too); one byte more takes 64-bit seeks.
TEST(FileLayout, FileHeaderTakesSixtyFourBitSeeksOnlyPastTwoBillion)
{
   const rootio::directory_writer file("never-created.root", "never-created.root", "", 1);
   struct case_ {
      std::int64_t end;
      bool large;
   };
   for (const case_ c : {case_{1999999999, false}, case_{2000000000, false}, case_{2000000001, true}}) {
      SCOPED_TRACE(c.end);
      const rootio::byte_buffer h = file.header_bytes(c.end);
      ASSERT_EQ(h.size(), static_cast<std::size_t>(rootio::kBEGIN));
      EXPECT_EQ(big_endian(h, 4, 4), static_cast<std::uint64_t>(rootio::kRootVersion) +
                                        (c.large ? rootio::kLargeFileVersionOffset : 0));
      // fEND follows "root", fVersion and fBEGIN, in 4 or 8 bytes; fUnits says which.
      EXPECT_EQ(big_endian(h, 12, c.large ? 8 : 4), static_cast<std::uint64_t>(c.end));
      EXPECT_EQ(h.data()[c.large ? 40 : 32], c.large ? 8 : 4);
   }
}

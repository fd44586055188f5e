// Checks ROOT's compression framing: "ZL" block headers with little-endian sizes, blocks of at
// most 16 MiB - 1, zlib streams that zlib itself inflates, and raw storage when nothing is gained.
#include "codec.h"
#include "compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

using bytes = std::vector<std::uint8_t>;

namespace {
struct block {
   std::size_t packed, unpacked;
   bytes data;
};

std::size_t le24(const std::uint8_t *p) { return p[0] | (std::size_t(p[1]) << 8) | (std::size_t(p[2]) << 16); }

std::vector<block> split_blocks(const bytes &framed)
{
   std::vector<block> out;
   for (std::size_t pos = 0; pos < framed.size();) {
      EXPECT_GE(framed.size() - pos, rootio::kBlockHeaderBytes);
      const std::uint8_t *h = framed.data() + pos;
      EXPECT_EQ(h[0], 'Z');
      EXPECT_EQ(h[1], 'L');
      EXPECT_EQ(h[2], 8);
      block b{le24(h + 3), le24(h + 6), {}};
      b.data.assign(h + rootio::kBlockHeaderBytes, h + rootio::kBlockHeaderBytes + b.packed);
      out.push_back(b);
      pos += rootio::kBlockHeaderBytes + b.packed;
   }
   return out;
}

bytes inflate_with_zlib(const block &b)
{
   bytes out(b.unpacked);
   uLongf n = static_cast<uLongf>(out.size());
   EXPECT_EQ(uncompress(out.data(), &n, b.data.data(), static_cast<uLong>(b.data.size())), Z_OK);
   EXPECT_EQ(n, b.unpacked);
   return out;
}

// The compressor's framed output, or nothing when it stores the payload raw.
bytes framed(rootio::compressor &c, const bytes &in)
{
   bytes out(in.size());
   const std::size_t n = c.compress_into(in.data(), in.size(), out.data());
   out.resize(n);
   return out;
}

bytes float_columns(std::size_t n)
{
   bytes v(n);
   std::mt19937 rng(42);
   for (std::size_t i = 0; i < n; i += 4) {
      float f = 1.5f + float(rng() % 1000) / 100.0f;
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      for (int k = 0; k < 4 && i + k < n; ++k)
         v[i + k] = std::uint8_t(u >> (24 - 8 * k));
   }
   return v;
}
} // namespace

TEST(Compression, OneBlockIsAZlibStreamAtTheLevel)
{
   rootio::compressor c(1);
   bytes in = float_columns(32000);
   bytes out = framed(c, in);
   ASSERT_FALSE(out.empty()) << rootio::compressor::library();
   auto blocks = split_blocks(out);
   ASSERT_EQ(blocks.size(), 1u);
   EXPECT_EQ(blocks[0].unpacked, in.size());
   EXPECT_EQ(blocks[0].data[0] & 0x0f, 8); // zlib header: deflate
   EXPECT_EQ(((blocks[0].data[0] << 8) | blocks[0].data[1]) % 31, 0);
   // 78 01: a 32 KiB window and the level bits of the fastest level, as ROOT's level 1 writes.
   EXPECT_EQ(blocks[0].data[0], 0x78);
   EXPECT_EQ(blocks[0].data[1], 0x01);
   EXPECT_EQ(inflate_with_zlib(blocks[0]), in);
}

TEST(Compression, LargePayloadsSpanSeveralBlocks)
{
   rootio::compressor c(1);
   bytes in = float_columns(rootio::kMaxBlockBytes * 2 + 1000);
   bytes out = framed(c, in);
   ASSERT_FALSE(out.empty());
   auto blocks = split_blocks(out);
   ASSERT_EQ(blocks.size(), 3u);
   EXPECT_EQ(blocks[0].unpacked, rootio::kMaxBlockBytes);
   EXPECT_EQ(blocks[1].unpacked, rootio::kMaxBlockBytes);
   EXPECT_EQ(blocks[2].unpacked, 1000u);
   bytes joined;
   for (const auto &b : blocks) {
      bytes part = inflate_with_zlib(b);
      joined.insert(joined.end(), part.begin(), part.end());
   }
   EXPECT_EQ(joined, in);
}

TEST(Compression, StoredRawWhenNothingIsGained)
{
   std::mt19937 rng(7);
   bytes noise(5000);
   for (auto &x : noise)
      x = std::uint8_t(rng());
   rootio::compressor c(1);
   EXPECT_TRUE(framed(c, noise).empty());
   // Sixteen bytes can't shrink below sixteen with a 9-byte header and a zlib stream.
   EXPECT_TRUE(framed(c, bytes(16, 0)).empty());
   // Level 0 stores everything raw.
   rootio::compressor none(0);
   EXPECT_TRUE(framed(none, bytes(100000, 0)).empty());
   // The setting a file records and writes with: ROOT's default for a negative one, the
   // algorithm kept where this build writes it, deflate at the level where it does not (LZMA).
   EXPECT_EQ(rootio::file_setting(-1), 1);
   EXPECT_EQ(rootio::file_setting(1), 1);
   EXPECT_EQ(rootio::file_setting(101), 101);
   EXPECT_EQ(rootio::file_setting(0), 0);
   EXPECT_EQ(rootio::file_setting(207), 7);
   EXPECT_EQ(rootio::file_setting(505), rootio::setting_supported(505) ? 505 : 5);
}

// Checks that values become the bytes ROOT writes: big-endian numbers, strings with their two
// length forms, byte counts with versions, class tags and object references.
#include "byte_buffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using rootio::byte_buffer;
using bytes = std::vector<std::uint8_t>;

static bytes contents(const byte_buffer &b) { return bytes(b.data(), b.data() + b.size()); }

TEST(ByteBuffer, IntegersAreBigEndian)
{
   byte_buffer b;
   b.put_u8(0x01);
   b.put_u16(0x0203);
   b.put_u32(0x04050607);
   b.put_u64(0x08090a0b0c0d0e0fULL);
   b.put_i16(-2);
   b.put_i32(-300000000);
   b.put_i64(-30000000);
   EXPECT_EQ(contents(b), (bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
                                 0x0f, 0xff, 0xfe, 0xee, 0x1e, 0x5d, 0x00, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x36,
                                 0x3c, 0x80}));
}

TEST(ByteBuffer, FloatsKeepEveryBit)
{
   struct {
      float value;
      std::uint32_t bits;
   } cases[] = {
      {1.0f, 0x3f800000},  {-0.0f, 0x80000000}, {1.1f, 0x3f8ccccd},
      {std::numeric_limits<float>::max(), 0x7f7fffff},
      {std::numeric_limits<float>::denorm_min(), 0x00000001},
      {-std::numeric_limits<float>::infinity(), 0xff800000},
   };
   for (const auto &c : cases) {
      byte_buffer b;
      b.put_f32(c.value);
      EXPECT_EQ(contents(b), (bytes{std::uint8_t(c.bits >> 24), std::uint8_t(c.bits >> 16), std::uint8_t(c.bits >> 8),
                                    std::uint8_t(c.bits)}))
         << c.value;
   }
   byte_buffer d;
   d.put_f64(1.0);
   EXPECT_EQ(contents(d), (bytes{0x3f, 0xf0, 0, 0, 0, 0, 0, 0}));
}

TEST(ByteBuffer, StringsUseOneOrFiveLengthBytes)
{
   for (std::size_t n : {0u, 1u, 254u, 255u, 256u, 70000u}) {
      byte_buffer b;
      std::string s(n, 'x');
      b.put_string(s);
      if (n < 255) {
         ASSERT_EQ(b.size(), n + 1) << n;
         EXPECT_EQ(b.data()[0], n);
      } else {
         ASSERT_EQ(b.size(), n + 5) << n;
         EXPECT_EQ(b.data()[0], 255);
         std::uint32_t len = (std::uint32_t(b.data()[1]) << 24) | (std::uint32_t(b.data()[2]) << 16) |
                             (std::uint32_t(b.data()[3]) << 8) | b.data()[4];
         EXPECT_EQ(len, n);
      }
      EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data()) + b.size() - n, n), s);
   }
}

TEST(ByteBuffer, ByteCountCoversVersionAndBody)
{
   byte_buffer b;
   std::size_t outer = b.begin_object(19);
   std::size_t inner = b.begin_object(1);
   b.put_u32(7);
   b.end_object(inner);
   b.end_object(outer);
   // outer counts its version (2) and the inner object (4 + 2 + 4); inner its version and body.
   EXPECT_EQ(contents(b), (bytes{0x40, 0, 0, 12, 0, 19, 0x40, 0, 0, 6, 0, 1, 0, 0, 0, 7}));
}

TEST(ByteBuffer, ClassTagsAndReferencesCountFromTheKey)
{
   // With 47 key bytes before the buffer, as for a TTree record named "tree".
   byte_buffer b(47);
   int first = 0, second = 0;
   std::size_t slot;
   ASSERT_TRUE(b.begin_object_pointer(&first, "TBranch", slot));
   b.put_u8(0xaa);
   b.end_object_pointer(slot);
   ASSERT_TRUE(b.begin_object_pointer(&second, "TBranch", slot));
   b.end_object_pointer(slot);
   EXPECT_FALSE(b.begin_object_pointer(&first, "TBranch", slot));
   EXPECT_FALSE(b.begin_object_pointer(nullptr, "TBranch", slot));
   bytes want = {0x40, 0, 0, 13, 0xff, 0xff, 0xff, 0xff, 'T', 'B', 'r', 'a', 'n', 'c', 'h', 0, 0xaa,
                 // second object: count 4, then a reference to the class tag at 47 + 4 + 2 = 53
                 0x40, 0, 0, 4, 0x80, 0, 0, 53,
                 // the first object again: its count word was at 47 + 0, plus 2
                 0, 0, 0, 49,
                 // null pointer
                 0, 0, 0, 0};
   EXPECT_EQ(contents(b), want);
}

// interop_values.cpp - the deterministic values the interop files are filled with, awkward ones included.
#include "interop_values.h"

#include <cstring>

namespace interop {

namespace {

std::uint64_t splitmix64(std::uint64_t x)
{
   x += 0x9e3779b97f4a7c15ULL;
   x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
   x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
   return x ^ (x >> 31);
}

std::uint32_t bits_of(float f)
{
   std::uint32_t u;
   std::memcpy(&u, &f, sizeof u);
   return u;
}

std::uint64_t bits_of(double d)
{
   std::uint64_t u;
   std::memcpy(&u, &d, sizeof u);
   return u;
}

} // namespace

std::uint64_t mix(std::uint64_t seed, std::uint64_t column, std::uint64_t entry)
{
   return splitmix64(splitmix64(splitmix64(seed) ^ column) ^ entry);
}

const std::vector<std::uint32_t> &awkward_float_bits()
{
   static const std::vector<std::uint32_t> bits = {
      0x00000000, // +0
      0x80000000, // -0
      0x00000001, // smallest denormal
      0x80000001, // its negative
      0x007fffff, // largest denormal
      0x00400000, // a denormal in the middle
      0x00800000, // FLT_MIN
      0x7f7fffff, // FLT_MAX
      0xff7fffff, // -FLT_MAX
      0x7f800000, // +inf
      0xff800000, // -inf
      0x7fc00000, // the default quiet NaN
      0xffc00000, // negative quiet NaN
      0x7fc12345, // quiet NaN with a payload
      0xffffffff, // quiet NaN, all payload bits set
      0x3f800000, // 1
      0x3f8ccccd, // 1.1f
      0x4b7fffff, // 16777215, the last odd integer a float holds
      0x4b800001, // 16777218
      0x3eaaaaab, // 1/3
      0x2edbe6ff, // 1e-10f
      0x7149f2ca, // 1e30f
   };
   return bits;
}

const std::vector<std::uint64_t> &awkward_double_bits()
{
   static const std::vector<std::uint64_t> bits = {
      0x0000000000000000ULL, 0x8000000000000000ULL, // +0, -0
      0x0000000000000001ULL, 0x800fffffffffffffULL, // denormals
      0x0010000000000000ULL,                        // DBL_MIN
      0x7fefffffffffffffULL, 0xffefffffffffffffULL, // +-DBL_MAX
      0x7ff0000000000000ULL, 0xfff0000000000000ULL, // +-inf
      0x7ff8000000000000ULL, 0x7ff8000000abcdefULL, // quiet NaNs
      0xfffc000000000001ULL,
      0x3ff199999999999aULL, // 1.1
      0x4340000000000001ULL, // 2^53 + 2
   };
   return bits;
}

std::uint32_t float_bits(std::uint64_t h)
{
   const unsigned kind = static_cast<unsigned>(h & 15);
   const std::uint64_t r = h >> 8;
   if (kind == 0) {
      const auto &a = awkward_float_bits();
      return a[r % a.size()];
   }
   if (kind <= 3) {
      std::uint32_t u = static_cast<std::uint32_t>(r);
      if ((u & 0x7f800000) == 0x7f800000 && (u & 0x007fffff) != 0)
         u |= 0x00400000;
      return u;
   }
   // Something like a reading: a mantissa with a decimal exponent between 1e-12 and 1e12.
   const double mantissa = static_cast<double>(r & 0xffffff) / 0x1000000 * 10.0 - 5.0;
   static const double powers[] = {1e-12, 1e-6, 1e-3, 1e-1, 1, 1, 1e1, 1e2, 1e3, 1e6, 1e9, 1e12};
   return bits_of(static_cast<float>(mantissa * powers[(r >> 24) % 12]));
}

std::uint64_t double_bits(std::uint64_t h)
{
   const unsigned kind = static_cast<unsigned>(h & 7);
   if (kind == 0) {
      const auto &a = awkward_double_bits();
      return a[(h >> 8) % a.size()];
   }
   if (kind <= 3) {
      std::uint64_t u = splitmix64(h);
      if ((u & 0x7ff0000000000000ULL) == 0x7ff0000000000000ULL && (u & 0x000fffffffffffffULL) != 0)
         u |= 0x0008000000000000ULL;
      return u;
   }
   return bits_of(static_cast<double>(h >> 11) * 0x1p-53 * 1e6 - 5e5);
}

std::string text_bytes(std::uint64_t h, std::size_t n)
{
   std::string s(n, '\0');
   for (std::size_t i = 0; i < n; ++i) {
      if (i % 8 == 0)
         h = splitmix64(h);
      s[i] = static_cast<char>(1 + ((h >> (8 * (i % 8))) & 0xff) % 255);
   }
   return s;
}

} // namespace interop

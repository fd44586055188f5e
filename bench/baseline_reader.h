// baseline_reader.h - the reader as it stood before rows were walked in one pass and numbers checked
// against their column's layout, kept as the yardstick of bench_parse: the log's stream token by
// token, each number converted digit by digit and scaled by one exact multiplication or division.
// It stays as it is when the product's reader changes.
#ifndef LOG2TREE_BENCH_BASELINE_READER_H
#define LOG2TREE_BENCH_BASELINE_READER_H

#include "log/log_columns.h"
#include "log/log_row.h"
#include "log/log_stream.h"
#include "log/token_scan.h"

#include <cstdint>
#include <cstring>

namespace bench {

// A number of at most 19 digits ended by whitespace, m * 10^e with m <= 2^53 and |e| <= 22, not
// halfway between two floats: its end and value; nullptr for the exact path.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline)) // inlined, as the reader had it
#endif
inline const char *baseline_short_number(const char *begin, float &value)
{
   const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; };
   const char *p = begin;
   const bool negative = *p == '-';
   if (negative || *p == '+')
      ++p;
   std::uint64_t mantissa = 0;
   const char *const integer = p;
   for (unsigned d; (d = digit(*p)) <= 9; ++p)
      mantissa = mantissa * 10 + d;
   std::ptrdiff_t digits = p - integer;
   std::ptrdiff_t fraction_digits = 0;
   if (*p == '.') {
      const char *const fraction = ++p;
      for (unsigned d; (d = digit(*p)) <= 9; ++p)
         mantissa = mantissa * 10 + d;
      fraction_digits = p - fraction;
      digits += fraction_digits;
   }
   if (digits == 0 || digits > 19)
      return nullptr;
   int exponent = 0;
   if ((*p | 0x20) == 'e') {
      ++p;
      const bool exponent_negative = *p == '-';
      if (exponent_negative || *p == '+')
         ++p;
      const char *const exponent_begin = p;
      for (unsigned d; (d = digit(*p)) <= 9; ++p)
         if (exponent < 10000)
            exponent = exponent * 10 + static_cast<int>(d);
      if (p == exponent_begin)
         return nullptr;
      if (exponent_negative)
         exponent = -exponent;
   }
   if (!token_scan::is_space(*p))
      return nullptr;
   exponent -= static_cast<int>(fraction_digits);
   if (mantissa == 0) {
      value = negative ? -0.0f : 0.0f;
      return p;
   }
   if (mantissa > (std::uint64_t(1) << 53) || exponent < -22 || exponent > 22)
      return nullptr;
   static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
   double exact = static_cast<double>(mantissa);
   exact = exponent < 0 ? exact / powers[-exponent] : exact * powers[exponent];
   std::uint64_t bits;
   std::memcpy(&bits, &exact, sizeof bits);
   if ((bits & ((std::uint64_t(1) << 29) - 1)) == (std::uint64_t(1) << 28) &&
       !(exponent >= 0 && exact < 9007199254740992.0))
      return nullptr;
   const float rounded = static_cast<float>(exact);
   value = negative ? -rounded : rounded;
   return p;
}

// One number as the stream's read_float took it: the short way where the buffer holds it whole,
// else the exact way.
inline bool baseline_float(log_stream &data_file, float &value)
{
   if (data_file.good()) {
      const std::string_view unread = data_file.unread();
      const char *const end = unread.data() + unread.size();
      const char *p = token_scan::skip_space(unread.data(), end);
      if (p != end)
         if (const char *number_end = baseline_short_number(p, value)) {
            data_file.take_unread(static_cast<std::size_t>(number_end - unread.data()));
            return true;
         }
   }
   return data_file.read_float(value) == float_extraction::ok;
}

} // namespace bench

#endif

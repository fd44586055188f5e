// float_token.h - the grammar and conversion of a float token, as the classic-locale extraction of a float has them.
#ifndef LOG2TREE_FLOAT_TOKEN_H
#define LOG2TREE_FLOAT_TOKEN_H

#include <fast_float/fast_float.h>

#include "log/token_scan.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

// Greedy scanner of a float number, resumable across buffer ends. It follows libstdc++'s num_get:
// an optional sign, leading zeros, digits with at most one point, then an exponent letter (only after
// a digit) with an optional sign. Every character it takes belongs to the number, even when the number
// turns out incomplete ("1e", "-", "."), which then fails as a whole.
class float_scanner {
public:
   // Consumes the characters of [p, end) that continue the number and returns the first one that
   // does not (end when all did).
   const char *scan(const char *p, const char *end)
   {
      while (p != end) {
         const char c = *p;
         switch (phase_) {
         case phase::sign:
            phase_ = phase::zeros;
            if (c == '+' || c == '-') {
               ++p;
               continue;
            }
            [[fallthrough]];
         case phase::zeros:
            if (c == '0') {
               mantissa_digit_ = true;
               ++p;
               continue;
            }
            phase_ = phase::body;
            [[fallthrough]];
         case phase::body:
            if (c >= '0' && c <= '9') {
               mantissa_digit_ = true;
               exponent_digit_ = exponent_;
            } else if (c == '.' && !point_ && !exponent_) {
               point_ = true;
            } else if ((c == 'e' || c == 'E') && !exponent_ && mantissa_digit_) {
               exponent_ = true;
               phase_ = phase::exponent_sign;
            } else {
               return p;
            }
            ++p;
            continue;
         case phase::exponent_sign:
            phase_ = phase::body;
            if (c == '+' || c == '-')
               ++p;
            continue;
         }
      }
      return p;
   }

   // Whether what was consumed is a number: a digit in the mantissa and, after an exponent letter,
   // a digit in the exponent.
   bool complete() const { return mantissa_digit_ && (!exponent_ || exponent_digit_); }

private:
   enum class phase : unsigned char { sign, zeros, body, exponent_sign };
   phase phase_ = phase::sign;
   bool mantissa_digit_ = false;
   bool point_ = false;
   bool exponent_ = false;
   bool exponent_digit_ = false;
};

enum class float_conversion { ok, out_of_range };

// A number of the scanner's grammar too long to keep whole (a log may hold hundreds of MB without a
// blank): its sign, its first significant digits, whether a digit dropped after them is not zero,
// and the power of ten that its integer digits, the leading zeros of its fraction and its exponent
// make. text() is a short number of the grammar with the same float, and the same range verdict, as
// the whole characters given to add(), which the scanner took (in order, in any pieces).
class long_number {
public:
   void add(const char *p, const char *end);
   std::string text() const;

private:
   static constexpr std::size_t kept_digits = 1024; // far more than a float's rounding can see
   static constexpr long long exponent_cap = 1000000000000LL;
   enum class phase : unsigned char { sign, integer, fraction, exponent_sign, exponent };
   void digit(char c);
   phase phase_ = phase::sign;
   bool negative_ = false;
   std::string digits_;              // the significant digits kept
   bool dropped_nonzero_ = false;    // a significant digit after them was not 0
   long long integer_digits_ = 0;    // significant digits before the point
   long long fraction_zeros_ = 0;    // zeros after the point before the first significant digit
   bool exponent_negative_ = false;
   long long exponent_ = 0;          // at most exponent_cap
};

// Converts a complete number of the scanner's grammar, [begin, end), to the nearest float.
// Beyond the float range it gives out_of_range with value the largest float of the number's sign;
// numbers below the smallest float become denormals or zero, as strtof makes them.
float_conversion convert_float_number(const char *begin, const char *end, float &value);

// The common case in one pass: a number that starts at begin and ends at a whitespace character
// before end. Returns the end of the number and stores its value when the text there is such a
// number, finite as a float; returns nullptr otherwise, and the caller scans the token the exact way.
// Where it succeeds, the scanner would have taken the same characters and converted them alike.
inline const char *convert_delimited_number(const char *begin, const char *end, float &value)
{
   // fast_float also reads "inf", "nan" and a leading '+', which the grammar treats otherwise: leave
   // those, and anything that does not start like a number, to the scanner.
   const char c = *begin;
   if (!((c >= '0' && c <= '9') || c == '-' || c == '.'))
      return nullptr;
   float parsed = 0;
   const fast_float::from_chars_result result = fast_float::from_chars(begin, end, parsed);
   if (result.ec != std::errc() || result.ptr == end || !std::isfinite(parsed))
      return nullptr;
   const char next = *result.ptr;
   if (!(next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\v' || next == '\f'))
      return nullptr;
   value = parsed;
   return result.ptr;
}

// The float nearest to mantissa * 10^exponent, negated when negative: true with value stored when
// one operation is sure to give it. That is one float multiplication or division when mantissa <=
// 2^24 and |exponent| <= 10 (the log's usual numbers), else one multiplication of doubles when
// mantissa <= 2^53 and |exponent| <= 22, and the double it gives does not lie at (or, for a negative
// exponent, near) a point halfway between two floats; false otherwise, for the exact conversion.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline)) // inside every reader's hot path
#endif
inline bool short_number_value(std::uint64_t mantissa, int exponent, bool negative, float &value)
{
   if (mantissa == 0) {
      value = negative ? -0.0f : 0.0f;
      return true;
   }
   if (mantissa <= (std::uint64_t(1) << 24) && exponent >= -10 && exponent <= 10) {
      // Both exact as floats: one float multiplication or division rounds the value itself.
      static constexpr float float_powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
      const float m = static_cast<float>(mantissa);
      const float rounded = exponent >= 0 ? m * float_powers[exponent] : m / float_powers[-exponent];
      value = negative ? -rounded : rounded;
      return true;
   }
   if (mantissa > (std::uint64_t(1) << 53) || exponent < -22 || exponent > 22)
      return false;
   static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
   static constexpr double inverse_powers[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                               1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                               1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};
   constexpr std::uint64_t low_bits = (std::uint64_t(1) << 29) - 1;
   constexpr std::uint64_t halfway = std::uint64_t(1) << 28;
   // Here 1e-22 <= exact < 2^53 * 1e22, well inside the normal floats: a float's 24 significant bits
   // are the double's top 24, and halfway between two floats the 29 bits below them are 1000...0.
   double exact = static_cast<double>(mantissa);
   std::uint64_t bits;
   if (exponent >= 0) {
      // One rounding: exact is the double nearest to the value. Its float is the value's, unless
      // exact is halfway; that is fine when exact is the value itself (an integer below 2^53, as
      // 1.0003E+9 is): the conversion then breaks the tie to even, as the exact conversion does.
      exact *= powers[exponent];
      std::memcpy(&bits, &exact, sizeof bits);
      if ((bits & low_bits) == halfway && !(exact < 9007199254740992.0))
         return false;
   } else {
      // A multiplication by the double nearest to 10^-k, faster than the division by 10^k: two
      // roundings, each within half a unit in the last place, put exact within 2 units of the value.
      // Its float is the value's unless a halfway point lies between them, that is unless the 29
      // bits are within 2 of 1000...0 (4 here, to spare); the points halfway to the floats of the
      // next power of two lie millions of units away.
      exact *= inverse_powers[-exponent];
      std::memcpy(&bits, &exact, sizeof bits);
      if ((bits & low_bits) - (halfway - 4) <= 8)
         return false;
   }
   const float rounded = static_cast<float>(exact);
   value = negative ? -rounded : rounded;
   return true;
}

// The usual number in one pass, for the reader's hot path. *end must be readable and not a character
// of a number or whitespace (the reader keeps a zero byte there), so the loops look at characters only.
// Takes an optional sign, digits with an optional point, an optional exponent: at most 19 digits,
// followed by whitespace before end, whose value short_number_value gives. Returns the end of the
// number and stores its value, or returns nullptr, leaving the token to convert_delimited_number and
// the scanner. Where it succeeds, the scanner takes the same characters.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((always_inline)) // every reader's hot path: a call would cost a tenth of the number
#endif
inline const char *convert_short_number(const char *begin, float &value)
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
   // The number must end at whitespace: anything else may continue it or start the next token.
   if (!token_scan::is_space(*p))
      return nullptr;
   exponent -= static_cast<int>(fraction_digits);
   return short_number_value(mantissa, exponent, negative, value) ? p : nullptr;
}

#endif

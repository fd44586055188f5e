// float_token.h - the grammar and conversion of a float token, as the classic-locale extraction of a float has them.
#ifndef LOG2TREE_FLOAT_TOKEN_H
#define LOG2TREE_FLOAT_TOKEN_H

#include <fast_float/fast_float.h>

#include <cmath>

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

#endif

// float_token.cpp - conversion of a scanned float number with fast_float (correctly rounded, like strtof).
#include "log/float_token.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

float_conversion convert_float_number(const char *begin, const char *end, float &value)
{
   // fast_float takes no leading plus; the scanner has already checked the rest of the grammar.
   if (begin != end && *begin == '+')
      ++begin;
   float parsed = 0;
   const fast_float::from_chars_result result = fast_float::from_chars(begin, end, parsed);
   if (result.ec != std::errc() || result.ptr != end) {
      // Not reachable for a complete number; refuse rather than store a partial value.
      value = 0;
      return float_conversion::out_of_range;
   }
   if (std::isinf(parsed)) {
      value = parsed > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
      return float_conversion::out_of_range;
   }
   value = parsed;
   return float_conversion::ok;
}

void long_number::digit(char c)
{
   if (digits_.size() < kept_digits)
      digits_ += c;
   else if (c != '0')
      dropped_nonzero_ = true;
}

void long_number::add(const char *p, const char *end)
{
   for (; p != end; ++p) {
      const char c = *p;
      const bool is_digit = c >= '0' && c <= '9';
      switch (phase_) {
      case phase::sign:
         phase_ = phase::integer;
         if (c == '+' || c == '-') {
            negative_ = c == '-';
            continue;
         }
         [[fallthrough]];
      case phase::integer:
         if (is_digit) {
            if (c != '0' || !digits_.empty()) {
               ++integer_digits_;
               digit(c);
            }
         } else if (c == '.') {
            phase_ = phase::fraction;
         } else {
            phase_ = phase::exponent_sign; // e or E
         }
         continue;
      case phase::fraction:
         if (is_digit) {
            if (c == '0' && digits_.empty())
               ++fraction_zeros_;
            else
               digit(c);
         } else {
            phase_ = phase::exponent_sign;
         }
         continue;
      case phase::exponent_sign:
         phase_ = phase::exponent;
         if (c == '+' || c == '-') {
            exponent_negative_ = c == '-';
            continue;
         }
         [[fallthrough]];
      case phase::exponent:
         exponent_ = std::min(exponent_cap, exponent_ * 10 + (c - '0'));
         continue;
      }
   }
}

std::string long_number::text() const
{
   std::string out = negative_ ? "-" : "";
   if (digits_.empty())
      return out + "0";
   // The value is 0.DIGITS times ten to the power of the point's place and the exponent.
   const long long point = integer_digits_ > 0 ? integer_digits_ : -fraction_zeros_;
   const long long power = point + (exponent_negative_ ? -exponent_ : exponent_);
   out += "0.";
   out += digits_;
   if (dropped_nonzero_)
      out += '1'; // above the digits kept, below the next of them: rounds as the whole does
   out += 'e';
   out += std::to_string(power);
   return out;
}

// float_token.cpp - conversion of a scanned float number with fast_float (correctly rounded, like strtof).
#include "log/float_token.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <limits>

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

// number_shape.cpp - making out a number's layout.
#include "log/number_shape.h"

#include <cstring>

namespace number_shape {

void layout::forget()
{
   // low above high everywhere: no byte lies between them.
   std::memset(low, 0xFF, sizeof low);
   std::memset(high, 0, sizeof high);
   std::memset(gather, 0x80, sizeof gather);
   length = 0;
}

namespace {

bool is_digit(char c)
{
   return c >= '0' && c <= '9';
}

} // namespace

// Works on a private copy and assigns it to shape only once the whole text has passed, so each
// early return leaves shape as forget() made it, matching nothing. The byte at end must be
// readable, since it becomes part of the layout.
void learn(layout &shape, const char *begin, const char *end)
{
   shape.forget();
   const auto length = static_cast<unsigned>(end - begin);
   if (length + 1 > window_bytes)
      return;
   layout made;
   // Starts with every byte value allowed at every place, so whatever follows the delimiter stays
   // unconstrained.
   std::memset(made.low, 0, sizeof made.low);
   std::memset(made.high, 0xFF, sizeof made.high);
   const auto exact = [&made](unsigned i, char c) { made.low[i] = made.high[i] = static_cast<unsigned char>(c); };
   const auto digit = [&made](unsigned i) {
      made.low[i] = '0';
      made.high[i] = '9';
   };
   unsigned mantissa[mantissa_digits], exponent[exponent_digits];
   unsigned mantissa_count = 0, exponent_count = 0, fraction_count = 0;
   unsigned i = 0;
   if (begin[0] == '-' || begin[0] == '+') {
      made.sign = begin[0] == '-' ? -0.0f : 0.0f;
      exact(i++, begin[0]);
   }
   bool point = false;
   // A second point stops this loop and then fails the i != length test below.
   for (; i < length && (is_digit(begin[i]) || (begin[i] == '.' && !point)); ++i) {
      if (begin[i] == '.') {
         point = true;
         exact(i, '.');
         continue;
      }
      // Leading zeros take up places too: 0.001 uses four.
      if (mantissa_count == mantissa_digits)
         return;
      digit(i);
      mantissa[mantissa_count++] = i;
      fraction_count += point;
   }
   if (mantissa_count == 0)
      return;
   if (i < length && (begin[i] == 'e' || begin[i] == 'E')) {
      exact(i, begin[i]);
      ++i;
      if (i < length && (begin[i] == '+' || begin[i] == '-')) {
         made.exponent_flip[0] = begin[i] == '-' ? -1 : 0;
         exact(i, begin[i]);
         ++i;
      }
      for (; i < length && is_digit(begin[i]); ++i) {
         if (exponent_count == exponent_digits)
            return;
         digit(i);
         exponent[exponent_count++] = i;
      }
      if (exponent_count == 0)
         return;
   }
   if (i != length)
      return;
   // Pins the delimiter as well, so a layout learned from "12.5" and a blank does not fit "12.57".
   exact(length, begin[length]);
   // Right-aligns the digits by their text positions, skipping the point: for -12.5e-3 the last
   // three places get 1, 2 and 4.
   for (unsigned k = 0; k < mantissa_count; ++k)
      made.gather[window_bytes - mantissa_count + k] = static_cast<unsigned char>(mantissa[k]);
   for (unsigned k = 0; k < exponent_count; ++k)
      made.gather[exponent_digits - exponent_count + k] = static_cast<unsigned char>(exponent[k]);
   made.length = length;
   // Offsets reading the digits as a whole number: 12.5 is 125 with -1 here.
   made.exponent_add[0] = -static_cast<int>(fraction_count);
   shape = made;
}

} // namespace number_shape

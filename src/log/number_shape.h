// number_shape.h - the layout of a column's last number, and the conversion of a number of the same
// layout without looking at its characters one by one.
//
// A column of a log keeps its notation from row to row: the same count of digits before and after
// the point, the same exponent form. Once the reader has converted one number of a column, it knows
// where each character of the next one should be. Sixteen bytes at once are checked against that
// layout (a digit where a digit was, the same sign, point and exponent letter, the same whitespace
// after it); when they match, the digits are gathered and summed with a few vector instructions, and
// the next token starts at a known place. A column keeps its last two layouts, as many columns flip
// between two (a sign that comes and goes, an exponent that gains a digit). A number that matches
// neither is converted the usual way, and its layout replaces the older one.
#ifndef LOG2TREE_NUMBER_SHAPE_H
#define LOG2TREE_NUMBER_SHAPE_H

#include "log/float_token.h"

#include <cstdint>
#include <utility>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define LOG2TREE_NUMBER_SHAPES 1
#include <immintrin.h>
#endif

namespace number_shape {

// The window a layout covers: the number and the whitespace byte after it.
constexpr unsigned window_bytes = 16;
// The digits a layout sums: mantissa digits (leading zeros included) and exponent digits.
constexpr unsigned mantissa_digits = 12;
constexpr unsigned exponent_digits = 4;

// One column's layout. Byte i of the window must lie in [low[i], high[i]]: '0' to '9' for a digit,
// one character for a sign, the point, the exponent letter and the whitespace after the number, and
// 0 to 255 beyond it. gather puts the mantissa digits last in the window, right-aligned, and the
// exponent digits in its first four bytes (0x80 clears a byte).
struct layout {
   alignas(16) unsigned char low[window_bytes];
   alignas(16) unsigned char high[window_bytes];
   alignas(16) unsigned char gather[window_bytes];
   unsigned length = 0;       // of the number, without the whitespace after it
   int exponent_offset = 0;   // minus the digits after the point
   bool negative = false;
   bool exponent_negative = false;

   layout() { forget(); }
   // A layout that no bytes match.
   void forget();
};

// A column's last two layouts, for a column that keeps two notations side by side (a sign that
// comes and goes, an exponent of one digit or of two): the one matched or learnt last first, in the
// same place always, as the walk finds the next token's start through its length.
struct column_layouts {
   layout shapes[2];
};

// Makes out the layout of the number [begin, end), which convert_short_number converted and which
// *end (whitespace) follows; forgets it when the number is longer than a window holds or has more
// digits than a layout sums.
void learn(layout &shape, const char *begin, const char *end);
// The same into a column's first layout, which becomes its second.
inline void learn(column_layouts &shapes, const char *begin, const char *end)
{
   shapes.shapes[1] = shapes.shapes[0];
   learn(shapes.shapes[0], begin, end);
}

#ifdef LOG2TREE_NUMBER_SHAPES
// The number at begin when its window matches shape: its end, with value stored as
// convert_short_number stores it; nullptr otherwise. [begin, begin + window_bytes) must be readable.
__attribute__((target("avx2"), always_inline)) inline const char *convert(const layout &shape, const char *begin, float &value)
{
   const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(begin));
   const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i *>(shape.low));
   const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i *>(shape.high));
   const __m128i inside = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, low), x), _mm_cmpeq_epi8(_mm_min_epu8(x, high), x));
   if (_mm_movemask_epi8(inside) != 0xFFFF)
      return nullptr;
   // Digits in place, then pairs, then groups of four: the exponent in the first 32-bit lane, the
   // mantissa's three groups of four in the others, most significant first.
   const __m128i digits = _mm_shuffle_epi8(_mm_sub_epi8(x, _mm_set1_epi8('0')),
                                           _mm_load_si128(reinterpret_cast<const __m128i *>(shape.gather)));
   const __m128i pairs = _mm_maddubs_epi16(digits, _mm_set1_epi16(0x010A));
   const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
   const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(fours));
   const auto second = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(fours, fours)));
   const std::uint64_t mantissa = ((first >> 32) * 10000 + (second & 0xFFFFFFFF)) * 10000 + (second >> 32);
   const int exponent_digits_value = static_cast<int>(first & 0xFFFFFFFF);
   const int exponent = (shape.exponent_negative ? -exponent_digits_value : exponent_digits_value) + shape.exponent_offset;
   if (!short_number_value(mantissa, exponent, shape.negative, value))
      return nullptr;
   return begin + shape.length;
}

// The number at begin when its window matches one of the column's layouts, which then comes first.
__attribute__((target("avx2"), always_inline)) inline const char *convert(column_layouts &shapes, const char *begin, float &value)
{
   if (const char *end = convert(shapes.shapes[0], begin, value))
      return end;
   const char *end = convert(shapes.shapes[1], begin, value);
   if (end)
      std::swap(shapes.shapes[0], shapes.shapes[1]);
   return end;
}
#endif

} // namespace number_shape

#endif

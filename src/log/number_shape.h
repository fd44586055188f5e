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
// neither is converted the usual way, and its layout replaces the older one. Two numbers side by side
// in their columns' first layouts are checked, summed and converted together, in the two halves of
// a 32-byte register (convert_two).
#ifndef LOG2TREE_NUMBER_SHAPE_H
#define LOG2TREE_NUMBER_SHAPE_H

#include "log/float_token.h"

#include <cmath>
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
   // The exponent is (digits ^ flip) - flip + add: flip -1 when it is negative, else 0, and add minus
   // the digits after the point; only the first of each four counts (the rest are 0, so that the
   // vector conversion of two numbers leaves its other lanes alone).
   alignas(16) std::int32_t exponent_flip[4] = {};
   alignas(16) std::int32_t exponent_add[4] = {};
   float sign = 0;            // the number's sign bit alone: -0.0f when it is negative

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
// The value of a number whose window matched shape, from the sums of its digits (the exponent's in
// the first 32-bit lane of fours, the mantissa's three groups of four in the others): true with
// value stored as convert_short_number stores it, or false.
__attribute__((target("avx2"), always_inline)) inline bool layout_value(const layout &shape, __m128i fours, float &value)
{
   const auto first = static_cast<std::uint64_t>(_mm_cvtsi128_si64(fours));
   const auto second = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(fours, fours)));
   const std::uint64_t mantissa = ((first >> 32) * 10000 + (second & 0xFFFFFFFF)) * 10000 + (second >> 32);
   const int exponent_digits_value = static_cast<int>(first & 0xFFFFFFFF);
   const int exponent = ((exponent_digits_value ^ shape.exponent_flip[0]) - shape.exponent_flip[0]) + shape.exponent_add[0];
   return short_number_value(mantissa, exponent, std::signbit(shape.sign), value);
}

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
   if (!layout_value(shape, fours, value))
      return nullptr;
   return begin + shape.length;
}

// Sixteen bytes of the second number's layout over those of the first's (a macro: a function that
// gives a 32-byte vector would change the calling convention of code built without AVX).
#define LOG2TREE_SHAPE_HALVES(second, first)                                                                      \
   _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i *>(first))),      \
                           _mm_load_si128(reinterpret_cast<const __m128i *>(second)), 1)

// Two numbers in a row: the one at begin in first's layout, and the one that starts right after the
// whitespace byte that ends it, in second's; both checked and summed at once, in the two halves of
// the processor's 32-byte registers. Their end, with both values stored, or nullptr (and neither
// value) unless both match and convert. Both windows must be readable: [begin, begin + first.length
// + 1 + window_bytes).
__attribute__((target("avx2"), always_inline)) inline const char *convert_two(const layout &first, const layout &second,
                                                                                const char *begin, float &value1,
                                                                                float &value2)
{
   const char *const next = begin + first.length + 1;
   const __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(begin))),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i *>(next)), 1);
   const __m256i low = LOG2TREE_SHAPE_HALVES(second.low, first.low);
   const __m256i high = LOG2TREE_SHAPE_HALVES(second.high, first.high);
   const __m256i inside =
      _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(x, low), x), _mm256_cmpeq_epi8(_mm256_min_epu8(x, high), x));
   if (_mm256_movemask_epi8(inside) != -1)
      return nullptr;
   const __m256i digits = _mm256_shuffle_epi8(_mm256_sub_epi8(x, _mm256_set1_epi8('0')), LOG2TREE_SHAPE_HALVES(second.gather, first.gather));
   const __m256i pairs = _mm256_maddubs_epi16(digits, _mm256_set1_epi16(0x010A));
   const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
   // In each half: [exponent digits, g0, g1, g2] (the mantissa is g0 g1 g2, four digits each), then
   // [exponent, g1 * 10^4 + g2, g0, 0].
   const __m256i sixteen = _mm256_packs_epi32(fours, fours);
   const __m256i sums = _mm256_madd_epi16(sixteen, _mm256_setr_epi16(1, 0, 10000, 1, 0, 1, 0, 0, 1, 0, 10000, 1, 0, 1, 0, 0));
   const __m256i flip = LOG2TREE_SHAPE_HALVES(second.exponent_flip, first.exponent_flip);
   const __m256i terms = _mm256_add_epi32(_mm256_sub_epi32(_mm256_xor_si256(sums, flip), flip),
                                          LOG2TREE_SHAPE_HALVES(second.exponent_add, first.exponent_add));
   // Per half [exponent + 10, mantissa, g0, 0]: one float operation gives the value when the exponent
   // is within 10 of 0 and the mantissa at most 2^24 (so g0 is 0).
   const __m256i lanes = _mm256_add_epi32(terms, _mm256_setr_epi32(10, 0, 0, 0, 10, 0, 0, 0));
   const __m256i limits = _mm256_setr_epi32(20, 1 << 24, 0, 0, 20, 1 << 24, 0, 0);
   if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(lanes, limits), limits)) != -1) {
      float v1, v2;
      if (!layout_value(first, _mm256_castsi256_si128(fours), v1) || !layout_value(second, _mm256_extracti128_si256(fours, 1), v2))
         return nullptr;
      value1 = v1;
      value2 = v2;
      return next + second.length;
   }
   // m * 10^e for e >= 0, m / 10^-e for e < 0: one rounding each.
   alignas(16) static constexpr float multipliers[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
   alignas(16) static constexpr float divisors[] = {1e10f, 1e9f, 1e8f, 1e7f, 1e6f, 1e5f, 1e4f, 1e3f, 1e2f, 1e1f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
   const __m128i low_half = _mm256_castsi256_si128(lanes), high_half = _mm256_extracti128_si256(lanes, 1);
   const int i1 = _mm_cvtsi128_si32(low_half), i2 = _mm_cvtsi128_si32(high_half);
   const __m128 up = _mm_unpacklo_ps(_mm_load_ss(multipliers + i1), _mm_load_ss(multipliers + i2));
   const __m128 down = _mm_unpacklo_ps(_mm_load_ss(divisors + i1), _mm_load_ss(divisors + i2));
   // [m1, m2] from lane 1 of each half.
   const __m128i side_by_side = _mm_unpacklo_epi32(low_half, high_half); // [e1, e2, m1, m2]
   const __m128 mantissas = _mm_cvtepi32_ps(_mm_unpackhi_epi64(side_by_side, side_by_side));
   const __m128 signs = _mm_unpacklo_ps(_mm_load_ss(&first.sign), _mm_load_ss(&second.sign));
   const __m128 values = _mm_or_ps(_mm_div_ps(_mm_mul_ps(mantissas, up), down), signs);
   value1 = _mm_cvtss_f32(values);
   value2 = _mm_cvtss_f32(_mm_movehdup_ps(values));
   return next + second.length;
}
#undef LOG2TREE_SHAPE_HALVES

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

// token_scan.cpp - the whitespace searches at each level, and the choice of level for this processor.
#include "log/token_scan.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)

// Finds where whitespace starts or stops, one byte at a time or in blocks of 8, 16 or 32. Each
// wider search works through whole blocks and hands the tail to the next narrower one, which keeps
// its loads inside [p, end). The level is settled on the first call of active_level, from the
// environment or the processor, unless use_level has set it before; one atomic holds it for all
// threads. level_searches turns it into a pair of function pointers.
#define LOG2TREE_SCAN_X86 1
#include <immintrin.h>
#endif

namespace token_scan {

namespace {

const char *scalar_skip(const char *p, const char *end)
{
   while (p != end && is_space(*p))
      ++p;
   return p;
}

const char *scalar_find(const char *p, const char *end)
{
   while (p != end && !is_space(*p))
      ++p;
   return p;
}

// Eight bytes at once: the top bit of each byte of the result is set when that byte is whitespace.
// Each test works on the low seven bits of a byte, so that no carry crosses into the next byte;
// whitespace bytes all have the top bit clear.
std::uint64_t swar_space_bytes(std::uint64_t x)
{
   constexpr std::uint64_t ones = 0x0101010101010101ull;
   constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
   constexpr std::uint64_t highs = 0x8080808080808080ull;
   const std::uint64_t seven = x & low7;
   // The top bit of a byte is set when its low seven bits are at least n.
   const auto at_least = [seven](unsigned n) { return (seven + ones * (0x80 - n)) & highs; };
   // Only a blank XORs to 0, and 0 + 0x7F leaves the top bit clear; 'A' gives 0x61 + 0x7F = 0xE0,
   // which sets it.
   const std::uint64_t not_blank = (((seven ^ (ones * ' ')) & low7) + low7) & highs;
   // For \r, 0x0D + 0x77 = 0x84 passes the lower bound and 0x0D + 0x72 = 0x7F stays under the
   // upper one; 0x0E reaches 0x80 there and drops out.
   const std::uint64_t controls = at_least('\t') & ~at_least('\r' + 1); // \t \n \v \f \r
   // ~x removes bytes such as 0xA0, whose low seven bits alone look like a blank.
   return (controls | (~not_blank & highs)) & ~x & highs;
}

// The offset of the first byte flagged in a mask of top bits (little-endian byte order).
unsigned first_flagged(std::uint64_t flags)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
   return static_cast<unsigned>(__builtin_clzll(flags)) >> 3;
#else
   // flags must not be 0, for which the builtin is undefined. The flag of byte 2 is bit 23, and 23
   // >> 3 = 2.
   return static_cast<unsigned>(__builtin_ctzll(flags)) >> 3;
#endif
}

// With want_space the first whitespace byte is found, without it the first byte that is not; end
// when there is none.
template <bool want_space>
const char *swar_search(const char *p, const char *end)
{
   constexpr std::uint64_t highs = 0x8080808080808080ull;
   for (; end - p >= 8; p += 8) {
      std::uint64_t x;
      std::memcpy(&x, p, sizeof x);
      const std::uint64_t spaces = swar_space_bytes(x);
      const std::uint64_t hit = want_space ? spaces : ~spaces & highs;
      if (hit != 0)
         return p + first_flagged(hit);
   }
   return want_space ? scalar_find(p, end) : scalar_skip(p, end);
}

#ifdef LOG2TREE_SCAN_X86
template <bool want_space>
__attribute__((target("sse2"))) const char *sse2_search(const char *p, const char *end)
{
   const __m128i blank = _mm_set1_epi8(' ');
   const __m128i tab = _mm_set1_epi8('\t');
   const __m128i span = _mm_set1_epi8('\r' - '\t');
   for (; end - p >= 16; p += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
      const __m128i from_tab = _mm_sub_epi8(x, tab);
      // The subtraction wraps, so one unsigned range test covers \t to \r: \r gives 4, within the
      // span, while 0x0E gives 5 and 0x08 gives 0xFF, both outside. A byte is in range when the
      // minimum with span leaves it unchanged.
      const __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(from_tab, span), from_tab), _mm_cmpeq_epi8(x, blank));
      unsigned hit = static_cast<unsigned>(_mm_movemask_epi8(spaces));
      // The mask fills only 16 bits; a plain ~ would also set the upper ones and report a hit
      // beyond a block that is all whitespace.
      if (!want_space)
         hit ^= 0xFFFF;
      if (hit != 0)
         return p + __builtin_ctz(hit);
   }
   return swar_search<want_space>(p, end);
}

template <bool want_space>
__attribute__((target("avx2"))) const char *avx2_search(const char *p, const char *end)
{
   const __m256i blank = _mm256_set1_epi8(' ');
   const __m256i tab = _mm256_set1_epi8('\t');
   const __m256i span = _mm256_set1_epi8('\r' - '\t');
   for (; end - p >= 32; p += 32) {
      const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
      const __m256i from_tab = _mm256_sub_epi8(x, tab);
      const __m256i spaces =
         _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(from_tab, span), from_tab), _mm256_cmpeq_epi8(x, blank));
      std::uint32_t hit = static_cast<std::uint32_t>(_mm256_movemask_epi8(spaces));
      if (!want_space)
         hit = ~hit;
      if (hit != 0)
         return p + __builtin_ctz(hit);
   }
   return sse2_search<want_space>(p, end);
}
#endif

bool runs(scan_level level)
{
   switch (level) {
   case scan_level::scalar:
   case scan_level::swar:
      return true;
#ifdef LOG2TREE_SCAN_X86
   case scan_level::sse2:
      return __builtin_cpu_supports("sse2");
   case scan_level::avx2:
      return __builtin_cpu_supports("avx2");
#else
   default:
      return false;
#endif
   }
   return false;
}

scan_level from_environment()
{
   // An unknown name, or a level that cannot run here, is passed over for the best one.
   if (const char *name = std::getenv("LOG2TREE_SCAN"))
      for (scan_level level : {scan_level::scalar, scan_level::swar, scan_level::sse2, scan_level::avx2})
         if (std::strcmp(name, level_name(level)) == 0 && runs(level))
            return level;
   return best_level();
}

// A scan_level as an int, or -1 until one is chosen.
std::atomic<int> chosen{-1};

} // namespace

scan_level best_level()
{
   for (scan_level level : {scan_level::avx2, scan_level::sse2})
      if (runs(level))
         return level;
   return scan_level::swar;
}

scan_level active_level()
{
   int level = chosen.load(std::memory_order_relaxed);
   if (level < 0) {
      level = static_cast<int>(from_environment());
      // Relaxed order is enough: the number is all that is shared, and threads arriving here
      // together work it out from the same environment.
      chosen.store(level, std::memory_order_relaxed);
   }
   return static_cast<scan_level>(level);
}

scan_level use_level(scan_level level)
{
   if (!runs(level))
      level = best_level();
   chosen.store(static_cast<int>(level), std::memory_order_relaxed);
   return level;
}

const char *level_name(scan_level level)
{
   switch (level) {
   case scan_level::scalar:
      return "scalar";
   case scan_level::swar:
      return "swar";
   case scan_level::sse2:
      return "sse2";
   case scan_level::avx2:
      return "avx2";
   }
   return "?";
}

const searches &level_searches()
{
   // The skipping search comes first in each pair, hence <false> before <true>.
   static constexpr searches scalar{scalar_skip, scalar_find};
   static constexpr searches swar{swar_search<false>, swar_search<true>};
#ifdef LOG2TREE_SCAN_X86
   static constexpr searches sse2{sse2_search<false>, sse2_search<true>};
   static constexpr searches avx2{avx2_search<false>, avx2_search<true>};
#endif
   switch (active_level()) {
   case scan_level::scalar:
      return scalar;
   case scan_level::swar:
      return swar;
#ifdef LOG2TREE_SCAN_X86
   case scan_level::sse2:
      return sse2;
   case scan_level::avx2:
      return avx2;
#else
   default:
      break;
#endif
   }
   return swar;
}

} // namespace token_scan

// token_scan.h - the classic locale's whitespace, the search for the end of a token, and the
// searches that look at many bytes at once, at the level this processor runs.
#ifndef LOG2TREE_TOKEN_SCAN_H
#define LOG2TREE_TOKEN_SCAN_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace token_scan {

// Space, \t, \n, \v, \f and \r: the whitespace of the classic locale.
constexpr std::array<bool, 256> make_space_table()
{
   std::array<bool, 256> table{};
   table[' '] = table['\t'] = table['\n'] = table['\v'] = table['\f'] = table['\r'] = true;
   return table;
}
inline constexpr std::array<bool, 256> space_table = make_space_table();

inline bool is_space(char c)
{
   return space_table[static_cast<unsigned char>(c)];
}

inline const char *skip_space(const char *p, const char *end)
{
   while (p != end && is_space(*p))
      ++p;
   return p;
}

// The first whitespace character of [p, end), or end. Eight bytes at a time: every whitespace byte is
// below 0x21, so a word without such a byte is skipped whole, and a byte below 0x21 that is not
// whitespace (a control character) is stepped over one at a time.
inline const char *find_space(const char *p, const char *end)
{
#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
   constexpr std::uint64_t ones = 0x0101010101010101ull;
   constexpr std::uint64_t highs = 0x8080808080808080ull;
   while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      // The lowest flagged byte is the first one below 0x21; higher flags may be false.
      const std::uint64_t low = (word - ones * 0x21) & ~word & highs;
      if (low == 0) {
         p += 8;
         continue;
      }
      const char *q = p + (__builtin_ctzll(low) >> 3);
      if (is_space(*q))
         return q;
      p = q + 1;
   }
#endif
   while (p != end && !is_space(*p))
      ++p;
   return p;
}

// How the searches look at the bytes: one at a time, eight in a 64-bit word, or 16 and 32 in the
// processor's vector registers. Every level finds the same bytes.
enum class scan_level : unsigned char { scalar, swar, sse2, avx2 };

// The level in use: the environment's LOG2TREE_SCAN (scalar, swar, sse2 or avx2) when it names one
// this processor runs, otherwise the fastest one it runs.
scan_level active_level();
// The fastest level this processor runs.
scan_level best_level();
// Makes level the one in use (a level the processor does not run gives the fastest one it does);
// returns the level now in use.
scan_level use_level(scan_level level);
const char *level_name(scan_level level);

// The searches of a level: the first byte of [p, end) that is not whitespace, and the first that is
// (end when there is none). Neither reads outside [p, end).
struct searches {
   const char *(*skip_space)(const char *p, const char *end);
   const char *(*find_space)(const char *p, const char *end);
};
const searches &level_searches();

// The common case of the log first, a byte at a time: tokens apart by a byte or a few; longer runs
// are left to the level's search.
inline const char *skip_space(const searches &search, const char *p, const char *end)
{
   for (int i = 0; i < 4; ++i, ++p)
      if (p == end || !is_space(*p))
         return p;
   return search.skip_space(p, end);
}

} // namespace token_scan

#endif

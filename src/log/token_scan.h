// token_scan.h - the classic locale's whitespace and the search for the end of a token.
#ifndef LOG2TREE_TOKEN_SCAN_H
#define LOG2TREE_TOKEN_SCAN_H

#include <array>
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

} // namespace token_scan

#endif

// row_scan.h - the walk over the tokens of a buffer that both readers of rows share, in one pass:
// whitespace and text tokens crossed with the processor's widest search, float tokens converted
// where they are found.
#ifndef LOG2TREE_ROW_SCAN_H
#define LOG2TREE_ROW_SCAN_H

#include "log/float_token.h"
#include "log/log_columns.h"
#include "log/token_scan.h"

#include <array>
#include <cstddef>

namespace row_scan {

// What a sink did with the token at b: where the token ends, or null when it left it; whether the
// walk stops after it.
struct taken {
   const char *end;
   bool stop = false;
};

// Hands the first byte of each token of [begin, end) to sink(b, search) until the sink leaves a
// token or stops after one, or the data ends. Returns where the token left begins, or the end of the
// last token taken (whitespace after it is not taken). end must be readable, and not whitespace or a
// character of a number (a reader keeps a zero byte there).
template <class Sink>
const char *scan_tokens(const char *begin, const char *end, Sink &&sink)
{
   const token_scan::searches &search = token_scan::level_searches();
   const char *p = begin;
   for (;;) {
      const char *const b = token_scan::skip_space(search, p, end);
      if (b == end)
         return p;
      const taken t = sink(b, search);
      if (!t.end)
         return b;
      p = t.end;
      if (t.stop)
         return p;
   }
}

// A float token at b converted on the fast ways: its end, with value stored, or null. The number
// must end at whitespace before end.
inline const char *fast_float_token(const char *b, const char *end, float &value)
{
   if (const char *e = convert_short_number(b, value))
      return e;
   return convert_delimited_number(b, end, value);
}

// Whether each column of log_columns is text.
inline const std::array<bool, log_column_count> &text_columns()
{
   static const std::array<bool, log_column_count> table = [] {
      std::array<bool, log_column_count> t{};
      for (std::size_t c = 0; c < t.size(); ++c)
         t[c] = log_columns[c].type == column_type::text;
      return t;
   }();
   return table;
}

} // namespace row_scan

#endif

// float_parsers.h - the ways to turn one float token into a float32 that the benchmarks compare.
#ifndef LOG2TREE_BENCH_FLOAT_PARSERS_H
#define LOG2TREE_BENCH_FLOAT_PARSERS_H

#include <fast_float/fast_float.h>

#include <charconv>
#include <cstdlib>

namespace bench {

// Each parser has parse_prefix: the longest number at the start of [b, e), and where it stopped.
// parse: true when the whole token [b, e) is one number.
template <class Parser>
struct whole_token {
   static bool parse(const char *b, const char *e, float &v)
   {
      const char *stop = nullptr;
      return Parser::parse_prefix(b, e, v, stop) && stop == e;
   }
};

struct fast_float_parser : whole_token<fast_float_parser> {
   static constexpr const char *name = "fast_float";
   static bool parse_prefix(const char *b, const char *e, float &v, const char *&stop)
   {
      auto r = fast_float::from_chars(b, e, v);
      stop = r.ptr;
      return r.ec == std::errc();
   }
};

struct from_chars_parser : whole_token<from_chars_parser> {
   static constexpr const char *name = "from_chars";
   static bool parse_prefix(const char *b, const char *e, float &v, const char *&stop)
   {
      auto r = std::from_chars(b, e, v);
      stop = r.ptr;
      return r.ec == std::errc();
   }
};

// Needs a byte after the text that cannot continue a number (log_tokens keeps a zero there).
struct strtof_parser : whole_token<strtof_parser> {
   static constexpr const char *name = "strtof";
   static bool parse_prefix(const char *b, const char *, float &v, const char *&stop)
   {
      char *s = nullptr;
      v = std::strtof(b, &s);
      stop = s;
      return s != b;
   }
};

} // namespace bench

#endif

// row_scan.h - the walk over the tokens of a buffer that both readers of rows share, in one pass:
// whitespace and text tokens crossed with the processor's widest search, float tokens converted
// where they are found.
#ifndef LOG2TREE_ROW_SCAN_H
#define LOG2TREE_ROW_SCAN_H

#include "log/float_token.h"
#include "log/log_columns.h"
#include "log/number_shape.h"
#include "log/token_scan.h"

#include <array>
#include <cstddef>

namespace row_scan {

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

// The layouts of the float columns' last numbers on this thread (see number_shape.h).
std::array<number_shape::column_layouts, log_column_count> &thread_layouts();

// The walk over the tokens, made twice from walk_tokens.inc: walk_tokens for every level, and
// walk_tokens_avx2, which converts with the columns' layouts and takes the processor's AVX2
// instructions into all of its code.
#define LOG2TREE_WALK_NAME walk_tokens
#if defined(__GNUC__) || defined(__clang__)
#define LOG2TREE_WALK_TARGET __attribute__((noinline)) // inlined into a reader, it takes a sixth longer
#else
#define LOG2TREE_WALK_TARGET
#endif
#include "log/walk_tokens.inc"
#undef LOG2TREE_WALK_NAME
#undef LOG2TREE_WALK_TARGET
#ifdef LOG2TREE_NUMBER_SHAPES
#define LOG2TREE_WALK_NAME walk_tokens_avx2
#define LOG2TREE_WALK_TARGET __attribute__((target("avx2")))
#define LOG2TREE_WALK_LAYOUTS 1
#include "log/walk_tokens.inc"
#undef LOG2TREE_WALK_NAME
#undef LOG2TREE_WALK_TARGET
#undef LOG2TREE_WALK_LAYOUTS
#endif

// walk_tokens at the level in use: at avx2, with the columns' layouts.
template <class Sink>
const char *scan_tokens(const char *begin, const char *end, std::size_t column, Sink &sink)
{
   const token_scan::searches &search = token_scan::level_searches();
#ifdef LOG2TREE_NUMBER_SHAPES
   if (token_scan::active_level() == token_scan::scan_level::avx2)
      return walk_tokens_avx2(begin, end, column, sink, search);
#endif
   return walk_tokens(begin, end, column, sink, search);
}

} // namespace row_scan

#endif

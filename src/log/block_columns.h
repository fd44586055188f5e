// block_columns.h - the walk over a parsed block's stored columns that a block preparer makes them
// in, whatever layout its writer takes.
#ifndef LOG2TREE_BLOCK_COLUMNS_H
#define LOG2TREE_BLOCK_COLUMNS_H

#include "log/log_blocks.h"
#include "log/log_columns.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

// Row k's text token number text (of the texts a row has) in a parsed block, before
// make_stored_columns trims the parse's arrays.
inline std::string_view block_text_token(const log_block &block, std::size_t k, std::size_t text, std::size_t texts)
{
   const std::size_t i = k * texts + text;
   const std::size_t begin = i == 0 ? 0 : block.text_ends[i - 1];
   return std::string_view(block.texts.data() + begin, block.text_ends[i] - begin);
}

// Room for stored column c's n bytes after the columns made before it, at a cache line's start (the
// values of a float column aligned for their type); valid until the next column is added. The
// block's buffer only grows, and keeps its size from one parse to the next.
inline std::uint8_t *add_column_bytes(log_block &block, std::size_t c, std::size_t n)
{
   constexpr std::size_t line = 64;
   const std::size_t at = (block.column_at.back() + line - 1) / line * line;
   if (block.column_data.size() < at + n)
      block.column_data.resize(std::max(at + n, 2 * block.column_data.size()));
   block.column_at[c] = at;
   block.column_at.back() = at + n;
   return block.column_data.data() + at;
}

// Sizes column_at (its last entry: where the columns made so far end), column_ends and
// column_longest for the stored columns of log_columns, then calls on_text(c, text, texts) for each
// stored text column and on_float(c, value) for each stored float column, in column order, each of
// which makes its bytes with add_column_bytes: c is its place among the stored columns, text
// (value) its place among a row's text (float) tokens, of which a row has texts. Afterwards the parse's text arrays and its values
// keep the first row only (row_capacity 1, in the same buffer), which copy_block_row still gives
// (for the echo of the log's first row).
template <class OnText, class OnFloat>
void make_stored_columns(log_block &block, OnText on_text, OnFloat on_float)
{
   std::size_t texts = 0, stored = 0;
   for (const log_column &column : log_columns) {
      texts += column.type == column_type::text;
      stored += column.stored;
   }
   block.column_at.assign(stored + 1, 0);
   block.column_ends.resize(stored);
   block.column_longest.assign(stored, 0);
   std::size_t c = 0, text = 0, value = 0;
   for (const log_column &column : log_columns) {
      if (column.type == column_type::text) {
         if (column.stored)
            on_text(c++, text, texts);
         ++text;
      } else {
         if (column.stored)
            on_float(c++, value);
         ++value;
      }
   }
   if (block.rows > 0) {
      block.texts.resize(block.text_ends[texts - 1]);
      block.text_ends.resize(texts);
      block.row_starts.resize(1);
      for (std::size_t f = 1; f < value; ++f)
         block.values[f] = block.values[f * block.row_capacity];
      block.row_capacity = 1;
   }
}

#endif

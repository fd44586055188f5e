// log_blocks.cpp - cutting the data into blocks, and the parse of a block that assumes a row starts it.
#include "log/log_blocks.h"

#include "log/float_token.h"
#include "log/log_columns.h"
#include "log/row_scan.h"
#include "log/token_scan.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace {

// How many of the columns are text; the rest are floats.
std::size_t text_column_count()
{
   static const std::size_t count = [] {
      std::size_t n = 0;
      for (const log_column &column : log_columns)
         n += column.type == column_type::text;
      return n;
   }();
   return count;
}

// Makes room for at least n bytes and the zero byte after them, keeping the first size bytes.
void reserve(log_block &block, std::size_t n)
{
   if (n + 1 <= block.capacity)
      return;
   const std::size_t capacity = std::max(n + 1, block.capacity * 2);
   std::unique_ptr<char[]> data(new char[capacity]);
   if (block.size > 0)
      std::memcpy(data.get(), block.data.get(), block.size);
   block.data = std::move(data);
   block.capacity = capacity;
}

// The position after the last byte of [begin, end) that may end a block: a line feed, or else any
// whitespace; nullptr when there is none.
const char *last_cut(const char *begin, const char *end)
{
   for (const char *p = end; p != begin; --p)
      if (p[-1] == '\n')
         return p;
   for (const char *p = end; p != begin; --p)
      if (token_scan::is_space(p[-1]))
         return p;
   return nullptr;
}

// A float token [p, t) read whole, the exact way: the scanner must take all of it.
bool convert_whole_token(const char *p, const char *t, float &value)
{
   float_scanner scanner;
   if (scanner.scan(p, t) != t || !scanner.complete())
      return false;
   return convert_float_number(p, t, value) == float_conversion::ok;
}

// What a block holds before it is filled anew, by the cutter or by a plan.
void start_block(log_block &block)
{
   block.size = 0;
   block.last = false;
   block.read_failed = false;
   block.error = nullptr;
   block.ends_in_token = false;
   block.whole_rows = false; // until parsed
   block.rows = 0;
   block.columns_ready = false;
   block.read_at_file = false;
   block.planned_last = false;
   block.read_errno = 0;
   block.text_end = {};
}

} // namespace

block_cutter::block_cutter(reader read, std::size_t block_bytes)
   : read_(std::move(read)), block_bytes_(std::max<std::size_t>(block_bytes, 1))
{
}

void block_cutter::next(log_block &block)
{
   start_block(block);
   try {
      fill(block);
   } catch (...) {
      block.error = std::current_exception();
      block.last = true;
      ended_ = true;
   }
   if (block.data)
      block.data[block.size] = '\0';
}

void block_cutter::fill(log_block &block)
{
   reserve(block, block_bytes_); // a carry is shorter than a block
   if (!carry_.empty())
      std::memcpy(block.data.get(), carry_.data(), carry_.size());
   block.size = carry_.size();
   carry_.clear();
   const std::size_t target = block_bytes_;
   // A read that gives less than asked for (a pipe with no more bytes yet) ends the block, so that
   // rows that have come are not held back and no second read waits for more.
   bool short_read = false;
   while (!ended_ && block.size < target && !short_read) {
      const std::size_t wanted = target - block.size;
      const std::ptrdiff_t got = read_(block.data.get() + block.size, wanted);
      if (got <= 0) {
         ended_ = true;
         failed_ = got < 0;
      } else {
         block.size += static_cast<std::size_t>(got);
         short_read = static_cast<std::size_t>(got) < wanted;
      }
   }
   if (ended_) {
      block.last = true;
      block.read_failed = failed_;
      return;
   }
   // At the last line end; in a line that fills the block or has come only in part, at its last
   // whitespace; without any, inside the token, which goes on in the next block.
   if (const char *cut = last_cut(block.begin(), block.end())) {
      carry_.assign(cut, block.end());
      block.size = static_cast<std::size_t>(cut - block.begin());
   } else {
      block.ends_in_token = true;
   }
}

std::uint64_t plan_block_at(const positional_file &file, std::uint64_t begin, std::uint64_t data_offset,
                            std::vector<char> carry, std::size_t block_bytes, log_block &block)
{
   start_block(block);
   block.read_at_file = true;
   block.file_offset = begin;
   block.data_offset = data_offset;
   block_bytes = std::max<std::size_t>(block_bytes, carry.size() + 1);
   reserve(block, block_bytes);
   if (!carry.empty())
      std::memcpy(block.data.get(), carry.data(), carry.size());
   block.size = carry.size();
   const std::size_t span = block_bytes - carry.size();
   const std::uint64_t end = begin + span;
   // The cut: in the last 4 KiB (a log's lines are far shorter), else the last 64 KiB.
   char window[std::size_t(64) << 10];
   for (const std::size_t look : {std::size_t(4) << 10, sizeof window}) {
      const std::size_t n = std::min<std::size_t>(look, span);
      const std::ptrdiff_t got = read_file_at(file, window, n, end - n);
      if (got < static_cast<std::ptrdiff_t>(n)) {
         // The end of the file (or a failure) within this block: it reads to the end.
         block.file_bytes = span;
         block.planned_last = true;
         return end;
      }
      if (const char *cut = last_cut(window, window + n)) {
         const bool line_end = cut[-1] == '\n';
         if (line_end || n == span || look == sizeof window) {
            block.file_bytes = static_cast<std::size_t>(end - n - begin) + static_cast<std::size_t>(cut - window);
            return begin + block.file_bytes;
         }
      } else if (n == span || look == sizeof window) {
         break;
      }
   }
   // No whitespace near its end: it ends inside a token, which goes on in the next block.
   block.file_bytes = span;
   block.ends_in_token = true;
   return end;
}

void read_block_at(const positional_file &file, log_block &block)
{
   const auto failed = [&block] {
      block.read_failed = true;
      block.read_errno = errno != 0 ? errno : EIO;
   };
   char *const at = block.data.get() + block.size;
   const std::ptrdiff_t got = read_file_at(file, at, block.file_bytes, block.file_offset);
   if (got < 0) {
      failed();
      block.last = true;
      block.ends_in_token = false;
   } else {
      const auto n = static_cast<std::size_t>(got);
      if (n < block.file_bytes) {
         // The end of the file, or a failure after these bytes, which the next read shows.
         std::ptrdiff_t more = 0;
         if (n > 0) {
            char probe;
            more = read_file_at(file, &probe, 1, block.file_offset + n);
         }
         if (more < 0)
            failed();
         block.last = true;
         block.ends_in_token = false;
      }
      if (const void *z = std::memchr(at, 0x1A, n)) {
         const char *mark = static_cast<const char *>(z);
         block.text_end.found = true;
         block.text_end.offset = block.data_offset + static_cast<std::uint64_t>(mark - at);
         block.text_end.data_follows = holds_text_data(mark + 1, at + n);
         block.size += static_cast<std::size_t>(mark - at);
         block.last = true;
         block.read_failed = false;
         block.ends_in_token = false;
      } else {
         block.size += n;
      }
   }
   if (block.planned_last)
      block.last = true;
   block.data[block.size] = '\0';
}

namespace {

// Room in block.values for capacity rows, the rows parsed so far kept in their columns. Before the
// first row, the room that the block had from its last parse serves when it is enough.
void grow_float_columns(log_block &block, std::size_t capacity)
{
   const std::size_t floats = log_column_count - text_column_count();
   if (block.rows == 0 && block.values.size() >= capacity * floats) {
      block.row_capacity = block.values.size() / floats;
      return;
   }
   std::vector<float> grown(capacity * floats);
   for (std::size_t f = 0; f < floats; ++f)
      std::copy_n(block.values.data() + f * block.row_capacity, block.rows, grown.data() + f * capacity);
   block.values = std::move(grown);
   block.row_capacity = capacity;
}

} // namespace

void parse_block_rows(log_block &block)
{
   const std::size_t texts = text_column_count();
   block.rows = 0;
   block.texts.clear();
   block.text_ends.clear();
   block.row_starts.clear();
   block.whole_rows = false;
   // Room for the rows that a log's usual lines make of the block; more is made when they are shorter.
   block.row_capacity = 0;
   grow_float_columns(block, block.size / 512 + 16);
   const char *const begin = block.begin();
   const char *const end = block.end();
   // Every token of the block, row by row; a float token that no conversion takes stops the walk.
   struct rows_sink {
      log_block &block;
      const char *begin;
      const char *end;
      std::array<float *, log_column_count> column_at{}; // each float column's first value
      bool failed = false;
      void place_columns()
      {
         std::size_t f = 0;
         for (std::size_t c = 0; c < log_column_count; ++c)
            if (log_columns[c].type != column_type::text)
               column_at[c] = block.values.data() + f++ * block.row_capacity;
      }
      bool text(std::size_t column, const char *b, const char *t)
      {
         if (column == 0) // the date, a text, starts a row
            block.row_starts.push_back(static_cast<std::size_t>(b - begin));
         block.texts.insert(block.texts.end(), b, t);
         block.text_ends.push_back(block.texts.size());
         return true;
      }
      void value(std::size_t column, float v) { column_at[column][block.rows] = v; }
      const char *other(std::size_t column, const char *b, float &v)
      {
         const char *t = token_scan::level_searches().find_space(b, end);
         if (!convert_whole_token(b, t, v)) {
            failed = true;
            return nullptr;
         }
         column_at[column][block.rows] = v;
         return t;
      }
      bool row_end()
      {
         if (++block.rows == block.row_capacity) {
            grow_float_columns(block, 2 * block.row_capacity);
            place_columns();
         }
         return false;
      }
   } sink{block, begin, end};
   sink.place_columns();
   row_scan::scan_tokens(begin, end, 0, sink);
   // A row cut short has its first token, a text, among the texts.
   const bool complete_rows = block.text_ends.size() == block.rows * texts;
   block.whole_rows = !sink.failed && complete_rows && !block.ends_in_token;
}

void copy_block_row(const log_block &block, std::size_t k, log_record &row)
{
   const std::size_t texts = text_column_count();
   const std::size_t *text_end = block.text_ends.data() + k * texts;
   std::size_t text_begin = k == 0 ? 0 : text_end[-1];
   const float *value = block.values.data() + k;
   for (const log_column &column : log_columns) {
      if (column.type == column_type::text) {
         TString &field = row.*column.text_field;
         field.Replace(0, field.Length(), block.texts.data() + text_begin, static_cast<Ssiz_t>(*text_end - text_begin));
         text_begin = *text_end++;
      } else {
         row.*column.float_field = *value;
         value += block.row_capacity;
      }
   }
}

void keep_first_row_values(log_block &block, std::vector<float> &own)
{
   const std::size_t floats = block.rows > 0 ? log_column_count - text_column_count() : 0;
   block.values.swap(own);
   // Into the block's own buffer: once it has had room, no allocation.
   block.values.assign(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(floats));
}

std::size_t block_row_offset(const log_block &block, std::size_t k)
{
   return block.row_starts[k];
}

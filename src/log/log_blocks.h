// log_blocks.h - the log's data in blocks cut at line ends, and the parse of a block as whole rows.
#ifndef LOG2TREE_LOG_BLOCKS_H
#define LOG2TREE_LOG_BLOCKS_H

#include "log/log_row.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// A stretch of the data, and what it holds when a row starts at its first byte.
struct log_block {
   std::unique_ptr<char[]> data; // size bytes, then a zero byte
   std::size_t size = 0;
   std::size_t capacity = 0;
   bool last = false;        // the data ends after this block
   bool read_failed = false; // reading the log failed after these bytes
   std::exception_ptr error; // what reading or growing the block threw after these bytes (last)
   bool ends_in_token = false; // full without whitespace: cut inside a token that goes on after it
   // From parse_block_rows:
   bool whole_rows = false;  // its tokens make whole rows, every float token a number in range
   std::size_t rows = 0;
   std::vector<float> values;            // the float tokens' values, row by row in column order
   // The text tokens side by side in row order, so that taking a row reads memory in sequence
   // rather than one line of the block per row; each one ends at its entry in text_ends.
   std::vector<char> texts;
   std::vector<std::size_t> text_ends;
   std::vector<std::size_t> row_starts;  // the offset of each row's first token in the block
   // The rows as the writer wants them, made by the block preparer that the reader was given
   // (row_reader), set when columns_ready:
   bool columns_ready = false;
   std::vector<std::vector<std::uint8_t>> column_bytes;
   std::vector<std::vector<std::uint64_t>> column_ends;
   std::vector<std::int32_t> column_longest;

   const char *begin() const { return data.get(); }
   const char *end() const { return data.get() + size; }
};

// Reads the data into blocks of up to block_bytes, each ending at its last line feed (or, in a line
// longer than a block, at its last whitespace), so that no token runs across two blocks, except in a
// block without any whitespace: it ends where it is full, inside a token (ends_in_token), and never
// grows, so that a token of any length costs no more memory than a block. The data is taken as it
// comes, through read (the byte_source convention: a count, 0 at the end, -1 on failure), so a pipe
// serves as well as a file: a read that gives less than asked for ends the block there (at its last
// line feed or whitespace, or inside its token), so that rows are not held back until a block is
// full and a block never waits for a second read.
class block_cutter {
public:
   using reader = std::function<std::ptrdiff_t(char *, std::size_t)>;
   block_cutter(reader read, std::size_t block_bytes);
   // Fills block with the next bytes; the one marked last ends the data. An exception from read or
   // from growing the block (memory running out) ends the data too: the block holds what was read
   // before it, and carries the exception in error.
   void next(log_block &block);

private:
   void fill(log_block &block);

   reader read_;
   std::size_t block_bytes_;
   std::vector<char> carry_; // what followed the last cut
   bool ended_ = false;
   bool failed_ = false;
};

// Splits the block into tokens as if a row began at its first byte, each token taken as its column
// in log_columns is: text or float, each of them a whole token. Sets whole_rows when the token count
// is a multiple of 69 and every float token is a number in range up to the next whitespace, and the
// block does not end inside a token; the values and texts are then those that reading the block row
// by row would give.
void parse_block_rows(log_block &block);

// Row k of a parsed block into row, as read_log_row would have stored it.
void copy_block_row(const log_block &block, std::size_t k, log_record &row);
// Where row k of a parsed block begins: the offset of its first token.
std::size_t block_row_offset(const log_block &block, std::size_t k);

#endif

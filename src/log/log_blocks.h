// log_blocks.h - the log's data in blocks cut at line ends, and the parse of a block as whole rows.
#ifndef LOG2TREE_LOG_BLOCKS_H
#define LOG2TREE_LOG_BLOCKS_H

#include "log/byte_source.h"
#include "log/log_row.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// A stretch of the data, and what it holds when a row starts at its first byte.
struct log_block {
   std::unique_ptr<char[]> data; // size bytes, then a zero byte (not once its columns are made)
   std::size_t size = 0;
   std::size_t capacity = 0;
   bool last = false;        // the data ends after this block
   bool read_failed = false; // reading the log failed after these bytes
   std::exception_ptr error; // what reading or growing the block threw after these bytes (last)
   bool ends_in_token = false; // full without whitespace: cut inside a token that goes on after it
   // A block that its parse job reads itself from a positional file (read_block_at): data holds
   // size bytes before them (what the cut before it left), then file_bytes from file_offset.
   bool read_at_file = false;
   std::uint64_t file_offset = 0;
   std::uint64_t data_offset = 0; // of the byte at file_offset, in the log's data
   std::size_t file_bytes = 0;
   bool planned_last = false; // no block is planned after it
   int read_errno = 0;        // of the read that failed (read_failed)
   text_end_mark text_end;    // where a Ctrl-Z in its bytes ended the data
   // From parse_block_rows:
   bool whole_rows = false;  // its tokens make whole rows, every float token a number in range
   std::size_t rows = 0;
   // The float tokens' values column by column: float token f of row k (f among a row's float
   // tokens) at values[f * row_capacity + k].
   std::vector<float> values;
   std::size_t row_capacity = 0;
   // The text tokens side by side in row order, so that taking a row reads memory in sequence
   // rather than one line of the block per row; each one ends at its entry in text_ends.
   std::vector<char> texts;
   std::vector<std::size_t> text_ends;
   std::vector<std::size_t> row_starts;  // the offset of each row's first token in the block
   // The rows as the writer wants them, made by the block preparer that the reader was given
   // (row_reader), set when columns_ready. The stored columns lie side by side in one buffer,
   // column c from column_at[c] (block_columns.h): the run's thread, which takes them on
   // another core than the one that made them, reads one stretch of memory rather than an
   // allocation a column (2 to 5 ms less CPU in a run of 200 000 rows on 2 to 15 threads).
   bool columns_ready = false;
   std::vector<std::uint8_t> column_data;
   std::vector<std::size_t> column_at;
   std::vector<std::vector<std::uint64_t>> column_ends;
   std::vector<std::int32_t> column_longest;

   const char *begin() const { return data.get(); }
   const char *end() const { return data.get() + size; }
   // Stored column c's bytes.
   const std::uint8_t *column(std::size_t c) const { return column_data.data() + column_at[c]; }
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
   // Whether the data has ended; what followed the last cut, taken from the cutter (which is not to
   // be used after it).
   bool ended() const { return ended_; }
   std::vector<char> take_carry() { return std::move(carry_); }

private:
   void fill(log_block &block);

   reader read_;
   std::size_t block_bytes_;
   std::vector<char> carry_; // what followed the last cut
   bool ended_ = false;
   bool failed_ = false;
};

// Plans the next block of a positional file, to start at file offset begin with carry (the bytes that
// the cut before left, at most block_bytes) in front: fills block's plan and gives the offset after
// it. A planned block ends, as block_cutter cuts, at the last line feed of its block_bytes, else at
// its last whitespace (both looked for in the last 64 KiB), else inside a token. At the end of the
// file, or when looking failed, the block is planned to the end (planned_last): its read finds out.
std::uint64_t plan_block_at(const positional_file &file, std::uint64_t begin, std::uint64_t data_offset,
                            std::vector<char> carry, std::size_t block_bytes, log_block &block);

// Reads a planned block on the thread that parses it, with the text rules that concern the parse:
// a Ctrl-Z ends the data (block.text_end); carriage returns stay, as the parse takes them for the
// whitespace they are. A failed read marks it read_failed and last; memory running out, error.
void read_block_at(const positional_file &file, log_block &block);

// Splits the block into tokens as if a row began at its first byte, each token taken as its column
// in log_columns is: text or float, each of them a whole token. Sets whole_rows when the token count
// is a multiple of 69 and every float token is a number in range up to the next whitespace, and the
// block does not end inside a token; the values and texts are then those that reading the block row
// by row would give.
void parse_block_rows(log_block &block);

// Row k of a parsed block into row, as read_log_row would have stored it.
void copy_block_row(const log_block &block, std::size_t k, log_record &row);
// For a parsed block whose values keep their first row only (row_capacity 1, as make_stored_columns
// leaves them): its values buffer is swapped with own, and it is left those values, which
// copy_block_row gives as before.
void keep_first_row_values(log_block &block, std::vector<float> &own);
// Where row k of a parsed block begins: the offset of its first token.
std::size_t block_row_offset(const log_block &block, std::size_t k);

#endif

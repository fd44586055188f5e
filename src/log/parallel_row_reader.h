// parallel_row_reader.h - the rows after the header line, read on this thread or parsed ahead on several.
#ifndef LOG2TREE_PARALLEL_ROW_READER_H
#define LOG2TREE_PARALLEL_ROW_READER_H

#include "log/log_blocks.h"
#include "log/log_reader.h"
#include "log/log_stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class block_pipeline;

// Makes a parsed block's rows into the form the writer takes them in (log_block's columns), on the
// parse threads; may throw std::bad_alloc, and the rows are then handed out one by one.
using block_preparer = std::function<void(log_block &)>;

// Hands out the rows of data_file after its header line, each exactly as read_log_row gives it, until
// the main loop of the run would stop: at the end of the data before a row, or at a row that was not
// read whole.
//
// With one thread that is read_log_row on data_file itself, except for a regular file read by place
// when the rows may go by blocks (a block preparer): its blocks are then read and parsed on this
// thread, one at a time, as below. With more, the rest of the data is cut
// into blocks at line ends (a file on a reading thread; a pipe, FIFO or terminal on this thread, never
// waiting for input while blocks that have come are still to be taken) and `threads` parse threads
// parse each block as if a row began at its first byte; threads that can't start are done without,
// down to none. Blocks are taken in order: a block whose parse found whole rows of good tokens,
// reached with the count of tokens before it a multiple of 69, gives its rows as they are; any other
// is read token by token with read_log_row, on into the blocks after it, until a row ends at a
// block's end. Rows, values, the failing row and its failure are therefore those of one thread.
class row_reader {
public:
   // A block, its rows' values and their columns stay in a core's own cache (1 MiB blocks took 8 %
   // longer at 4 and 8 threads, 128 KiB ones as long at 8 and longer at 15).
   static constexpr std::size_t default_block_bytes = std::size_t(256) << 10;

   // data_file after read_header_line. block_bytes and buffer_bytes (of the stream that reads blocks
   // token by token) are for tests, which use tiny ones.
   row_reader(log_stream &data_file, unsigned threads, std::size_t block_bytes = default_block_bytes,
              std::size_t buffer_bytes = log_stream::default_buffer_bytes, block_preparer prepare = nullptr);
   // With a block preparer: take_block_rows() may hand out the rows of whole blocks at once.
   row_reader(log_stream &data_file, unsigned threads, block_preparer prepare)
      : row_reader(data_file, threads, default_block_bytes, log_stream::default_buffer_bytes, std::move(prepare))
   {
   }
   ~row_reader();
   row_reader(const row_reader &) = delete;
   row_reader &operator=(const row_reader &) = delete;

   // The next whole row into row. False when there is none: failure then says why the row was not
   // read whole, or holds kind::none when the data ended before it.
   bool next(log_record &row, row_failure &failure);

   // The next rows, when they are all the rows of a parsed block that the preparer made ready:
   // that block, whose rows count as handed out; null when the next row is to come from next().
   const log_block *take_block_rows();

   // Stops the threads; data_file may be used again afterwards. next() must not follow.
   void finish();

   // After finish(): whether reading the log failed within the rows handed out or the one that
   // ended them (as data_file.bad() shows it on one thread; a failure further ahead, which one
   // thread would not have come to, does not count), and the system's error number of that read.
   bool bad() const { return read_ahead_ ? blocks_in_order_->bad() : data_file_.bad(); }
   int read_errno() const { return read_errno_ != 0 ? read_errno_ : data_file_.read_errno(); }

   // Once the rows have ended: where a Ctrl-Z ended the data, and whether data follows it, as
   // log_text_end gives it on one thread.
   text_end_mark text_end();

   // Bytes of the data (after the text rules) taken up to about the last row handed out, for the
   // progress line: exact on one thread, to within a row's text when reading ahead.
   std::uint64_t bytes_consumed() const
   {
      if (!read_ahead_)
         return data_file_.bytes_consumed();
      return by_tokens_ ? passed_ + offset_ - blocks_in_order_->unread().size() : passed_ + row_end_;
   }

   // How many of the rows handed out came from parsed blocks (the rest were read token by token).
   std::size_t rows_as_parsed() const { return rows_as_parsed_; }

private:
   class block_feed;
   std::ptrdiff_t feed(char *buf, std::size_t n);
   bool next_block();
   bool at_block_end() const;

   log_stream &data_file_;
   std::unique_ptr<block_pipeline> pipeline_; // null when reading on this thread alone
   bool read_ahead_ = false;                  // the rows are read ahead, through blocks_in_order_
   std::unique_ptr<log_stream> blocks_in_order_; // the blocks token by token, through feed
   const log_block *block_ = nullptr; // the block being read
   std::size_t offset_ = 0;           // bytes of block_ given to blocks_in_order_
   std::size_t row_ = 0;              // next row of block_ when its rows are taken as parsed
   std::size_t rows_ = 0;             // rows of block_ to take as parsed; 0 when reading token by token
   bool by_tokens_ = false;           // reading through blocks_in_order_
   bool ended_ = false;
   std::size_t rows_as_parsed_ = 0;
   std::uint64_t passed_ = 0;    // data bytes before block_
   int read_errno_ = 0;          // of a failed read by place
   // The Ctrl-Z of a block read by place, and where the file goes on after that block.
   bool by_place_ = false;
   positional_file file_;
   text_end_mark text_end_;
   std::uint64_t after_text_end_ = 0;
   bool text_end_checked_ = false;
   std::size_t row_end_ = 0;     // offset in block_ after the last row handed out as parsed
};

#endif

// parallel_row_reader.cpp - blocks read and parsed ahead on threads, taken in order by the run's thread.
#include "log/parallel_row_reader.h"

#include "log/token_scan.h"

#include "ordered_stage.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

// The blocks in log order, read one at a time and parsed several at a time, each an ordered stage
// on the run's worker pool. A file is read ahead on the pool; a pipe, FIFO or terminal on this thread, and never while
// blocks that have come are still to be taken, so that a run that ends never waits for input it
// would not read on one thread. In memory: the blocks in flight (a fixed number) and the one being
// taken, the same ones over and over.
class block_pipeline {
   // A thread's own buffers for the bytes and the values of the blocks it parses (see parse()).
   struct block_buffers {
      std::unique_ptr<char[]> data;
      std::size_t capacity = 0;
      std::vector<float> values;

      // Into block (planned, its carry in front), with room for the bytes planned.
      void take(log_block &block)
      {
         if (capacity < block.capacity) {
            data.reset(new char[block.capacity]);
            capacity = block.capacity;
         }
         if (block.size > 0)
            std::memcpy(data.get(), block.data.get(), block.size);
         std::swap(data, block.data);
         std::swap(capacity, block.capacity);
      }
      // Back from block, whose columns are made: it keeps its first row's values, and from then on
      // no bytes (its size is what it held).
      void give_back(log_block &block)
      {
         keep_first_row_values(block, values);
         if (block.read_at_file) {
            std::swap(data, block.data);
            std::swap(capacity, block.capacity);
         }
      }
   };

public:
   // Blocks read and parsed ahead: enough to keep the parse threads ahead of the rows taken, and
   // no more. A block parsed far ahead has left its core's cache when the run's thread copies its
   // columns, and costs pages of its own: (threads + 3) / 2, at least 4 and at most 12, took 0.3
   // to 2.7 ms less than threads + 3 (at most 12) at every count from 2 to 15 threads, and 1.4 to
   // 9.8 ms less CPU (alternating runs, 200 000 rows).
   static std::size_t blocks_in_flight(unsigned threads)
   {
      if (threads <= 1)
         return 1; // parsed as they are taken, on this thread
      return std::clamp<std::size_t>((static_cast<std::size_t>(threads) + 3) / 2, 4, 12);
   }

   block_pipeline(log_stream &data_file, unsigned threads, std::size_t block_bytes, block_preparer prepare)
      : data_file_(data_file), waits_(data_file.source_waits_for_input()), block_bytes_(block_bytes),
        cutter_([&data_file](char *buf, std::size_t n) { return data_file.read_bytes(buf, n); }, block_bytes),
        in_flight_(blocks_in_flight(threads)),
        prepare_(std::move(prepare)), free_(),
        parse_(rootio::worker_pool::shared(), rootio::ordered_stage<log_block>::any, in_flight_,
               [this](log_block &block) { parse(block); }, 1, rootio::stage_rank::ahead),
        read_(rootio::worker_pool::shared(), waits_ ? 0 : 1, in_flight_, [this](log_block &block) { cutter_.next(block); },
              1, rootio::stage_rank::ahead)
   {
   }

   // The next block in log order, parsed; the block handed out before is recycled. Null after the
   // last block.
   const log_block *next()
   {
      if (handed_out_) {
         free_.push_back(std::move(current_));
         handed_out_ = false;
      }
      if (after_last_)
         return nullptr;
      if (!tried_positional_)
         start_positional();
      feed();
      if (parse_.in_flight() == 0) // the oldest block is still being read
         take_read(std::move(*read_.pop()));
      current_ = std::move(*parse_.pop());
      handed_out_ = true;
      after_last_ = current_.last;
      return &current_;
   }

private:
   // Blocks read go on to be parsed, and more are read, as many as may be in flight.
   void feed()
   {
      for (;;) {
         while (!cut_last_ && !parse_.full()) {
            std::optional<log_block> block = read_.try_pop();
            if (!block)
               break;
            take_read(std::move(*block));
         }
         const std::size_t flight = read_.in_flight() + parse_.in_flight();
         if (cut_last_ || read_.full() || flight >= in_flight_ || (flight > 0 && waits_ && data_file_.read_might_wait()))
            return;
         log_block block;
         if (!free_.empty()) {
            block = std::move(free_.back());
            free_.pop_back();
         }
         if (!positional_ && read_.in_flight() == 0)
            switch_to_positional();
         if (positional_) {
            plan(block);
            parse_.push(std::move(block));
            continue;
         }
         read_.push(std::move(block));
      }
   }

   // A regular file is read at known places from where the stream's buffer ends: each parse job
   // reads its own block, so that reading is no longer done one block at a time. First the bytes
   // that the stream holds (what the header's read brought) make blocks here, memory copies,
   // until none is left, then the file goes on by place. (Cutting only one of them left the rest
   // to the reading stage, block after block, for the first 20 or so: 3 ms at the start of a run.)
   void start_positional()
   {
      tried_positional_ = true;
      if (waits_)
         return;
      while (!cut_last_ && !parse_.full() && !data_file_.unread().empty()) {
         log_block block;
         cutter_.next(block);
         take_read(std::move(block));
      }
      switch_to_positional();
   }

   // Reading by place from here on, when the stream has nothing held and its source allows it.
   void switch_to_positional()
   {
      if (positional_ || waits_ || cut_last_ || cutter_.ended() || !data_file_.good() || !data_file_.unread().empty() ||
          !data_file_.source() || !data_file_.source()->positional(file_))
         return;
      positional_ = true;
      next_offset_ = file_.file_offset;
      carry_ = cutter_.take_carry();
   }

   // The next block by place; its parse job reads it.
   void plan(log_block &block)
   {
      try {
         const std::uint64_t data_offset = file_.data_offset + (next_offset_ - file_.file_offset);
         next_offset_ = plan_block_at(file_, next_offset_, data_offset, std::move(carry_), block_bytes_, block);
         carry_.clear();
         cut_last_ = block.planned_last;
      } catch (...) {
         // No room for the block: the data ends here with the error, as a read that threw.
         block.read_at_file = false;
         block.size = 0;
         block.error = std::current_exception();
         block.last = true;
         cut_last_ = true;
      }
   }

   void take_read(log_block block)
   {
      cut_last_ = block.last; // blocks read after it (empty) are dropped
      parse_.push(std::move(block));
   }

   // A block is read and parsed into buffers of the thread that does it, which stay in its core's
   // cache from one block to the next, rather than into the block's own, which another core wrote
   // or read the last time the block went round. A block whose columns are made gives them back:
   // the run takes nothing else from it but its first row's values (the preparer leaves one row),
   // which it keeps. Any other block keeps them, and the thread the block's. (On one thread, where
   // the block's buffers are the thread's anyway, this only cost time.)
   void parse(log_block &block) const
   {
      block_buffers *const own = in_flight_ > 1 ? own_buffers() : nullptr;
      if (block.read_at_file) {
         try {
            if (own)
               own->take(block);
            read_block_at(file_, block);
         } catch (...) {
            block.error = std::current_exception();
            block.last = true;
         }
      }
      if (block.error || block.ends_in_token)
         return; // read token by token
      if (own)
         block.values.swap(own->values);
      try {
         parse_block_rows(block);
      } catch (const std::bad_alloc &) {
         // No room for the parsed rows: the block is read token by token, as on one thread.
         block.whole_rows = false;
         block.values = {};
         block.texts = {};
         block.text_ends = {};
         block.row_starts = {};
         return;
      }
      if (!prepare_ || !block.whole_rows || block.read_failed)
         return;
      try {
         prepare_(block);
         block.columns_ready = true;
      } catch (const std::bad_alloc &) {
         // The rows go one by one instead.
         block.column_data = {};
         block.column_at = {};
         block.column_ends = {};
         block.column_longest = {};
         return;
      }
      if (own && block.row_capacity == 1)
         own->give_back(block);
   }

   // This thread's buffers; null when there is no room for them (the block's serve then). They are
   // the pipeline's, not thread_local objects: the C++ runtime of MinGW destroyed those at a
   // thread's end after their memory was gone.
   block_buffers *own_buffers() const
   {
      const std::thread::id self = std::this_thread::get_id();
      std::lock_guard<std::mutex> hold(own_lock_);
      for (const auto &[id, buffers] : own_)
         if (id == self)
            return buffers.get();
      try {
         own_.emplace_back(self, std::make_unique<block_buffers>());
      } catch (const std::bad_alloc &) {
         return nullptr;
      }
      return own_.back().second.get();
   }

public:
   // The file that the blocks read by place come from.
   const positional_file &file() const { return file_; }

private:
   log_stream &data_file_;
   const bool waits_; // the log is a pipe, FIFO or terminal
   const std::size_t block_bytes_;
   block_cutter cutter_; // the reading stage's
   bool tried_positional_ = false;
   bool positional_ = false;
   positional_file file_;
   std::uint64_t next_offset_ = 0;  // file offset of the next block to plan
   std::vector<char> carry_;        // what the last cut of the stream's bytes left
   const std::size_t in_flight_;
   const block_preparer prepare_;
   log_block current_; // handed out
   // Blocks taken, for their buffers: the same few blocks go round, so that memory does not
   // spread over the threads' heaps.
   std::vector<log_block> free_;
   bool handed_out_ = false;
   bool cut_last_ = false;
   bool after_last_ = false;
   // The threads' own buffers (parse()), kept until the stages below have stopped.
   mutable std::mutex own_lock_;
   mutable std::vector<std::pair<std::thread::id, std::unique_ptr<block_buffers>>> own_;
   rootio::ordered_stage<log_block> parse_;
   rootio::ordered_stage<log_block> read_; // last: stopped first
};

// The blocks in log order as one byte source, for reading them token by token.
class row_reader::block_feed : public byte_source {
public:
   explicit block_feed(row_reader &owner) : owner_(owner) {}
   std::ptrdiff_t read(char *buf, std::size_t n) override { return owner_.feed(buf, n); }

private:
   row_reader &owner_;
};

row_reader::row_reader(log_stream &data_file, unsigned threads, std::size_t block_bytes, std::size_t buffer_bytes,
                       block_preparer prepare)
   : data_file_(data_file)
{
   // The rows take a CR for whitespace: the text rules need no longer squeeze CR LF, which moved
   // every line of a Windows log once more (the blocks read by place leave it too).
   if (byte_source *source = data_file.source())
      source->rows_follow();
   // Nothing to read ahead when the header read already ended the data. One thread reads row by
   // row, unless the rows may go by blocks (a preparer) and the log is a file read by place: then
   // the blocks are read and parsed on this thread, one at a time, the fast way that threads take
   // (5.7 ms less of a 200 000-row log than read_log_row row by row; the same rows and failures).
   if (!data_file.good())
      return;
   if (threads <= 1) {
      positional_file at;
      byte_source *source = data_file.source();
      if (!prepare || !source || source->waits_for_input() || !source->positional(at))
         return;
   }
   read_ahead_ = true;
   passed_ = data_file.bytes_consumed();
   blocks_in_order_ = std::make_unique<log_stream>(buffer_bytes);
   blocks_in_order_->open(std::make_unique<block_feed>(*this));
   pipeline_ = std::make_unique<block_pipeline>(data_file, threads, block_bytes, std::move(prepare));
}

row_reader::~row_reader()
{
   finish();
}

text_end_mark row_reader::text_end()
{
   if (!by_place_)
      return log_text_end(data_file_);
   if (text_end_.found && !text_end_.data_follows && !text_end_checked_) {
      text_end_checked_ = true;
      // Up to the first byte of data after the block of the Ctrl-Z, as on one thread.
      char rest[4096];
      for (std::uint64_t at = after_text_end_;;) {
         const std::ptrdiff_t got = read_file_at(file_, rest, sizeof rest, at);
         if (got <= 0)
            break;
         if (holds_text_data(rest, rest + got)) {
            text_end_.data_follows = true;
            break;
         }
         at += static_cast<std::uint64_t>(got);
      }
   }
   return text_end_;
}

void row_reader::finish()
{
   pipeline_.reset();
   block_ = nullptr;
   ended_ = true;
}

bool row_reader::next_block()
{
   if (block_)
      passed_ += block_->size;
   block_ = pipeline_->next();
   if (block_ && block_->read_at_file) {
      by_place_ = true;
      file_ = pipeline_->file();
      if (block_->read_failed)
         read_errno_ = block_->read_errno;
      if (block_->text_end.found) {
         text_end_ = block_->text_end;
         after_text_end_ = block_->file_offset + block_->file_bytes;
      }
   }
   row_end_ = 0;
   offset_ = 0;
   row_ = 0;
   rows_ = 0;
   return block_ != nullptr;
}

std::ptrdiff_t row_reader::feed(char *buf, std::size_t n)
{
   for (;;) {
      if (block_ && offset_ < block_->size) {
         const std::size_t k = std::min(n, block_->size - offset_);
         std::memcpy(buf, block_->begin() + offset_, k);
         offset_ += k;
         return static_cast<std::ptrdiff_t>(k);
      }
      if (!block_ || block_->last) {
         // Where one thread's read would have failed or thrown.
         if (block_ && block_->error)
            std::rethrow_exception(block_->error);
         return block_ && block_->read_failed ? -1 : 0;
      }
      next_block();
   }
}

// Whether the token-by-token stream stands at the end of block_, with only whitespace left unread:
// the next block then starts with the next row.
bool row_reader::at_block_end() const
{
   if (!block_ || block_->last || offset_ != block_->size)
      return false;
   const std::string_view unread = blocks_in_order_->unread();
   return token_scan::skip_space(unread.data(), unread.data() + unread.size()) == unread.data() + unread.size();
}

const log_block *row_reader::take_block_rows()
{
   if (!read_ahead_ || ended_ || by_tokens_ || row_ < rows_)
      return nullptr;
   // The rows of block_ are done and a row starts the next block, if there is one: as in next().
   if ((block_ && block_->last) || !next_block()) {
      ended_ = true;
      return nullptr;
   }
   if (!block_->whole_rows || block_->read_failed || block_->error) {
      by_tokens_ = true;
      return nullptr;
   }
   rows_ = block_->rows;
   if (!block_->columns_ready || rows_ == 0)
      return nullptr; // one by one
   row_ = rows_;
   row_end_ = block_->size;
   rows_as_parsed_ += rows_;
   return block_;
}

bool row_reader::next(log_record &row, row_failure &failure)
{
   if (!read_ahead_) {
      if (ended_ || data_file_.eof()) {
         failure.what = row_failure::kind::none;
         return false;
      }
      return read_log_row(data_file_, row, &failure);
   }
   for (;;) {
      if (ended_) {
         failure.what = row_failure::kind::none;
         return false;
      }
      if (!by_tokens_) {
         if (row_ < rows_) {
            copy_block_row(*block_, row_++, row);
            row_end_ = row_ < rows_ ? block_row_offset(*block_, row_) : block_->size;
            ++rows_as_parsed_;
            return true;
         }
         // The rows of block_ are done and a row starts the next block, if there is one.
         if ((block_ && block_->last) || !next_block()) {
            ended_ = true;
            failure.what = row_failure::kind::none;
            return false;
         }
         if (block_->whole_rows && !block_->read_failed && !block_->error) {
            rows_ = block_->rows;
            continue;
         }
         by_tokens_ = true;
      }
      if (blocks_in_order_->eof()) {
         ended_ = true;
         failure.what = row_failure::kind::none;
         return false;
      }
      if (!read_log_row(*blocks_in_order_, row, &failure)) {
         ended_ = true;
         return false;
      }
      if (at_block_end()) {
         by_tokens_ = false; // with rows_ 0: on to the next block
         row_end_ = block_->size;
      }
      return true;
   }
}

// parallel_row_reader.cpp - blocks read and parsed ahead on threads, taken in order by the run's thread.
#include "log/parallel_row_reader.h"

#include "log/token_scan.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// A ring of blocks: the reader thread fills free slots in log order, the parse threads parse them in
// any order, and next() hands them out in log order. At most the ring's blocks are in memory: one
// being filled, one for each parse thread, one with the consumer and a few parsed ones waiting.
class block_pipeline {
public:
   block_pipeline(block_cutter::reader read, unsigned parse_threads, std::size_t block_bytes)
      : cutter_(std::move(read), block_bytes), slots_(static_cast<std::size_t>(parse_threads) + 4)
   {
      try {
         reader_ = std::thread([this] { read_blocks(); });
         for (unsigned t = 0; t < parse_threads; ++t)
            parsers_.emplace_back([this] { parse_blocks(); });
      } catch (...) {
         stop(); // a thread that could not start: the others end before the failure goes on
         throw;
      }
   }

   ~block_pipeline() { stop(); }

   // The next block in log order, parsed; the block handed out before goes back to the ring. Null
   // after the last block.
   const log_block *next()
   {
      std::unique_lock<std::mutex> lock(mutex_);
      if (handed_out_) {
         slots_[(next_out_ - 1) % slots_.size()].state = slot_state::free;
         handed_out_ = false;
         slot_freed_.notify_one();
      }
      if (after_last_)
         return nullptr;
      slot &s = slots_[next_out_ % slots_.size()];
      block_parsed_.wait(lock, [&] { return s.state == slot_state::parsed; });
      ++next_out_;
      handed_out_ = true;
      after_last_ = s.block.last;
      return &s.block;
   }

private:
   enum class slot_state { free, queued, parsed };
   struct slot {
      log_block block;
      slot_state state = slot_state::free;
   };

   void stop()
   {
      {
         std::lock_guard<std::mutex> lock(mutex_);
         stopping_ = true;
      }
      slot_freed_.notify_all();
      work_queued_.notify_all();
      if (reader_.joinable())
         reader_.join();
      for (std::thread &parser : parsers_)
         parser.join();
   }

   void read_blocks()
   {
      for (std::size_t i = 0;; ++i) {
         slot &s = slots_[i % slots_.size()];
         {
            std::unique_lock<std::mutex> lock(mutex_);
            slot_freed_.wait(lock, [&] { return stopping_ || s.state == slot_state::free; });
            if (stopping_)
               return;
         }
         // A free slot belongs to this thread alone.
         cutter_.next(s.block);
         const bool last = s.block.last;
         {
            std::lock_guard<std::mutex> lock(mutex_);
            s.state = slot_state::queued;
            work_.push_back(i % slots_.size());
            reading_done_ = last;
         }
         if (last) {
            work_queued_.notify_all();
            return;
         }
         work_queued_.notify_one();
      }
   }

   void parse_blocks()
   {
      for (;;) {
         std::size_t k;
         {
            std::unique_lock<std::mutex> lock(mutex_);
            work_queued_.wait(lock, [&] { return stopping_ || reading_done_ || !work_.empty(); });
            if (stopping_ || work_.empty())
               return;
            k = work_.front();
            work_.pop_front();
         }
         // A queued slot that this thread took belongs to it alone.
         slot &s = slots_[k];
         if (!s.block.error) {
            try {
               parse_block_rows(s.block);
            } catch (const std::bad_alloc &) {
               // No room for the parsed rows: the block is read token by token, as on one thread.
               s.block.whole_rows = false;
               s.block.values = {};
               s.block.texts = {};
               s.block.text_ends = {};
               s.block.row_starts = {};
            }
         }
         {
            std::lock_guard<std::mutex> lock(mutex_);
            s.state = slot_state::parsed;
         }
         block_parsed_.notify_one();
      }
   }

   block_cutter cutter_; // used by the reader thread only
   std::vector<slot> slots_;
   std::mutex mutex_;
   std::condition_variable slot_freed_;   // the reader waits for its next slot
   std::condition_variable work_queued_;  // the parsers wait for a block
   std::condition_variable block_parsed_; // next() waits for the block it hands out
   std::deque<std::size_t> work_;         // queued slots, in log order
   bool stopping_ = false;
   bool reading_done_ = false;
   std::size_t next_out_ = 0; // the number of blocks handed out
   bool handed_out_ = false;
   bool after_last_ = false;
   std::thread reader_;
   std::vector<std::thread> parsers_;
};

// The blocks in log order as one byte source, for reading them token by token.
class row_reader::block_feed : public byte_source {
public:
   explicit block_feed(row_reader &owner) : owner_(owner) {}
   std::ptrdiff_t read(char *buf, std::size_t n) override { return owner_.feed(buf, n); }

private:
   row_reader &owner_;
};

row_reader::row_reader(log_stream &data_file, unsigned threads, std::size_t block_bytes, std::size_t buffer_bytes)
   : data_file_(data_file)
{
   // Nothing to read ahead when the header read already ended the data.
   if (threads <= 1 || !data_file.good())
      return;
   read_ahead_ = true;
   passed_ = data_file.bytes_consumed();
   blocks_in_order_ = std::make_unique<log_stream>(buffer_bytes);
   blocks_in_order_->open(std::make_unique<block_feed>(*this));
   pipeline_ = std::make_unique<block_pipeline>(
      [&data_file](char *buf, std::size_t n) { return data_file.read_bytes(buf, n); },
      std::min(threads, max_parse_threads), block_bytes);
}

row_reader::~row_reader()
{
   finish();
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

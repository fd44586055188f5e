// parallel_row_reader_test.cpp - rows read ahead on threads in tiny blocks equal the rows of one thread.
#include "log/text_mode_filter.h"
#include "row_runs.h"
#include "test_logs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

// A source that hands out at most `most` bytes per read, like a pipe, and optionally fails after
// `fail_after` bytes.
class trickle_source : public byte_source {
public:
   trickle_source(const std::string &bytes, std::size_t most, std::ptrdiff_t fail_after)
      : bytes_(bytes), most_(most), fail_after_(fail_after)
   {
   }
   std::ptrdiff_t read(char *buf, std::size_t n) override
   {
      std::size_t rest = bytes_.size() - at_;
      if (fail_after_ >= 0) {
         if (at_ >= static_cast<std::size_t>(fail_after_))
            return -1;
         rest = std::min(rest, static_cast<std::size_t>(fail_after_) - at_);
      }
      const std::size_t k = std::min({n, most_, rest});
      std::memcpy(buf, bytes_.data() + at_, k);
      at_ += k;
      return static_cast<std::ptrdiff_t>(k);
   }

private:
   std::string bytes_;
   std::size_t at_ = 0;
   std::size_t most_;
   std::ptrdiff_t fail_after_;
};

std::unique_ptr<byte_source> source_for(const std::string &text, std::size_t most, std::ptrdiff_t fail_after)
{
   if (most == 0 && fail_after < 0)
      return open_text_bytes(text);
   return std::make_unique<text_mode_filter>(
      std::make_unique<trickle_source>(text, most == 0 ? text.size() + 1 : most, fail_after));
}

run_result run(const std::string &text, const reader_setup &setup, std::size_t most = 0, std::ptrdiff_t fail_after = -1)
{
   return run_rows(source_for(text, most, fail_after), setup);
}

run_result one_thread(const std::string &text)
{
   return run(text, {1, 0, log_stream::default_buffer_bytes});
}

const reader_setup setups[] = {
   {2, 1, 3}, {3, 7, 5}, {2, 64, 1 << 20}, {8, 300, 11}, {4, 1000, 1 << 20}, {3, 4096, 64}, {2, 1 << 20, 1 << 20},
   {40, 200, 7},
};

std::string with_token(int k, int position, const std::string &token)
{
   std::vector<std::string> t = row_tokens(k);
   t[static_cast<std::size_t>(position - 1)] = token;
   return join(t, " ");
}

// n rows, each laid out by layout(k): whole lines, spread over lines, or sharing lines.
std::string rows_text(int n, int style)
{
   std::string text = "Date Time AM/PM Eacc std_Eacc\n";
   for (int k = 1; k <= n; ++k) {
      const std::vector<std::string> t = row_tokens(k);
      switch ((style + k) % 4) {
      case 0:
         text += join(t, "\t") + "\n";
         break;
      case 1: // over three lines
         for (std::size_t i = 0; i < t.size(); ++i)
            text += t[i] + (i == 2 || i == 40 ? "\n" : " ");
         text += "\n";
         break;
      case 2: // shares its line with the next row
         text += join(t, " ") + " ";
         break;
      default:
         text += join(t, " \r ") + "\n\n";
      }
   }
   return text;
}

} // namespace

TEST(parallel_row_reader, layouts_and_failures_like_one_thread)
{
   struct log_case {
      const char *name;
      std::string text;
   };
   const std::string header = "Date Time AM/PM\n";
   std::string lines;
   for (int k = 1; k <= 40; ++k)
      lines += row_line(k) + "\n";
   std::string crlf_lines;
   for (int k = 1; k <= 40; ++k)
      crlf_lines += row_line(k) + "\r\n";
   std::vector<std::string> long_text = row_tokens(3);
   long_text[1] = std::string(5000, 'T');
   std::string short_rows; // rows of 147 bytes: a block holds more of them than it first makes room for
   for (int k = 1; k <= 200; ++k) {
      std::vector<std::string> t(69, std::to_string(k % 10) + " ");
      t[0] = "1/2/12";
      t[1] = "3:04";
      t[2] = k % 2 ? "PM" : "AM";
      short_rows += join(t, " ") + "\n";
   }
   const log_case cases[] = {
      {"rows_on_lines", header + lines},
      {"no_final_line_feed", header + lines.substr(0, lines.size() - 1)},
      {"whitespace_after_the_last_row", header + lines + " \n\t\n"},
      {"rows_spread_and_shared", rows_text(40, 0)},
      {"rows_spread_and_shared_other_phase", rows_text(41, 1)},
      {"ends_inside_a_row", header + lines + join(row_tokens(41), " ").substr(0, 300)},
      {"ends_inside_a_token", header + lines + row_line(41).substr(0, row_line(41).size() - 2)},
      {"bad_token_in_row_30", header + lines.substr(0, lines.size() / 40 * 29) + with_token(30, 50, "1.5x") + "\n" + lines},
      {"beyond_range_in_row_12", header + lines.substr(0, 2000) + "\n" + with_token(12, 7, "1e39") + "\n" + lines},
      {"word_in_first_row", header + with_token(1, 4, "abc") + "\n" + lines},
      {"text_token_longer_than_blocks", header + lines + join(long_text, " ") + "\n" + lines},
      {"header_only", header},
      {"only_whitespace_after_header", header + "\n\n   \n"},
      {"one_row_without_line_feed", header + row_line(1)},
      {"crlf_and_control_z_mid_file", header + crlf_lines + "\x1A" + crlf_lines},
      {"carriage_returns_between_tokens", header + join(row_tokens(1), "\r") + "\r\n" + row_line(2) + "\n"},
      {"long_runs_of_whitespace", header + widely_spaced_rows(40)},
      {"short_rows", header + short_rows},
   };
   for (const log_case &c : cases) {
      const run_result want = one_thread(c.text);
      for (const reader_setup &s : setups) {
         EXPECT_TRUE(run(c.text, s) == want)
            << c.name << " threads " << s.threads << " block " << s.block_bytes << " buffer " << s.buffer_bytes;
         EXPECT_TRUE(run(c.text, s, 5) == want) << c.name << " through a pipe, block " << s.block_bytes;
      }
   }
}

TEST(parallel_row_reader, a_read_error_ends_the_rows_where_one_thread_ends_them)
{
   const std::string text = rows_text(30, 0);
   for (std::ptrdiff_t fail_after : {std::ptrdiff_t(0), std::ptrdiff_t(10), std::ptrdiff_t(4000),
                                     static_cast<std::ptrdiff_t>(text.size() / 2)}) {
      const run_result want = run(text, {1, 0, log_stream::default_buffer_bytes}, 0, fail_after);
      for (const reader_setup &s : setups)
         EXPECT_TRUE(run(text, s, 0, fail_after) == want)
            << "fail after " << fail_after << " block " << s.block_bytes;
   }
}

// Random damage to a log of spread and shared rows: any bytes read in blocks give one thread's rows.
TEST(parallel_row_reader, damaged_logs_like_one_thread)
{
   const std::string base = rows_text(12, 2);
   const std::string damage = "0123456789.eE+-, \t\n\r\vx";
   std::mt19937 random(4321);
   std::uniform_int_distribution<std::size_t> setup(0, std::size(setups) - 1);
   for (int round = 0; round < 600; ++round) {
      const std::string text = damaged(base, damage, 6, random);
      const run_result want = one_thread(text);
      const reader_setup &s = setups[setup(random)];
      ASSERT_TRUE(run(text, s) == want) << "round " << round << " block " << s.block_bytes;
      ASSERT_TRUE(run(text, {3, 1 + static_cast<std::size_t>(round % 97), 3}) == want) << "round " << round;
   }
}

// Reading stops at a bad row although the threads have read further ahead; the reader is left
// behind cleanly.
TEST(parallel_row_reader, stops_early_with_blocks_in_flight)
{
   std::string text = "h\n";
   for (int k = 1; k <= 3000; ++k)
      text += (k == 20 ? with_token(k, 9, "-") : row_line(k)) + "\n";
   const run_result want = one_thread(text);
   ASSERT_EQ(want.rows.size(), 19u);
   for (unsigned threads : {2u, 8u})
      EXPECT_TRUE(run(text, {threads, 512, 1 << 20}) == want);
}

// The speculation holds where it should: rows one to a line come from parsed blocks, and rows that
// run across block ends are read token by token without losing the blocks after them.
TEST(parallel_row_reader, takes_parsed_blocks_where_they_start_with_a_row)
{
   std::string lines = "h\n";
   for (int k = 1; k <= 200; ++k)
      lines += row_line(k) + "\n";
   const run_result whole = run(lines, {3, 4096, 1 << 20});
   ASSERT_EQ(whole.rows.size(), 200u);
   EXPECT_EQ(whole.rows_as_parsed, 200u);

   const run_result mixed = run(rows_text(200, 0), {3, 2000, 1 << 20});
   ASSERT_EQ(mixed.rows.size(), 200u);
   EXPECT_GT(mixed.rows_as_parsed, 20u);
   EXPECT_LT(mixed.rows_as_parsed, 200u);
}

// The progress line's byte count: after each row, where one thread stands, give or take the
// whitespace after the row.
TEST(parallel_row_reader, bytes_consumed_follow_the_rows)
{
   const std::string text = rows_text(300, 0);
   const auto counts = [&text](const reader_setup &s) {
      log_stream data_file;
      data_file.open(open_text_bytes(text));
      std::string header;
      read_header_line(data_file, header);
      const run_pool pool(s.threads);
      row_reader rows(data_file, s.threads, s.block_bytes, s.buffer_bytes);
      log_record row;
      row_failure failure;
      std::vector<std::uint64_t> after_each_row;
      while (rows.next(row, failure))
         after_each_row.push_back(rows.bytes_consumed());
      return after_each_row;
   };
   const std::vector<std::uint64_t> want = counts({1, 0, 1 << 20});
   ASSERT_EQ(want.size(), 300u);
   for (const reader_setup &s : {reader_setup{3, 2000, 1 << 20}, reader_setup{2, 64, 7}}) {
      const std::vector<std::uint64_t> got = counts(s);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
         EXPECT_GE(got[k], want[k]) << "row " << k << " block " << s.block_bytes;
         EXPECT_LE(got[k], want[k] + 4) << "row " << k << " block " << s.block_bytes;
      }
   }
}

namespace {

// A pipe whose writer stalls after the first part: the next read waits until released (or, should
// the reader never hand out the rows it has, until a long timeout, which the test then reports).
class stalling_source : public byte_source {
public:
   stalling_source(std::string first, std::string rest) : first_(std::move(first)), rest_(std::move(rest)) {}
   std::ptrdiff_t read(char *buf, std::size_t n) override
   {
      std::string *part = &first_;
      if (first_.empty()) {
         std::unique_lock<std::mutex> lock(mutex_);
         if (!released_.wait_for(lock, std::chrono::seconds(20), [this] { return release_; }))
            timed_out_ = true;
         part = &rest_;
      }
      const std::size_t k = std::min(n, part->size());
      std::memcpy(buf, part->data(), k);
      part->erase(0, k);
      return static_cast<std::ptrdiff_t>(k);
   }
   // As a pipe tells it (poll): nothing to read until the writer goes on.
   bool waits_for_input() const override { return true; }
   bool might_wait() const override
   {
      std::lock_guard<std::mutex> lock(mutex_);
      return first_.empty() && !release_;
   }
   void release()
   {
      std::lock_guard<std::mutex> lock(mutex_);
      release_ = true;
      released_.notify_all();
   }
   bool timed_out()
   {
      std::lock_guard<std::mutex> lock(mutex_);
      return timed_out_;
   }

private:
   std::string first_, rest_;
   mutable std::mutex mutex_;
   std::condition_variable released_;
   bool release_ = false;
   bool timed_out_ = false;
};

} // namespace

// Rows that have come through a pipe are handed out while the writer stalls, as on one thread.
TEST(parallel_row_reader, rows_that_have_come_are_not_held_back)
{
   std::string first = "h\n", rest;
   for (int k = 1; k <= 3; ++k)
      first += row_line(k) + "\n";
   for (int k = 4; k <= 10; ++k)
      rest += row_line(k) + "\n";
   auto owned = std::make_unique<stalling_source>(first, rest);
   stalling_source &source = *owned;
   log_stream data_file;
   data_file.open(std::move(owned));
   std::string header;
   read_header_line(data_file, header);
   const run_pool pool(3);
   row_reader rows(data_file, 3);
   log_record row;
   row_failure failure;
   for (int k = 1; k <= 3; ++k)
      ASSERT_TRUE(rows.next(row, failure)) << "row " << k;
   EXPECT_FALSE(source.timed_out()) << "the first rows came only after the writer's stall";
   source.release();
   int more = 0;
   while (rows.next(row, failure))
      ++more;
   EXPECT_EQ(more, 7);
}

namespace {

// A source whose reads throw std::bad_alloc once `good` bytes are out, as when memory runs out.
class throwing_source : public byte_source {
public:
   throwing_source(std::string bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}
   std::ptrdiff_t read(char *buf, std::size_t n) override
   {
      if (at_ >= good_)
         throw std::bad_alloc();
      const std::size_t k = std::min({n, good_ - at_, bytes_.size() - at_});
      std::memcpy(buf, bytes_.data() + at_, k);
      at_ += k;
      return static_cast<std::ptrdiff_t>(k);
   }

private:
   std::string bytes_;
   std::size_t good_;
   std::size_t at_ = 0;
};

// The rows handed out before next() throws, or -1 when it did not throw.
int rows_before_throw(const std::string &text, std::size_t good, const reader_setup &setup)
{
   log_stream data_file(setup.buffer_bytes);
   data_file.open(std::make_unique<throwing_source>(text, good));
   std::string header;
   read_header_line(data_file, header);
   const run_pool pool(setup.threads);
   row_reader rows(data_file, setup.threads, setup.block_bytes, setup.buffer_bytes);
   log_record row;
   row_failure failure;
   int n = 0;
   try {
      while (rows.next(row, failure))
         ++n;
   } catch (const std::bad_alloc &) {
      return n;
   }
   return -1;
}

} // namespace

// Memory that runs out while the log is read ends the rows where it ends them on one thread: the
// exception comes out of next() after the same rows.
TEST(parallel_row_reader, an_exception_from_reading_comes_where_one_thread_meets_it)
{
   const std::string text = rows_text(20, 0);
   for (std::size_t good : {std::size_t(40), std::size_t(3000), text.size() / 2, text.size() - 1, text.size()}) {
      const int want = rows_before_throw(text, good, {1, 0, 1000});
      for (const reader_setup &s : {reader_setup{2, 1000, 1000}, reader_setup{3, 64, 1000}})
         EXPECT_EQ(rows_before_throw(text, good, s), want) << "good " << good << " block " << s.block_bytes;
   }
}

namespace {

struct file_run {
   run_result rows;
   text_end_mark mark;
};

// The run's loop over text written to a file: the stream before the rows holds stream_bytes at most,
// so that the reader soon reads the rest of the file by place (each block read by its parse job).
// by_blocks: with a block preparer (one that leaves the block as parsed), whose blocks the loop
// takes whole, as the run does, and copies row by row.
file_run run_file(const std::string &text, const reader_setup &setup, std::size_t stream_bytes, bool by_blocks = false)
{
   static int serial = 0;
   // Named for the test process too: ctest runs the unit tests at each search level at once.
   const std::string path = testing::TempDir() + "rows_by_place_" + std::to_string(getpid()) + "_" +
                            std::to_string(++serial) + ".txt";
   {
      std::FILE *f = std::fopen(path.c_str(), "wb");
      EXPECT_NE(f, nullptr);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
   }
   file_run result;
   {
      log_stream data_file(stream_bytes);
      data_file.open(open_text_file(path.c_str()));
      std::string header;
      read_header_line(data_file, header);
      log_record row;
      row_failure failure;
      const run_pool pool(setup.threads);
      row_reader rows(data_file, setup.threads, setup.block_bytes, setup.buffer_bytes,
                      by_blocks ? block_preparer([](log_block &) {}) : nullptr);
      for (;;) {
         if (const log_block *block = rows.take_block_rows()) {
            for (std::size_t k = 0; k < block->rows; ++k) {
               copy_block_row(*block, k, row);
               result.rows.rows.push_back(row_fields(row));
            }
            continue;
         }
         if (!rows.next(row, failure))
            break;
         result.rows.rows.push_back(row_fields(row));
      }
      rows.finish();
      result.rows.rows_as_parsed = rows.rows_as_parsed();
      result.rows.failure_line = row_failure_line(static_cast<std::int64_t>(result.rows.rows.size()) + 1, failure);
      if (failure.what == row_failure::kind::none || failure.what == row_failure::kind::data_ended)
         result.mark = rows.text_end();
   }
   std::remove(path.c_str());
   return result;
}

bool same_mark(const text_end_mark &a, const text_end_mark &b)
{
   return a.found == b.found && (!a.found || (a.offset == b.offset && a.data_follows == b.data_follows));
}

} // namespace

// A file read by place, block by block on the parse threads, with the text rules applied there:
// the rows, the failure and the Ctrl-Z's place of one thread, for blocks of every size and lines
// longer than the look for a block's end.
TEST(parallel_row_reader, a_file_read_by_place_like_one_thread)
{
   const std::string header = "Date Time AM/PM\n";
   std::string lines, crlf_lines;
   for (int k = 1; k <= 60; ++k) {
      lines += row_line(k) + "\n";
      crlf_lines += row_line(k) + "\r\n";
   }
   std::vector<std::string> long_text = row_tokens(3);
   long_text[1] = std::string(70000, 'T'); // beyond the 64 KiB looked at for a cut
   std::vector<std::string> wide = row_tokens(4);
   const std::string wide_line = join(wide, std::string(1200, ' ')); // no line end in 4 KiB
   struct log_case {
      const char *name;
      std::string text;
   };
   const log_case cases[] = {
      {"rows_on_lines", header + lines},
      {"crlf", header + crlf_lines},
      {"rows_spread_and_shared", rows_text(60, 0)},
      {"ends_inside_a_row", header + lines + join(row_tokens(61), " ").substr(0, 300)},
      {"bad_token_in_row_50", header + lines + with_token(61, 50, "1.5x") + "\n" + lines},
      {"control_z_then_data", header + crlf_lines + "\x1A" + crlf_lines},
      {"control_z_then_blanks", header + lines + "\x1A \r\n\t\n"},
      {"control_z_then_data_far_after", header + lines + "\x1A" + std::string(200000, '\n') + "x"},
      // Inside a token: a block of whole rows otherwise, and a row that stops at a bad number.
      {"control_z_inside_a_text_token", header + lines + with_token(61, 1, "9:13\x1A:21") + "\n" + lines},
      {"control_z_inside_a_number", header + lines + with_token(61, 20, "1.25\x1A" "3") + "\n" + lines},
      {"text_token_longer_than_a_look", header + lines + join(long_text, " ") + "\n" + lines},
      {"wide_lines", header + lines + wide_line + "\n" + wide_line + "\n" + lines},
      {"header_only", header},
   };
   // One thread with a block preparer reads the file by place too, block after block on its own.
   const reader_setup file_setups[] = {{2, 1, 3},          {3, 700, 64},         {4, 5000, 1 << 20},
                                       {8, 1 << 16, 1 << 20}, {3, 1 << 20, 1 << 20}, {1, 700, 64},
                                       {1, 5000, 1 << 20},    {1, 1 << 16, 1 << 20}};
   std::size_t parsed_on_one_thread = 0; // rows of whole blocks that one thread took
   for (const log_case &c : cases) {
      const file_run want = run_file(c.text, {1, 0, log_stream::default_buffer_bytes}, log_stream::default_buffer_bytes);
      for (const reader_setup &s : file_setups)
         for (std::size_t stream_bytes : {std::size_t(2), std::size_t(100), std::size_t(4096)}) {
            const bool by_blocks = s.threads == 1;
            const file_run got = run_file(c.text, s, stream_bytes, by_blocks);
            if (by_blocks && c.text == header + lines)
               parsed_on_one_thread += got.rows.rows_as_parsed;
            EXPECT_TRUE(got.rows == want.rows)
               << c.name << " threads " << s.threads << " block " << s.block_bytes << " stream " << stream_bytes;
            EXPECT_TRUE(same_mark(got.mark, want.mark))
               << c.name << " block " << s.block_bytes << " stream " << stream_bytes << ": Ctrl-Z " << got.mark.found
               << " at " << got.mark.offset << " data after it " << got.mark.data_follows;
         }
   }
   EXPECT_GT(parsed_on_one_thread, 0u); // the blocks' way, not row by row
}

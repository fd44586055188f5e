// pool_bench.cpp - the log's blocks read, parsed and taken in order on N threads, once on rootio's
// worker pool (row_reader, as the run reads) and once on oneTBB (a task_arena of N threads and a
// parallel_pipeline: a serial in-order stage that plans the blocks, a parallel one that reads and
// parses each, a serial in-order one that takes their rows), in alternating passes; the time of
// each and the rows, which must agree.
#include "log/log_blocks.h"
#include "log/log_reader.h"
#include "log/log_stream.h"
#include "log/parallel_row_reader.h"

#include "worker_pool.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

// The rows through row_reader on the shared pool, each copied into the record as the run takes it.
std::size_t own_pool_rows(const char *path, unsigned threads)
{
   rootio::worker_pool::shared().resize(threads - 1);
   // As below, the rows read by place from the start; on one thread read_log_row reads them, through
   // the stream's usual buffer.
   log_stream data_file(threads > 1 ? 2 : log_stream::default_buffer_bytes);
   data_file.open(path);
   std::string header;
   read_header_line(data_file, header);
   std::size_t rows = 0;
   {
      row_reader reader(data_file, threads);
      log_record row;
      row_failure failure;
      while (reader.next(row, failure))
         ++rows;
   }
   rootio::worker_pool::shared().resize(0);
   return rows;
}

// The same blocks (planned as row_reader plans them, read and parsed by the same functions) through
// oneTBB. Every block of the log must start with a row (rows one to a line), as in the log that
// make_log writes; a block that does not counts as a failure.
std::size_t tbb_rows(const char *path, unsigned threads, std::size_t tokens, bool &whole)
{
   log_stream data_file(2); // nothing of the rows held: the file goes on by place at once
   data_file.open(path);
   std::string header;
   read_header_line(data_file, header);
   positional_file file;
   if (!data_file.unread().empty() || !data_file.source() || !data_file.source()->positional(file)) {
      std::fprintf(stderr, "pool_bench: %s can't be read by place\n", path);
      std::exit(1);
   }
   std::vector<std::unique_ptr<log_block>> free_blocks;
   std::mutex free_lock;
   std::uint64_t next = file.file_offset;
   bool planned_last = false;
   std::size_t rows = 0;
   whole = true;
   log_record row;
   tbb::task_arena arena(static_cast<int>(threads));
   arena.execute([&] {
      tbb::parallel_pipeline(
         tokens,
         tbb::make_filter<void, log_block *>(tbb::filter_mode::serial_in_order,
                                             [&](tbb::flow_control &fc) -> log_block * {
                                                if (planned_last) {
                                                   fc.stop();
                                                   return nullptr;
                                                }
                                                std::unique_ptr<log_block> block;
                                                {
                                                   std::lock_guard<std::mutex> hold(free_lock);
                                                   if (!free_blocks.empty()) {
                                                      block = std::move(free_blocks.back());
                                                      free_blocks.pop_back();
                                                   }
                                                }
                                                if (!block)
                                                   block = std::make_unique<log_block>();
                                                const std::uint64_t data_offset = file.data_offset + (next - file.file_offset);
                                                next = plan_block_at(file, next, data_offset, {}, row_reader::default_block_bytes, *block);
                                                planned_last = block->planned_last;
                                                return block.release();
                                             }) &
            tbb::make_filter<log_block *, log_block *>(tbb::filter_mode::parallel,
                                                       [&](log_block *block) {
                                                          read_block_at(file, *block);
                                                          if (!block->ends_in_token)
                                                             parse_block_rows(*block);
                                                          return block;
                                                       }) &
            tbb::make_filter<log_block *, void>(tbb::filter_mode::serial_in_order, [&](log_block *block) {
               if (!block->whole_rows)
                  whole = false;
               for (std::size_t k = 0; k < block->rows; ++k)
                  copy_block_row(*block, k, row);
               rows += block->rows;
               std::lock_guard<std::mutex> hold(free_lock);
               free_blocks.emplace_back(block);
            }));
   });
   return rows;
}

} // namespace

int main(int argc, char **argv)
{
   if (argc < 3) {
      std::fprintf(stderr, "usage: pool_bench LOG THREADS...\n");
      return 2;
   }
   const char *path = argv[1];
   std::printf("threads  own pool s  oneTBB s  oneTBB / own  rows\n");
   for (int a = 2; a < argc; ++a) {
      const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[a])));
      // As many blocks in flight as row_reader keeps.
      const std::size_t tokens = std::min<std::size_t>(threads + 3, 12);
      double own = 1e30, tbb = 1e30;
      std::size_t own_count = 0, tbb_count = 0;
      bool whole = true;
      for (int pass = 0; pass < 7; ++pass) {
         auto t0 = clock_type::now();
         own_count = own_pool_rows(path, threads);
         own = std::min(own, seconds_since(t0));
         t0 = clock_type::now();
         tbb_count = tbb_rows(path, threads, tokens, whole);
         tbb = std::min(tbb, seconds_since(t0));
      }
      std::printf("%7u  %10.4f  %8.4f  %11.2f  %zu%s\n", threads, own, tbb, tbb / own, own_count,
                  own_count == tbb_count && whole ? "" : "  (rows differ)");
   }
   return 0;
}

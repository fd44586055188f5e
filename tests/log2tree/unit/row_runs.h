// row_runs.h - the rows and failure line that the run's main loop gets through a row_reader.
#ifndef LOG2TREE_ROW_RUNS_H
#define LOG2TREE_ROW_RUNS_H

#include "log/log_columns.h"
#include "log/log_reader.h"
#include "log/parallel_row_reader.h"
#include "log/row_failure_line.h"

#include "worker_pool.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Every field of a row: the texts as they stand, the floats by their bits.
inline std::string row_fields(const log_record &row)
{
   std::string out;
   for (const log_column &column : log_columns) {
      if (column.type == column_type::text) {
         const TString &text = row.*column.text_field;
         out.append(text.Data(), static_cast<std::size_t>(text.Length()));
      } else {
         std::uint32_t bits;
         std::memcpy(&bits, &(row.*column.float_field), sizeof bits);
         out += std::to_string(bits);
      }
      out += '|';
   }
   return out;
}

struct run_result {
   std::vector<std::string> rows;
   std::string failure_line;
   std::size_t rows_as_parsed = 0; // not compared
   bool operator==(const run_result &o) const { return rows == o.rows && failure_line == o.failure_line; }
};

struct reader_setup {
   unsigned threads;
   std::size_t block_bytes;
   std::size_t buffer_bytes;
};

// The process's worker pool sized, while it lives, as a run on `threads` threads sizes it: the
// reader's stages run on it.
class run_pool {
public:
   explicit run_pool(unsigned threads) { rootio::worker_pool::shared().resize(threads > 1 ? threads - 1 : 0); }
   ~run_pool() { rootio::worker_pool::shared().resize(0); }
   run_pool(const run_pool &) = delete;
   run_pool &operator=(const run_pool &) = delete;
};

// The run's main loop over the source with a row_reader; threads 1 is today's loop on one thread.
inline run_result run_rows(std::unique_ptr<byte_source> source, const reader_setup &setup)
{
   log_stream data_file;
   data_file.open(std::move(source));
   std::string header;
   read_header_line(data_file, header);
   run_result result;
   log_record row;
   row_failure failure;
   const run_pool pool(setup.threads);
   row_reader rows(data_file, setup.threads, setup.block_bytes, setup.buffer_bytes);
   while (rows.next(row, failure))
      result.rows.push_back(row_fields(row));
   rows.finish();
   result.rows_as_parsed = rows.rows_as_parsed();
   result.failure_line = row_failure_line(static_cast<std::int64_t>(result.rows.size()) + 1, failure);
   return result;
}

#endif

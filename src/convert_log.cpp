// convert_log.cpp - the conversion run: open, header, rows, first-row echo, tree, with its console texts.
#include "convert_log.h"

#include "command_line.h"
#include "log/log_reader.h"
#include "log/log_row.h"
#include "log/parallel_row_reader.h"
#include "log/row_failure_line.h"
#include "output/first_row_echo.h"
#include "output/header_echo.h"
#include "output/ntuple_output.h"
#include "output/tree_output.h"
#include "pause_console.h"
#include "progress_line.h"
#include "run_messages.h"

#include "TROOT.h"

#include <cstdint>
#include <iostream>
#include <string>

namespace {

// The row being read. Static, so that the tree's branches may keep the addresses of its fields
// until the output file is closed.
log_record log_row;

// The tree's baskets compressed on `threads` threads while the run lasts (ROOT's implicit
// multi-threading; the file is byte for byte that of one thread). One thread leaves it off. As with
// the parse threads, more than max_compression_threads do not help (the baskets are filled on one
// thread) and would only cost memory: each compressor has its own state and allocations.
constexpr unsigned max_compression_threads = row_reader::max_parse_threads;

class compression_threads {
public:
   explicit compression_threads(unsigned threads) : on_(threads > 1)
   {
#if defined(LOG2TREE_REAL_ROOT) && !defined(R__USE_IMT)
      on_ = false; // a ROOT built without implicit multi-threading compresses on the run's thread
#else
      if (on_)
         ROOT::EnableImplicitMT(threads < max_compression_threads ? threads : max_compression_threads);
#endif
   }
   ~compression_threads()
   {
#if !defined(LOG2TREE_REAL_ROOT) || defined(R__USE_IMT)
      if (on_)
         ROOT::DisableImplicitMT();
#endif
   }
   compression_threads(const compression_threads &) = delete;
   compression_threads &operator=(const compression_threads &) = delete;

private:
   bool on_;
};

} // namespace

run_status convert_log(const run_options &options)
{
   const auto pause = [&options] {
      if (options.pause)
         pause_console();
   };
   std::int64_t row_count = 0;

   log_stream data_file;
   open_log(data_file, options.log_path.c_str());
   std::cout << "data_file    " << data_file.state_value() << std::endl;
   pause();
   if (!data_file.is_open()) {
      std::cout << "Unable to open file" << std::endl;
      pause();
      return run_log_not_opened;
   }

   const compression_threads compression(options.threads);
   const bool rntuple = options.format == output_format::rntuple;
   tree_output output = rntuple ? tree_output() : create_tree_output(log_row, options.output_path);
   ntuple_output ntuple =
      rntuple ? create_ntuple_output(log_row, options.output_path, options.rntuple_compression) : ntuple_output();

   std::cout << "data_file before getline   " << data_file.state_value() << std::endl;
   pause();
   // The header line goes to the console as it is read: its length costs no memory.
   const header_echo header = echo_header_line(data_file, std::cout);
   const bool header_read = !data_file.bad();
   std::cout << "data_file  after getline  " << data_file.state_value() << std::endl;
   pause();

   progress_line progress(options.log_path);
   row_failure failure;
   row_reader rows(data_file, options.threads);
   while (rows.next(log_row, failure)) {
      ++row_count;
      if (row_count == 1)
         echo_first_row(log_row);
      if (rntuple)
         fill_ntuple_entry(ntuple, log_row);
      else
         fill_tree_entry(output);
      progress.row_read(row_count, rows.bytes_consumed());
   }
   rows.finish();
   progress.erase();

   if (rows.bad()) {
      // An error is no end of the data: the tree is not installed, and an earlier one stays.
      std::cerr << read_error_line(options.log_path.c_str(), !header_read, row_count, rows.read_errno()) << std::endl;
      return run_output_failed;
   }
   const std::string line = row_failure_line(row_count + 1, failure);
   if (!line.empty())
      std::cout << line << std::endl;
   if (header.inner_carriage_returns > 0)
      std::cerr << cr_line_ends_warning(options.log_path.c_str(), header.inner_carriage_returns, row_count) << std::endl;

   std::cout << "End of File" << std::endl;
   pause();
   const bool finished = rntuple ? finish_ntuple_output(ntuple) : finish_tree_output(output);
   return finished ? run_done : run_output_failed;
}

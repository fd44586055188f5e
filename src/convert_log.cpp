// convert_log.cpp - the conversion run: open, header, rows, first-row echo, tree, with its console texts.
#include "convert_log.h"

#include "command_line.h"
#include "log/log_reader.h"
#include "log/log_row.h"
#include "log/parallel_row_reader.h"
#include "output/first_row_echo.h"
#include "output/header_echo.h"
#include "output/log_output.h"
#include "pause_console.h"
#include "progress_line.h"
#include "run_messages.h"

#include "TROOT.h"
#include "worker_pool.h"
#ifndef LOG2TREE_REAL_ROOT
#include "rootio/source_date_epoch.h"
#endif

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The row being read. Static, so that the tree's branches may keep the addresses of its fields
// until the output file is closed.
log_record log_row;

// The run's threads while it lasts: one pool of `threads` threads, this one included, on which the
// log is read and parsed and the output's records are sealed and written (ROOT's implicit
// multi-threading sizes it; the file is byte for byte that of one thread). One thread leaves it
// off.
class run_threads {
public:
   explicit run_threads(unsigned threads) : on_(threads > 1)
   {
      if (!on_)
         return;
#if defined(LOG2TREE_REAL_ROOT)
      // ROOT seals its baskets on its own threads; the reader's pool is sized here.
      rootio::worker_pool::shared().resize(threads - 1);
#if defined(R__USE_IMT)
      ROOT::EnableImplicitMT(threads);
#endif
#else
      ROOT::EnableImplicitMT(threads);
#endif
   }
   ~run_threads()
   {
      if (!on_)
         return;
#if defined(LOG2TREE_REAL_ROOT)
      rootio::worker_pool::shared().resize(0);
#if defined(R__USE_IMT)
      ROOT::DisableImplicitMT();
#endif
#else
      ROOT::DisableImplicitMT();
#endif
   }
   run_threads(const run_threads &) = delete;
   run_threads &operator=(const run_threads &) = delete;

private:
   bool on_;
};

} // namespace

run_status convert_log(const run_options &options)
{
   // A stream without a buffer writes nothing, and quickly.
   std::ostream quiet_console(nullptr);
   std::ostream &console = options.quiet ? quiet_console : std::cout;
   const auto pause = [&options] {
      if (options.pause)
         pause_console();
   };
   const std::string name = log_name(options);
   std::int64_t row_count = 0;

   // On threads the stream reads only the header line and what its first read brings: the rows go
   // by blocks, read on the pool. A short first read lets the first blocks start sooner (64 KiB
   // instead of 1 MiB: 0.2 to 1.5 ms less from 2 to 15 threads).
   constexpr std::size_t header_read_bytes = std::size_t(64) << 10;
   log_stream data_file(options.threads > 1 ? header_read_bytes : log_stream::default_buffer_bytes);
   std::string open_reason;
   open_log(data_file, options.log_path.c_str(), &open_reason);
   console << "data_file    " << data_file.state_value() << std::endl;
   pause();
   if (!data_file.is_open()) {
      std::cerr << open_error_line(name, open_reason) << std::endl;
      console << "Unable to open file" << std::endl;
      pause();
      return run_log_not_opened;
   }

   const run_threads threads(options.threads);
#ifndef LOG2TREE_REAL_ROOT
   if (const char *epoch = rootio::malformed_source_date_epoch())
      std::cerr << malformed_epoch_warning(epoch) << std::endl;
#endif
   // An output that can't be created ends the run before anything is read: there would be nowhere
   // to put the rows. The message is out.
   const std::unique_ptr<log_output> output = create_output(options, log_row);
   if (!output)
      return run_output_failed;

   console << "data_file before getline   " << data_file.state_value() << std::endl;
   pause();
   // A file that is no text log (a ROOT file given as the log, UTF-16 text) is refused on its first
   // bytes, before anything is written: the temporary file goes, an earlier output stays as it was.
   // (Looked at only now: a log typed on the terminal is typed after the dialogue asks for it.)
   const std::string not_a_log = not_a_text_log(data_file);
   if (!not_a_log.empty()) {
      std::cerr << not_a_log_line(name, not_a_log) << std::endl;
      return run_not_a_log;
   }
   // The header line goes to the console as it is read: its length costs no memory.
   const header_echo header = echo_header_line(data_file, console);
   const bool header_read = !data_file.bad();
   const bool log_empty = data_file.fail() && header_read;
   console << "data_file  after getline  " << data_file.state_value() << std::endl;
   pause();

   progress_line progress(options.log_path == standard_input_log ? std::string() : options.log_path, !options.quiet);
   row_failure failure;
   row_reader rows(data_file, options.threads, output->preparer());
   for (;;) {
      // Whole parsed blocks go into the output at once, their columns made on the reader's threads.
      if (const log_block *block = rows.take_block_rows()) {
         if (row_count == 0) {
            copy_block_row(*block, 0, log_row);
            echo_first_row(log_row, console);
         }
         row_count += static_cast<std::int64_t>(block->rows);
         output->fill_block(*block, log_row);
         progress.row_read(row_count, rows.bytes_consumed());
         continue;
      }
      if (!rows.next(log_row, failure))
         break;
      ++row_count;
      if (row_count == 1)
         echo_first_row(log_row, console);
      output->fill_entry(log_row);
      progress.row_read(row_count, rows.bytes_consumed());
   }
   rows.finish();
   progress.erase();

   if (rows.bad()) {
      // An error is no end of the data: the tree is not installed, and an earlier one stays.
      std::cerr << read_error_line(name.c_str(), !header_read, row_count, read_failure_reason(data_file, rows.read_errno()))
                << std::endl;
      return run_output_failed;
   }
   const std::string stopped = stopped_early_warning(name, row_count, failure);
   if (!stopped.empty())
      std::cerr << stopped << std::endl;
   if (header.inner_carriage_returns > 0)
      std::cerr << cr_line_ends_warning(name.c_str(), header.inner_carriage_returns, row_count) << std::endl;
   else if (row_count == 0 && stopped.empty())
      std::cerr << no_rows_warning(name, log_empty) << std::endl;
   // A Ctrl-Z ends the data, as Windows' text mode has it; one with data after it is no silent end.
   bool ctrl_z_hides_data = false;
   if (failure.what == row_failure::kind::none || failure.what == row_failure::kind::data_ended) {
      const text_end_mark mark = rows.text_end();
      ctrl_z_hides_data = mark.found && mark.data_follows;
      if (ctrl_z_hides_data)
         std::cerr << ctrl_z_warning(name, mark.offset, row_count, !stopped.empty()) << std::endl;
   }

   console << "End of File" << std::endl;
   pause();
   if (!output->finish(!options.quiet))
      return run_output_failed;
   const bool incomplete = !stopped.empty() || ctrl_z_hides_data || row_count == 0;
   return options.strict && incomplete ? run_stopped_early : run_done;
}

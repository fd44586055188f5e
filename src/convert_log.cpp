// convert_log.cpp - the conversion run: open, header, rows, first-row echo, tree, with its console texts.
#include "convert_log.h"

#include "command_line.h"
#include "log/log_reader.h"
#include "log/log_row.h"
#include "log/row_failure_line.h"
#include "output/first_row_echo.h"
#include "output/header_echo.h"
#include "output/tree_output.h"
#include "pause_console.h"
#include "progress_line.h"
#include "run_messages.h"

#include <cstdint>
#include <iostream>
#include <string>

namespace {

// The row being read. Static, so that the tree's branches may keep the addresses of its fields
// until the output file is closed.
log_record log_row;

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

   tree_output output = create_tree_output(log_row, options.output_path);

   std::cout << "data_file before getline   " << data_file.state_value() << std::endl;
   pause();
   // The header line goes to the console as it is read: its length costs no memory.
   const header_echo header = echo_header_line(data_file, std::cout);
   const bool header_read = !data_file.bad();
   std::cout << "data_file  after getline  " << data_file.state_value() << std::endl;
   pause();

   progress_line progress(options.log_path);
   row_failure failure;
   while (!data_file.eof()) {
      if (!read_log_row(data_file, log_row, &failure)) {
         progress.erase();
         if (data_file.bad())
            break;
         const std::string line = row_failure_line(row_count + 1, failure);
         if (!line.empty())
            std::cout << line << std::endl;
         break;
      }
      ++row_count;
      if (row_count == 1)
         echo_first_row(log_row);
      fill_tree_entry(output);
      progress.row_read(row_count, data_file.bytes_consumed());
   }
   progress.erase();

   if (data_file.bad()) {
      // An error is no end of the data: the tree is not installed, and an earlier one stays.
      std::cerr << read_error_line(options.log_path.c_str(), !header_read, row_count, data_file.read_errno()) << std::endl;
      return run_output_failed;
   }
   if (header.inner_carriage_returns > 0)
      std::cerr << cr_line_ends_warning(options.log_path.c_str(), header.inner_carriage_returns, row_count) << std::endl;

   std::cout << "End of File" << std::endl;
   pause();
   return finish_tree_output(output) ? run_done : run_output_failed;
}

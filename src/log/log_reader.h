// log_reader.h - the log's compiled-in path and the three reading operations of the run.
#ifndef LOG2TREE_LOG_READER_H
#define LOG2TREE_LOG_READER_H

#include "log/log_row.h"
#include "log/log_stream.h"

#include <string>

// Compiled in from the build setting LOG2TREE_INPUT_LOG_PATH: the log read when none is named.
extern const char *const input_log_path;

// Why a row was not read whole, for the run's one line about it.
struct row_failure {
   enum class kind {
      none,
      data_ended,   // the data ended before the column at position
      not_a_number, // the token at position is not a number
      out_of_range  // the number at position is beyond the float range
   };
   kind what = kind::none;
   int position = 0; // 1-based column position
   std::string token;
};

// Opens data_file on the log at path (UTF-8), or on standard input when path is standard_input_log;
// true when the log is open. Otherwise *reason, when given, says why.
bool open_log(log_stream &data_file, const char *path, std::string *reason = nullptr);

// The LOG operand that names standard input.
constexpr const char *standard_input_log = "-";
// The first line of the log, without its line feed.
void read_header_line(log_stream &data_file, std::string &header);
// Extracts the next 69 tokens into row in column order; false, with failure filled in when given, as
// soon as one can't be extracted.
bool read_log_row(log_stream &data_file, log_record &row, row_failure *failure = nullptr);

#endif

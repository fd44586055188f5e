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
   std::string token; // the failing token, whole up to the next blank (when joined, with the one before)
   bool joined = false; // the token began right after the token of the column before, with no blank
};

// Opens data_file on the log at path (UTF-8), or on standard input when path is standard_input_log;
// true when the log is open. Otherwise *reason, when given, says why.
bool open_log(log_stream &data_file, const char *path, std::string *reason = nullptr);

// What the first bytes of the log open on data_file make it when it is no text log, as the end of
// a sentence about the log: "is a ROOT file, not a text log", "is UTF-16 text: save it as UTF-8 or
// ANSI". Empty when it may be a text log. A compressed log is looked at decompressed. The bytes
// looked at are read ahead and read again as the log.
std::string not_a_text_log(log_stream &data_file);
// After reading the log failed: why, in the words of the source (a corrupt compressed log) or the
// system's for error_number.
std::string read_failure_reason(const log_stream &data_file, int error_number);
// After the rows were read to the end of the data: where a Ctrl-Z ended it, and whether more than
// blanks and line ends follow it (the rest of the log is read to find out).
text_end_mark log_text_end(log_stream &data_file);

// The LOG operand that names standard input.
constexpr const char *standard_input_log = "-";
// The first line of the log, without its line feed.
void read_header_line(log_stream &data_file, std::string &header);
// Extracts the next 69 tokens into row in column order; false, with failure filled in when given, as
// soon as one can't be extracted.
bool read_log_row(log_stream &data_file, log_record &row, row_failure *failure = nullptr);

#endif

// run_messages.h - the lines on standard error about a run that could not read its log as it should.
#ifndef LOG2TREE_RUN_MESSAGES_H
#define LOG2TREE_RUN_MESSAGES_H

#include <cstdint>
#include <string>

// "log2tree: error reading LOG after row 4384: Input/output error" (or "in its header line" when
// the header line was not read whole).
std::string read_error_line(const char *log_path, bool in_header, std::int64_t rows_read, int error_number);

// The warning about a log whose lines end with CR alone; inner_crs of them were read into the
// header line.
std::string cr_line_ends_warning(const char *log_path, std::int64_t inner_crs, std::int64_t rows_read);

// The warning about a SOURCE_DATE_EPOCH value that is not a time, which the output ignores.
std::string malformed_epoch_warning(const char *value);

#endif

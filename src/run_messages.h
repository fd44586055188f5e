// run_messages.h - the lines on standard error about a run that could not read its log as it should.
// log_name is the log as the user named it ("standard input" for -).
#ifndef LOG2TREE_RUN_MESSAGES_H
#define LOG2TREE_RUN_MESSAGES_H

#include <cstdint>
#include <string>

struct row_failure;

// "log2tree: can't open LOG: reason".
std::string open_error_line(const std::string &log_name, const std::string &reason);

// "log2tree: error reading LOG after row 4384: Input/output error" (or "in its header line" when
// the header line was not read whole); reason is the system's words or the decompressor's.
std::string read_error_line(const char *log_path, bool in_header, std::int64_t rows_read, const std::string &reason);

// "log2tree: tree.root is a ROOT file, not a text log": the log refused before anything was
// written; what is not_a_text_log's.
std::string not_a_log_line(const std::string &log_name, const std::string &what);

// The warning about a Ctrl-Z that ended the data with more data after it: where it is, after which
// row, and what the tree holds (rows_read; cut_short when the row after them was cut short by it).
std::string ctrl_z_warning(const std::string &log_name, std::uint64_t offset, std::int64_t rows_read, bool cut_short);

// The warning about a log whose lines end with CR alone; inner_crs of them were read into the
// header line.
std::string cr_line_ends_warning(const char *log_path, std::int64_t inner_crs, std::int64_t rows_read);

// The warning about a SOURCE_DATE_EPOCH value that is not a time, which the output ignores (its
// control bytes shown escaped).
std::string malformed_epoch_warning(const char *value);
// The warning about a conversion that stopped early: "log2tree: warning: run.txt: row 500, column 6
// (Qo): "1,5e+10" is not a number; the tree holds rows 1 to 499". Empty when the failure is the
// normal end of the data.
std::string stopped_early_warning(const std::string &log_name, std::int64_t rows_read, const row_failure &failure);

// The warning about a log with no rows: after its header line, or none at all (empty).
std::string no_rows_warning(const std::string &log_name, bool empty);

#endif

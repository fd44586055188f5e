// run_messages.cpp - wording of the run's messages on standard error.
#include "run_messages.h"

#include "log/row_failure_line.h"

#include <cstring>

namespace {

// The closing words shared by the warnings about a log that was cut short or had no rows. Rows
// count from 1, so rows_read is also the number of the last row held.
std::string rows_held(std::int64_t rows)
{
   if (rows == 0)
      return "the tree holds no rows";
   if (rows == 1)
      return "the tree holds row 1";
   return "the tree holds rows 1 to " + std::to_string(rows);
}

} // namespace

std::string open_error_line(const std::string &log_name, const std::string &reason)
{
   return "log2tree: can't open " + log_name + ": " + reason;
}

std::string read_error_line(const char *log_path, bool in_header, std::int64_t rows_read, const std::string &reason)
{
   // A failure in the header line comes before any row, so rows_read is then left out of the
   // message.
   const std::string where = in_header ? "in its header line" : "after row " + std::to_string(rows_read);
   // The std::string comes first because log_path is a plain pointer, which + can't join to a
   // literal.
   return std::string("log2tree: error reading ") + log_path + " " + where + ": " + reason;
}

std::string not_a_log_line(const std::string &log_name, const std::string &what)
{
   return "log2tree: " + log_name + " " + what;
}

std::string ctrl_z_warning(const std::string &log_name, std::uint64_t offset, std::int64_t rows_read, bool cut_short)
{
   // cut_short is tested first, so a first row cut short gives "in row 1" and not "before the
   // first row". With 499 rows read, a cut row gives "in row 500", and a Ctrl-Z between rows gives
   // "after row 499"; both end with "the tree holds rows 1 to 499".
   const std::string where = cut_short        ? "in row " + std::to_string(rows_read + 1)
                             : rows_read == 0 ? std::string("before the first row")
                                              : "after row " + std::to_string(rows_read);
   return "log2tree: warning: " + log_name + ": a Ctrl-Z (byte 0x1A) at byte offset " + std::to_string(offset) +
          " ends the data " + where + ", but more data follows it, which is not read; " + rows_held(rows_read);
}

std::string cr_line_ends_warning(const char *log_path, std::int64_t inner_crs, std::int64_t rows_read)
{
   return std::string("log2tree: warning: ") + log_path +
          " has lines that end with a carriage return alone, which does not end a line: the header line ran on over " +
          std::to_string(inner_crs) + " of them, and " + std::to_string(rows_read) +
          (rows_read == 1 ? " row was read" : " rows were read");
}

std::string malformed_epoch_warning(const char *value)
{
   // The value comes from the environment and may hold any bytes; escaped, its control bytes can't
   // act on the terminal.
   return std::string("log2tree: warning: SOURCE_DATE_EPOCH=\"") + escape_control_bytes(value) +
          "\" is not a time (whole seconds since 1970, digits only, at most 253402300799): ignored, the output "
          "records the time of the run";
}

std::string stopped_early_warning(const std::string &log_name, std::int64_t rows_read, const row_failure &failure)
{
   // The row that failed is the one after the last row read, hence the + 1.
   const std::string why = row_failure_line(rows_read + 1, failure);
   // No words for the failure means the data ended normally; the empty result tells the caller
   // that there is nothing to warn about.
   if (why.empty())
      return {};
   return "log2tree: warning: " + log_name + ": " + why + "; " + rows_held(rows_read);
}

std::string no_rows_warning(const std::string &log_name, bool empty)
{
   return "log2tree: warning: " + log_name + (empty ? " is empty" : ": no rows after the header line") + "; " +
          rows_held(0);
}

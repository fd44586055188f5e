// row_failure_line.cpp - wording of why a row was not read whole.
#include "log/row_failure_line.h"

#include "log/log_columns.h"
#include "log/log_stream.h"

namespace {

// Turns a row_failure into one sentence for a warning, or into an empty string when there is
// nothing to report. The two helpers word the column and the offending token; positions count from
// 1, so position 19 reads log_columns[18].
std::string column_text(int position)
{
   return "column " + std::to_string(position) + " (" + log_columns[static_cast<std::size_t>(position - 1)].name + ")";
}

std::string quoted_token(const std::string &token)
{
   // A token of exactly failed_token_limit characters is shown whole; a longer one is cut, with
   // the dots after the closing quote.
   if (token.size() > log_stream::failed_token_limit)
      return "\"" + token.substr(0, log_stream::failed_token_limit) + "\"...";
   return "\"" + token + "\"";
}

} // namespace

std::string row_failure_line(std::int64_t row_number, const row_failure &failure)
{
   const std::string row = "row " + std::to_string(row_number);
   switch (failure.what) {
   case row_failure::kind::none:
      return {};
   case row_failure::kind::data_ended:
      if (failure.position <= 1)
         return {};
      // position is the column that found no data, so the last one read is one less: 43 names
      // column 42.
      return row + " is cut short: the data ends after " + column_text(failure.position - 1);
   case row_failure::kind::not_a_number:
      return row + ", " + column_text(failure.position) + ": " + quoted_token(failure.token) + " is not a number";
   case row_failure::kind::out_of_range:
      return row + ", " + column_text(failure.position) + ": " + quoted_token(failure.token) +
             " is beyond the range of a 32-bit float";
   }
   return {};
}

// row_failure_line.cpp - wording of why a row was not read whole.
#include "log/row_failure_line.h"

#include "log/float_token.h"
#include "log/log_columns.h"
#include "log/log_stream.h"

#include <algorithm>

namespace {

// Builds the wording for a row that was not read whole. row_failure_line picks a sentence by the
// kind of failure and fills it with the row number, the column's name and the token, whose control
// bytes are escaped on the way. Positions count from 1, so position 1 is log_columns[0] and
// position 0 must not reach the lookup.
std::string column_text(int position)
{
   return "column " + std::to_string(position) + " (" + log_columns[static_cast<std::size_t>(position - 1)].name + ")";
}

std::string quoted_token(const std::string &token)
{
   // Cut before escaping, so the limit counts raw bytes and no escape sequence is split; dots
   // outside the quotes mark the cut.
   if (token.size() > log_stream::failed_token_limit)
      return "\"" + escape_control_bytes(token.substr(0, log_stream::failed_token_limit)) + "\"...";
   return "\"" + escape_control_bytes(token) + "\"";
}

// A number but for one decimal comma in the place of the point ("3,14159E+10", from a PC set to a
// German locale).
bool has_decimal_comma(std::string token)
{
   // Exactly one comma: "3,5e9" becomes "3.5e9" and must then scan to its very end, while "1,2,3"
   // is turned away here.
   if (std::count(token.begin(), token.end(), ',') != 1)
      return false;
   std::replace(token.begin(), token.end(), ',', '.');
   float_scanner scanner;
   const char *end = token.data() + token.size();
   return scanner.scan(token.data(), end) == end && scanner.complete();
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
      // Position 5 means that columns 1 to 4 were there, so column 4 is named.
      return row + " is cut short: the data ends after " + column_text(failure.position - 1);
   case row_failure::kind::not_a_number:
   case row_failure::kind::out_of_range: {
      const std::string at =
         row + ", " + column_text(failure.joined ? failure.position - 1 : failure.position) + ": " + quoted_token(failure.token);
      if (failure.what == row_failure::kind::out_of_range)
         return at + " is beyond the range of a 32-bit float";
      if (has_decimal_comma(failure.token))
         return at + " is not a number: the log must use a decimal point, not a comma";
      return at + " is not a number";
   }
   }
   return {};
}

std::string escape_control_bytes(std::string_view text)
{
   static const char hex[] = "0123456789abcdef";
   std::string out;
   out.reserve(text.size());
   for (const char c : text) {
      // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare as below 0x20.
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\t') || u == 0x7f) {
         out += "\\x";
         out += hex[u >> 4];
         out += hex[u & 15];
      } else {
         out += c;
      }
   }
   return out;
}

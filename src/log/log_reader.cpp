// log_reader.cpp - opening the log and reading its header line and rows through the column table.
#include "log/log_reader.h"

#include "log/log_columns.h"
#include "log/row_scan.h"

#include "log/system_reason.h"

#include <cstring>
#include <string_view>

// The result is that of the stream's open: when no source could be made, the stream sets its fail
// flag and this returns false, with the cause left in reason.
bool open_log(log_stream &data_file, const char *path, std::string *reason)
{
   if (std::strcmp(path, standard_input_log) == 0)
      return data_file.open(open_standard_input(reason));
   return data_file.open(open_text_file(path, reason));
}

namespace {

// Whether text in a 2-byte (unit 2) or 4-byte encoding is what the bytes look like: in each of the
// first few units one byte, at the same place, is not NUL, and the others are. A Latin-script
// text's NUL bytes so; no text log has them.
bool looks_wide(std::string_view b, std::size_t unit, std::size_t place)
{
   const std::size_t units = std::min<std::size_t>(b.size() / unit, 16);
   if (units < 2)
      return false;
   for (std::size_t u = 0; u < units; ++u)
      for (std::size_t i = 0; i < unit; ++i)
         if ((b[u * unit + i] == '\0') == (i == place))
            return false;
   return true;
}

bool starts_with(std::string_view b, std::string_view prefix)
{
   return b.substr(0, prefix.size()) == prefix;
}

} // namespace

std::string not_a_text_log(log_stream &data_file)
{
   byte_source *source = data_file.source();
   if (!source)
      return {};
   const std::string_view b = source->head();
   constexpr const char *wide_advice = ": save it as UTF-8 or ANSI";
   if (starts_with(b, "root"))
      return "is a ROOT file, not a text log";
   using namespace std::string_view_literals;
   if (starts_with(b, "\xff\xfe\0\0"sv) || starts_with(b, "\0\0\xfe\xff"sv) || looks_wide(b, 4, 0) ||
       looks_wide(b, 4, 3))
      return std::string("is UTF-32 text") + wide_advice;
   if (starts_with(b, "\xff\xfe"sv) || starts_with(b, "\xfe\xff"sv) || looks_wide(b, 2, 0) || looks_wide(b, 2, 1))
      return std::string("is UTF-16 text") + wide_advice;
   if (b.substr(0, b.find('\n')).find('\0') != std::string_view::npos)
      return "has NUL bytes in its header line: it is not a text log";
   return {};
}

std::string read_failure_reason(const log_stream &data_file, int error_number)
{
   if (const byte_source *source = data_file.source()) {
      std::string words = source->read_failure();
      if (!words.empty())
         return words;
   }
   return errno_reason(error_number);
}

text_end_mark log_text_end(log_stream &data_file)
{
   byte_source *source = data_file.source();
   return source ? source->text_end() : text_end_mark();
}

void read_header_line(log_stream &data_file, std::string &header)
{
   data_file.read_line(header);
}

namespace {

// As many of the row's tokens as the stream's buffer holds whole and converts on the fast ways,
// into row, taken from the stream; returns how many. The rest, and a token that is not a number in
// range, are left to extraction token by token.
std::size_t scan_buffered_tokens(log_stream &data_file, log_record &row)
{
   if (!data_file.good())
      return 0;
   const std::string_view buffered = data_file.unread();
   // The row's tokens into row; a token that may go on in the next read, or that the fast ways do
   // not convert, is left.
   struct row_sink {
      log_record &row;
      const char *end;
      std::size_t taken = 0;
      bool text(std::size_t column, const char *b, const char *t)
      {
         if (t == end)
            return false;
         TString &field = row.*log_columns[column].text_field;
         field.Replace(0, field.Length(), b, static_cast<Ssiz_t>(t - b));
         ++taken;
         return true;
      }
      void value(std::size_t column, float v)
      {
         row.*log_columns[column].float_field = v;
         ++taken;
      }
      const char *other(std::size_t, const char *, float &) { return nullptr; }
      bool row_end() { return true; }
   } sink{row, buffered.data() + buffered.size()};
   const char *const after = row_scan::scan_tokens(buffered.data(), sink.end, 0, sink);
   data_file.take_unread(static_cast<std::size_t>(after - buffered.data()));
   return sink.taken;
}

} // namespace

bool read_log_row(log_stream &data_file, log_record &row, row_failure *failure)
{
   for (std::size_t k = scan_buffered_tokens(data_file, row); k < log_columns.size(); ++k) {
      const log_column &column = log_columns[k];
      row_failure::kind what = row_failure::kind::none;
      if (column.type == column_type::text) {
         if (!data_file.read_text_token(row.*column.text_field))
            what = row_failure::kind::data_ended;
      } else {
         switch (data_file.read_float(row.*column.float_field)) {
         case float_extraction::ok:
            break;
         case float_extraction::no_data:
            what = row_failure::kind::data_ended;
            break;
         case float_extraction::not_a_number:
            what = row_failure::kind::not_a_number;
            break;
         case float_extraction::out_of_range:
            what = row_failure::kind::out_of_range;
            break;
         }
      }
      if (what != row_failure::kind::none) {
         if (failure) {
            failure->what = what;
            failure->position = column.position;
            failure->joined = what != row_failure::kind::data_ended && data_file.failed_token_joined();
            if (what == row_failure::kind::data_ended)
               failure->token.clear();
            else
               failure->token = data_file.failed_token();
         }
         return false;
      }
   }
   return true;
}

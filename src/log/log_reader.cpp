// log_reader.cpp - opening the log and reading its header line and rows through the column table.
#include "log/log_reader.h"

#include "log/log_columns.h"
#include "log/row_scan.h"

#include <cstring>

bool open_log(log_stream &data_file, const char *path, std::string *reason)
{
   if (std::strcmp(path, standard_input_log) == 0)
      return data_file.open(open_standard_input(reason));
   return data_file.open(open_text_file(path, reason));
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
   const char *const end = buffered.data() + buffered.size();
   const auto &text_columns = row_scan::text_columns();
   std::size_t column = 0;
   const char *const after = row_scan::scan_tokens(buffered.data(), end, [&](const char *p, const token_scan::searches &search) -> row_scan::taken {
      const log_column &c = log_columns[column];
      const char *t;
      if (text_columns[column]) {
         t = search.find_space(p, end);
         // A token that reaches the end of the buffer may go on in the next read.
         if (t == end)
            return {nullptr};
         TString &field = row.*c.text_field;
         field.Replace(0, field.Length(), p, static_cast<Ssiz_t>(t - p));
      } else if (!(t = row_scan::fast_float_token(p, end, row.*c.float_field))) {
         return {nullptr};
      }
      return {t, ++column == log_columns.size()};
   });
   data_file.take_unread(static_cast<std::size_t>(after - buffered.data()));
   return column;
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

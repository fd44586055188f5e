// log_reader.cpp - opening the log and reading its header line and rows through the column table.
#include "log/log_reader.h"

#include "log/log_columns.h"

#include <cstring>

// The result is that of the stream's open: when no source could be made, the stream sets its fail
// flag and this returns false, with the cause left in reason.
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

// Stops at the first column that fails, so row may be left mixed: columns before it hold the new
// row, those after it still hold the previous one.
bool read_log_row(log_stream &data_file, log_record &row, row_failure *failure)
{
   for (const log_column &column : log_columns) {
      row_failure::kind what = row_failure::kind::none;
      if (column.type == column_type::text) {
         if (!data_file.read_text_token(row.*column.text_field))
            what = row_failure::kind::data_ended;
      } else {
         switch (data_file.read_float(row.*column.float_field)) {
         case float_extraction::ok:
            break;
         // Also comes back when the stream was already not good or a read failed, so data_ended
         // alone does not prove a normal end; the stream's bad flag tells them apart.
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
            // The stream keeps the token of an earlier failure, which must not be reported here.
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

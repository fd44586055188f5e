// first_row_echo.cpp - the first-row echo, driven by the column table's labels.
#include "output/first_row_echo.h"

#include "log/log_columns.h"

// Flushed once, at the end: one write instead of 69 when the console is a file or a pipe (0.4 ms
// before the first block of rows goes into the output); a terminal shows it line by line as before.
void echo_first_row(const log_record &row, std::ostream &out)
{
   for (const log_column &column : log_columns) {
      out << column.echo_prefix;
      if (column.type == column_type::text) {
         const TString &text = row.*column.text_field;
         out.write(text.Data(), text.Length());
      } else {
         out << row.*column.float_field;
      }
      out << column.echo_suffix << '\n';
   }
   out.flush();
}

// header_echo.h - the log's header line, echoed to the console as it is read, never held whole.
#ifndef LOG2TREE_HEADER_ECHO_H
#define LOG2TREE_HEADER_ECHO_H

#include "log/log_stream.h"

#include <cstdint>
#include <ostream>

struct header_echo {
   // Carriage returns inside the line, each followed by more of it: lines that end with CR alone,
   // which text reading does not end, so that the header line ran on over them.
   std::int64_t inner_carriage_returns = 0;
};

// Reads the first line of data_file as read_header_line does and writes it to out, then a line end
// with a flush; out receives the same bytes as `out << header << std::endl`.
header_echo echo_header_line(log_stream &data_file, std::ostream &out);

#endif

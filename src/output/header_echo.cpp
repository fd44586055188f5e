// header_echo.cpp - the header line goes to the console piece by piece, as the reading buffer holds it.
#include "output/header_echo.h"

#include <cstring>

namespace {

struct echo_state {
   std::ostream *out;
   header_echo facts;
   bool after_cr = false; // the last piece ended with a carriage return
};

void echo_piece(void *context, const char *piece, std::size_t n)
{
   auto &state = *static_cast<echo_state *>(context);
   if (n == 0)
      return;
   if (state.after_cr)
      ++state.facts.inner_carriage_returns;
   const char *end = piece + n;
   for (const char *p = piece; (p = static_cast<const char *>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))); ++p)
      if (p + 1 != end)
         ++state.facts.inner_carriage_returns;
   state.after_cr = end[-1] == '\r';
   state.out->write(piece, static_cast<std::streamsize>(n));
}

} // namespace

header_echo echo_header_line(log_stream &data_file, std::ostream &out)
{
   echo_state state{&out, {}};
   data_file.read_line(echo_piece, &state);
   out << std::endl;
   return state.facts;
}

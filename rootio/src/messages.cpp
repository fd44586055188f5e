// messages.cpp - ROOT-style messages on standard error.
#include "messages.h"

#include "TError.h"

#include <cstdarg>
#include <cstdio>

// Prints errors on standard error; a gErrorIgnoreLevel above kError silences them, while one equal
// to kError still lets them through.
Int_t gErrorIgnoreLevel = kUnset;

namespace rootio {

void error(const char *location, const char *format, ...)
{
   if (gErrorIgnoreLevel > kError)
      return;
   // Pending output goes first, so that the message follows it on a shared terminal.
   std::fflush(stdout);
   std::fprintf(stderr, "Error in <%s>: ", location);
   va_list ap;
   va_start(ap, format);
   std::vfprintf(stderr, format, ap);
   va_end(ap);
   std::fputc('\n', stderr);
   std::fflush(stderr);
}

} // namespace rootio

// messages.cpp - ROOT-style messages on standard error.
#include "messages.h"

#include "TError.h"

#include <cstdarg>
#include <cstdio>

Int_t gErrorIgnoreLevel = kUnset;

namespace rootio {

static void report(const char *kind, const char *location, const char *format, va_list ap)
{
   std::fflush(stdout);
   std::fprintf(stderr, "%s in <%s>: ", kind, location);
   std::vfprintf(stderr, format, ap);
   std::fputc('\n', stderr);
   std::fflush(stderr);
}

void error(const char *location, const char *format, ...)
{
   if (gErrorIgnoreLevel > kError)
      return;
   va_list ap;
   va_start(ap, format);
   report("Error", location, format, ap);
   va_end(ap);
}

void warning(const char *location, const char *format, ...)
{
   if (gErrorIgnoreLevel > kWarning)
      return;
   va_list ap;
   va_start(ap, format);
   report("Warning", location, format, ap);
   va_end(ap);
}

} // namespace rootio

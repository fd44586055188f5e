// messages.h - errors on standard error in ROOT's form: "Error in <TFile::TFile>: ...".
#ifndef ROOTIO_MESSAGES_H
#define ROOTIO_MESSAGES_H

namespace rootio {

void error(const char *location, const char *format, ...)
#if defined(__GNUC__)
   __attribute__((format(printf, 2, 3)))
#endif
   ;

} // namespace rootio

#endif

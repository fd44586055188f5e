// TError.h - ROOT's message levels and the level below which messages are not printed.
#ifndef ROOTIO_TERROR_H
#define ROOTIO_TERROR_H

#include "Rtypes.h"

constexpr Int_t kUnset = -1;
constexpr Int_t kPrint = 0;
constexpr Int_t kInfo = 1000;
constexpr Int_t kWarning = 2000;
constexpr Int_t kError = 3000;
constexpr Int_t kBreak = 4000;
constexpr Int_t kSysError = 5000;
constexpr Int_t kFatal = 6000;

// Messages of a lower level are not printed; kUnset (the start) prints them all. Set it from the
// main thread before files are opened: a program that reports failures in its own words sets it
// to kFatal and asks the file why (rootio::file_failure).
extern Int_t gErrorIgnoreLevel;

#endif

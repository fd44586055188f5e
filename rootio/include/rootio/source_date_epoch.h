// rootio/source_date_epoch.h - whether the files take their dates from SOURCE_DATE_EPOCH.
#ifndef ROOTIO_SOURCE_DATE_EPOCH_H
#define ROOTIO_SOURCE_DATE_EPOCH_H

namespace rootio {

// SOURCE_DATE_EPOCH's value when it is set but is no time that a file can record: empty, anything
// besides decimal digits (a sign, a blank, a fraction, trailing letters) or past the end of the
// year 9999 (253402300799). The files then ignore it and record the time they are written, as
// without it. Null when the variable is unset or a valid time. The library prints nothing about
// it: saying so is the program's business.
const char *malformed_source_date_epoch();

} // namespace rootio

#endif

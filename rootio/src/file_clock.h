// file_clock.h - the dates and UUIDs that files record; tests can fix both.
#ifndef ROOTIO_FILE_CLOCK_H
#define ROOTIO_FILE_CLOCK_H

#include <array>
#include <cstdint>
#include <string>

namespace rootio {

using uuid_bytes = std::array<std::uint8_t, 16>;

// The current local time as ROOT's TDatime word: (year-1995)<<26 | month<<22 | day<<17 | hour<<12
// | minute<<6 | second. With SOURCE_DATE_EPOCH set, that time in UTC instead.
std::uint32_t current_datime();
// A new time-based (version 1) UUID for a file, with a random node as RFC 4122 allows. With
// SOURCE_DATE_EPOCH set, its time is that one and its clock sequence and node come from the
// file's name, so that the same file written again gets the same UUID.
uuid_bytes new_uuid(const std::string &file_name);
// Whether SOURCE_DATE_EPOCH holds a time, so that the files are to be the same bytes wherever and
// whenever they are written.
bool reproducible_files();

} // namespace rootio

#endif

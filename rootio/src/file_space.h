// file_space.h - the one owner of file offsets: hands out space at the end of the file and keeps
// ROOT's list of free segments (a single segment from the end of the file on).
#ifndef ROOTIO_FILE_SPACE_H
#define ROOTIO_FILE_SPACE_H

#include "byte_buffer.h"
#include "file_format.h"

#include <cstdint>

namespace rootio {

class file_space {
public:
   file_space(std::int64_t begin, bool force_large) : fEnd(begin), fForceLarge(force_large) {}

   // Space for a record of n bytes; returns its offset.
   std::int64_t allocate(std::int64_t nbytes);
   std::int64_t end() const { return fEnd; }

   // Whether a record placed at the current end must use 64-bit seeks.
   bool large_at_end() const { return fForceLarge || needs_large_seeks(fEnd); }
   bool forced_large() const { return fForceLarge; }

   // The FreeSegments payload: one TFree for the space from the end of the file on, and its
   // length.
   std::int32_t free_segments_length() const;
   void write_free_segments(byte_buffer &b) const;

private:
   bool large_free() const;

   std::int64_t fEnd;
   std::int64_t fFreeLast = kStartBigFile;
   bool fForceLarge;
};

// Whether files opened now use the large layout from their first record (a switch for tests).
bool large_layout_forced();

} // namespace rootio

#endif

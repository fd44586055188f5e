// file_space.cpp - allocation at the end of the file and the free-segment record.
#include "file_space.h"

#include "file_format.h"

namespace rootio {

std::int64_t file_space::allocate(std::int64_t nbytes)
{
   std::int64_t at = fEnd;
   fEnd += nbytes;
   // The free segment [fEnd, fFreeLast] must still hold something; ROOT moves its end on by a
   // fixed step whenever the file outgrows it.
   while (fEnd > fFreeLast)
      fFreeLast += kFreeSegmentGrowth;
   return at;
}

bool file_space::large_free() const { return fForceLarge || fFreeLast > kStartBigFile; }

std::int32_t file_space::free_segments_length() const { return large_free() ? 2 + 8 + 8 : 2 + 4 + 4; }

void file_space::write_free_segments(byte_buffer &b) const
{
   if (large_free()) {
      b.put_i16(kLargeFreeVersion);
      b.put_i64(fEnd);
      b.put_i64(fFreeLast);
   } else {
      b.put_i16(kFreeVersion);
      b.put_i32(static_cast<std::int32_t>(fEnd));
      b.put_i32(static_cast<std::int32_t>(fFreeLast));
   }
}

} // namespace rootio

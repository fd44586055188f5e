// file_space.cpp - allocation at the end of the file and the free-segment record.
#include "file_space.h"

#include "file_format.h"
#include "rootio/testing.h"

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

bool file_space::large_free() const { return fForceLarge || needs_large_seeks(fFreeLast); }

std::int32_t file_space::free_segments_length() const
{
   byte_buffer b;
   write_free_segments(b);
   return static_cast<std::int32_t>(b.size());
}

void file_space::write_free_segments(byte_buffer &b) const
{
   bool large = large_free();
   b.put_i16(large ? kLargeFreeVersion : kFreeVersion);
   b.put_seek(large, fEnd);
   b.put_seek(large, fFreeLast);
}

namespace {
bool gForceLarge = false;
}

bool large_layout_forced() { return gForceLarge; }

void testing::force_large_file_layout(bool on) { gForceLarge = on; }

} // namespace rootio

// key.h - the header that starts every record of a ROOT file (TKey).
#ifndef ROOTIO_KEY_H
#define ROOTIO_KEY_H

#include "byte_buffer.h"

#include <cstdint>
#include <string>

namespace rootio {

struct key_header {
   std::int32_t fNbytes = 0;  // the whole record on disk
   std::int16_t fVersion = 4; // above 1000: 64-bit seeks
   std::int32_t fObjlen = 0;  // the payload before compression
   std::uint32_t fDatime = 0;
   std::int16_t fKeylen = 0;  // bytes before the payload
   std::int16_t fCycle = 1;
   std::int64_t fSeekKey = 0;
   std::int64_t fSeekPdir = 0;
   std::string fClassName;
   std::string fName;
   std::string fTitle;

   bool large() const { return fVersion > 1000; }
   // The length of this header as written (depends on the version and the strings).
   std::int32_t header_length() const;
   void write(byte_buffer &b) const;
};

// Length of a string written in ROOT's form.
inline std::int32_t string_length(const std::string &s)
{
   return static_cast<std::int32_t>(s.size()) + (s.size() < 255 ? 1 : 5);
}

} // namespace rootio

#endif

// key.cpp - the key header, field by field in on-disk order.
#include "key.h"

namespace rootio {

std::int32_t key_header::header_length() const
{
   return 4 + 2 + 4 + 4 + 2 + 2 + (large() ? 16 : 8) + string_length(fClassName) + string_length(fName) +
          string_length(fTitle);
}

void key_header::write(byte_buffer &b) const
{
   b.put_i32(fNbytes);
   b.put_i16(fVersion);
   b.put_i32(fObjlen);
   b.put_u32(fDatime);
   b.put_i16(fKeylen);
   b.put_i16(fCycle);
   if (large()) {
      b.put_i64(fSeekKey);
      b.put_i64(fSeekPdir);
   } else {
      b.put_i32(static_cast<std::int32_t>(fSeekKey));
      b.put_i32(static_cast<std::int32_t>(fSeekPdir));
   }
   b.put_string(fClassName);
   b.put_string(fName);
   b.put_string(fTitle);
}

} // namespace rootio

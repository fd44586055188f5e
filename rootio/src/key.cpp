// key.cpp - the key header and the basket header, field by field in on-disk order.
#include "key.h"

#include "file_format.h"

namespace rootio {

// Serialises the key and basket headers field by field; each length comes from writing the header
// to a scratch buffer and counting the bytes, so it follows any change to the layout.
std::int32_t key_header::header_length() const
{
   byte_buffer b;
   write(b);
   return static_cast<std::int32_t>(b.size());
}

void key_header::write(byte_buffer &b) const
{
   b.put_i32(fNbytes);
   b.put_i16(fVersion);
   b.put_i32(fObjlen);
   b.put_u32(fDatime);
   b.put_i16(fKeylen);
   b.put_i16(fCycle);
   // fVersion must be final before measuring or writing, since it sets the width of both seeks.
   b.put_seek(large(), fSeekKey);
   b.put_seek(large(), fSeekPdir);
   b.put_string(fClassName);
   b.put_string(fName);
   b.put_string(fTitle);
}

std::int32_t basket_header::length()
{
   // Measured once: every field has a fixed width, 2 + 4 * 4 + 1 = 19 bytes whatever the values.
   static const std::int32_t n = [] {
      byte_buffer b;
      basket_header().write(b);
      return static_cast<std::int32_t>(b.size());
   }();
   return n;
}

void basket_header::write(byte_buffer &b) const
{
   b.put_u16(kTBasketVersion);
   b.put_i32(fBufferSize);
   b.put_i32(fNevBufSize);
   b.put_i32(fNevBuf);
   b.put_i32(fLast);
   b.put_u8(fFlag);
}

} // namespace rootio

// key.h - the header that starts every record of a ROOT file (TKey), and the basket header
// that follows it in a basket's record (TBasket).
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
   // The length of this header as write writes it (it depends on the version and the strings).
   std::int32_t header_length() const;
   void write(byte_buffer &b) const;
};

// The fields of TBasket that follow a basket's key header; ROOT counts them as part of the key.
// Both the basket records and the baskets streamed inside a branch start with key and header.
struct basket_header {
   std::int32_t fBufferSize = 0;
   std::int32_t fNevBufSize = 0; // the length of one entry, or of the offset table for text
   std::int32_t fNevBuf = 0;     // entries
   std::int32_t fLast = 0;       // key length + bytes of the entries
   std::uint8_t fFlag = 0;       // 0: header only (a basket record); 1 or 2: followed in memory
                                 // by the offset table (1) or not (2), then the buffer

   // The length of the header as write writes it.
   static std::int32_t length();
   void write(byte_buffer &b) const;
};

} // namespace rootio

#endif

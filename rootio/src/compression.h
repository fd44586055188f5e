// compression.h - ROOT's compression framing around zlib-format deflate streams.
#ifndef ROOTIO_COMPRESSION_H
#define ROOTIO_COMPRESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rootio {

// A block holds at most this many uncompressed bytes: its sizes are 3-byte fields.
constexpr std::size_t kMaxBlockBytes = 0xffffff;
// Each block starts with "ZL", the method byte and the two 3-byte little-endian sizes.
constexpr std::size_t kBlockHeaderBytes = 9;

// Deflates payloads at one level into ROOT's block framing. Keeps its deflate state between
// calls, so one compressor serves a whole file (or one thread of it).
class compressor {
public:
   // Reports a deflate state that could not be set up, unless told not to (see ready()).
   explicit compressor(int level, bool report_failure = true);
   ~compressor();
   compressor(const compressor &) = delete;
   compressor &operator=(const compressor &) = delete;

   // Compresses n bytes; returns the framed result (valid until the next call) and its size in
   // out_n, or null when the payload is to be stored raw: level 0, or compression would not make
   // it smaller.
   const std::uint8_t *compress(const std::uint8_t *in, std::size_t n, std::size_t &out_n);
   // The same into out, which has room for n bytes: returns the framed size, 0 to store raw.
   std::size_t compress_into(const std::uint8_t *in, std::size_t n, std::uint8_t *out);
   int level() const { return fLevel; }
   // Whether it compresses at its level: false when the deflate state could not be set up (memory).
   bool ready() const;
   // The deflate library behind it: "isa-l", "libdeflate" or "zlib".
   static const char *library();

private:
   int fLevel;
   std::unique_ptr<std::uint8_t[]> fOut; // room for one framed result, grown as needed
   std::size_t fOutCapacity = 0;
   struct state; // the deflate backend; null at level 0
   std::unique_ptr<state> fDeflate;
};

// The level of a ROOT compression setting (100 * algorithm + level).
inline int compression_level(int setting)
{
   if (setting < 0)
      return 1;
   return setting % 100;
}

} // namespace rootio

#endif

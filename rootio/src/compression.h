// compression.h - ROOT's compression framing around zlib-format deflate streams.
#ifndef ROOTIO_COMPRESSION_H
#define ROOTIO_COMPRESSION_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace rootio {

// A block holds at most this many uncompressed bytes: its sizes are 3-byte fields.
constexpr std::size_t kMaxBlockBytes = 0xffffff;
// Each block starts with "ZL", the method byte and the two 3-byte little-endian sizes.
constexpr std::size_t kBlockHeaderBytes = 9;

// Frames n bytes of in into out (room bytes) as ROOT compresses a payload: blocks of at most
// kMaxBlockBytes, each behind its header of two letters (magic), the method byte and the packed
// and unpacked sizes (3 bytes each, little-endian). pack(in, n, out, room) packs one block into
// room bytes and returns its size, 0 when it does not fit. Returns the framed size, or 0 when the
// payload is to be stored raw (a block did not fit, or the result is not smaller than n).
template <class Pack>
std::size_t frame_blocks(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t room,
                         const char (&magic)[3], std::uint8_t method, Pack pack)
{
   const auto put_le24 = [](std::uint8_t *p, std::size_t v) {
      p[0] = static_cast<std::uint8_t>(v);
      p[1] = static_cast<std::uint8_t>(v >> 8);
      p[2] = static_cast<std::uint8_t>(v >> 16);
   };
   std::size_t pos = 0;
   for (std::size_t done = 0; done < n;) {
      const std::size_t chunk = std::min(n - done, kMaxBlockBytes);
      if (pos + kBlockHeaderBytes >= room)
         return 0;
      const std::size_t space = std::min(room - pos - kBlockHeaderBytes, kMaxBlockBytes);
      const std::size_t packed = pack(in + done, chunk, out + pos + kBlockHeaderBytes, space);
      if (packed == 0)
         return 0;
      std::uint8_t *h = out + pos;
      h[0] = static_cast<std::uint8_t>(magic[0]);
      h[1] = static_cast<std::uint8_t>(magic[1]);
      h[2] = method;
      put_le24(h + 3, packed);
      put_le24(h + 6, chunk);
      pos += kBlockHeaderBytes + packed;
      done += chunk;
   }
   return pos < n ? pos : 0;
}

// Deflates payloads at one level into ROOT's block framing. Keeps its deflate state between
// calls, so one compressor serves a whole file (or one thread of it).
class compressor {
public:
   // Reports a deflate state that could not be set up, unless told not to (see ready()).
   explicit compressor(int level, bool report_failure = true);
   ~compressor();
   compressor(const compressor &) = delete;
   compressor &operator=(const compressor &) = delete;

   // Compresses n bytes into out, which has room for n bytes: returns the framed size, or 0 when
   // the payload is to be stored raw (level 0, or compression would not make it smaller).
   std::size_t compress_into(const std::uint8_t *in, std::size_t n, std::uint8_t *out);
   // Whether it compresses at its level: false when the deflate state could not be set up (memory).
   bool ready() const;
   // The deflate library behind it: "isa-l", "libdeflate" or "zlib" (rootio/deflate_library.h).
   static const char *library();

private:
   int fLevel;
   struct state; // the deflate backend; null at level 0
   std::unique_ptr<state> fDeflate;
};

} // namespace rootio

#endif

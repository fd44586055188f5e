// compression.cpp - ROOT's "ZL" block framing around the deflate backend's zlib streams.
#include "compression.h"

#include "deflate_backend.h"
#include "messages.h"

#include <algorithm>
#include <cstring>

namespace rootio {

struct compressor::state : deflate_backend {
   using deflate_backend::deflate_backend;
};

compressor::compressor(int level, bool report_failure) : fLevel(std::clamp(level, 0, 9))
{
   if (fLevel == 0)
      return;
   fDeflate.reset(new state(deflate_backend::default_library(), fLevel));
   if (!fDeflate->ready() && report_failure)
      error("R__zipMultipleAlgorithm", "error in deflateInit (%s, level %d): the records are written uncompressed",
            library(), fLevel);
}

compressor::~compressor() = default;

bool compressor::ready() const { return fLevel == 0 || (fDeflate && fDeflate->ready()); }

const char *compressor::library()
{
   const char *name = deflate_backend::default_library();
   return std::strcmp(name, "isal") == 0 ? "isa-l" : name;
}

static void put_le24(std::uint8_t *p, std::size_t v)
{
   p[0] = static_cast<std::uint8_t>(v);
   p[1] = static_cast<std::uint8_t>(v >> 8);
   p[2] = static_cast<std::uint8_t>(v >> 16);
}

const std::uint8_t *compressor::compress(const std::uint8_t *in, std::size_t n, std::size_t &out_n)
{
   out_n = 0;
   if (!fDeflate || n == 0)
      return nullptr;
   if (fOutCapacity < n) {
      fOut.reset(new std::uint8_t[n]);
      fOutCapacity = n;
   }
   out_n = compress_into(in, n, fOut.get());
   return out_n ? fOut.get() : nullptr;
}

std::size_t compressor::compress_into(const std::uint8_t *in, std::size_t n, std::uint8_t *out)
{
   if (!fDeflate || n == 0)
      return 0;
   std::size_t pos = 0;
   for (std::size_t done = 0; done < n;) {
      std::size_t chunk = std::min(n - done, kMaxBlockBytes);
      if (pos + kBlockHeaderBytes >= n)
         return 0;
      std::size_t room = std::min(n - pos - kBlockHeaderBytes, kMaxBlockBytes);
      std::size_t packed = fDeflate->deflate(in + done, chunk, out + pos + kBlockHeaderBytes, room);
      if (packed == 0)
         return 0;
      std::uint8_t *h = out + pos;
      h[0] = 'Z';
      h[1] = 'L';
      h[2] = 8; // deflate
      put_le24(h + 3, packed);
      put_le24(h + 6, chunk);
      pos += kBlockHeaderBytes + packed;
      done += chunk;
   }
   return pos < n ? pos : 0;
}

} // namespace rootio

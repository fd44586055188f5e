// compression.cpp - deflate with libdeflate or zlib, framed in ROOT's "ZL" blocks.
#include "compression.h"

#include <algorithm>

#if defined(ROOTIO_USE_LIBDEFLATE)
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace rootio {

#if defined(ROOTIO_USE_LIBDEFLATE)
struct compressor::state {
   libdeflate_compressor *c = nullptr;
};

compressor::compressor(int level) : fLevel(std::clamp(level, 0, 9)), fState(new state)
{
   if (fLevel > 0)
      fState->c = libdeflate_alloc_compressor(fLevel);
}

compressor::~compressor()
{
   if (fState->c)
      libdeflate_free_compressor(fState->c);
}

std::size_t compressor::deflate_block(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap)
{
   if (!fState->c)
      return 0;
   return libdeflate_zlib_compress(fState->c, src, n, dst, cap);
}
#else
struct compressor::state {
   z_stream z{};
   bool ready = false;
};

compressor::compressor(int level) : fLevel(std::clamp(level, 0, 9)), fState(new state)
{
   if (fLevel > 0)
      fState->ready = deflateInit(&fState->z, fLevel) == Z_OK;
}

compressor::~compressor()
{
   if (fState->ready)
      deflateEnd(&fState->z);
}

std::size_t compressor::deflate_block(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap)
{
   if (!fState->ready || deflateReset(&fState->z) != Z_OK)
      return 0;
   z_stream &z = fState->z;
   z.next_in = const_cast<Bytef *>(src);
   z.avail_in = static_cast<uInt>(n);
   z.next_out = dst;
   z.avail_out = static_cast<uInt>(cap);
   if (deflate(&z, Z_FINISH) != Z_STREAM_END)
      return 0;
   return cap - z.avail_out;
}
#endif

static void put_le24(std::uint8_t *p, std::size_t v)
{
   p[0] = static_cast<std::uint8_t>(v);
   p[1] = static_cast<std::uint8_t>(v >> 8);
   p[2] = static_cast<std::uint8_t>(v >> 16);
}

bool compressor::compress(const std::uint8_t *in, std::size_t n, std::vector<std::uint8_t> &out)
{
   out.clear();
   if (fLevel == 0 || n == 0)
      return false;
   // The framed result must be smaller than the raw payload, so that is all the room there is.
   out.resize(n);
   std::size_t pos = 0;
   for (std::size_t done = 0; done < n;) {
      std::size_t chunk = std::min(n - done, kMaxBlockBytes);
      if (pos + kBlockHeaderBytes >= n) {
         out.clear();
         return false;
      }
      std::size_t room = std::min(n - pos - kBlockHeaderBytes, kMaxBlockBytes);
      std::size_t packed = deflate_block(in + done, chunk, out.data() + pos + kBlockHeaderBytes, room);
      if (packed == 0) {
         out.clear();
         return false;
      }
      std::uint8_t *h = out.data() + pos;
      h[0] = 'Z';
      h[1] = 'L';
      h[2] = 8; // deflate
      put_le24(h + 3, packed);
      put_le24(h + 6, chunk);
      pos += kBlockHeaderBytes + packed;
      done += chunk;
   }
   if (pos >= n) {
      out.clear();
      return false;
   }
   out.resize(pos);
   return true;
}

} // namespace rootio

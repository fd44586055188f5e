// compression.cpp - deflate with libdeflate or zlib, framed in ROOT's "ZL" blocks.
#include "compression.h"

#include <algorithm>

#if defined(ROOTIO_USE_ISAL)
#include <isa-l/igzip_lib.h>
#elif defined(ROOTIO_USE_LIBDEFLATE)
#include <libdeflate.h>
#else
#include <zlib.h>
#endif

namespace rootio {

#if defined(ROOTIO_USE_ISAL)
// isa-l has levels 0 to 3 (its level 0 hardly compresses): ROOT's 1 is isa-l's 1, higher
// levels take isa-l's stronger ones. Its levels above 0 need a hash buffer of their own.
struct compressor::state {
   std::uint32_t level = 1;
   std::vector<std::uint8_t> level_buf;
};

compressor::compressor(int level) : fLevel(std::clamp(level, 0, 9)), fState(new state)
{
   static const std::size_t buffer_bytes[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
   fState->level = fLevel <= 1 ? 1 : fLevel <= 5 ? 2 : 3;
   fState->level_buf.resize(buffer_bytes[fState->level]);
}

compressor::~compressor() = default;

const char *compressor::library() { return "isa-l"; }

std::size_t compressor::deflate_block(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap)
{
   isal_zstream s{};
   isal_deflate_stateless_init(&s);
   s.gzip_flag = IGZIP_ZLIB;
   s.level = fState->level;
   s.level_buf = fState->level_buf.data();
   s.level_buf_size = static_cast<std::uint32_t>(fState->level_buf.size());
   s.next_in = const_cast<std::uint8_t *>(src);
   s.avail_in = static_cast<std::uint32_t>(n);
   s.next_out = dst;
   s.avail_out = static_cast<std::uint32_t>(cap);
   s.end_of_stream = 1;
   s.flush = NO_FLUSH;
   if (isal_deflate_stateless(&s) != COMP_OK)
      return 0;
   return s.total_out;
}
#elif defined(ROOTIO_USE_LIBDEFLATE)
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

const char *compressor::library() { return "libdeflate"; }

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

const char *compressor::library() { return "zlib"; }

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

const std::uint8_t *compressor::compress(const std::uint8_t *in, std::size_t n, std::size_t &out_n)
{
   out_n = 0;
   if (fLevel == 0 || n == 0)
      return nullptr;
   // The framed result must be smaller than the raw payload, so that is all the room there is.
   if (fOutCapacity < n) {
      fOut.reset(new std::uint8_t[n]);
      fOutCapacity = n;
   }
   std::uint8_t *out = fOut.get();
   std::size_t pos = 0;
   for (std::size_t done = 0; done < n;) {
      std::size_t chunk = std::min(n - done, kMaxBlockBytes);
      if (pos + kBlockHeaderBytes >= n)
         return nullptr;
      std::size_t room = std::min(n - pos - kBlockHeaderBytes, kMaxBlockBytes);
      std::size_t packed = deflate_block(in + done, chunk, out + pos + kBlockHeaderBytes, room);
      if (packed == 0)
         return nullptr;
      std::uint8_t *h = out + pos;
      h[0] = 'Z';
      h[1] = 'L';
      h[2] = 8; // deflate
      put_le24(h + 3, packed);
      put_le24(h + 6, chunk);
      pos += kBlockHeaderBytes + packed;
      done += chunk;
   }
   if (pos >= n)
      return nullptr;
   out_n = pos;
   return out;
}

} // namespace rootio

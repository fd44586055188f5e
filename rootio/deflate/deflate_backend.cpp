// deflate_backend.cpp - the three deflate libraries behind one call; ROOTIO_DEFLATE_WITH_ZLIB,
// _LIBDEFLATE and _ISAL say which are built in, ROOTIO_DEFLATE_DEFAULT names the default and
// ROOTIO_DEFLATE_REPRODUCIBLE the one for reproducible files.
#include "deflate_backend.h"

#include <algorithm>

#if defined(ROOTIO_DEFLATE_WITH_ZLIB)
#include <zlib.h>
#endif
#if defined(ROOTIO_DEFLATE_WITH_LIBDEFLATE)
#include <libdeflate.h>
#endif
#if defined(ROOTIO_DEFLATE_WITH_ISAL)
#include <isa-l/igzip_lib.h>
#endif

#ifndef ROOTIO_DEFLATE_DEFAULT
#define ROOTIO_DEFLATE_DEFAULT "zlib"
#endif
#ifndef ROOTIO_DEFLATE_REPRODUCIBLE
#define ROOTIO_DEFLATE_REPRODUCIBLE ROOTIO_DEFLATE_DEFAULT
#endif

namespace rootio {
inline namespace ROOTIO_DEFLATE_SET {

struct deflate_backend::engine {
   virtual ~engine() = default;
   virtual std::size_t deflate(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) = 0;
};

namespace {

#if defined(ROOTIO_DEFLATE_WITH_ZLIB)
// One stream kept for the backend's life and reset for each buffer.
struct zlib_engine : deflate_backend::engine {
   z_stream z{};
   bool started = false;
   ~zlib_engine() override
   {
      if (started)
         deflateEnd(&z);
   }
   std::size_t deflate(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) override
   {
      if (deflateReset(&z) != Z_OK)
         return 0;
      z.next_in = const_cast<Bytef *>(src);
      z.avail_in = static_cast<uInt>(n);
      z.next_out = dst;
      z.avail_out = static_cast<uInt>(cap);
      if (::deflate(&z, Z_FINISH) != Z_STREAM_END)
         return 0;
      return cap - z.avail_out;
   }
};

std::unique_ptr<deflate_backend::engine> make_zlib(int level)
{
   auto e = std::make_unique<zlib_engine>();
   e->started = deflateInit(&e->z, level) == Z_OK;
   if (!e->started)
      return nullptr;
   return e;
}
#endif

#if defined(ROOTIO_DEFLATE_WITH_LIBDEFLATE)
struct libdeflate_engine : deflate_backend::engine {
   libdeflate_compressor *c;
   explicit libdeflate_engine(libdeflate_compressor *compressor) : c(compressor) {}
   ~libdeflate_engine() override { libdeflate_free_compressor(c); }
   std::size_t deflate(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) override
   {
      return libdeflate_zlib_compress(c, src, n, dst, cap);
   }
};

std::unique_ptr<deflate_backend::engine> make_libdeflate(int level)
{
   libdeflate_compressor *c = libdeflate_alloc_compressor(level);
   if (!c)
      return nullptr;
   return std::make_unique<libdeflate_engine>(c);
}
#endif

#if defined(ROOTIO_DEFLATE_WITH_ISAL)
// isa-l has levels 0 to 3, and every ROOT level takes its level 3. Its levels 1 and 2, though
// faster, do not give the same bytes for the same buffer every time: measured with isa-l 2.30,
// a few buffers in a thousand come out a byte or two different from one run of a program to the
// next and from one thread to another (still valid streams). Level 3 gives the same bytes on every
// run and thread, so that files do not depend on the number of threads; across machines they may
// differ, since isa-l picks its code for the processor's instruction sets. Each level above 0
// needs a hash buffer of its own. The stream is set up afresh for every buffer.
struct isal_engine : deflate_backend::engine {
   std::uint32_t level;
   std::vector<std::uint8_t> level_buf;
   explicit isal_engine(std::uint32_t lvl, std::size_t buf_bytes) : level(lvl), level_buf(buf_bytes) {}
   std::size_t deflate(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) override
   {
      isal_zstream s{};
      isal_deflate_stateless_init(&s);
      s.gzip_flag = IGZIP_ZLIB;
      s.level = level;
      s.level_buf = level_buf.data();
      s.level_buf_size = static_cast<std::uint32_t>(level_buf.size());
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
};

std::unique_ptr<deflate_backend::engine> make_isal(int level)
{
   (void)level;
   return std::make_unique<isal_engine>(3, ISAL_DEF_LVL3_DEFAULT);
}
#endif

} // namespace

deflate_backend::deflate_backend(const std::string &library, int level)
{
   level = std::clamp(level, 1, 9);
#if defined(ROOTIO_DEFLATE_WITH_ZLIB)
   if (library == "zlib")
      fEngine = make_zlib(level);
#endif
#if defined(ROOTIO_DEFLATE_WITH_LIBDEFLATE)
   if (library == "libdeflate")
      fEngine = make_libdeflate(level);
#endif
#if defined(ROOTIO_DEFLATE_WITH_ISAL)
   if (library == "isa-l" || library == "isal")
      fEngine = make_isal(level);
#endif
   (void)library;
}

deflate_backend::~deflate_backend() = default;

std::size_t deflate_backend::deflate(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap)
{
   return fEngine ? fEngine->deflate(src, n, dst, cap) : 0;
}

std::vector<std::string> deflate_backend::libraries()
{
   std::vector<std::string> names{default_library()};
   for (const char *name : {
#if defined(ROOTIO_DEFLATE_WITH_ZLIB)
           "zlib",
#endif
#if defined(ROOTIO_DEFLATE_WITH_LIBDEFLATE)
           "libdeflate",
#endif
#if defined(ROOTIO_DEFLATE_WITH_ISAL)
           "isal",
#endif
        })
      if (names.front() != name)
         names.push_back(name);
   return names;
}

const char *deflate_backend::default_library() { return ROOTIO_DEFLATE_DEFAULT; }

const char *deflate_backend::reproducible_library() { return ROOTIO_DEFLATE_REPRODUCIBLE; }

} // namespace ROOTIO_DEFLATE_SET
} // namespace rootio

// deflate_codec.cpp - the three deflate back ends behind one call.
#include "deflate_codec.h"

#include <stdexcept>

#if defined(BENCH_HAVE_ZLIB)
#include <zlib.h>
#endif
#if defined(BENCH_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif
#if defined(BENCH_HAVE_ISAL)
#include <isa-l/igzip_lib.h>
#endif

#ifndef BENCH_DEFAULT_DEFLATE
#define BENCH_DEFAULT_DEFLATE "zlib"
#endif

namespace bench {

struct deflate_codec::engine {
   virtual ~engine() = default;
   virtual std::size_t compress(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) = 0;
};

namespace {

#if defined(BENCH_HAVE_ZLIB)
// Kept between calls and reset per buffer, as a writer that owns one stream for a file would do.
struct zlib_engine : deflate_codec::engine {
   z_stream z{};
   explicit zlib_engine(int level)
   {
      if (deflateInit(&z, level) != Z_OK)
         throw std::runtime_error("deflateInit failed");
   }
   ~zlib_engine() override { deflateEnd(&z); }
   std::size_t compress(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) override
   {
      if (deflateReset(&z) != Z_OK)
         return 0;
      z.next_in = const_cast<Bytef *>(src);
      z.avail_in = static_cast<uInt>(n);
      z.next_out = dst;
      z.avail_out = static_cast<uInt>(cap);
      if (deflate(&z, Z_FINISH) != Z_STREAM_END)
         return 0;
      return cap - z.avail_out;
   }
};
#endif

#if defined(BENCH_HAVE_LIBDEFLATE)
struct libdeflate_engine : deflate_codec::engine {
   libdeflate_compressor *c;
   explicit libdeflate_engine(int level) : c(libdeflate_alloc_compressor(level))
   {
      if (!c)
         throw std::runtime_error("libdeflate_alloc_compressor failed");
   }
   ~libdeflate_engine() override { libdeflate_free_compressor(c); }
   std::size_t compress(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) override
   {
      return libdeflate_zlib_compress(c, src, n, dst, cap);
   }
};
#endif

#if defined(BENCH_HAVE_ISAL)
// isa-l levels run 0..3; its level 1 needs a hash buffer of its own.
struct isal_engine : deflate_codec::engine {
   int level;
   std::vector<std::uint8_t> level_buf;
   explicit isal_engine(int lvl) : level(lvl)
   {
      static const std::size_t sizes[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
      if (level < 0 || level > 3)
         throw std::runtime_error("isa-l knows levels 0 to 3");
      level_buf.resize(sizes[level]);
   }
   std::size_t compress(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap) override
   {
      isal_zstream s;
      isal_deflate_stateless_init(&s);
      s.gzip_flag = IGZIP_ZLIB;
      s.level = static_cast<std::uint32_t>(level);
      s.level_buf = level_buf.empty() ? nullptr : level_buf.data();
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
#endif

} // namespace

std::vector<std::string> deflate_libraries()
{
   std::vector<std::string> names;
#if defined(BENCH_HAVE_ZLIB)
   names.push_back("zlib");
#endif
#if defined(BENCH_HAVE_LIBDEFLATE)
   names.push_back("libdeflate");
#endif
#if defined(BENCH_HAVE_ISAL)
   names.push_back("isal");
#endif
   return names;
}

const char *default_deflate_library() { return BENCH_DEFAULT_DEFLATE; }

deflate_codec::deflate_codec(const std::string &library, int level) : library_(library)
{
#if defined(BENCH_HAVE_ZLIB)
   if (library == "zlib")
      engine_.reset(new zlib_engine(level));
#endif
#if defined(BENCH_HAVE_LIBDEFLATE)
   if (library == "libdeflate")
      engine_.reset(new libdeflate_engine(level));
#endif
#if defined(BENCH_HAVE_ISAL)
   if (library == "isal" || library == "isa-l")
      engine_.reset(new isal_engine(level));
#endif
   if (!engine_)
      throw std::runtime_error("deflate library not built in: " + library);
}

deflate_codec::~deflate_codec() = default;

std::size_t deflate_codec::compress(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap)
{
   return engine_->compress(src, n, dst, cap);
}

} // namespace bench

// codec.cpp - zstd and deflate blocks for records, and the XXH3 checksum of RNTuple's.
#include "codec.h"

#include "compression.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#ifdef ROOTIO_WITH_ZSTD
#include <zstd.h>
#endif

#include <cstring>
#include <stdexcept>

namespace rootio {

bool setting_supported(int setting)
{
   const int algorithm = setting / 100;
   if (setting % 100 == 0 || algorithm == kAlgorithmGlobal || algorithm == kAlgorithmZlib)
      return true;
#ifdef ROOTIO_WITH_ZSTD
   return algorithm == kAlgorithmZstd;
#else
   return false;
#endif
}

#ifdef ROOTIO_WITH_ZSTD
namespace {
// The zstd level that a zstd setting's level (1 to 9) compresses at.
int zstd_level(int level)
{
   // ROOT's levels 1 to 9 on zstd's fast end: 505, the default, is zstd level 2. On the cavity
   // columns zstd level 5 took 1.6 times as long for files 1.4 % smaller, and ROOT's own choice,
   // twice the level (10), 2.6 times as long for 0.5 % less again. The level is not recorded in the
   // file: readers can't tell.
   return level > 4 ? level - 3 : 1;
}
} // namespace
#endif

int file_setting(int compress)
{
   if (compress < 0)
      return 1;
   return setting_supported(compress) ? compress : compress % 100;
}

codec::codec(int setting, bool report_failure) : fSetting(setting)
{
   if (!setting_supported(setting))
      throw std::invalid_argument("compression setting " + std::to_string(setting) + " is not available in this build");
   const int algorithm = setting / 100;
   const int level = setting % 100;
   if (level == 0)
      return;
   if (algorithm != kAlgorithmZstd) {
      fDeflate = std::make_unique<compressor>(level, report_failure);
      return;
   }
#ifdef ROOTIO_WITH_ZSTD
   fZstd = ZSTD_createCCtx();
   fZstdLevel = zstd_level(level);
#endif
}

bool codec::ready() const
{
   if (level() == 0)
      return true;
   return fDeflate ? fDeflate->ready() : fZstd != nullptr;
}

codec::~codec()
{
#ifdef ROOTIO_WITH_ZSTD
   if (fZstd)
      ZSTD_freeCCtx(static_cast<ZSTD_CCtx *>(fZstd));
#endif
}

std::size_t codec::zstd_blocks(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t room)
{
#ifdef ROOTIO_WITH_ZSTD
   constexpr std::uint8_t kZstdMajorVersion = 1;
   auto *context = static_cast<ZSTD_CCtx *>(fZstd);
   const int level = fZstdLevel;
   return frame_blocks(in, n, out, room, "ZS", kZstdMajorVersion,
                       [context, level](const std::uint8_t *block, std::size_t size, std::uint8_t *to, std::size_t space) {
                          const std::size_t packed = ZSTD_compressCCtx(context, to, space, block, size, level);
                          return ZSTD_isError(packed) ? std::size_t(0) : packed; // too small: stored raw
                       });
#else
   (void)in;
   (void)n;
   (void)out;
   (void)room;
   return 0;
#endif
}

std::size_t codec::compress_into(const std::uint8_t *in, std::size_t n, std::uint8_t *out)
{
   if (n == 0)
      return 0;
   if (fDeflate)
      return fDeflate->compress_into(in, n, out);
   if (fZstd)
      return zstd_blocks(in, n, out, n);
   return 0;
}

void codec::seal(const std::uint8_t *in, std::size_t n, std::vector<std::uint8_t> &out)
{
   out.resize(n);
   const std::size_t packed = compress_into(in, n, out.data());
   if (packed == 0) {
      if (n > 0)
         std::memcpy(out.data(), in, n);
      return;
   }
   out.resize(packed);
}

std::uint64_t xxh3_64(const void *data, std::size_t n) { return XXH3_64bits(data, n); }

} // namespace rootio

// ntuple_codec.cpp - zstd and deflate blocks for RNTuple pages and envelopes, and their XXH3 checksum.
#include "ntuple_codec.h"

#include "compression.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#ifdef ROOTIO_WITH_ZSTD
#include <zstd.h>
#endif

#include <cstring>
#include <stdexcept>

namespace rootio {

bool ntuple_setting_supported(int setting)
{
   const int algorithm = setting / 100;
   if (setting == 0 || algorithm == kAlgorithmZlib)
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

ntuple_codec::ntuple_codec(int setting) : fSetting(setting)
{
   if (!ntuple_setting_supported(setting))
      throw std::invalid_argument("compression setting " + std::to_string(setting) + " is not available in this build");
   const int algorithm = setting / 100;
   const int level = setting % 100;
   if (level == 0)
      return;
   if (algorithm == kAlgorithmZlib) {
      fDeflate = std::make_unique<compressor>(level);
      return;
   }
#ifdef ROOTIO_WITH_ZSTD
   fZstd = ZSTD_createCCtx();
   if (!fZstd)
      throw std::bad_alloc();
   fZstdLevel = zstd_level(level);
#endif
}

ntuple_codec::~ntuple_codec()
{
#ifdef ROOTIO_WITH_ZSTD
   if (fZstd)
      ZSTD_freeCCtx(static_cast<ZSTD_CCtx *>(fZstd));
#endif
}

std::size_t ntuple_codec::zstd_blocks(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t room)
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

void ntuple_codec::seal(const std::uint8_t *in, std::size_t n, std::vector<std::uint8_t> &out)
{
   out.resize(n);
   std::size_t packed = 0;
   if (n > 0) {
      if (fDeflate)
         packed = fDeflate->compress_into(in, n, out.data());
      else if (fZstd)
         packed = zstd_blocks(in, n, out.data(), n);
   }
   if (packed == 0) {
      if (n > 0)
         std::memcpy(out.data(), in, n);
      return;
   }
   out.resize(packed);
}

std::uint64_t xxh3_64(const void *data, std::size_t n) { return XXH3_64bits(data, n); }

} // namespace rootio

// ntuple_codec.h - the compression of RNTuple pages and envelopes: zstd or zlib-format deflate in
// ROOT's 9-byte block framing, chosen by a ROOT compression setting (100 * algorithm + level).
#ifndef ROOTIO_NTUPLE_CODEC_H
#define ROOTIO_NTUPLE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rootio {

class compressor;

// ROOT's algorithm numbers in a compression setting.
constexpr int kAlgorithmZlib = 1;
constexpr int kAlgorithmZstd = 5;

// Whether this build can write the setting's algorithm (zstd needs libzstd at build time).
bool ntuple_setting_supported(int setting);

// One thread's compressor for one setting; keeps its library state between calls.
class ntuple_codec {
public:
   explicit ntuple_codec(int setting);
   ~ntuple_codec();
   ntuple_codec(const ntuple_codec &) = delete;
   ntuple_codec &operator=(const ntuple_codec &) = delete;

   // Compresses n bytes into out (resized): the framed blocks, or the n bytes themselves when the
   // setting is 0 or compression would not make them smaller (as ROOT stores such a page).
   void seal(const std::uint8_t *in, std::size_t n, std::vector<std::uint8_t> &out);
   int setting() const { return fSetting; }

private:
   std::size_t zstd_blocks(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t room);

   int fSetting;
   std::unique_ptr<compressor> fDeflate; // zlib settings
   void *fZstd = nullptr;                // ZSTD_CCtx for zstd settings
   int fZstdLevel = 0;
};

// XXH3 (64 bits) of n bytes, the checksum of anchors, envelopes and pages.
std::uint64_t xxh3_64(const void *data, std::size_t n);

} // namespace rootio

#endif

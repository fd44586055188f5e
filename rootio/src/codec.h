// codec.h - the compression of every record that rootio writes: zlib-format deflate or zstd in
// ROOT's 9-byte block framing, chosen by one ROOT compression setting (100 * algorithm + level).
#ifndef ROOTIO_CODEC_H
#define ROOTIO_CODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace rootio {

class compressor;

// ROOT's algorithm numbers in a compression setting.
constexpr int kAlgorithmGlobal = 0; // ROOT's "the global default": zlib, as ROOT 5 had it
constexpr int kAlgorithmZlib = 1;
constexpr int kAlgorithmZstd = 5;

// Whether this build writes the setting's algorithm (zstd needs libzstd at build time).
bool setting_supported(int setting);

// One thread's compressor for one setting; keeps its library state between calls.
class codec {
public:
   // Throws std::invalid_argument for a setting that this build does not write (setting_supported).
   // A deflate or zstd state that can't be set up leaves it not ready(): it then stores every
   // payload as it is, and is reported in ROOT's manner when report_failure is set.
   explicit codec(int setting, bool report_failure = false);
   ~codec();
   codec(const codec &) = delete;
   codec &operator=(const codec &) = delete;

   // Compresses n bytes into out, which has room for n bytes: returns the framed size, or 0 when
   // the payload is to be stored as it is (level 0, or compression would not make it smaller).
   std::size_t compress_into(const std::uint8_t *in, std::size_t n, std::uint8_t *out);
   // The same into a vector (resized): the framed blocks, or the n bytes themselves.
   void seal(const std::uint8_t *in, std::size_t n, std::vector<std::uint8_t> &out);
   int setting() const { return fSetting; }
   int level() const { return fSetting % 100; }
   // Whether it compresses at its level (false only when its library state could not be set up).
   bool ready() const;

private:
   std::size_t zstd_blocks(const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t room);

   int fSetting;
   std::unique_ptr<compressor> fDeflate; // zlib settings
   void *fZstd = nullptr;                // ZSTD_CCtx for zstd settings
   int fZstdLevel = 0;
};

// The setting a ROOT file records and compresses with for the compress argument of TFile: a
// negative one is ROOT's default (1), and an algorithm this build does not write deflates at the
// setting's level instead.
int file_setting(int compress);

// XXH3 (64 bits) of n bytes, the checksum of anchors, envelopes and pages.
std::uint64_t xxh3_64(const void *data, std::size_t n);

} // namespace rootio

#endif

// compression.cpp - ROOT's "ZL" block framing around the deflate backend's zlib streams.
#include "compression.h"

#include "deflate_backend.h"
#include "file_clock.h"
#include "messages.h"
#include "rootio/deflate_library.h"

#include <cstring>

namespace rootio {

namespace {
// The backend's name for the library of this run's files.
const char *run_library()
{
   return reproducible_files() ? deflate_backend::reproducible_library() : deflate_backend::default_library();
}
const char *shown_name(const char *library) { return std::strcmp(library, "isal") == 0 ? "isa-l" : library; }
} // namespace

// A struct of its own rather than an alias, so that the header can declare it without including
// the backend.
struct compressor::state : deflate_backend {
   using deflate_backend::deflate_backend;
};

// Out-of-range levels are clamped: 12 becomes 9, and -3 becomes 0, which leaves fDeflate null.
compressor::compressor(int level, bool report_failure) : fLevel(std::clamp(level, 0, 9))
{
   if (fLevel == 0)
      return;
   fDeflate.reset(new state(run_library(), fLevel));
   if (!fDeflate->ready() && report_failure)
      error("R__zipMultipleAlgorithm", "error in deflateInit (%s, level %d): the records are written uncompressed",
            library(), fLevel);
}

// Defined where state is a complete type, which the unique_ptr needs to delete it.
compressor::~compressor() = default;

bool compressor::ready() const { return fLevel == 0 || (fDeflate && fDeflate->ready()); }

const char *compressor::library() { return deflate_library(); }

const char *deflate_library() { return shown_name(run_library()); }

const char *default_deflate_library() { return shown_name(deflate_backend::default_library()); }

const char *reproducible_deflate_library() { return shown_name(deflate_backend::reproducible_library()); }

std::size_t compressor::compress_into(const std::uint8_t *in, std::size_t n, std::uint8_t *out)
{
   if (!fDeflate || n == 0)
      return 0;
   constexpr std::uint8_t kDeflate = 8;
   // The room is n itself, header included: a 100-byte payload leaves 91 bytes for its deflate
   // stream, and a stream of exactly 91 is still refused, because 9 + 91 is not smaller than 100.
   return frame_blocks(in, n, out, n, "ZL", kDeflate,
                       [this](const std::uint8_t *block, std::size_t size, std::uint8_t *to, std::size_t room) {
                          return fDeflate->deflate(block, size, to, room);
                       });
}

} // namespace rootio

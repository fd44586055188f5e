// deflate_codec.h - zlib-format deflate of whole buffers with zlib, libdeflate or isa-l, picked at
// run time: rootio's own deflate backend, with the same level mapping.
#ifndef LOG2TREE_BENCH_DEFLATE_CODEC_H
#define LOG2TREE_BENCH_DEFLATE_CODEC_H

#include "deflate_backend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Each library the benchmarks were built with, the one rootio uses first, and that one alone.
std::vector<std::string> deflate_libraries();
const char *default_deflate_library();

class deflate_codec : public rootio::deflate_backend {
public:
   // Throws std::runtime_error for a library that is not built in.
   deflate_codec(const std::string &library, int level);

   // One zlib stream of n bytes into dst (capacity cap); its size, 0 if it does not fit.
   std::size_t compress(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap)
   {
      return deflate(src, n, dst, cap);
   }
   // Room that compress needs at most for n bytes.
   static std::size_t bound(std::size_t n) { return n + n / 8 + 1024; }
   const std::string &library() const { return library_; }

private:
   std::string library_;
};

} // namespace bench

#endif

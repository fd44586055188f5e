// deflate_codec.cpp - the benchmarks' view of rootio's deflate backend, with every library found.
#include "deflate_codec.h"

#include "deflate_backend.h"

#include <stdexcept>

namespace bench {

struct deflate_codec::engine : rootio::deflate_backend {
   using rootio::deflate_backend::deflate_backend;
};

std::vector<std::string> deflate_libraries() { return rootio::deflate_backend::libraries(); }

const char *default_deflate_library() { return rootio::deflate_backend::default_library(); }

deflate_codec::deflate_codec(const std::string &library, int level)
   : library_(library), engine_(new engine(library, level))
{
   if (!engine_->ready())
      throw std::runtime_error("deflate library not built in or level not available: " + library);
}

deflate_codec::~deflate_codec() = default;

std::size_t deflate_codec::compress(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap)
{
   return engine_->deflate(src, n, dst, cap);
}

} // namespace bench

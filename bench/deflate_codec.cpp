// deflate_codec.cpp - the benchmarks' view of rootio's deflate backend, with every library found.
#include "deflate_codec.h"

#include <stdexcept>

namespace bench {

std::vector<std::string> deflate_libraries() { return rootio::deflate_backend::libraries(); }

const char *default_deflate_library() { return rootio::deflate_backend::default_library(); }

deflate_codec::deflate_codec(const std::string &library, int level)
   : rootio::deflate_backend(library, level), library_(library)
{
   if (!ready())
      throw std::runtime_error("deflate library not built in or level not available: " + library);
}

} // namespace bench

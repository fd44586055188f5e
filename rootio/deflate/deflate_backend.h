// deflate_backend.h - one zlib-format deflate stream per call, with zlib, libdeflate or isa-l.
// rootio's compressor is built with one or two of them (ROOTIO_DEFLATE); the benchmarks build this
// same code with every library they find, so that both use one level mapping.
#ifndef ROOTIO_DEFLATE_BACKEND_H
#define ROOTIO_DEFLATE_BACKEND_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Each target that builds the backend gets its own set of libraries, so the copies live in
// namespaces of their own (the benchmarks link rootio's copy as well as theirs).
#ifndef ROOTIO_DEFLATE_SET
#define ROOTIO_DEFLATE_SET backends
#endif

namespace rootio {
inline namespace ROOTIO_DEFLATE_SET {

class deflate_backend {
public:
   // library: "zlib", "libdeflate" or "isa-l" ("isal" too); level: ROOT's 1 to 9. Not ready()
   // when the library is not built in or its state for the level can't be allocated.
   deflate_backend(const std::string &library, int level);
   ~deflate_backend();
   deflate_backend(const deflate_backend &) = delete;
   deflate_backend &operator=(const deflate_backend &) = delete;

   bool ready() const { return fEngine != nullptr; }
   // Deflates n bytes into dst (capacity cap) as one zlib stream; returns its size, 0 if it does
   // not fit or the backend is not ready.
   std::size_t deflate(const std::uint8_t *src, std::size_t n, std::uint8_t *dst, std::size_t cap);

   // The libraries built in, the default (rootio's choice) first, and the default alone.
   static std::vector<std::string> libraries();
   static const char *default_library();
   // The library whose bytes are the same on every machine, for files that must be reproducible:
   // the default unless the build names another (ROOTIO_DEFLATE_REPRODUCIBLE).
   static const char *reproducible_library();

   struct engine;

private:
   std::unique_ptr<engine> fEngine;
};

} // namespace ROOTIO_DEFLATE_SET
} // namespace rootio

#endif

// rootio/deflate_library.h - the deflate library that compresses the records of trees and of zlib
// RNTuples: "isa-l", "libdeflate" or "zlib".
#ifndef ROOTIO_DEFLATE_LIBRARY_H
#define ROOTIO_DEFLATE_LIBRARY_H

namespace rootio {

// The library of this run: reproducible_deflate_library() when SOURCE_DATE_EPOCH holds a time,
// default_deflate_library() otherwise.
const char *deflate_library();
// The build's library for ordinary runs (isa-l where the build has it: the fastest).
const char *default_deflate_library();
// The one whose bytes are the same on every machine and platform (libdeflate where the build has
// it); the same as the default in a build with one deflate library.
const char *reproducible_deflate_library();

} // namespace rootio

#endif

// rootio/testing.h - switches for tests only: a fixed clock and UUID, and the large-file layout;
// and a count of the baskets compressed on threads.
#ifndef ROOTIO_TESTING_H
#define ROOTIO_TESTING_H

namespace rootio {
namespace testing {

// Every file opened afterwards stamps this date (ROOT's packed TDatime word) and this UUID.
void set_fixed_clock(unsigned datime, const unsigned char uuid[16]);
// Back to the real clock and fresh UUIDs.
void use_real_clock();
// Files opened afterwards use 64-bit seeks and big keys from the first record on, as files past
// 2 GB do, so that readers can be tested on that layout without writing 2 GB.
void force_large_file_layout(bool on);
// Baskets compressed on the threads of implicit multi-threading since the program started.
unsigned long baskets_compressed_on_threads();

} // namespace testing
} // namespace rootio

#endif

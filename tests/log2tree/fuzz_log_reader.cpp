// fuzz_log_reader.cpp - libFuzzer target: any bytes read without crash or hang, with the reference's row count.
#include "unit/reference_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
   const std::string raw(reinterpret_cast<const char *>(data), size);
   const std::size_t want = reference_row_count(raw);
   if (reader_row_count(raw, log_stream::default_buffer_bytes) != want || reader_row_count(raw, 3) != want)
      std::abort();
   return 0;
}

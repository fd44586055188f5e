// fuzz_log_reader.cpp - libFuzzer target: any bytes read without crash or hang, with the reference's row
// count, and the same rows and failure line when read ahead in blocks on threads.
#include "unit/reference_reader.h"
#include "unit/row_runs.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
   const std::string raw(reinterpret_cast<const char *>(data), size);
   const std::size_t want = reference_row_count(raw);
   if (reader_row_count(raw, log_stream::default_buffer_bytes) != want || reader_row_count(raw, 3) != want)
      std::abort();
   const run_result one = run_rows(open_text_bytes(raw), {1, 0, log_stream::default_buffer_bytes});
   for (const reader_setup &setup : {reader_setup{2, 5, 3}, reader_setup{3, 64, 1 << 20}})
      if (!(run_rows(open_text_bytes(raw), setup) == one))
         std::abort();
   return 0;
}

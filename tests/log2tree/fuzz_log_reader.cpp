// fuzz_log_reader.cpp - libFuzzer target: any bytes read without crash or hang, with the reference's row
// count, and the same rows and failure line when read ahead in blocks on threads, at every level of
// the reader's searches.
#include "unit/reference_reader.h"
#include "unit/row_runs.h"

#include "log/token_scan.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
   using token_scan::scan_level;
   const std::string raw(reinterpret_cast<const char *>(data), size);
   const std::size_t want = reference_row_count(raw);
   token_scan::use_level(scan_level::scalar);
   const run_result one = run_rows(open_text_bytes(raw), {1, 0, log_stream::default_buffer_bytes});
   for (scan_level level : {scan_level::scalar, scan_level::swar, scan_level::sse2, scan_level::avx2}) {
      token_scan::use_level(level);
      if (reader_row_count(raw, log_stream::default_buffer_bytes) != want || reader_row_count(raw, 3) != want)
         std::abort();
      for (const reader_setup &setup : {reader_setup{1, 0, 7}, reader_setup{2, 5, 3}, reader_setup{3, 64, 1 << 20}})
         if (!(run_rows(open_text_bytes(raw), setup) == one))
            std::abort();
   }
   return 0;
}

// progress_line_test.cpp - the progress line's text: rows, speed and the share of the log read.
#include "progress_line.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressLine, Text)
{
   struct case_ {
      std::int64_t rows;
      std::uint64_t bytes;
      double seconds;
      std::int64_t log_bytes;
      const char *text;
   };
   const case_ cases[] = {
      {4096, 680000, 2.0, 1000000, "4096 rows read, 0.3 MB/s, 68%"},
      {256, 14000, 1.0, 1000000, "256 rows read, 0.0 MB/s, 1%"},
      {100000, 71600000, 0.5, 71600000, "100000 rows read, 143.2 MB/s, 100%"},
      // Bytes past the size taken at the start (the log grew): never more than all of it.
      {512, 3000, 1.0, 2000, "512 rows read, 0.0 MB/s, 100%"},
      // A FIFO or a device: no share.
      {2048, 1500000, 1.5, -1, "2048 rows read, 1.0 MB/s"},
   };
   for (const case_ &c : cases)
      EXPECT_EQ(progress_text(c.rows, c.bytes, c.seconds, c.log_bytes), c.text);
}

} // namespace

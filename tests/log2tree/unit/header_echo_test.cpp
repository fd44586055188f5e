// header_echo_test.cpp - the header line echoed piece by piece is the line read whole, and the count
// of carriage returns inside it holds across the read buffer's ends.
#include "output/header_echo.h"

#include "log/log_stream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

struct echoed {
   std::string text;
   header_echo facts;
   bool eof, fail;
};

echoed echo(const std::string &log, std::size_t buffer_bytes)
{
   log_stream data_file(buffer_bytes);
   data_file.open(open_text_bytes(log));
   std::ostringstream out;
   const header_echo facts = echo_header_line(data_file, out);
   return {out.str(), facts, data_file.eof(), data_file.fail()};
}

} // namespace

TEST(HeaderEcho, IsTheLineWithItsLineEndAndCountsInnerCarriageReturns)
{
   struct line_case {
      std::string log, echoed;
      std::int64_t inner_crs;
   };
   const line_case cases[] = {
      {"Date Time\nrow\n", "Date Time\n", 0},
      {"Date Time\r\nrow\r\n", "Date Time\n", 0},
      {"Date Time\r\r\nrow\r\n", "Date Time\r\n", 0}, // a CR right before the line end
      {"H\rrow 1\rrow 2", "H\rrow 1\rrow 2\n", 2},     // CR-only line ends: no LF at all
      {"H\rrow 1\nrow 2\n", "H\rrow 1\n", 1},
      {"\r\r\r", "\r\r\r\n", 2},
      {"", "\n", 0},
   };
   for (const line_case &c : cases) {
      for (std::size_t buffer : {2, 3, 5, 1 << 20}) {
         const echoed e = echo(c.log, buffer);
         log_stream reference(buffer);
         reference.open(open_text_bytes(c.log));
         std::string line;
         reference.read_line(line);
         EXPECT_EQ(e.text, line + "\n");
         EXPECT_EQ(e.text, c.echoed) << "buffer " << buffer;
         EXPECT_EQ(e.facts.inner_carriage_returns, c.inner_crs) << c.echoed << " buffer " << buffer;
         EXPECT_EQ(e.eof, reference.eof());
         EXPECT_EQ(e.fail, reference.fail());
      }
   }
}

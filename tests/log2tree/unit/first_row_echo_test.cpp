// first_row_echo_test.cpp - the echo's float format and its 69 lines against a checked-in expected file.
#include "log/log_columns.h"
#include "log/log_reader.h"
#include "output/first_row_echo.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the echo into a string and splits it at line feeds, which getline drops. Spaces at the ends
// of lines are kept, and the tests compare them through visible().
std::vector<std::string> echo_lines(const log_record &row)
{
   std::ostringstream out;
   echo_first_row(row, out);
   std::vector<std::string> lines;
   std::istringstream in(out.str());
   for (std::string line; std::getline(in, line);)
      lines.push_back(line);
   return lines;
}

// Spaces as middle dots and the line end as '|', so that a failure shows every space.
std::string visible(const std::string &line)
{
   std::string shown;
   for (char c : line)
      shown += c == ' ' ? std::string("\u00b7") : std::string(1, c);
   return shown + "|";
}

// A file that can't be opened gives an empty string rather than an error, so callers have to
// notice that themselves. Binary mode keeps the line ends as they are stored.
std::string read_file(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

} // namespace

TEST(first_row_echo, float_format)
{
   struct format_case {
      float value;
      const char *shown;
   };
   // The expected texts have six significant digits: 999999.7 rounds up to 1e+06 while 999999
   // still fits, and the tie 123456.5 goes to the even 123456. Exponents below -4 switch to
   // scientific form, so 0.0001 stays plain and 0.00001 does not.
   const format_case cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {12.5f, "12.5"},
      {2.7182818f, "2.71828"},
      {0.0001f, "0.0001"},
      {0.00001f, "1e-05"},
      {1500000.0f, "1.5e+06"},
      {999999.7f, "1e+06"},
      {999999.0f, "999999"},
      {123456.5f, "123456"},
      {-12.5f, "-12.5"},
      {-0.00001f, "-1e-05"},
      {-2.7182818f, "-2.71828"},
      {FLT_MAX, "3.40282e+38"},
      {-FLT_MAX, "-3.40282e+38"},
      {FLT_MIN, "1.17549e-38"},
      {std::numeric_limits<float>::denorm_min(), "1.4013e-45"},
   };
   for (const format_case &c : cases) {
      log_record row;
      row.Eacc = c.value;
      row.tau = c.value;
      const std::vector<std::string> lines = echo_lines(row);
      // An ASSERT, because the fixed indexes below would run past the end of a shorter echo.
      ASSERT_EQ(lines.size(), 69u);
      // The same value is checked in two layouts: the fourth line has the column's name after the
      // number, the 31st only spaces.
      EXPECT_EQ(visible(lines[3]), visible(std::string(c.shown) + "   Eacc  "));
      EXPECT_EQ(visible(lines[30]), visible(std::string(c.shown) + "     "));
   }
}

TEST(first_row_echo, whole_echo_of_a_realistic_row)
{
   const std::string golden_dir = LOG2TREE_TEST_GOLDEN_DIR;
   const std::string tokens = read_file(golden_dir + "/first_row_tokens.txt");
   // Stops at a missing or empty token file, which would otherwise show up only as a row that
   // can't be read.
   ASSERT_FALSE(tokens.empty());
   // The tokens file holds only the row's values, so a header line is put before it for
   // read_header_line to consume; without that call the row would be read from the header's words.
   const std::string log = "Date Time AM/PM Eacc\n" + tokens;
   log_stream data_file;
   data_file.open(open_text_bytes(log));
   std::string header;
   read_header_line(data_file, header);
   log_record row;
   ASSERT_TRUE(read_log_row(data_file, row));

   std::vector<std::string> expected;
   std::istringstream in(read_file(golden_dir + "/first_row_echo.txt"));
   for (std::string line; std::getline(in, line);)
      expected.push_back(line);
   const std::vector<std::string> got = echo_lines(row);
   // The sizes must agree before the loop, which indexes both lists by the length of one. An
   // expected file that can't be read gives no lines and fails here.
   ASSERT_EQ(got.size(), expected.size());
   for (std::size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(visible(got[i]), visible(expected[i])) << "line " << i + 1 << " (" << log_columns[i].name << ")";
}

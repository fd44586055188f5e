// log_reader_test.cpp - the log's text rules, header line and rows, also with tiny read buffers.
#include "log/log_columns.h"
#include "log/log_reader.h"
#include "log/row_failure_line.h"
#include "log/text_mode_filter.h"
#include "row_runs.h"
#include "test_logs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Windows text reading as a plain loop over the whole input, for comparison.
std::string text_mode_reference(const std::string &raw)
{
   // A carriage return goes only when a line feed is right behind it, and that line feed is then
   // copied in its own turn: "a\r\r\nb" becomes "a\r\nb". The bounds test keeps a carriage return
   // that is the very last byte.
   std::string out;
   for (std::size_t i = 0; i < raw.size(); ++i) {
      // Control-Z ends the text wherever it stands, so it is left out itself along with everything
      // after it, line ends included.
      if (raw[i] == '\x1A')
         break;
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
         continue;
      out += raw[i];
   }
   return out;
}

// Drains the filtered source in reads of at most chunk bytes, so a carriage return and its line
// feed can fall into different reads. Joined together, the pieces must not show where they were
// cut.
std::string read_through_filter(const std::string &raw, std::size_t chunk)
{
   auto source = open_text_bytes(raw);
   std::string out;
   std::vector<char> buf(chunk);
   for (;;) {
      const std::ptrdiff_t got = source->read(buf.data(), chunk);
      // Zero and negative results both end the loop, so a read error would look here like a
      // shorter text and show up in the comparison.
      if (got <= 0)
         break;
      // A read may give fewer bytes than asked for; beyond got the buffer still holds bytes of an
      // earlier read.
      out.append(buf.data(), static_cast<std::size_t>(got));
   }
   return out;
}

// What one pass of read_log saw. The two flags are copied between the header and the first row,
// since reading rows changes them; failure keeps its initial state when no row read was tried
// after the last good one.
struct read_result {
   std::string header;
   bool eof_after_header = false;
   bool fail_after_header = false;
   std::vector<std::vector<std::string>> rows; // every token as the row record shows it
   row_failure failure;
};

// Default stream formatting gives six significant digits, so values compared as this text agree to
// that precision only. The notation test further down compares bits instead.
std::string float_text(float value)
{
   std::ostringstream out;
   out << value;
   return out.str();
}

// Reads a log the way the run does: header, then rows until the end of the data or a failed row.
read_result read_log(const std::string &bytes, std::size_t buffer_bytes = log_stream::default_buffer_bytes)
{
   read_result result;
   log_stream data_file(buffer_bytes);
   data_file.open(open_text_bytes(bytes));
   // The header has to be consumed first: the row reader takes tokens split by whitespace and
   // would otherwise start on the header's words.
   read_header_line(data_file, result.header);
   result.eof_after_header = data_file.eof();
   result.fail_after_header = data_file.fail();
   log_record row;
   // A log that stops right after its last token has already set eof, and the loop ends without
   // another call. With whitespace after that token, one more call finds no row and returns false,
   // which is why a false return alone doesn't mean a bad row.
   while (!data_file.eof()) {
      if (!read_log_row(data_file, row, &result.failure))
         break;
      std::vector<std::string> tokens;
      // The column table drives the reading back: each entry holds a pointer to the record's
      // member, for text or for float, and only the one that matches its type may be used.
      for (const log_column &column : log_columns)
         tokens.push_back(column.type == column_type::text ? std::string((row.*column.text_field).Data())
                                                           : float_text(row.*column.float_field));
      result.rows.push_back(tokens);
   }
   return result;
}

// The tokens expected for row k, in the form read_log gives them. The first three columns are text
// and stay as written; from index 3 on each number goes through float and float_text, so a
// notation such as 1.50 compares equal to the 1.5 that is printed back.
std::vector<std::string> shown(int k)
{
   std::vector<std::string> tokens = row_tokens(k);
   for (std::size_t i = 3; i < tokens.size(); ++i)
      tokens[i] = float_text(std::stof(tokens[i]));
   return tokens;
}

} // namespace

TEST(text_mode_filter, matches_windows_text_reading_for_every_chunk_size)
{
   std::mt19937 random(5);
   // The carriage return is listed twice to be drawn in two picks of six, which makes runs of them
   // and pairs with a line feed more frequent. The array has no terminating zero, so sizeof less
   // one is the last index, 5.
   const char alphabet[] = {'\r', '\n', 'a', ' ', '\x1A', '\r'};
   std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
   std::vector<std::string> inputs = {"", "\r", "\r\n", "\r\r\n", "\n\r", "a\r\nb\r\n", "a\rb", "a\r\x1A\n", "\x1A",
                                      "ab\x1A\r\n", "\r\n\r\n\r"};
   // The generator's fixed seed gives the same 300 inputs of 20 bytes on each run with the same
   // library, so a failure can be repeated.
   for (int i = 0; i < 300; ++i) {
      std::string raw;
      for (int k = 0; k < 20; ++k)
         raw += alphabet[pick(random)];
      inputs.push_back(raw);
   }
   for (const std::string &raw : inputs)
      for (std::size_t chunk : {2, 3, 4, 7, 64})
         EXPECT_EQ(read_through_filter(raw, chunk), text_mode_reference(raw)) << "chunk " << chunk;
}

TEST(read_header_line, flags_and_text)
{
   struct header_case {
      const char *name;
      std::string bytes;
      std::string header;
      bool eof;
      bool fail;
   };
   // The flags follow std::getline: a line feed found sets neither, even for a blank line; text
   // ended by the data sets eof alone; no data at all sets both. In the last case the literal is
   // split after \x1A because E, a and c are hex digits too and would be taken into the escape.
   const header_case cases[] = {
      {"empty_log", "", "", true, true},
      {"header_with_line_feed", "Time Eacc Qo\n", "Time Eacc Qo", false, false},
      {"header_without_line_feed", "Time Eacc Qo", "Time Eacc Qo", true, false},
      {"blank_first_line", "\nrow", "", false, false},
      {"leading_and_trailing_spaces", "  \tTime Eacc  \n", "  \tTime Eacc  ", false, false},
      {"crlf", "Time Eacc\r\nrow", "Time Eacc", false, false},
      {"cr_only", "Time\rEacc\r", "Time\rEacc\r", true, false},
      {"control_z_in_header", "Time\x1A" "Eacc\n", "Time", true, false},
   };
   for (const header_case &c : cases) {
      const read_result got = read_log(c.bytes);
      EXPECT_EQ(got.header, c.header) << c.name;
      EXPECT_EQ(got.eof_after_header, c.eof) << c.name;
      EXPECT_EQ(got.fail_after_header, c.fail) << c.name;
   }
}

TEST(read_log_row, layouts_that_give_the_same_rows)
{
   const std::string header = "Date Time AM/PM Eacc std_Eacc\n";
   const std::string rows = row_line(1) + "\n" + row_line(2) + "\n" + row_line(3) + "\n";
   // The rows without line ends, despite the name: they are joined with "\r\n" in one layout and
   // with spaces in another.
   std::vector<std::string> crlf_rows = {row_line(1), row_line(2), row_line(3)};
   std::string spread; // every row over three lines, tokens split by mixed whitespace
   for (int k = 1; k <= 3; ++k) {
      std::vector<std::string> t = row_tokens(k);
      // Line feeds follow the tokens at index 20 and 50, which makes three lines of a row. The
      // "\r" before a tab is no line end, so the text filter passes it on and the tokenizer has to
      // treat it as whitespace.
      for (std::size_t i = 0; i < t.size(); ++i)
         spread += t[i] + (i == 20 || i == 50 ? "\n" : (i % 3 == 0 ? " \v\f " : "\r\t"));
      spread += "\n\n";
   }
   struct layout {
      const char *name;
      std::string bytes;
   };
   // Each layout must give exactly rows 1 to 3. The one with control-Z holds a fourth row that
   // must stay unseen.
   const layout layouts[] = {
      {"final_line_feed", header + rows},
      {"no_final_line_feed", header + rows.substr(0, rows.size() - 1)},
      {"several_final_line_feeds", header + rows + "\n\n  \n"},
      {"crlf", "Date\r\n" + join(crlf_rows, "\r\n") + "\r\n"},
      {"spread_over_lines_and_other_whitespace", header + spread},
      {"three_rows_on_one_line", header + join(crlf_rows, " ") + "\n"},
      {"control_z_after_third_row", header + rows + "\x1A" + row_line(4) + "\n"},
      {"long_runs_of_whitespace", header + widely_spaced_rows(3)},
   };
   for (const layout &l : layouts) {
      // With buffers of 2, 7 and 13 bytes, tokens and whitespace runs cross the buffer's end over
      // and over; the large one is the plain case.
      for (std::size_t buffer_bytes : {std::size_t(1) << 20, std::size_t(7), std::size_t(2), std::size_t(13)}) {
         const read_result got = read_log(l.bytes, buffer_bytes);
         // This has to be an ASSERT, as the loop below indexes three rows.
         ASSERT_EQ(got.rows.size(), 3u) << l.name << " buffer " << buffer_bytes;
         for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(got.rows[k - 1], shown(k)) << l.name << " row " << k << " buffer " << buffer_bytes;
         // An attempt at a fourth row that meets only whitespace or the end of the data is a
         // normal end, so the line for it must be empty.
         EXPECT_EQ(row_failure_line(4, got.failure), "") << l.name;
      }
   }
}

TEST(read_log_row, rows_that_are_not_read_whole)
{
   // Positions count from 1 as in the failure lines: position 4 replaces t[3], the first number,
   // which is reported as column 4.
   auto with_token = [](int k, int position, const std::string &token) {
      std::vector<std::string> t = row_tokens(k);
      t[static_cast<std::size_t>(position - 1)] = token;
      return join(t, " ");
   };
   auto first_tokens = [](int k, std::size_t n) {
      const std::vector<std::string> t = row_tokens(k);
      return join(std::vector<std::string>(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n)), " ");
   };
   const std::string header = "header\n";
   struct bad_case {
      const char *name;
      std::string bytes;
      std::size_t rows;
      std::string line; // the run's line for the row that failed
   };
   // The hint about a decimal comma comes for "1,5e9" with its single comma, but not for "1,3,5".
   // A bad token of 50 characters is shown as its first 40, with the dots outside the quotes. A
   // row that runs out of data names the last column it did read.
   const bad_case cases[] = {
      {"word_in_row_1", header + with_token(1, 4, "abc") + "\n",
       0, "row 1, column 4 (Eacc): \"abc\" is not a number"},
      {"lone_sign_in_row_2", header + row_line(1) + "\n" + with_token(2, 10, "-") + "\n",
       1, "row 2, column 10 (Pref_correct): \"-\" is not a number"},
      {"lone_point_in_row_2", header + row_line(1) + "\n" + with_token(2, 69, ".") + "\n",
       1, "row 2, column 69 (TcavBot_K): \".\" is not a number"},
      {"decimal_comma_in_column_18", header + row_line(1) + "\n" + with_token(2, 18, "1,5e9") + "\n",
       1, "row 2, column 18 (Q0_st): \"1,5e9\" is not a number: the log must use a decimal point, not a comma"},
      {"unit_suffix", header + with_token(1, 30, "1.3GHz") + "\n",
       0, "row 1, column 30 (Frequency_Hz): \"1.3GHz\" is not a number"},
      {"two_commas_are_no_decimal_comma", header + with_token(1, 30, "1,3,5") + "\n",
       0, "row 1, column 30 (Frequency_Hz): \"1,3,5\" is not a number"},
      {"control_bytes_escaped", header + with_token(1, 4, "\x1b[2J\x7f") + "\n",
       0, "row 1, column 4 (Eacc): \"\\x1b[2J\\x7f\" is not a number"},
      {"beyond_float_range", header + row_line(1) + "\n" + row_line(2) + "\n" + with_token(3, 7, "1e39") + "\n",
       2, "row 3, column 7 (std_Qo): \"1e39\" is beyond the range of a 32-bit float"},
      {"bad_std_Eacc", header + with_token(1, 5, "n/a") + "\n",
       0, "row 1, column 5 (std_Eacc): \"n/a\" is not a number"},
      {"exponent_without_digits", header + with_token(1, 40, "2e") + "\n",
       0, "row 1, column 40 (PHOMB_meas): \"2e\" is not a number"},
      {"long_bad_token_is_cut", header + with_token(1, 4, std::string(50, 'x')) + "\n",
       0, "row 1, column 4 (Eacc): \"" + std::string(40, 'x') + "\"... is not a number"},
      {"short_final_row", header + row_line(1) + "\n" + first_tokens(2, 42) + "\n",
       1, "row 2 is cut short: the data ends after column 42 (cHOMB)"},
      {"short_final_row_at_end_of_data", header + first_tokens(1, 2),
       0, "row 1 is cut short: the data ends after column 2 (time)"},
   };
   for (const bad_case &c : cases) {
      for (std::size_t buffer_bytes : {std::size_t(1) << 20, std::size_t(7)}) {
         const read_result got = read_log(c.bytes, buffer_bytes);
         EXPECT_EQ(got.rows.size(), c.rows) << c.name;
         // The failed row comes right after the whole ones: two rows read means that row 3 is
         // reported.
         EXPECT_EQ(row_failure_line(static_cast<int>(got.rows.size()) + 1, got.failure), c.line) << c.name;
      }
   }
}

TEST(read_log_row, last_token_at_end_of_data_makes_a_whole_row)
{
   log_stream data_file;
   // No line feed follows the row, so the last number is ended by the data itself. That sets eof
   // but not fail, and the row counts as read.
   const std::string bytes = "h\n" + row_line(1);
   data_file.open(open_text_bytes(bytes));
   std::string header;
   read_header_line(data_file, header);
   log_record row;
   EXPECT_TRUE(read_log_row(data_file, row));
   EXPECT_TRUE(data_file.eof());
   EXPECT_FALSE(data_file.fail());
   // Like a standard stream in a condition, state_value turns null on failure, not on eof alone.
   // The second read below finds no token, and only then does it become null.
   EXPECT_NE(data_file.state_value(), nullptr);
   row_failure failure;
   EXPECT_FALSE(read_log_row(data_file, row, &failure));
   EXPECT_EQ(data_file.state_value(), nullptr);
}

TEST(read_log_row, text_token_of_any_length)
{
   for (std::size_t buffer_bytes : {std::size_t(1) << 20, std::size_t(7)}) {
      std::vector<std::string> t = row_tokens(1);
      // Far longer than the 7-byte buffer, so the token must be gathered over many refills. The
      // check of the next column shows that reading goes on at the right place after it.
      t[1] = std::string(10000, 'T');
      const read_result got = read_log("h\n" + join(t, " ") + "\n", buffer_bytes);
      ASSERT_EQ(got.rows.size(), 1u);
      EXPECT_EQ(got.rows[0][1], t[1]);
      EXPECT_EQ(got.rows[0][2], "PM");
   }
}

TEST(open_log, missing_file_and_folder_fail)
{
   // A folder needs its own check: on Linux, opening one for reading succeeds and only reading
   // from it fails.
   for (const char *path : {"/nonexistent/log2tree/TE1AES007.txt", "/"}) {
      log_stream data_file;
      EXPECT_FALSE(data_file.open(path)) << path;
      EXPECT_FALSE(data_file.is_open()) << path;
      EXPECT_TRUE(data_file.fail()) << path;
      EXPECT_EQ(data_file.state_value(), nullptr) << path;
   }
}

#ifndef _WIN32
TEST(open_log, says_why_it_failed)
{
   // The reasons are the system's own error texts on Linux, compared word for word.
   const struct {
      const char *path;
      const char *reason;
   } cases[] = {{"/nonexistent/log2tree/TE1AES007.txt", "No such file or directory"}, {"/", "Is a directory"}};
   for (const auto &c : cases) {
      log_stream data_file;
      std::string reason;
      EXPECT_FALSE(open_log(data_file, c.path, &reason)) << c.path;
      EXPECT_EQ(reason, c.reason) << c.path;
      EXPECT_EQ(data_file.state_value(), nullptr) << c.path;
   }
}
#endif

// A column's numbers mostly keep one notation, or switch between two, and the reader converts a
// number that looks like one of the last two in its column the quick way. Each number here follows
// one of the same look (or nearly), or one like the number before that, in every float column at
// once; every value must be the correctly rounded float, on one thread and in blocks.
TEST(read_log_row, numbers_that_keep_or_break_their_columns_notation)
{
   const std::vector<std::string> numbers = {
      "2.70080E+10", "2.69170E+10", "9.99999E+10", "0.00000E+00", "-1.00000E+00", "-0.00000E+00",
      "1.5E+10", "1.5E+30", "1.5E-30", "1.5E+22", "1.5E-22",          // beyond one exact step
      "16777217", "16777219", "33554431",                           // halfway between floats
      "16777216", "1E+10", "1E-10", "1.5E+12", "1.5E-10",           // at the edges of one float step
      "0.1000000", "0.3000000", "1.0000001", "9.9999999",
      "123456789012", "999999999999", "1234567890123",              // the most digits summed, one more
      "1E+0022", "1E-0022", "1E-0023", "1e+0009", "5e-1", "5E-1", ".5", "5.", "+5.", "-.5",
      "1.0E-45", "1.4E-45", "3.40282E+38", "3.40282E+37", "0.087193", "0.117733", "1299999797.9",
      "1299999793.3", "12345678901.5", "12345678901234.5"};
   // Each number, then the one before it again, each in two rows running (so that the second finds
   // the look of the first): 0, 0, 1, 1, 0, 0, 2, 2, 1, 1, ...
   std::vector<std::string> order;
   // The first number gives two entries and each later one four, and the pairs always start at an
   // even index.
   for (std::size_t r = 0; r < numbers.size(); ++r) {
      order.insert(order.end(), 2, numbers[r]);
      if (r > 0)
         order.insert(order.end(), 2, numbers[r - 1]);
   }
   // Every float column with the row's number, or (spread) each column with the one two places
   // after its left neighbour's, so that two numbers side by side differ in look and in the way they
   // convert.
   std::vector<std::string> tokens = row_tokens(1);
   for (const bool spread : {false, true}) {
      // Both the log's text and the expected values come from here, so they can't drift apart. The
      // step of 2 per column moves by whole pairs: in spread mode row 0 has order[6] in column
      // index 3 and order[8] in index 4, and rows 0 and 1 still hold the same number in each
      // column.
      const auto number_at = [&order, spread](std::size_t r, std::size_t c) -> const std::string & {
         return order[spread ? (r + 2 * c) % order.size() : r];
      };
      std::string log = "header\n";
      // The separator changes every fifth row and the line end every seventh, so both changes meet
      // first in row 34.
      for (std::size_t r = 0; r < order.size(); ++r) {
         for (std::size_t c = 3; c < tokens.size(); ++c)
            tokens[c] = number_at(r, c);
         // Now and then another whitespace after the numbers than the tab they had.
         log += join(tokens, r % 5 == 4 ? " " : "\t") + (r % 7 == 6 ? "\r\n" : "\n");
      }
      // A number such as "2.70080E+10" with its tab takes 12 bytes, so the 13-byte buffer cuts
      // many of them, while 100 bytes hold several whole ones between cuts.
      for (std::size_t buffer_bytes : {log_stream::default_buffer_bytes, std::size_t(13), std::size_t(100)}) {
         log_stream data_file(buffer_bytes);
         data_file.open(open_text_bytes(log));
         std::string header;
         read_header_line(data_file, header);
         log_record row;
         for (std::size_t r = 0; r < order.size(); ++r) {
            ASSERT_TRUE(read_log_row(data_file, row)) << r;
            for (std::size_t c = 0; c < log_columns.size(); ++c) {
               const log_column &column = log_columns[c];
               if (column.type != column_type::float32)
                  continue;
               const std::string &number = number_at(r, c);
               const float want = std::strtof(number.c_str(), nullptr);
               // Compares bits, because == would accept 0 for -0, and "-0.00000E+00" is among the
               // numbers.
               ASSERT_EQ(std::memcmp(&(row.*column.float_field), &want, sizeof want), 0)
                  << number << " in " << column.name << " read as " << row.*column.float_field << ", buffer "
                  << buffer_bytes << (spread ? ", spread" : "");
            }
         }
      }
      // Values were checked above through read_log_row; this run is the yardstick that the runs
      // with other setups must equal.
      const run_result one = run_rows(open_text_bytes(log), {1, 0, log_stream::default_buffer_bytes});
      EXPECT_EQ(one.rows.size(), order.size());
      for (const reader_setup &setup : {reader_setup{2, 700, 1 << 20}, reader_setup{3, 1 << 16, 1 << 20}})
         EXPECT_EQ(run_rows(open_text_bytes(log), setup), one) << setup.block_bytes;
   }

   // A token that looks like the number before it but for one character is no number, first or
   // second of two numbers side by side.
   struct bad_case {
      // Counted from 0, so 3 here is column 4 in the expected line.
      std::size_t column;
      std::string token;
      std::string line;
   };
   // Each token is as long as "2.70080E+10", so length and the place of point and exponent don't
   // give it away. The one with E+99 even has the full look and must still be refused for its
   // range.
   const bad_case bad[] = {
      {3, "2.7008xE+10", "row 2, column 4 (Eacc): \"2.7008xE+10\" is not a number"},
      {3, "2.70080E+1-", "row 2, column 4 (Eacc): \"2.70080E+1-\" is not a number"},
      {3, "2.70080E+99", "row 2, column 4 (Eacc): \"2.70080E+99\" is beyond the range of a 32-bit float"},
      {4, "2.7008xE+10", "row 2, column 5 (std_Eacc): \"2.7008xE+10\" is not a number"},
      {4, "2.70080E+99", "row 2, column 5 (std_Eacc): \"2.70080E+99\" is beyond the range of a 32-bit float"},
   };
   for (const bad_case &b : bad) {
      std::vector<std::string> second = tokens;
      for (std::size_t c = 3; c < second.size(); ++c)
         second[c] = "2.70080E+10";
      // The copy is taken before the bad token goes in, so row 1 stays whole and sets the look
      // that row 2 then breaks.
      std::vector<std::string> first = second;
      second[b.column] = b.token;
      const std::string bytes = "header\n" + join(first, "\t") + "\n" + join(second, "\t") + "\n";
      const read_result got = read_log(bytes);
      EXPECT_EQ(got.rows.size(), 1u) << b.token;
      EXPECT_EQ(row_failure_line(2, got.failure), b.line);
   }
}

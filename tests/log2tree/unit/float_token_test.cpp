// float_token_test.cpp - the reader's float extraction against libstdc++'s `istream >> float`.
#include "log/float_token.h"
#include "log/log_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <random>
#include <sstream>
#include <string>

namespace {

struct extraction {
   bool fail = false;
   bool eof = false;
   std::uint32_t bits = 0;
   std::string rest; // what the next extraction starts at (only compared after a success)
};

std::uint32_t bits_of(float value)
{
   std::uint32_t bits;
   std::memcpy(&bits, &value, sizeof bits);
   return bits;
}

extraction by_operator(const std::string &text)
{
   std::istringstream in(text);
   in.imbue(std::locale::classic());
   float value = 0;
   in >> value;
   extraction got;
   got.fail = in.fail();
   got.eof = in.eof();
   got.bits = bits_of(value);
   if (!in.fail()) {
      in.clear();
      std::getline(in, got.rest, '\0');
   }
   return got;
}

extraction by_log_stream(const std::string &text, std::size_t buffer_bytes)
{
   log_stream in(buffer_bytes);
   in.open(open_text_bytes(text));
   float value = 0;
   in.read_float(value);
   extraction got;
   got.fail = in.fail();
   got.eof = in.eof();
   got.bits = bits_of(value);
   if (!in.fail() && !in.eof())
      in.read_line(got.rest); // texts under test hold no line feed
   return got;
}

void expect_same_as_operator(const std::string &text)
{
   const extraction want = by_operator(text);
   for (std::size_t buffer_bytes : {std::size_t(1) << 20, std::size_t(2), std::size_t(3), std::size_t(7)}) {
      const extraction got = by_log_stream(text, buffer_bytes);
      EXPECT_EQ(got.fail, want.fail) << '"' << text << "\" buffer " << buffer_bytes;
      EXPECT_EQ(got.eof, want.eof) << '"' << text << "\" buffer " << buffer_bytes;
      EXPECT_EQ(got.bits, want.bits) << '"' << text << "\" buffer " << buffer_bytes;
      if (!want.fail) {
         EXPECT_EQ(got.rest, want.rest) << '"' << text << "\" buffer " << buffer_bytes;
      }
   }
}

} // namespace

TEST(float_token, awkward_tokens_like_operator)
{
   const char *const tokens[] = {
      // plain numbers and their spellings
      "0", "-0", "+0", "1", "+1", "-1", "12.5", "0012.5", "-000", "1.", ".5", "-.5", "+.5", "1.e3", "1E3",
      "1e+3", "1e-3", "-1.5E-3", "00.000", "0e0", "  \t\v\f\r 7", "2.7182818", "123456789012345678901234567890",
      // where the number stops and the next token begins
      "1,5", "1,5e9", "1.2.3", "1e5e3", "1e5.3", "12V", "3.3kHz", "1-2", "1+2", "0x1A", "0x", "5 6", "1e+5+",
      // incomplete: consumed and failed
      "", "   ", "-", "+", ".", "-.", "+.", "..", "e5", "E", "-e5", ".e5", "1e", "1E", "1e+", "1e-", "1ex",
      "1e+x", "1.e", "-1e-", "+-1", "-+1", "1e+-5", "1e--5", "--1",
      // words
      "inf", "-inf", "nan", "NaN", "infinity", "abc", "x1", ",5", "_1",
      // range
      "3.4028234e38", "3.4028235e38", "3.40282356e38", "3.4028236e38", "1e38", "1e39", "-1e39", "1e4000",
      "1e-38", "1.17549435e-38", "1e-40", "1.4e-45", "1e-45", "7e-46", "1e-46", "-1e-46", "1e-4000",
      "0e99999", "0.0000000000000000000000000000000000000000000000001e10",
      // rounding halfway cases of float
      "16777217", "16777219", "0.1", "0.3", "1.00000005960464477539062", "1.000000059604644775390625",
      "1.000000059604644775390626",
   };
   for (const char *token : tokens)
      expect_same_as_operator(token);
}

TEST(float_token, long_tokens_like_operator)
{
   expect_same_as_operator(std::string(10000, '0') + "1.5");
   expect_same_as_operator("1." + std::string(10000, '0') + "1e-3");
   expect_same_as_operator("0." + std::string(60, '0') + "1e60");
   expect_same_as_operator(std::string(5000, '9') + "e-4960");
}

// Numbers longer than the reader keeps whole (log_stream::long_number_bytes): the same values and
// verdicts from their short equivalent; the message shows their first characters.
TEST(float_token, numbers_longer_than_kept_whole_like_operator)
{
   const std::size_t n = log_stream::long_number_bytes + 1000;
   const std::string zeros(n, '0'), nines(n, '9');
   const std::string cases[] = {
      zeros + "1.5",                                   // leading zeros
      "1" + zeros,                                     // beyond the range
      "-1" + zeros + "e-" + std::to_string(n - 3),     // back in range by the exponent
      "0." + zeros + "15e" + std::to_string(n),        // zeros after the point
      "0." + zeros + "15",                             // below the smallest float: 0
      "1." + zeros + "1",                              // a tail that can't change the float
      "1.00000005960464477539062" + zeros + "1",       // just above halfway: rounds up
      "1.000000059604644775390625" + zeros,            // exactly halfway: to even
      "1.000000059604644775390625" + zeros + "1",      // above halfway, far down
      "1e" + zeros + "5",                              // a long exponent
      "1e-" + zeros + "45",
      "1e" + nines,                                    // an exponent beyond any
      nines + "e-" + std::to_string(n - 1),
      zeros + "e",                                     // incomplete
      "-" + zeros + "x",                               // then another token
   };
   for (const std::string &text : cases) {
      const extraction want = by_operator(text);
      for (std::size_t buffer_bytes : {std::size_t(1) << 20, std::size_t(4096), std::size_t(7)}) {
         const extraction got = by_log_stream(text, buffer_bytes);
         const std::string what = text.substr(0, 30) + "... (" + std::to_string(text.size()) + " bytes), buffer " +
                                  std::to_string(buffer_bytes);
         EXPECT_EQ(got.fail, want.fail) << what;
         EXPECT_EQ(got.eof, want.eof) << what;
         EXPECT_EQ(got.bits, want.bits) << what;
         if (!want.fail) {
            EXPECT_EQ(got.rest, want.rest) << what;
         }
      }
   }
   // A failed one is shown by its first characters.
   log_stream in(4096);
   const std::string text = "1" + zeros + " 2";
   in.open(open_text_bytes(text));
   float value = 0;
   EXPECT_EQ(in.read_float(value), float_extraction::out_of_range);
   EXPECT_EQ(in.failed_token(), text.substr(0, log_stream::failed_token_limit + 1));
}

TEST(float_token, random_tokens_like_operator)
{
   std::mt19937 random(20240611);
   const std::string alphabet = "0123456789012345678901234567890.....eeeEE++--,x ";
   std::uniform_int_distribution<std::size_t> length(0, 14);
   std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
   for (int i = 0; i < 20000; ++i) {
      std::string text;
      const std::size_t n = length(random);
      for (std::size_t k = 0; k < n; ++k)
         text += alphabet[pick(random)];
      expect_same_as_operator(text);
      if (HasFailure())
         return;
   }
}

TEST(float_token, random_numbers_like_operator)
{
   std::mt19937 random(77);
   std::uniform_int_distribution<int> digits(1, 12);
   std::uniform_int_distribution<int> exponent(-50, 42);
   std::uniform_real_distribution<double> mantissa(-10, 10);
   char text[64];
   for (int i = 0; i < 20000; ++i) {
      std::snprintf(text, sizeof text, "%.*ge%d", digits(random), mantissa(random), exponent(random));
      expect_same_as_operator(text);
      if (HasFailure())
         return;
   }
}

namespace {

// The one-pass path on token followed by a tab and the reader's zero byte: the end it gives (null
// when it leaves the token to the exact conversion) and, when it takes it, its value, which must be
// strtof's, correctly rounded.
struct short_path {
   bool taken = false;
   std::uint32_t bits = 0;
};

short_path by_short_path(const std::string &token)
{
   const std::string text = token + "\t";
   float value = 0;
   const char *end = convert_short_number(text.c_str(), value);
   short_path got;
   if (end) {
      EXPECT_EQ(end, text.c_str() + token.size()) << '"' << token << '"';
      got.taken = true;
      got.bits = bits_of(value);
   }
   return got;
}

void expect_exact_where_taken(const std::string &token)
{
   const short_path got = by_short_path(token);
   if (got.taken) {
      EXPECT_EQ(got.bits, bits_of(std::strtof(token.c_str(), nullptr))) << '"' << token << '"';
   }
}

} // namespace

TEST(float_token, short_number_path_takes_what_it_can_convert_exactly)
{
   struct case_ {
      const char *token;
      bool taken;
   };
   const case_ cases[] = {
      // the log's notations
      {"1.207860", true}, {"4.15052E-3", true}, {"2.58938E+10", true}, {"-0.014114", true}, {"1300000415.4", true},
      {"0", true}, {"-0", true}, {"+0", true}, {"0e99", true}, {".5", true}, {"5.", true}, {"+5", true},
      {"-.5e-3", true}, {"00012.5", true}, {"1.e3", true},
      // 7 to 9 significant digits, where float rounding starts to matter
      {"1234567", true}, {"0.1234567", true}, {"12345678", true}, {"1.2345678e-5", true}, {"123456789", true},
      {"9.87654321E+20", true}, {"3.14159274", true}, {"0.300000012", true},
      // exact doubles halfway between two floats: the tie goes to even, as in the exact conversion
      {"16777217", true}, {"16777219", true}, {"33554434", true}, {"1.0003E+9", true},
      // halfway but not known to be exact: left to the exact conversion; the last four are not halfway
      // themselves, only their nearest doubles are, so that float(double) would round them wrong
      {"8388608.5", false}, {"1299999424.0", false}, {"7.38435648381710e-2", false},
      {"4.477636367082596e-1", false}, {"6.669611805517126e+19", false}, {"2.709594257437491e+16", false},
      // limits of the path: 2^53, 10^+-22, 19 digits
      {"9007199254740992", true}, {"9007199254740993", false}, {"1e22", true}, {"1e23", false}, {"1e-22", true},
      {"1e-23", false}, {"4.5e22", true}, {"1234567890123456789", false}, {"12345678901234567890", false},
      {"0.0000000000000000001", false},
      // float limits, subnormals and beyond the range: the exact conversion's
      {"3.4028235e38", false}, {"3.4028236e38", false}, {"1e39", false}, {"-1e39", false}, {"1.17549435e-38", false},
      {"1e-40", false}, {"1.4e-45", false}, {"1e-46", false},
      // not a number, or not ended by whitespace
      {"e5", false}, {"-", false}, {".", false}, {"-.", false}, {"1e", false}, {"1e+", false}, {"1e+x", false},
      {"1.2.3", false}, {"1,5", false}, {"12V", false}, {"0x1A", false}, {"inf", false}, {"nan", false},
      {"--1", false}, {"+-1", false}, {"1e5e3", false}, {"1e12345", false},
   };
   for (const case_ &c : cases) {
      EXPECT_EQ(by_short_path(c.token).taken, c.taken) << '"' << c.token << '"';
      expect_exact_where_taken(c.token);
      expect_same_as_operator(c.token);
   }
}

TEST(float_token, short_number_path_equals_strtof_on_random_numbers)
{
   std::mt19937 random(424242);
   std::uniform_int_distribution<int> digit_count(1, 17);
   std::uniform_int_distribution<int> digit(0, 9);
   std::uniform_int_distribution<int> exponent(-48, 48);
   std::uniform_int_distribution<int> form(0, 3);
   int taken = 0;
   const int rounds = 200000;
   for (int i = 0; i < rounds; ++i) {
      const int n = digit_count(random);
      std::string digits;
      for (int k = 0; k < n; ++k)
         digits += static_cast<char>('0' + digit(random));
      std::uniform_int_distribution<int> point(0, n);
      std::string token = (form(random) == 0 ? "-" : "") + digits;
      token.insert(token.size() - static_cast<std::size_t>(point(random)), ".");
      if (form(random) != 0)
         token += (form(random) == 1 ? "E" : "e") + std::to_string(exponent(random));
      const short_path got = by_short_path(token);
      taken += got.taken;
      if (got.taken) {
         ASSERT_EQ(got.bits, bits_of(std::strtof(token.c_str(), nullptr))) << '"' << token << '"';
      }
   }
   // The path is meant for most of what a log holds; far more than a third of these are in its reach.
   EXPECT_GT(taken, rounds / 3);
}

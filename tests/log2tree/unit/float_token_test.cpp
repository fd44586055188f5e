// float_token_test.cpp - the reader's float extraction against libstdc++'s `istream >> float`.
#include "log/log_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

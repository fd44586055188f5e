// reader_mutation_test.cpp - seeded random damage to a log: the reader counts the same rows as std::istream.
#include "reference_reader.h"
#include "test_logs.h"

#include <gtest/gtest.h>

#include <random>

// Runs 3000 rounds, each damaging a fresh copy of one header and six rows, and stops at the first
// count that differs.
TEST(reader_mutation, rows_read_equal_an_independent_count)
{
   std::string log = "Date Time AM/PM Eacc std_Eacc Qo\r\n";
   for (int k = 1; k <= 6; ++k)
      log += row_line(k) + (k % 2 ? "\r\n" : "\n");
   const std::string damage = "0123456789.eE+-, \t\n\r\x1Ax";
   std::mt19937 random(1234);
   for (int round = 0; round < 3000; ++round) {
      const std::string mutated = damaged(log, damage, 8, random);
      const std::size_t want = reference_row_count(mutated);
      ASSERT_EQ(reader_row_count(mutated, log_stream::default_buffer_bytes), want) << "round " << round;
      // With 5 bytes asked for, a token such as 1.10e0 is longer than the buffer, so refills fall
      // inside tokens.
      ASSERT_EQ(reader_row_count(mutated, 5), want) << "round " << round;
   }
}

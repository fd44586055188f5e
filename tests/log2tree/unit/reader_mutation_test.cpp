// reader_mutation_test.cpp - seeded random damage to a log: the reader counts the same rows as std::istream.
#include "reference_reader.h"
#include "test_logs.h"

#include <gtest/gtest.h>

#include <random>

TEST(reader_mutation, rows_read_equal_an_independent_count)
{
   std::string log = "Date Time AM/PM Eacc std_Eacc Qo\r\n";
   for (int k = 1; k <= 6; ++k)
      log += row_line(k) + (k % 2 ? "\r\n" : "\n");
   const std::string damage = "0123456789.eE+-, \t\n\r\x1Ax";
   std::mt19937 random(1234);
   std::uniform_int_distribution<int> edits(1, 8);
   std::uniform_int_distribution<int> kind(0, 2);
   std::uniform_int_distribution<std::size_t> byte(0, damage.size() - 1);
   for (int round = 0; round < 3000; ++round) {
      std::string mutated = log;
      for (int e = edits(random); e > 0; --e) {
         std::uniform_int_distribution<std::size_t> at(0, mutated.size());
         const std::size_t where = at(random);
         switch (kind(random)) {
         case 0:
            mutated.insert(where, 1, damage[byte(random)]);
            break;
         case 1:
            if (where < mutated.size())
               mutated.erase(where, 1);
            break;
         default:
            if (where < mutated.size())
               mutated[where] = damage[byte(random)];
         }
      }
      const std::size_t want = reference_row_count(mutated);
      ASSERT_EQ(reader_row_count(mutated, log_stream::default_buffer_bytes), want) << "round " << round;
      ASSERT_EQ(reader_row_count(mutated, 5), want) << "round " << round;
   }
}

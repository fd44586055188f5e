// test_logs.h - small logs for the reader's tests: rows of 69 tokens made from a row number.
#ifndef LOG2TREE_TEST_LOGS_H
#define LOG2TREE_TEST_LOGS_H

#include <random>
#include <string>
#include <vector>

// The 69 tokens of row k: a date, a time, AM or PM, then 66 numbers that tell row and column apart.
inline std::vector<std::string> row_tokens(int k)
{
   std::vector<std::string> tokens = {"10/" + std::to_string(k % 28 + 1) + "/2012",
                                      std::to_string(k % 12 + 1) + ":0" + std::to_string(k % 10) + ":30",
                                      k % 2 ? "PM" : "AM"};
   for (int column = 4; column <= 69; ++column)
      tokens.push_back(std::to_string(k) + "." + std::to_string(column) + "e" + std::to_string(column % 7 - 3));
   return tokens;
}

inline std::string join(const std::vector<std::string> &tokens, const std::string &between)
{
   std::string text;
   for (std::size_t i = 0; i < tokens.size(); ++i)
      text += (i ? between : "") + tokens[i];
   return text;
}

inline std::string row_line(int k)
{
   return join(row_tokens(k), "\t");
}

// Rows 1 to rows with runs of 1 to 80 whitespace bytes of every kind between their tokens, so that
// the searches cross whitespace many bytes at a time, and meet the ends of buffers and blocks inside
// runs.
inline std::string widely_spaced_rows(int rows)
{
   const std::string kinds = " \t\v\f\r\n";
   std::string text;
   std::size_t n = 0;
   for (int k = 1; k <= rows; ++k)
      for (const std::string &token : row_tokens(k)) {
         text += token;
         for (std::size_t i = 0, run = n++ * 37 % 80 + 1; i < run; ++i)
            text += kinds[(n + i) % kinds.size()];
      }
   return text;
}

// text after 1 to max_edits random one-byte insertions, deletions and replacements, the new bytes
// drawn from damage.
inline std::string damaged(std::string text, const std::string &damage, int max_edits, std::mt19937 &random)
{
   std::uniform_int_distribution<int> edits(1, max_edits);
   std::uniform_int_distribution<int> kind(0, 2);
   std::uniform_int_distribution<std::size_t> byte(0, damage.size() - 1);
   for (int e = edits(random); e > 0; --e) {
      std::uniform_int_distribution<std::size_t> at(0, text.size());
      const std::size_t where = at(random);
      switch (kind(random)) {
      case 0:
         text.insert(where, 1, damage[byte(random)]);
         break;
      case 1:
         if (where < text.size())
            text.erase(where, 1);
         break;
      default:
         if (where < text.size())
            text[where] = damage[byte(random)];
      }
   }
   return text;
}

#endif

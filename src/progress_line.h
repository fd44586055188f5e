// progress_line.h - a one-line indicator of a long run on the terminal's standard error.
#ifndef LOG2TREE_PROGRESS_LINE_H
#define LOG2TREE_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <string>

// The indicator's text: "1000 rows read, 0.7 MB/s" after seconds, then ", 68%" of a log of
// log_bytes (-1: unknown, no share shown).
std::string progress_text(std::int64_t rows, std::uint64_t bytes, double seconds, std::int64_t log_bytes);

// Shows rows read, MB/s and, for a log of known size, the share read, once the run has lasted a
// second, and a few times a second after that. Only when standard error is a terminal.
class progress_line {
public:
   // log_path: to learn the log's size; a log that isn't a regular file shows no share. wanted:
   // false for a run that shows nothing.
   explicit progress_line(const std::string &log_path, bool wanted = true);
   ~progress_line();
   progress_line(const progress_line &) = delete;
   progress_line &operator=(const progress_line &) = delete;

   // After each row, or each block of rows: looks at the clock once rows_per_look more rows have
   // been read since it last looked.
   void row_read(std::int64_t rows, std::uint64_t bytes)
   {
      if (enabled_ && rows - looked_at_ >= rows_per_look) {
         looked_at_ = rows;
         look(rows, bytes);
      }
   }
   // Clears the line, if one is shown, so that the next console line starts on a clean line.
   void erase();

   static constexpr std::int64_t rows_per_look = 256;

private:
   void look(std::int64_t rows, std::uint64_t bytes);

   bool enabled_ = false;
   std::int64_t log_bytes_ = -1; // unknown
   std::int64_t looked_at_ = 0;  // the row count when the clock was last looked at
   std::chrono::steady_clock::time_point start_;
   std::chrono::steady_clock::time_point next_;
   std::size_t shown_ = 0; // characters of the line on the terminal now
};

#endif

// progress_line.cpp - the indicator, written with a carriage return and erased with spaces.
#include "progress_line.h"

#include "log/file_bytes.h"

#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

using clock_type = std::chrono::steady_clock;
constexpr auto first_after = std::chrono::seconds(1);
// Least time between two updates of the line, counted from the last update.
constexpr auto every = std::chrono::milliseconds(250);

bool stderr_is_terminal()
{
#ifdef _WIN32
   // GetConsoleMode fails for a handle that isn't a console, such as a file or a pipe; only its
   // success counts, not the mode.
   DWORD mode;
   return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
   return ::isatty(STDERR_FILENO) != 0;
#endif
}

} // namespace

// Divides by seconds, so it must not be zero: look() calls it only once first_after has passed.
std::string progress_text(std::int64_t rows, std::uint64_t bytes, double seconds, std::int64_t log_bytes)
{
   char text[96];
   int n = std::snprintf(text, sizeof text, "%lld rows read, %.1f MB/s", static_cast<long long>(rows),
                         static_cast<double>(bytes) / 1e6 / seconds);
   if (log_bytes > 0 && n > 0) {
      // The text mode's dropped carriage returns make the count a little short of the file's size.
      double percent = 100.0 * static_cast<double>(bytes) / static_cast<double>(log_bytes);
      // A log that grows during the run can yield more bytes than the size taken at its start.
      if (percent > 100)
         percent = 100;
      // Continues on the terminating null of the first part, with only the rest of the buffer as
      // room.
      n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", %.0f%%", percent);
   }
   return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

progress_line::progress_line(const std::string &log_path, bool wanted)
   : enabled_(wanted && stderr_is_terminal()), start_(clock_type::now()), next_(start_ + first_after)
{
   // Asked once, before any row is read; a disabled line leaves the size unknown.
   if (enabled_)
      log_bytes_ = regular_file_bytes(log_path);
}

progress_line::~progress_line()
{
   erase();
}

void progress_line::look(std::int64_t rows, std::uint64_t bytes)
{
   const auto now = clock_type::now();
   if (now < next_)
      return;
   // Counted from now and not from the old next_, so that a long stall isn't followed by a burst
   // of updates.
   next_ = now + every;
   const double seconds = std::chrono::duration<double>(now - start_).count();
   const std::string text = progress_text(rows, bytes, seconds, log_bytes_);
   if (text.empty())
      return;
   const std::size_t length = text.size();
   std::fputc('\r', stderr);
   std::fwrite(text.data(), 1, length, stderr);
   // A shorter line than the last one leaves none of it behind.
   for (std::size_t i = length; i < shown_; ++i)
      std::fputc(' ', stderr);
   // Keeps the widest length so far, since padding still covers those columns: after 30
   // characters, a line of 28 gets 2 spaces and shown_ stays 30, which is what erase() must blank.
   if (length > shown_)
      shown_ = length;
   std::fflush(stderr);
}

void progress_line::erase()
{
   // Writes nothing when no line is up, so a second call, or the destructor's after an explicit
   // one, has no effect.
   if (shown_ == 0)
      return;
   std::fputc('\r', stderr);
   for (std::size_t i = 0; i < shown_; ++i)
      std::fputc(' ', stderr);
   std::fputc('\r', stderr);
   std::fflush(stderr);
   shown_ = 0;
}

// text_mode_filter.cpp - the two rules of Windows text reading, applied in place chunk by chunk.
#include "log/text_mode_filter.h"

#include <cstring>

bool holds_text_data(const char *p, const char *end)
{
   for (; p != end; ++p)
      if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
         return true;
   return false;
}

namespace {

// Drops every CR that is directly followed by LF within buf[0, len); returns the new length.
// Moves the runs between carriage returns as blocks: logs from Windows have one CR per line.
std::size_t squeeze_crlf(char *buf, std::size_t len)
{
   const char *const end = buf + len;
   char *out = static_cast<char *>(std::memchr(buf, '\r', len));
   if (!out)
      return len;
   const char *in = out;
   while (in != end) {
      // in points at a CR.
      if (in + 1 != end && in[1] == '\n')
         ++in; // the CR goes; the run copied next starts at its LF
      const char *next = in + 1 == end ? nullptr
                                       : static_cast<const char *>(std::memchr(in + 1, '\r', static_cast<std::size_t>(end - in - 1)));
      const char *run_end = next ? next : end;
      const std::size_t run = static_cast<std::size_t>(run_end - in);
      std::memmove(out, in, run);
      out += run;
      in = run_end;
   }
   return static_cast<std::size_t>(out - buf);
}

} // namespace

std::ptrdiff_t text_mode_filter::read(char *buf, std::size_t n)
{
   for (;;) {
      std::size_t len = 0;
      if (pending_cr_) {
         buf[len++] = '\r';
         pending_cr_ = false;
      }
      if (ended_)
         return static_cast<std::ptrdiff_t>(len);
      const std::ptrdiff_t got = raw_->read(buf + len, n - len);
      if (got < 0)
         return -1;
      if (got == 0) {
         ended_ = true;
         return static_cast<std::ptrdiff_t>(len); // a final lone CR stays
      }
      const std::size_t start = len;
      len += static_cast<std::size_t>(got);
      if (const void *z = std::memchr(buf + start, 0x1A, len - start)) {
         const char *mark = static_cast<const char *>(z);
         end_mark_.found = true;
         end_mark_.offset = raw_bytes_ + static_cast<std::uint64_t>(mark - (buf + start));
         end_mark_.data_follows = holds_text_data(mark + 1, buf + len);
         rest_checked_ = end_mark_.data_follows;
         len = static_cast<std::size_t>(mark - buf);
         ended_ = true;
      }
      raw_bytes_ += static_cast<std::uint64_t>(got);
      if (squeeze_) {
         len = squeeze_crlf(buf, len);
         if (!ended_ && len > 0 && buf[len - 1] == '\r') {
            pending_cr_ = true;
            --len;
         }
      }
      if (len > 0 || ended_)
         return static_cast<std::ptrdiff_t>(len);
      // The chunk was a single CR, now pending: read on.
   }
}

bool text_mode_filter::positional(positional_file &at)
{
   if (pending_cr_ || ended_ || !raw_->positional(at))
      return false;
   at.data_offset = raw_bytes_;
   return true;
}

text_end_mark text_mode_filter::text_end()
{
   if (end_mark_.found && !rest_checked_) {
      rest_checked_ = true;
      // Up to the first byte of data after the Ctrl-Z: an old editor's lone Ctrl-Z at the end is no
      // loss. A failure to read on says nothing either way.
      char rest[4096];
      for (;;) {
         const std::ptrdiff_t got = raw_->read(rest, sizeof rest);
         if (got <= 0)
            break;
         if (holds_text_data(rest, rest + got)) {
            end_mark_.data_follows = true;
            break;
         }
      }
   }
   return end_mark_;
}

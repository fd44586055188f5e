// text_mode_filter.cpp - the two rules of Windows text reading, applied in place chunk by chunk.
#include "log/text_mode_filter.h"

#include <cstring>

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
         len = static_cast<std::size_t>(static_cast<const char *>(z) - buf);
         ended_ = true;
      }
      len = squeeze_crlf(buf, len);
      if (!ended_ && len > 0 && buf[len - 1] == '\r') {
         pending_cr_ = true;
         --len;
      }
      if (len > 0 || ended_)
         return static_cast<std::ptrdiff_t>(len);
      // The chunk was a single CR, now pending: read on.
   }
}

// log_tokens.h - whitespace tokens of a log file, read in large chunks straight from the file.
#ifndef LOG2TREE_BENCH_LOG_TOKENS_H
#define LOG2TREE_BENCH_LOG_TOKENS_H

#include <cstddef>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace bench {

// The whitespace of the classic locale: space, tab, LF, VT, FF, CR.
inline bool is_log_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Tokens stay valid until the next call. A byte 0x1A ends the data, as in a text-mode read on
// Windows; the byte after the last token of the buffer is always readable (a zero), so strtof-like
// parsers can run on tokens in place.
class log_tokens {
public:
   log_tokens(int fd, std::size_t chunk_bytes) : fd_(fd), chunk_(chunk_bytes), buf_(chunk_bytes + 1) {}

   std::size_t bytes_read() const { return bytes_read_; }

   // Skips everything up to and including the first line feed.
   void skip_header()
   {
      for (;;) {
         if (pos_ == end_ && !refill())
            return;
         const void *lf = std::memchr(buf_.data() + pos_, '\n', end_ - pos_);
         if (lf) {
            pos_ = static_cast<std::size_t>(static_cast<const char *>(lf) - buf_.data()) + 1;
            return;
         }
         pos_ = end_;
      }
   }

   bool next(const char *&begin, const char *&end)
   {
      for (;;) {
         if (!at_token())
            return false;
         const char *b = buf_.data();
         std::size_t q = pos_;
         while (q < end_ && !is_log_space(static_cast<unsigned char>(b[q])))
            ++q;
         if (q == end_ && !eof_) {
            refill(); // the token may go on in the next chunk
            continue;
         }
         begin = b + pos_;
         end = b + q;
         pos_ = q;
         return true;
      }
   }

   enum class number { ok, end, bad };

   // The next token as a float, parsed in place: Parser::parse_prefix reads the longest number at
   // the start of [b, e) and says where it stopped. The number must fill the whole token.
   template <class Parser>
   number next_float(float &value)
   {
      for (;;) {
         if (!at_token())
            return number::end;
         const char *b = buf_.data();
         const char *stop = nullptr;
         bool ok = Parser::parse_prefix(b + pos_, b + end_, value, stop);
         if (!ok || (stop != b + end_ && !is_log_space(static_cast<unsigned char>(*stop)))) {
            // Rare: a bad token, or one that the chunk end cut short ("1.5E" + "-3").
            while (stop != b + end_ && !is_log_space(static_cast<unsigned char>(*stop)))
               ++stop;
            if (stop != b + end_ || eof_)
               return number::bad;
         }
         if (stop == b + end_ && !eof_) {
            refill(); // the number may go on in the next chunk
            continue;
         }
         pos_ = static_cast<std::size_t>(stop - b);
         return number::ok;
      }
   }

private:
   // Moves to the first byte of the next token, reading on as needed; false at the end of the data.
   bool at_token()
   {
      for (;;) {
         const char *b = buf_.data();
         while (pos_ < end_ && is_log_space(static_cast<unsigned char>(b[pos_])))
            ++pos_;
         if (pos_ < end_)
            return true;
         if (!refill())
            return false;
      }
   }

   // Keeps the unread tail and appends the next chunk after it; false when nothing was added.
   bool refill()
   {
      if (eof_)
         return false;
      std::size_t keep = end_ - pos_;
      std::memmove(buf_.data(), buf_.data() + pos_, keep);
      pos_ = 0;
      end_ = keep;
      if (buf_.size() < keep + chunk_ + 1)
         buf_.resize(keep + chunk_ + 1);
      ssize_t n = ::read(fd_, buf_.data() + end_, chunk_);
      if (n <= 0) {
         eof_ = true;
         buf_[end_] = 0;
         return false;
      }
      bytes_read_ += static_cast<std::size_t>(n);
      const void *sub = std::memchr(buf_.data() + end_, 0x1a, static_cast<std::size_t>(n));
      if (sub) {
         n = static_cast<const char *>(sub) - (buf_.data() + end_);
         eof_ = true;
      }
      end_ += static_cast<std::size_t>(n);
      buf_[end_] = 0;
      return true;
   }

   int fd_;
   std::size_t chunk_;
   std::vector<char> buf_;
   std::size_t pos_ = 0, end_ = 0;
   std::size_t bytes_read_ = 0;
   bool eof_ = false;
};

} // namespace bench

#endif

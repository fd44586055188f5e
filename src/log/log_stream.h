// log_stream.h - the buffered input stream on the log, with the end-of-file, fail and bad flags of std::ifstream.
#ifndef LOG2TREE_LOG_STREAM_H
#define LOG2TREE_LOG_STREAM_H

#include "log/byte_source.h"
#include "log/float_token.h"
#include "log/token_scan.h"

#include "TString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class float_extraction {
   ok,
   no_data,      // the stream was not good, or the data ended before a token
   not_a_number, // the characters there do not make a number
   out_of_range  // a number beyond the float range
};

// Reads the log in large chunks and extracts lines and tokens straight from the buffer, with the
// results and flags of std::getline, TString's >> and float's >> on an std::ifstream in text mode.
class log_stream {
public:
   static constexpr std::size_t default_buffer_bytes = std::size_t(1) << 20;

   // buffer_bytes >= 2; tests use tiny buffers to put tokens across buffer ends.
   explicit log_stream(std::size_t buffer_bytes = default_buffer_bytes);
   ~log_stream();
   log_stream(const log_stream &) = delete;
   log_stream &operator=(const log_stream &) = delete;

   // Opens the log file as text; sets the fail flag when it can't be opened.
   bool open(const char *path);
   // Reads from the given source instead of a file (null: as a file that can't be opened).
   bool open(std::unique_ptr<byte_source> source);
   bool is_open() const { return source_ != nullptr; }
   // The source that the stream reads, for what it knows beyond its bytes; null when not open.
   byte_source *source() const { return source_.get(); }
   void close();

   bool eof() const { return eof_; }
   bool fail() const { return fail_ || bad_; }
   bool bad() const { return bad_; }
   bool good() const { return !eof_ && !fail_ && !bad_; }
   // The system's error number of the read that set the bad flag; 0 while it is not set.
   int read_errno() const { return read_errno_; }
   // What inserting the stream into an output stream shows: null exactly when fail() holds.
   const void *state_value() const { return fail() ? nullptr : this; }
   // The bytes taken from the source that reading has gone past (after the text-mode rules).
   std::uint64_t bytes_consumed() const { return fetched_ - static_cast<std::uint64_t>(end_ - pos_); }

   // std::getline with '\n': the line without its line feed; fail when nothing at all was consumed.
   void read_line(std::string &line);
   // The same, handing the line to sink piece by piece as it is read instead of keeping it.
   using line_sink = void (*)(void *context, const char *piece, std::size_t n);
   void read_line(line_sink sink, void *context);
   // One whitespace-delimited token, replacing field's text; false (fail set) at the end of the data.
   bool read_text_token(TString &field);
   // One float token; on failure the fail flag is set and value is 0, or the largest float of the
   // number's sign when it is out of range.
   float_extraction read_float(float &value)
   {
      // The common case inline: whitespace, then a short number that ends in the buffer.
      if (good()) {
         const char *p = token_scan::skip_space(pos_, end_);
         if (p != end_)
            if (const char *number_end = convert_short_number(p, value)) {
               pos_ = number_end;
               return float_extraction::ok;
            }
      }
      return read_float_exactly(value);
   }

   // The data not yet extracted, as raw bytes: what the buffer holds, or when it is empty what one
   // read of the source gives. The count, 0 at the end of the data, -1 when reading failed (the bad
   // flag is then set). For handing the rest of the data to another reader.
   std::ptrdiff_t read_bytes(char *buf, std::size_t n);
   // Whether the source's reads may wait for input, and whether read_bytes might wait so now (see
   // byte_source).
   bool source_waits_for_input() const { return source_ && source_->waits_for_input(); }
   bool read_might_wait() const { return pos_ == end_ && source_ && source_->might_wait(); }
   // The characters in the buffer that no extraction has taken yet.
   // A zero byte follows them.
   std::string_view unread() const { return {pos_, static_cast<std::size_t>(end_ - pos_)}; }
   // Takes the first n characters of unread(), which the caller has extracted itself.
   void take_unread(std::size_t n) { pos_ += n; }

   // After a failed read_float: the characters from where that token began up to the next
   // whitespace, at most failed_token_limit + 1 of them (more than the limit means it was cut).
   static constexpr std::size_t failed_token_limit = 40;
   // A number that runs across buffer ends is kept whole up to this many characters; a longer one
   // only in its short equivalent (long_number).
   static constexpr std::size_t long_number_bytes = std::size_t(64) << 10;
   const std::string &failed_token() const { return failed_token_; }
   // Whether that token began right after the characters of the token before it, with no blank
   // between ("3,14" read as 3 and ",14"): failed_token() then holds both, as one blank-delimited
   // token (when the first is still in the buffer).
   bool failed_token_joined() const { return failed_token_joined_; }

private:
   float_extraction read_float_exactly(float &value);
   std::ptrdiff_t read_source(char *into, std::size_t n);
   bool fill();
   bool skip_whitespace();
   void capture_failed_token(const char *begin, const char *end, const std::string &joined);
   std::string joined_before(const char *p) const;

   std::unique_ptr<byte_source> source_;
   std::unique_ptr<char[]> buf_; // capacity_ bytes and a zero byte after the last one read
   std::size_t capacity_;
   const char *pos_ = nullptr;
   const char *end_ = nullptr;
   std::uint64_t fetched_ = 0; // bytes taken from the source since it was opened
   bool source_ended_ = false;
   bool eof_ = false;
   bool fail_ = false;
   bool bad_ = false;
   int read_errno_ = 0;
   std::string scratch_;      // a number that runs across buffer ends
   std::string failed_token_;
   bool failed_token_joined_ = false;
   std::string carry_; // the non-blank characters that ended the last buffer, for joined_before
};

#endif

// log_stream.cpp - line and token extraction straight from the read buffer; no allocation per token.
#include "log/log_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

using token_scan::find_space;
using token_scan::is_space;

log_stream::log_stream(std::size_t buffer_bytes)
   : buf_(new char[std::max<std::size_t>(buffer_bytes, 2) + 1]), capacity_(std::max<std::size_t>(buffer_bytes, 2))
{
   buf_[0] = '\0';
}

log_stream::~log_stream() = default;

bool log_stream::open(const char *path)
{
   return open(open_text_file(path));
}

bool log_stream::open(std::unique_ptr<byte_source> source)
{
   source_ = std::move(source);
   pos_ = end_ = buf_.get();
   carry_.clear();
   fetched_ = 0;
   source_ended_ = false;
   if (!source_)
      fail_ = true;
   return is_open();
}

void log_stream::close()
{
   source_.reset();
}

std::ptrdiff_t log_stream::read_source(char *into, std::size_t n)
{
   if (source_ended_ || !source_)
      return bad_ ? -1 : 0;
   errno = 0;
   const std::ptrdiff_t got = source_->read(into, n);
   if (got <= 0) {
      source_ended_ = true;
      if (got < 0) {
         bad_ = true;
         read_errno_ = errno != 0 ? errno : EIO;
      }
      return got;
   }
   fetched_ += static_cast<std::uint64_t>(got);
   return got;
}

bool log_stream::fill()
{
   // The characters that end the buffer after its last blank (at most failed_token_limit + 1),
   // going on from those of the buffer before when it has no blank.
   const char *run = end_;
   while (run != buf_.get() && !is_space(run[-1]) && static_cast<std::size_t>(end_ - run) <= failed_token_limit)
      --run;
   if (run != buf_.get())
      carry_.clear();
   const std::size_t room = failed_token_limit + 1 - std::min(carry_.size(), failed_token_limit + 1);
   carry_.append(run, std::min(room, static_cast<std::size_t>(end_ - run)));
   const std::ptrdiff_t got = read_source(buf_.get(), capacity_);
   if (got <= 0)
      return false;
   pos_ = buf_.get();
   end_ = pos_ + got;
   buf_[static_cast<std::size_t>(got)] = '\0'; // the stop that convert_short_number relies on
   return true;
}

std::ptrdiff_t log_stream::read_bytes(char *buf, std::size_t n)
{
   // What the buffer holds, or else what one read of the source gives: never waits for more while
   // there are bytes to give. Large reads go straight into buf.
   constexpr std::size_t straight = std::size_t(64) << 10;
   if (pos_ == end_) {
      if (n >= straight)
         return read_source(buf, n);
      if (!fill())
         return bad_ ? -1 : 0;
   }
   const std::size_t k = std::min(n, static_cast<std::size_t>(end_ - pos_));
   std::memcpy(buf, pos_, k);
   pos_ += k;
   return static_cast<std::ptrdiff_t>(k);
}

bool log_stream::skip_whitespace()
{
   for (;;) {
      while (pos_ != end_ && is_space(*pos_))
         ++pos_;
      if (pos_ != end_)
         return true;
      if (!fill()) {
         eof_ = true;
         return false;
      }
   }
}

void log_stream::read_line(std::string &line)
{
   line.clear();
   read_line([](void *context, const char *piece, std::size_t n) { static_cast<std::string *>(context)->append(piece, n); },
             &line);
}

void log_stream::read_line(line_sink sink, void *context)
{
   if (!good()) {
      fail_ = true;
      return;
   }
   bool consumed = false;
   for (;;) {
      if (pos_ == end_ && !fill()) {
         eof_ = true;
         break;
      }
      consumed = true;
      const auto *lf = static_cast<const char *>(std::memchr(pos_, '\n', static_cast<std::size_t>(end_ - pos_)));
      if (lf) {
         sink(context, pos_, static_cast<std::size_t>(lf - pos_));
         pos_ = lf + 1;
         break;
      }
      sink(context, pos_, static_cast<std::size_t>(end_ - pos_));
      pos_ = end_;
   }
   if (!consumed)
      fail_ = true;
}

bool log_stream::read_text_token(TString &field)
{
   if (!good() || !skip_whitespace()) {
      fail_ = true;
      return false;
   }
   const char *p = find_space(pos_, end_);
   field.Replace(0, field.Length(), pos_, static_cast<Ssiz_t>(p - pos_));
   pos_ = p;
   while (pos_ == end_) {
      if (!fill()) {
         eof_ = true;
         break;
      }
      p = find_space(pos_, end_);
      field.Append(pos_, static_cast<Ssiz_t>(p - pos_));
      pos_ = p;
   }
   if (bad_)
      return false;
   return true;
}

#if defined(__GNUC__)
// The path of the numbers that convert_short_number leaves; inlining the whole conversion into it
// saves a fifth of its instructions.
__attribute__((flatten))
#endif
float_extraction log_stream::read_float_exactly(float &value)
{
   if (!good() || !skip_whitespace()) {
      fail_ = true;
      return float_extraction::no_data;
   }
   if (const char *number_end = convert_delimited_number(pos_, end_, value)) {
      pos_ = number_end;
      return float_extraction::ok;
   }
   float_scanner scanner;
   const char *number = pos_;
   // The characters joined to the front of the number, for the message should it fail.
   const std::string joined = joined_before(number);
   const char *stop = scanner.scan(pos_, end_);
   const char *number_end = stop;
   pos_ = stop;
   std::string head; // of a long number, for the message
   if (stop == end_) {
      // The number may go on in the next chunk: collect it in scratch_, or, once it is longer than
      // any number needs to be, its short equivalent (memory stays flat for any length).
      scratch_.assign(number, stop);
      std::optional<long_number> long_form;
      while (pos_ == end_) {
         if (!fill()) {
            eof_ = true;
            break;
         }
         stop = scanner.scan(pos_, end_);
         if (!long_form && scratch_.size() + static_cast<std::size_t>(stop - pos_) > long_number_bytes) {
            long_form.emplace();
            long_form->add(scratch_.data(), scratch_.data() + scratch_.size());
            head.assign(scratch_, 0, failed_token_limit + 1);
            scratch_.clear();
         }
         if (long_form)
            long_form->add(pos_, stop);
         else
            scratch_.append(pos_, stop);
         pos_ = stop;
      }
      if (long_form)
         scratch_ = long_form->text();
      number = scratch_.data();
      number_end = number + scratch_.size();
   }
   if (bad_) {
      value = 0;
      return float_extraction::no_data;
   }
   // What is converted, and what a message shows: the characters as they were.
   const char *const convert_begin = number;
   const char *const convert_end = number_end;
   if (!head.empty()) {
      number = head.data();
      number_end = number + head.size();
   }
   if (!scanner.complete()) {
      value = 0;
      fail_ = true;
      capture_failed_token(number, number_end, joined);
      return float_extraction::not_a_number;
   }
   if (convert_float_number(convert_begin, convert_end, value) != float_conversion::ok) {
      fail_ = true;
      capture_failed_token(number, number_end, joined);
      return float_extraction::out_of_range;
   }
   return float_extraction::ok;
}

std::string log_stream::joined_before(const char *p) const
{
   const char *b = p;
   while (b != buf_.get() && !is_space(b[-1]) && static_cast<std::size_t>(p - b) <= failed_token_limit)
      --b;
   std::string before = b == buf_.get() ? carry_ : std::string();
   before.append(b, p);
   // Longer than a message quotes: no number's first part.
   if (before.size() > failed_token_limit)
      before.clear();
   return before;
}

void log_stream::capture_failed_token(const char *begin, const char *end, const std::string &joined)
{
   const std::size_t keep = failed_token_limit + 1;
   failed_token_joined_ = !joined.empty();
   failed_token_ = joined;
   failed_token_.append(begin, std::min<std::size_t>(keep - failed_token_.size(), static_cast<std::size_t>(end - begin)));
   // The stream has failed, so the rest of the token may be consumed for the message.
   while (failed_token_.size() < keep) {
      if (pos_ == end_ && !fill())
         break;
      if (is_space(*pos_))
         break;
      failed_token_ += *pos_++;
   }
}

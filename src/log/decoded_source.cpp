// decoded_source.cpp - gzip through zlib's inflate, zstd through libzstd's streaming decompression.
#include "log/decoded_source.h"

#include <zlib.h>
#ifdef LOG2TREE_READ_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t input_bytes = std::size_t(256) << 10;
// Enough to tell every kind apart; a shorter source is plain bytes.
constexpr std::size_t magic_bytes = 4;
// What head() reads ahead at most when no line feed comes first.
constexpr std::size_t head_limit = 4096;

bool is_gzip(std::string_view b)
{
   return b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0x1f && static_cast<unsigned char>(b[1]) == 0x8b;
}

bool is_zstd(std::string_view b)
{
   if (b.size() < 4)
      return false;
   const auto u = [&b](std::size_t i) { return static_cast<unsigned char>(b[i]); };
   // A frame, or a skippable frame (0x184D2A50 to 0x184D2A5F), little-endian.
   return (u(0) == 0x28 && u(1) == 0xb5 && u(2) == 0x2f && u(3) == 0xfd) ||
          ((u(0) & 0xf0) == 0x50 && u(1) == 0x2a && u(2) == 0x4d && u(3) == 0x18);
}

// Whether b, fewer bytes than magic_bytes, may be the start of a compressed log's magic: only then
// is more read before the choice (a pipe's next bytes may be long in coming).
bool may_be_magic(std::string_view b)
{
   static constexpr unsigned char gzip[] = {0x1f, 0x8b}, zstd[] = {0x28, 0xb5, 0x2f, 0xfd}, skippable[] = {0x50, 0x2a, 0x4d, 0x18};
   const auto prefix_of = [&b](const unsigned char *magic, std::size_t size, unsigned char first_mask) {
      if (b.size() > size)
         return false;
      for (std::size_t i = 0; i < b.size(); ++i)
         if ((static_cast<unsigned char>(b[i]) & (i == 0 ? first_mask : 0xff)) != magic[i])
            return false;
      return true;
   };
   return prefix_of(gzip, 2, 0xff) || prefix_of(zstd, 4, 0xff) || prefix_of(skippable, 4, 0xf0);
}

} // namespace

// The compressed bytes come through a buffer of input_bytes, the first of them the magic bytes.
class decoded_source::decoder {
public:
   explicit decoder(std::string_view first) : in_(new unsigned char[input_bytes])
   {
      std::memcpy(in_.get(), first.data(), first.size());
      in_end_ = first.size();
   }
   virtual ~decoder() = default;
   decoder(const decoder &) = delete;
   decoder &operator=(const decoder &) = delete;

   // Decoded bytes into out: their count, 0 at the end of the data, -1 when reading raw failed
   // (errno as raw left it) or the data is corrupt (failure says how).
   std::ptrdiff_t read(byte_source &raw, char *out, std::size_t n, std::string &failure)
   {
      for (;;) {
         std::size_t made = 0;
         const std::size_t before = in_pos_;
         const step s = decode(out, n, made, failure);
         if (s == step::failed)
            return -1;
         if (made > 0)
            return static_cast<std::ptrdiff_t>(made);
         if (s == step::ended)
            return 0;
         if (has_input()) {
            if (in_pos_ == before) { // no progress at all: never so for data that the library takes
               failure = std::string("the ") + name() + " data is corrupt";
               return -1;
            }
            continue;
         }
         if (raw_ended_) {
            failure = std::string("the ") + name() + " data is cut short";
            return -1;
         }
         const std::ptrdiff_t got = raw.read(reinterpret_cast<char *>(in_.get()), input_bytes);
         if (got < 0)
            return -1;
         in_pos_ = 0;
         in_end_ = static_cast<std::size_t>(got);
         if (got == 0)
            raw_ended_ = true;
      }
   }
   bool has_input() const { return in_pos_ != in_end_; }

protected:
   enum class step {
      more,   // nothing made: more input wanted (without any, the data is cut short)
      ended,  // the data has ended properly and nothing follows
      failed, // corrupt data: failure says how
      made    // made > 0 bytes into out
   };
   virtual step decode(char *out, std::size_t n, std::size_t &made, std::string &failure) = 0;
   virtual const char *name() const = 0;

   std::unique_ptr<unsigned char[]> in_;
   std::size_t in_pos_ = 0;
   std::size_t in_end_ = 0;
   bool raw_ended_ = false;
};

namespace {

class gzip_decoder : public decoded_source::decoder {
public:
   explicit gzip_decoder(std::string_view first) : decoder(first)
   {
      if (inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK)
         throw std::bad_alloc();
   }
   ~gzip_decoder() override { inflateEnd(&z_); }

private:
   const char *name() const override { return "gzip"; }
   step decode(char *out, std::size_t n, std::size_t &made, std::string &failure) override
   {
      if (member_ended_) {
         // After a member: the end, or the next member.
         if (!has_input())
            return raw_ended_ ? step::ended : step::more;
         if (in_[in_pos_] != 0x1f || (in_end_ - in_pos_ >= 2 && in_[in_pos_ + 1] != 0x8b)) {
            failure = "data follows the gzip data that is not gzip data";
            return step::failed;
         }
         inflateReset(&z_);
         member_ended_ = false;
      }
      z_.next_in = in_.get() + in_pos_;
      z_.avail_in = static_cast<uInt>(in_end_ - in_pos_);
      z_.next_out = reinterpret_cast<Bytef *>(out);
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
      const int ret = inflate(&z_, Z_NO_FLUSH);
      in_pos_ = in_end_ - z_.avail_in;
      made = static_cast<std::size_t>(reinterpret_cast<char *>(z_.next_out) - out);
      switch (ret) {
      case Z_STREAM_END:
         member_ended_ = true;
         return made > 0 ? step::made : step::more;
      case Z_OK:
      case Z_BUF_ERROR: // no progress possible: the input is used up
         return made > 0 ? step::made : step::more;
      case Z_MEM_ERROR:
         throw std::bad_alloc();
      default:
         failure = std::string("the gzip data is corrupt (") + (z_.msg ? z_.msg : "inflate failed") + ")";
         return step::failed;
      }
   }

   z_stream z_{};
   bool member_ended_ = false;
};

#ifdef LOG2TREE_READ_ZSTD
class zstd_decoder : public decoded_source::decoder {
public:
   explicit zstd_decoder(std::string_view first) : decoder(first), z_(ZSTD_createDStream())
   {
      if (!z_)
         throw std::bad_alloc();
   }
   ~zstd_decoder() override { ZSTD_freeDStream(z_); }

private:
   const char *name() const override { return "zstd"; }
   step decode(char *out, std::size_t n, std::size_t &made, std::string &failure) override
   {
      ZSTD_inBuffer in{in_.get(), in_end_, in_pos_};
      ZSTD_outBuffer o{out, n, 0};
      // With the input used up, the library may still hold output of its own (out was full).
      if (in.pos == in.size && !output_pending_)
         return frame_ended_ && raw_ended_ ? step::ended : step::more;
      const std::size_t ret = ZSTD_decompressStream(z_, &o, &in);
      if (ZSTD_isError(ret)) {
         if (ZSTD_getErrorCode(ret) == ZSTD_error_memory_allocation)
            throw std::bad_alloc();
         failure = std::string("the zstd data is corrupt (") + ZSTD_getErrorName(ret) + ")";
         return step::failed;
      }
      in_pos_ = in.pos;
      made = o.pos;
      frame_ended_ = ret == 0;
      output_pending_ = o.pos == o.size;
      return made > 0 ? step::made : step::more;
   }

   ZSTD_DStream *z_;
   bool frame_ended_ = false;
   bool output_pending_ = false;
};
#endif

} // namespace

decoded_source::decoded_source(std::unique_ptr<byte_source> raw) : raw_(std::move(raw)) {}

decoded_source::~decoded_source() = default;

bool decoded_source::might_wait() const
{
   if (head_given_ < head_.size() || !magic_.empty() || (decoder_ && decoder_->has_input()))
      return false;
   return raw_->might_wait();
}

bool decoded_source::start()
{
   started_ = true;
   // The magic bytes, however few each read of a pipe gives.
   char first[magic_bytes];
   std::size_t have = 0;
   while (have < magic_bytes && may_be_magic(std::string_view(first, have))) {
      const std::ptrdiff_t got = raw_->read(first + have, magic_bytes - have);
      if (got < 0)
         return false;
      if (got == 0)
         break;
      have += static_cast<std::size_t>(got);
   }
   const std::string_view bytes(first, have);
   if (is_gzip(bytes))
      decoder_ = std::make_unique<gzip_decoder>(bytes);
#ifdef LOG2TREE_READ_ZSTD
   else if (is_zstd(bytes))
      decoder_ = std::make_unique<zstd_decoder>(bytes);
#else
   else if (is_zstd(bytes)) {
      failure_ = "it is zstd data, which this build of log2tree does not read";
      errno = 0;
      return false;
   }
#endif
   else
      magic_.assign(bytes);
   return true;
}

std::ptrdiff_t decoded_source::read_decoded(char *buf, std::size_t n)
{
   if (failed_) {
      errno = failed_errno_;
      return -1;
   }
   std::ptrdiff_t got = -1;
   if (started_ || start()) {
      if (decoder_) {
         got = decoder_->read(*raw_, buf, n, failure_);
      } else {
         // The magic bytes back in front of what the next read gives, in one chunk as the reader
         // would have had it.
         const std::size_t k = std::min(n, magic_.size());
         std::memcpy(buf, magic_.data(), k);
         magic_.erase(0, k);
         // (Not from a pipe or terminal, whose next read might wait with these bytes to give.)
         got = k == n || (k > 0 && raw_->waits_for_input()) ? 0 : raw_->read(buf + k, n - k);
         if (got >= 0)
            got += static_cast<std::ptrdiff_t>(k);
         else if (got < 0 && k > 0) {
            // The failure comes with the next read.
            failed_ = true;
            failed_errno_ = errno;
            return static_cast<std::ptrdiff_t>(k);
         }
      }
   }
   if (got < 0) {
      failed_ = true; // every later read fails so, as the decoder can't go on
      failed_errno_ = errno;
   }
   return got;
}

bool decoded_source::positional(positional_file &at)
{
   // Plain bytes, with nothing of them held here.
   if (!started_ || decoder_ || failed_ || !magic_.empty() || head_given_ < head_.size())
      return false;
   return raw_->positional(at);
}

std::ptrdiff_t decoded_source::read(char *buf, std::size_t n)
{
   std::size_t k = 0;
   if (head_given_ < head_.size()) {
      k = std::min(n, head_.size() - head_given_);
      std::memcpy(buf, head_.data() + head_given_, k);
      head_given_ += k;
      if (head_given_ == head_.size()) {
         head_.clear();
         head_.shrink_to_fit();
         head_given_ = 0;
      }
      if (k == n || failed_ || raw_->waits_for_input())
         return static_cast<std::ptrdiff_t>(k);
   }
   const std::ptrdiff_t got = read_decoded(buf + k, n - k);
   if (got < 0)
      return k > 0 ? static_cast<std::ptrdiff_t>(k) : -1;
   return static_cast<std::ptrdiff_t>(k) + got;
}

std::string_view decoded_source::head()
{
   if (!head_read_) {
      head_read_ = true;
      // Up to the first line feed (the header line) or head_limit bytes, whichever comes first, or
      // the end. A failure now comes with the read after the head.
      char chunk[head_limit];
      while (head_.size() < head_limit && head_.find('\n') == std::string::npos) {
         const std::ptrdiff_t got = read_decoded(chunk, head_limit - head_.size());
         if (got <= 0)
            break;
         head_.append(chunk, static_cast<std::size_t>(got));
      }
   }
   return std::string_view(head_).substr(head_given_);
}

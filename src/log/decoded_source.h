// decoded_source.h - the log's bytes as stored, or decompressed when they are gzip or zstd data.
#ifndef LOG2TREE_DECODED_SOURCE_H
#define LOG2TREE_DECODED_SOURCE_H

#include "log/byte_source.h"

#include <memory>
#include <string>
#include <string_view>

// What the first bytes of the source make it: a gzip log (1f 8b; several members one after the
// other, as `cat a.gz b.gz` makes them, read as one), a zstd log (its frame magic; several frames
// too) or plain bytes. Chosen at the first read, not when opened, so that opening a pipe or terminal
// never waits. Decompressed as a stream, through buffers of fixed size.
class decoded_source : public byte_source {
public:
   explicit decoded_source(std::unique_ptr<byte_source> raw);
   ~decoded_source() override;
   decoded_source(const decoded_source &) = delete;
   decoded_source &operator=(const decoded_source &) = delete;

   std::ptrdiff_t read(char *buf, std::size_t n) override;
   bool waits_for_input() const override { return raw_->waits_for_input(); }
   bool might_wait() const override;
   std::string_view head() override;
   std::string read_failure() const override { return failure_; }
   bool positional(positional_file &at) override;

   class decoder;

private:
   bool start();
   std::ptrdiff_t read_decoded(char *buf, std::size_t n);

   std::unique_ptr<byte_source> raw_;
   std::unique_ptr<decoder> decoder_; // null for plain bytes
   bool started_ = false;
   std::string magic_;  // the first raw bytes, read to choose, still to be given (plain bytes)
   std::string head_;   // decoded bytes read ahead for head(), still to be given from head_given_
   std::size_t head_given_ = 0;
   bool head_read_ = false;
   bool failed_ = false; // a read failed: so do all after it, with its errno
   int failed_errno_ = 0;
   std::string failure_;
};

#endif

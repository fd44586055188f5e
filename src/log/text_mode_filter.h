// text_mode_filter.h - Windows text-mode reading over raw bytes: CR LF reads as LF, 0x1A ends the data.
#ifndef LOG2TREE_TEXT_MODE_FILTER_H
#define LOG2TREE_TEXT_MODE_FILTER_H

#include "log/byte_source.h"

class text_mode_filter : public byte_source {
public:
   explicit text_mode_filter(std::unique_ptr<byte_source> raw) : raw_(std::move(raw)) {}
   std::ptrdiff_t read(char *buf, std::size_t n) override;
   bool waits_for_input() const override { return raw_->waits_for_input(); }
   bool might_wait() const override { return !ended_ && raw_->might_wait(); }
   std::string_view head() override { return raw_->head(); }
   std::string read_failure() const override { return raw_->read_failure(); }
   text_end_mark text_end() override;
   bool positional(positional_file &at) override;
   void rows_follow() override { squeeze_ = false; }

private:
   std::unique_ptr<byte_source> raw_;
   // A carriage return that ended the last raw chunk: whether it stays depends on the next byte.
   bool pending_cr_ = false;
   bool squeeze_ = true; // CR LF reads as LF (until the rows follow)
   bool ended_ = false;
   std::uint64_t raw_bytes_ = 0; // taken from raw_ before the current chunk
   text_end_mark end_mark_;
   bool rest_checked_ = false; // end_mark_.data_follows is known
};

#endif

// byte_source.h - where the reader's bytes come from: the log file in text mode, or bytes in memory.
// A file, standard input and bytes in memory all go through the same layers: the raw bytes, their
// decompression when they are a gzip or zstd log (decoded_source), the text rules
// (text_mode_filter).
#ifndef LOG2TREE_BYTE_SOURCE_H
#define LOG2TREE_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Where a Ctrl-Z (byte 0x1A) ended the data under the text rules.
struct text_end_mark {
   bool found = false;
   std::uint64_t offset = 0;  // of the Ctrl-Z, counted from 0 in the log's (decompressed) bytes
   bool data_follows = false; // more than blanks and line ends came after it
};

// Whether [p, end) holds more than blanks and line ends: data, after a Ctrl-Z.
bool holds_text_data(const char *p, const char *end);

// A regular file that the rest of the data can be read from at known places, each read on its own
// (pread), so that several threads read it at once: its descriptor, the file offset of the next byte
// that read() would give, and that byte's offset in the log's data (as text_end_mark counts it).
struct positional_file {
   int fd = -1;
   std::uint64_t file_offset = 0;
   std::uint64_t data_offset = 0;
};

// Reads up to n bytes of the file at offset into buf, as many as there are: their count (fewer only
// at the end of the file), or -1 with errno set when reading failed.
std::ptrdiff_t read_file_at(const positional_file &file, char *buf, std::size_t n, std::uint64_t offset);

class byte_source {
public:
   virtual ~byte_source() = default;
   // Reads up to n bytes (n >= 2) into buf. Returns their count, 0 at the end of the data,
   // -1 when reading failed.
   virtual std::ptrdiff_t read(char *buf, std::size_t n) = 0;
   // Whether reads may wait for input that has not come yet, however long: a pipe, FIFO or
   // terminal; never a file or memory.
   virtual bool waits_for_input() const { return false; }
   // Whether a read now might wait so (such a source with nothing to read yet): readers ahead of
   // the data then hold back.
   virtual bool might_wait() const { return false; }
   // The first bytes of the log, decompressed, before any text rule: through its first line feed,
   // or as many as a look at them needs, or all when it is shorter. Read ahead when first asked and
   // given again by the reads that follow. Empty for a source that can't look ahead.
   virtual std::string_view head() { return {}; }
   // Why the last read failed, when the system's error number does not say it (a corrupt or cut
   // short compressed log); empty otherwise.
   virtual std::string read_failure() const { return {}; }
   // Once the reads have ended: where a Ctrl-Z ended the data, and whether data follows it (which
   // reads the rest of the source to find out). Not found for a source without the text rules.
   virtual text_end_mark text_end() { return {}; }
   // When the rest of the data is the rest of a regular file, byte for byte (no decompression, and
   // nothing read ahead or held back here), where it goes on: true, with at set. The text rules are
   // then the reader's to apply. False for every other source, and on platforms without pread.
   virtual bool positional(positional_file &at) { (void)at; return false; }
   // The rest is read as rows, whose tokens take a carriage return for the whitespace it is: the
   // text rules may leave CR LF as it is from here on (a Ctrl-Z still ends the data).
   virtual void rows_follow() {}
};

// Opens the file at path for reading as text, denying other processes nothing. Null when it can't be
// opened (also when path names a folder), with the system's reason in *reason when given. A gzip or
// zstd log reads decompressed. A carriage return before a line feed reads as the line feed and a
// byte 0x1A ends the data, as Windows' text mode has it (text_mode_filter).
std::unique_ptr<byte_source> open_text_file(const char *path, std::string *reason = nullptr);

// Standard input, read with the same text rules as a file (on Windows it is switched to binary and
// filtered as on Linux). Null, with the reason, when it is closed or a folder. It stays open when the
// source ends.
std::unique_ptr<byte_source> open_standard_input(std::string *reason = nullptr);

// The given bytes, which must outlive the source, read with the same text rules as a file.
std::unique_ptr<byte_source> open_text_bytes(std::string_view bytes);

#endif

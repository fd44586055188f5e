// byte_source.h - where the reader's bytes come from: the log file in text mode, or bytes in memory.
#ifndef LOG2TREE_BYTE_SOURCE_H
#define LOG2TREE_BYTE_SOURCE_H

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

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
};

// Opens the file at path for reading as text, denying other processes nothing. Null when it can't be
// opened (also when path names a folder), with the system's reason in *reason when given. A carriage
// return before a line feed reads as the line feed and a byte 0x1A ends the data: the platform's text
// mode on Windows, text_mode_filter elsewhere.
std::unique_ptr<byte_source> open_text_file(const char *path, std::string *reason = nullptr);

// Standard input, read with the same text rules as a file (on Windows it is switched to binary and
// filtered as on Linux). Null, with the reason, when it is closed or a folder. It stays open when the
// source ends.
std::unique_ptr<byte_source> open_standard_input(std::string *reason = nullptr);

// The given bytes, which must outlive the source, read with the same text rules as a file.
std::unique_ptr<byte_source> open_text_bytes(std::string_view bytes);

#endif

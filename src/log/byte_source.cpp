// byte_source.cpp - the platform's file reading and the in-memory source for tests.
#include "log/byte_source.h"

#include "log/text_mode_filter.h"

#include <algorithm>
#include <cstring>

#ifdef _WIN32
#include "log/utf8_path.h"

#include <cstdio>
#include <io.h>
#include <string>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The C runtime's text mode does CR LF and 0x1A itself; fopen shares the file with everyone.
class text_file_source : public byte_source {
public:
   explicit text_file_source(std::FILE *file) : file_(file)
   {
      const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
      disk_ = handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
   }
   ~text_file_source() override { std::fclose(file_); }
   // A pipe or console is taken to be waiting always: no reading ahead of its rows.
   bool waits_for_input() const override { return !disk_; }
   bool might_wait() const override { return !disk_; }
   std::ptrdiff_t read(char *buf, std::size_t n) override
   {
      const std::size_t got = std::fread(buf, 1, n, file_);
      if (got == 0 && std::ferror(file_))
         return -1;
      return static_cast<std::ptrdiff_t>(got);
   }

private:
   std::FILE *file_;
   bool disk_ = true;
};
#else
class raw_file_source : public byte_source {
public:
   raw_file_source(int fd, bool regular) : fd_(fd), regular_(regular) {}
   ~raw_file_source() override { ::close(fd_); }
   bool waits_for_input() const override { return !regular_; }
   bool might_wait() const override
   {
      if (regular_)
         return false;
      pollfd p{fd_, POLLIN, 0};
      return ::poll(&p, 1, 0) == 0; // nothing there yet (an error or hang-up reads at once)
   }
   std::ptrdiff_t read(char *buf, std::size_t n) override
   {
      for (;;) {
         const ssize_t got = ::read(fd_, buf, n);
         if (got >= 0)
            return got;
         if (errno != EINTR)
            return -1;
      }
   }

private:
   int fd_;
   bool regular_;
};
#endif

class raw_memory_source : public byte_source {
public:
   explicit raw_memory_source(std::string_view bytes) : rest_(bytes) {}
   std::ptrdiff_t read(char *buf, std::size_t n) override
   {
      const std::size_t got = std::min(n, rest_.size());
      if (got > 0)
         std::memcpy(buf, rest_.data(), got);
      rest_.remove_prefix(got);
      return static_cast<std::ptrdiff_t>(got);
   }

private:
   std::string_view rest_;
};

} // namespace

std::unique_ptr<byte_source> open_text_file(const char *path)
{
#ifdef _WIN32
   // The path is UTF-8; one that isn't (a path compiled in another code page) goes as it is.
   std::wstring wide;
   std::FILE *file = widen_utf8(path, wide) ? ::_wfopen(wide.c_str(), L"r") : std::fopen(path, "r");
   if (!file)
      return nullptr;
   return std::make_unique<text_file_source>(file);
#else
   const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
   if (fd < 0)
      return nullptr;
   struct stat st;
   if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      ::close(fd);
      return nullptr;
   }
   return std::make_unique<text_mode_filter>(std::make_unique<raw_file_source>(fd, S_ISREG(st.st_mode)));
#endif
}

std::unique_ptr<byte_source> open_text_bytes(std::string_view bytes)
{
   return std::make_unique<text_mode_filter>(std::make_unique<raw_memory_source>(bytes));
}

// byte_source.cpp - the platform's file reading and the in-memory source for tests.
#include "log/byte_source.h"

#include "log/decoded_source.h"
#include "log/system_reason.h"
#include "log/text_mode_filter.h"

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include "log/utf8_path.h"

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <string>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Read in binary mode, so that a compressed log comes through whole: the text rules follow
// decompression (text_mode_filter), as on Linux. fopen shares the file with everyone.
class text_file_source : public byte_source {
public:
   explicit text_file_source(std::FILE *file, bool owned = true) : file_(file), owned_(owned)
   {
      const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
      disk_ = handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
   }
   ~text_file_source() override
   {
      if (owned_)
         std::fclose(file_);
   }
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
   bool owned_;
   bool disk_ = true;
};
#else
class raw_file_source : public byte_source {
public:
   raw_file_source(int fd, bool regular, bool owned = true) : fd_(fd), regular_(regular), owned_(owned) {}
   ~raw_file_source() override
   {
      if (owned_)
         ::close(fd_);
   }
   bool waits_for_input() const override { return !regular_; }
   bool might_wait() const override
   {
      if (regular_)
         return false;
      pollfd p{fd_, POLLIN, 0};
      return ::poll(&p, 1, 0) == 0; // nothing there yet (an error or hang-up reads at once)
   }
   bool positional(positional_file &at) override
   {
      if (!regular_)
         return false;
      const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
      if (offset < 0)
         return false;
      at.fd = fd_;
      at.file_offset = static_cast<std::uint64_t>(offset);
      return true;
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
   bool owned_;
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

std::ptrdiff_t read_file_at(const positional_file &file, char *buf, std::size_t n, std::uint64_t offset)
{
#ifdef _WIN32
   (void)file, (void)buf, (void)n, (void)offset;
   errno = ENOSYS;
   return -1;
#else
   std::size_t done = 0;
   while (done < n) {
      const ssize_t got = ::pread(file.fd, buf + done, n - done, static_cast<off_t>(offset + done));
      if (got < 0) {
         if (errno == EINTR)
            continue;
         if (done > 0)
            break; // the bytes before the failure; the next read fails again
         return -1;
      }
      if (got == 0)
         break;
      done += static_cast<std::size_t>(got);
   }
   return static_cast<std::ptrdiff_t>(done);
#endif
}

namespace {

std::unique_ptr<byte_source> refused(std::string *reason, std::string why)
{
   if (reason)
      *reason = std::move(why);
   return nullptr;
}

// The layers over the raw bytes of every log.
std::unique_ptr<byte_source> as_text_log(std::unique_ptr<byte_source> raw)
{
   return std::make_unique<text_mode_filter>(std::make_unique<decoded_source>(std::move(raw)));
}

} // namespace

std::unique_ptr<byte_source> open_text_file(const char *path, std::string *reason)
{
#ifdef _WIN32
   // The path is UTF-8; one that isn't (a path compiled in another code page) goes as it is.
   std::wstring wide;
   const bool is_utf8 = widen_utf8(path, wide);
   // The C runtime would open a folder and fail only at the first read, or say "Permission denied".
   const DWORD attributes = is_utf8 ? ::GetFileAttributesW(wide.c_str()) : ::GetFileAttributesA(path);
   if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return refused(reason, errno_reason(EISDIR));
   errno = 0;
   _doserrno = 0;
   std::FILE *file = is_utf8 ? ::_wfopen(wide.c_str(), L"rb") : std::fopen(path, "rb");
   if (!file) {
      // The system's own error says more than errno's few values ("Permission denied" for a sharing
      // violation).
      const unsigned long code = _doserrno;
      return refused(reason, code != 0 ? windows_reason(code) : errno_reason(errno));
   }
   return as_text_log(std::make_unique<text_file_source>(file));
#else
   const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
   if (fd < 0)
      return refused(reason, errno_reason(errno));
   struct stat st;
   const int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
   if (err != 0) {
      ::close(fd);
      return refused(reason, errno_reason(err));
   }
   return as_text_log(std::make_unique<raw_file_source>(fd, S_ISREG(st.st_mode)));
#endif
}

std::unique_ptr<byte_source> open_standard_input(std::string *reason)
{
#ifdef _WIN32
   const int fd = _fileno(stdin);
   if (fd < 0 || _setmode(fd, _O_BINARY) == -1)
      return refused(reason, errno_reason(EBADF));
   return as_text_log(std::make_unique<text_file_source>(stdin, false));
#else
   struct stat st;
   if (::fstat(STDIN_FILENO, &st) != 0)
      return refused(reason, errno_reason(errno));
   if (S_ISDIR(st.st_mode))
      return refused(reason, errno_reason(EISDIR));
   return as_text_log(std::make_unique<raw_file_source>(STDIN_FILENO, S_ISREG(st.st_mode), false));
#endif
}

std::unique_ptr<byte_source> open_text_bytes(std::string_view bytes)
{
   return as_text_log(std::make_unique<raw_memory_source>(bytes));
}

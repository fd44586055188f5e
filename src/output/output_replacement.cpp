// output_replacement.cpp - the temporary file beside the output and its rename into place.
#include "output/output_replacement.h"

#include "interrupt_cleanup.h"
#include "log/system_reason.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include "ordered_stage.h"
#include "worker_pool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Bounds the retries in create(): only a name that is already taken leads to another attempt, any
// other failure ends it at once.
constexpr int create_attempts = 100;

bool is_separator(char c)
{
#ifdef _WIN32
   // The colon counts too, so "C:tree.root" splits into "C:" and "tree.root" and the temporary
   // file stays on that drive.
   return c == '/' || c == '\\' || c == ':';
#else
   return c == '/';
#endif
}

// "dir/sub/" of "dir/sub/name"; empty for a bare name.
std::string folder_prefix(const std::string &path)
{
   // Walks back from the end to just behind the last separator. For "out/tree.root" i goes from 13
   // down to 4, which gives "out/"; a path ending in a separator is returned whole.
   std::size_t i = path.size();
   while (i > 0 && !is_separator(path[i - 1]))
      --i;
   return path.substr(0, i);
}

std::string base_name(const std::string &path)
{
   return path.substr(folder_prefix(path).size());
}

// Six letters or digits, different in every call and every process.
std::string random_suffix()
{
   static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
   // Seeded once, on the first call; later calls only advance the generator.
   static std::mt19937_64 generator = [] {
      std::seed_seq::result_type entropy = 0;
      // std::random_device may throw where no entropy source is available. Entropy then stays 0,
      // and the clock and the process id alone set the seed apart.
      try {
         std::random_device device;
         entropy = device();
      } catch (...) {
      }
      const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
      const auto pid = static_cast<std::uint64_t>(GetCurrentProcessId());
#else
      const auto pid = static_cast<std::uint64_t>(::getpid());
#endif
      // seed_seq keeps 32 bits of each value, so the 64-bit time goes in as two halves.
      std::seed_seq seed{entropy, static_cast<std::uint32_t>(now), static_cast<std::uint32_t>(now >> 32),
                         static_cast<std::uint32_t>(pid)};
      return std::mt19937_64(seed);
   }();
   std::string s(6, 'x');
   // The size less one leaves out the terminating null, so the index runs from 0 to 61. A repeated
   // suffix does no harm, because create() opens the file exclusively and draws again.
   for (char &c : s)
      c = alphabet[generator() % (sizeof alphabet - 1)];
   return s;
}

std::string temp_name_for(const std::string &target)
{
   // "out/tree.root" gives "out/.tree.root.Xk3q9Z.part". Keeping the target's folder keeps both
   // names on one file system, which the rename in install() needs.
   return folder_prefix(target) + "." + base_name(target) + "." + random_suffix() + ".part";
}

#ifdef _WIN32

std::wstring wide(const std::string &s)
{
   // The narrow paths are in the ANSI code page, as the C runtime's fopen takes them.
   const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
   // A failed conversion gives an empty string.
   if (n <= 0)
      return std::wstring();
   std::wstring w(static_cast<std::size_t>(n), L'\0');
   MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
   // With length -1 the count includes the terminating null: "a.root" gives n = 7, and the string
   // is cut back to 6 characters.
   w.resize(static_cast<std::size_t>(n - 1));
   return w;
}

std::string system_reason(DWORD code)
{
   return windows_reason(code);
}

#else

std::string system_reason(int err)
{
   return errno_reason(err);
}

// The file that writing to path ends up in: the final target when path is a symbolic link.
std::string link_target(const std::string &path)
{
   std::string p = path;
   // Follows one link per round, at most 40, so that links pointing at each other can't hold the
   // run here. A path that doesn't exist or isn't a link ends the walk and is the result.
   for (int depth = 0; depth < 40; ++depth) {
      struct stat st;
      if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
         return p;
      // One byte more than the reported length, or 256 when the file system reports 0, so that a
      // complete result leaves room to spare.
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      for (;;) {
         const ssize_t n = ::readlink(p.c_str(), &target[0], target.size());
         if (n < 0)
            return p;
         // readlink cuts a long target silently and adds no null. A result that fills the buffer
         // may therefore be cut, and is read again into one twice the size.
         if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
         }
         target.resize(target.size() * 2);
      }
      // A relative target counts from the link's own folder: "out/tree.root" pointing to
      // "../data/t.root" becomes "out/../data/t.root".
      p = !target.empty() && target[0] == '/' ? target : folder_prefix(p) + target;
   }
   return p; // a loop of links: renaming onto it reports it
}

#endif

} // namespace

output_replacement::output_replacement(const std::string &output_path) : output_path_(output_path)
{
#ifdef _WIN32
   target_path_ = output_path;
#else
   target_path_ = link_target(output_path);
#endif
   if (create())
      state_ = state::writing;
}

#ifdef _WIN32
class output_replacement::cached_pages_release {};
void output_replacement::release_cached_pages() {}
#else
// One job on the pool (or done at once without workers); the stage's end waits for it.
class output_replacement::cached_pages_release {
public:
   explicit cached_pages_release(const std::string &path)
      : stage_(rootio::worker_pool::shared(), 1, 1, [path](int &) { drop_cached_pages(path); })
   {
      stage_.push(0);
   }

private:
   static void drop_cached_pages(const std::string &path)
   {
#ifdef POSIX_FADV_DONTNEED
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (fd < 0)
         return; // not readable: the rename frees the pages itself
      struct stat st;
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
         (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
#else
      (void)path;
#endif
   }

   rootio::ordered_stage<int> stage_;
};

void output_replacement::release_cached_pages()
{
   release_.reset(); // waits for the job
}
#endif

output_replacement::~output_replacement()
{
   discard();
   release_cached_pages();
}

#ifdef _WIN32

bool output_replacement::create()
{
   const DWORD attributes = GetFileAttributesW(wide(target_path_).c_str());
   if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      error_ = "can't write " + output_path_ + ": " + std::strerror(EISDIR);
      return false;
   }
   // A read-only file is refused, as ROOT's "recreate" and cmd's > refuse it.
   if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
      error_ = "can't write " + output_path_ + ": " + system_reason(ERROR_ACCESS_DENIED);
      return false;
   }
   install_interrupt_cleanup();
   for (int attempt = 0; attempt < create_attempts; ++attempt) {
      temp_path_ = temp_name_for(target_path_);
      HANDLE h = CreateFileW(wide(temp_path_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
         handle_ = h;
         set_interrupt_removal(temp_path_.c_str());
         // The C runtime's descriptor that the file is written through: a handle of its own on the
         // same open file, so that this one stays ours to flush.
         HANDLE writer = nullptr;
         if (DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &writer, 0, FALSE, DUPLICATE_SAME_ACCESS))
            fd_ = _open_osfhandle(reinterpret_cast<intptr_t>(writer), _O_WRONLY | _O_BINARY);
         if (fd_ < 0) {
            const DWORD code = writer ? ERROR_TOO_MANY_OPEN_FILES : GetLastError();
            if (writer)
               CloseHandle(writer);
            error_ = "can't create " + output_path_ + ": " + system_reason(code);
            discard();
            return false;
         }
         return true;
      }
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
         error_ = "can't create " + output_path_ + ": " + system_reason(code);
         temp_path_.clear();
         return false;
      }
   }
   error_ = "can't create a temporary file for " + output_path_ + ": " + system_reason(ERROR_FILE_EXISTS);
   temp_path_.clear();
   return false;
}

bool output_replacement::install()
{
   if (state_ != state::writing)
      return false;
   if (fd_ >= 0) {
      _close(fd_);
      fd_ = -1;
   }
   HANDLE h = static_cast<HANDLE>(handle_);
   handle_ = nullptr;
   const bool flushed = FlushFileBuffers(h) != 0;
   const DWORD flush_code = GetLastError();
   CloseHandle(h);
   if (!flushed) {
      error_ = "can't write " + output_path_ + " to disk: " + system_reason(flush_code);
      discard();
      return false;
   }
   if (!MoveFileExW(wide(temp_path_).c_str(), wide(target_path_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      error_ = "can't replace " + output_path_ + ": " + system_reason(GetLastError());
      discard();
      return false;
   }
   set_interrupt_removal(nullptr);
   state_ = state::installed;
   return true;
}

void output_replacement::discard()
{
   if (state_ != state::writing)
      return;
   if (fd_ >= 0) {
      _close(fd_);
      fd_ = -1;
   }
   if (handle_) {
      CloseHandle(static_cast<HANDLE>(handle_));
      handle_ = nullptr;
   }
   DeleteFileW(wide(temp_path_).c_str());
   set_interrupt_removal(nullptr);
   state_ = state::discarded;
}

#else

bool output_replacement::create()
{
   struct stat st;
   const bool exists = ::stat(target_path_.c_str(), &st) == 0;
   if (exists && S_ISDIR(st.st_mode)) {
      error_ = "can't write " + output_path_ + ": " + system_reason(EISDIR);
      return false;
   }
   // A file that its owner made read-only is refused, as the shell's > and ROOT's "recreate" refuse
   // it, although the folder would let it be replaced. Its write bits say so for root too.
   if (exists && S_ISREG(st.st_mode) &&
       ((st.st_mode & 0222) == 0 || (::access(target_path_.c_str(), W_OK) != 0 && errno == EACCES))) {
      error_ = "can't write " + output_path_ + ": " + system_reason(EACCES);
      return false;
   }
   install_interrupt_cleanup();
   for (int attempt = 0; attempt < create_attempts; ++attempt) {
      temp_path_ = temp_name_for(target_path_);
      int err = 0;
      {
         interrupt_block block;
         fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
         if (fd_ >= 0)
            set_interrupt_removal(temp_path_.c_str());
         else
            err = errno;
      }
      if (fd_ >= 0) {
         // The new file keeps the permissions of the one it replaces.
         if (exists && S_ISREG(st.st_mode)) {
            (void)::fchmod(fd_, st.st_mode & 07777);
            if (st.st_size >= (std::int64_t(1) << 20)) {
               try {
                  release_ = std::make_unique<cached_pages_release>(target_path_);
               } catch (const std::exception &) {
                  // No room for the job: the rename frees the pages itself.
               }
            }
         }
         return true;
      }
      if (err != EEXIST) {
         error_ = "can't create " + output_path_ + ": " + system_reason(err);
         temp_path_.clear();
         return false;
      }
   }
   error_ = "can't create a temporary file for " + output_path_ + ": " + system_reason(EEXIST);
   temp_path_.clear();
   return false;
}

bool output_replacement::install()
{
   if (state_ != state::writing)
      return false;
   if (::fsync(fd_) != 0) {
      error_ = "can't write " + output_path_ + " to disk: " + system_reason(errno);
      discard();
      return false;
   }
   const int closed = ::close(fd_);
   const int close_errno = errno;
   fd_ = -1;
   release_cached_pages();
   if (closed != 0) {
      error_ = "can't write " + output_path_ + " to disk: " + system_reason(close_errno);
      discard();
      return false;
   }
   {
      interrupt_block block;
      if (::rename(temp_path_.c_str(), target_path_.c_str()) != 0) {
         error_ = "can't replace " + output_path_ + ": " + system_reason(errno);
         ::unlink(temp_path_.c_str());
         set_interrupt_removal(nullptr);
         state_ = state::discarded;
         return false;
      }
      set_interrupt_removal(nullptr);
      state_ = state::installed;
   }
   // The rename itself reaches the disk with the folder. A file system that can't sync a folder
   // has the file in place all the same.
   const std::string folder = folder_prefix(target_path_);
   const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   if (dir >= 0) {
      (void)::fsync(dir);
      ::close(dir);
   }
   return true;
}

void output_replacement::discard()
{
   // Makes repeated calls harmless: after install() or an earlier discard() the destructor's call
   // finds another state and leaves the disk alone.
   if (state_ != state::writing)
      return;
   interrupt_block block;
   if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
   }
   ::unlink(temp_path_.c_str());
   set_interrupt_removal(nullptr);
   state_ = state::discarded;
}

#endif

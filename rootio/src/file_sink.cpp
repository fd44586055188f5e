// file_sink.cpp - stdio underneath, with 64-bit seeks on every platform.
#include "file_sink.h"

#include "handled_signals.h"
#include "messages.h"

#include <cerrno>
#include <cstring>
#include <new>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define rootio_fseek _fseeki64
#define rootio_dup _dup
#define rootio_fdopen _fdopen
#define rootio_close _close
#else
#include <unistd.h>
#define rootio_fseek fseeko
#define rootio_dup ::dup
#define rootio_fdopen ::fdopen
#define rootio_close ::close
#endif
#if defined(__linux__)
#include "handled_signals.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace rootio {

namespace {
// The stream's buffer, given to it: with a null buffer the C library keeps its own 4 KiB one (glibc
// ignores the size then), and every record became a write of its own, which took twice as long
// for the system as writes of 256 KiB.
constexpr std::size_t kStdioBuffer = 1 << 20;
// Once this much more has reached the system, its writing to disk is started, so that the flush
// at the end (fsync before the file is put in place) finds little left to do. Each step costs a
// sync_file_range and a wake-up of the thread that waits for the disk: 4 MB steps took 0.1 to 3.9
// ms less than 2 MB ones from 1 to 15 threads on a 36 MB tree, 8 MB ones left too much for the end.
constexpr std::int64_t kWritebackStep = std::int64_t(4) << 20;
}

file_sink::~file_sink()
{
#if defined(__linux__)
   stop_flushing();
#endif
   if (fFile)
      std::fclose(fFile);
}

bool file_sink::create(const std::string &path, bool replace)
{
   fPath = path;
   if (!replace) {
      if (std::FILE *existing = std::fopen(path.c_str(), "rb")) {
         std::fclose(existing);
         fFailure = std::strerror(EEXIST);
         error("TFile::TFile", "file %s already exists", path.c_str());
         return false;
      }
   }
   fFile = std::fopen(path.c_str(), "wb");
   if (!fFile) {
      fFailure = std::strerror(errno);
      error("TFile::TFile", "file %s can not be opened for writing (%s)", path.c_str(), fFailure.c_str());
      return false;
   }
   use_buffer();
   return true;
}

void file_sink::use_buffer()
{
   fBuffer.reset(new (std::nothrow) char[kStdioBuffer]);
   if (fBuffer)
      std::setvbuf(fFile, fBuffer.get(), _IOFBF, kStdioBuffer);
}

bool file_sink::open_descriptor(int fd, const std::string &path)
{
   fPath = path;
   const int own = rootio_dup(fd);
   if (own >= 0)
      fFile = rootio_fdopen(own, "wb");
   if (!fFile) {
      const int err = errno;
      if (own >= 0)
         rootio_close(own);
      fFailure = std::strerror(err);
      error("TFile::TFile", "file %s can not be opened for writing (%s)", path.c_str(), fFailure.c_str());
      return false;
   }
   use_buffer();
   return true;
}

void file_sink::fail(const char *location, int err)
{
   if (!fFailed.load(std::memory_order_relaxed)) {
      fFailure = std::strerror(err);
      error(location, "error writing to file %s (%s)", fPath.c_str(), fFailure.c_str());
   }
   fFailed.store(true, std::memory_order_release);
}

void file_sink::write_at(std::int64_t offset, const void *data, std::size_t n)
{
   if (!fFile || fFailed || n == 0)
      return;
   if (offset != fPosition) {
      if (rootio_fseek(fFile, offset, SEEK_SET) != 0) {
         fail("TFile::WriteBuffer", errno);
         return;
      }
      fPosition = offset;
   }
   std::size_t done = std::fwrite(data, 1, n, fFile);
   fPosition += static_cast<std::int64_t>(done);
   if (done != n)
      fail("TFile::WriteBuffer", errno ? errno : EIO);
#if defined(__linux__)
   // All but what stdio may still hold has reached the system: start writing it out (a hint; a
   // failure shows in the flush at the end).
   const std::int64_t written = fPosition - static_cast<std::int64_t>(kStdioBuffer);
   if (written - fWritebackFrom >= kWritebackStep) {
      (void)::sync_file_range(fileno(fFile), fWritebackFrom, written - fWritebackFrom, SYNC_FILE_RANGE_WRITE);
      fWritebackFrom = written;
      flush_ahead();
   }
#endif
}

void file_sink::sync_written()
{
#if defined(__linux__)
   if (!fFile || fFailed)
      return;
   // Hints, as in write_at: a failure shows in the flush at the end.
   if (std::fflush(fFile) != 0)
      return;
   (void)::sync_file_range(fileno(fFile), fWritebackFrom, fPosition - fWritebackFrom, SYNC_FILE_RANGE_WRITE);
   fWritebackFrom = fPosition;
   // The disk's thread, if the file has grown enough to have started it: a small file starts none.
   if (fFlusher.joinable())
      flush_ahead();
#endif
}

#if defined(__linux__)
void file_sink::flush_ahead()
{
   if (!fFlusherTried) {
      fFlusherTried = true;
      // Like the pool's workers, it leaves the signals that the program handles to the threads
      // that run the program's own code: it starts with them blocked. It only waits for the disk:
      // the one thread of a run beside its pool.
      const block_handled_signals blocked;
      try {
         const int fd = fileno(fFile);
         fFlusher = std::thread([this, fd] { flush_loop(fd); });
      } catch (const std::exception &) {
         // std::system_error or std::bad_alloc: no flushing ahead
      }
   }
   if (!fFlusher.joinable())
      return;
   {
      std::lock_guard<std::mutex> hold(fFlushLock);
      fFlushWanted = true;
   }
   fFlushCond.notify_all(); // a broadcast, as in ordered_stage.h
}

void file_sink::flush_loop(int fd)
{
   std::unique_lock<std::mutex> hold(fFlushLock);
   for (;;) {
      fFlushCond.wait(hold, [this] { return fFlushWanted || fFlushStop; });
      if (fFlushStop)
         return;
      fFlushWanted = false;
      hold.unlock();
      // A failure shows again in the flush at the end, on the descriptor that makes it.
      (void)::fdatasync(fd);
      hold.lock();
   }
}

void file_sink::stop_flushing()
{
   if (!fFlusher.joinable())
      return;
   {
      std::lock_guard<std::mutex> hold(fFlushLock);
      fFlushStop = true;
   }
   fFlushCond.notify_all(); // a broadcast, as in ordered_stage.h
   fFlusher.join();
}
#endif

bool file_sink::close()
{
   if (!fFile)
      return !fFailed;
#if defined(__linux__)
   stop_flushing();
#endif
   errno = 0;
   bool flushed = std::fflush(fFile) == 0;
   if (!flushed)
      fail("TFile::WriteBuffer", errno ? errno : EIO);
   errno = 0;
   bool closed = std::fclose(fFile) == 0;
   fFile = nullptr;
   if (!closed && !fFailed) {
      fFailure = std::strerror(errno ? errno : EIO);
      error("TFile::Close", "error closing file %s (%s)", fPath.c_str(), fFailure.c_str());
      fFailed = true;
   }
   return !fFailed;
}

} // namespace rootio

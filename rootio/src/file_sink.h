// file_sink.h - the operating system's file under a ROOT file: buffered writes at offsets, with the
// first failure reported once in ROOT's manner and remembered.
#ifndef ROOTIO_FILE_SINK_H
#define ROOTIO_FILE_SINK_H

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#if defined(__linux__)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace rootio {

class file_sink {
public:
   file_sink() = default;
   ~file_sink();
   file_sink(const file_sink &) = delete;
   file_sink &operator=(const file_sink &) = delete;

   // Creates the file, replacing an existing one when replace is set. Reports and returns false
   // when it can't.
   bool create(const std::string &path, bool replace);
   // Writes through a duplicate of fd, open for writing at the file's start; path names it in
   // messages. Reports and returns false when it can't.
   bool open_descriptor(int fd, const std::string &path);
   void write_at(std::int64_t offset, const void *data, std::size_t n);
   // What has been written, the stream's buffer included, starts going to the disk now (on the
   // thread that waits for the disk, once the file has grown enough to have one): the flush at the
   // end then finds only what comes after it.
   void sync_written();
   // Gives the file up without a message: nothing more is written, and close() fails.
   void abandon() { fFailed.store(true, std::memory_order_release); }
   // Flushes and closes; reports a failure. Returns whether every write reached the file.
   bool close();

   bool is_open() const { return fFile != nullptr; }
   // May be asked on another thread than the one writing.
   bool failed() const { return fFailed.load(std::memory_order_acquire); }
   // The system's words for the first failure (of creating, writing or closing); empty when none
   // was seen, or the file was abandoned. Asked once the writing has ended.
   const std::string &failure() const { return fFailure; }

private:
   void fail(const char *location, int err);
#if defined(__linux__)
   // The data that has reached the system is put on the disk as the run goes on, on a thread of its
   // own (fdatasync, the device's cache flushed too), so that the flush before the file is put in
   // place finds only the last of it to do: flushing a disk's cache takes time in proportion to what
   // it holds. Started once the file grows past a step; without it (a thread that can't start)
   // everything waits for that last flush, as it would anyway.
   void flush_ahead();
   void stop_flushing();
   void flush_loop(int fd);
   std::thread fFlusher;
   std::mutex fFlushLock;
   std::condition_variable fFlushCond;
   bool fFlushWanted = false;   // under fFlushLock
   bool fFlushStop = false;     // under fFlushLock
   bool fFlusherTried = false;  // the writing thread's
#endif

   void use_buffer();

   std::unique_ptr<char[]> fBuffer; // the stream's buffer, freed after the stream is closed
   std::FILE *fFile = nullptr;
   std::string fPath;
   std::int64_t fPosition = 0;
   std::int64_t fWritebackFrom = 0; // where the next start of writing to disk begins
   std::atomic<bool> fFailed{false};
   std::string fFailure; // set by the first failure only, before fFailed
};

} // namespace rootio

#endif

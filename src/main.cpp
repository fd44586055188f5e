// main.cpp - log2tree [options] [LOG]: converts a cavity test log into a ROOT file's tree.
#include "command_line.h"
#include "convert_log.h"
#include "guarded_run.h"
#include "log/system_reason.h"
#include "pause_console.h"
#include "usage.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace {

// The run's large buffers (the log's blocks and their columns, baskets, compressor states) are
// taken and given back over and over, on many threads. glibc maps each one of 128 kB and more on
// its own and unmaps it when it is freed: page faults for every new one, and at the end of the run
// a burst of unmaps that interrupts every thread of the process. In the heap they are reused
// instead; what is larger than 32 MB (an unusually long line) is still mapped and given back.
// With 15 threads a 143 MB log converted in 40 ms instead of 44.
//
// Each worker thread's heap (a glibc arena) grows by what an allocation lacks, one mprotect() at a
// time: some 700 of them in a run, each holding the process's address space locked while the other
// threads' page faults wait for it. Growing by 16 MB at a time (address space only: a page costs
// memory once it is used) takes a few dozen: with 15 threads 2.3 to 3.4 ms less of 36 to 39, 0.9 ms
// less at 4 and 8 threads, 4.5 ms at one; the same peak memory.
void keep_buffers_in_heap()
{
#if defined(__GLIBC__)
   (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
   (void)mallopt(M_TRIM_THRESHOLD, 512 << 20);
   (void)mallopt(M_TOP_PAD, 16 << 20);
#endif
}

// glibc gives each thread a stack of 8 MB (the stack limit's size) and keeps the stacks of ended
// threads for reuse up to 40 MB in all: at the end of a run on 15 threads it unmapped 11 of them,
// one after another, as the run's thread joined the workers. A worker needs a few hundred kB (the
// deflate state on its stack is the largest part); with 2 MB each, the stacks of up to 19 threads
// are kept. 0.2 to 0.6 ms less at 8 and 15 threads.
void size_thread_stacks()
{
#if defined(__GLIBC__)
   pthread_attr_t attr;
   if (pthread_attr_init(&attr) != 0)
      return;
   if (pthread_attr_setstacksize(&attr, 2 << 20) == 0)
      (void)pthread_setattr_default_np(&attr);
   (void)pthread_attr_destroy(&attr);
#endif
}

// Standard output as the run writes it: std::cout's writes go on to its own buffer (stdio's, which
// the tree's summary shares), and the reason of the first that failed is kept.
class standard_output : private std::streambuf {
public:
   standard_output() : inner_(std::cout.rdbuf(this)) {}
   ~standard_output() override { std::cout.rdbuf(inner_); }
   standard_output(const standard_output &) = delete;
   standard_output &operator=(const standard_output &) = delete;

   // Flushes standard output. After a write error there (a full disk, a pipe whose reader has
   // gone) says so on standard error, as the system's tools do, and returns false.
   bool written()
   {
      if (sync() == 0 && !std::ferror(stdout) && std::cout)
         return true;
      std::cerr << "log2tree: write error on standard output" << (reason_ ? ": " + errno_reason(reason_) : "")
                << std::endl;
      return false;
   }

private:
   int_type overflow(int_type c) override
   {
      if (traits_type::eq_int_type(c, traits_type::eof()))
         return traits_type::not_eof(c);
      errno = 0;
      const int_type put = inner_->sputc(traits_type::to_char_type(c));
      if (traits_type::eq_int_type(put, traits_type::eof()))
         note_failure();
      return put;
   }
   std::streamsize xsputn(const char *text, std::streamsize n) override
   {
      errno = 0;
      const std::streamsize put = inner_->sputn(text, n);
      if (put < n)
         note_failure();
      return put;
   }
   int sync() override
   {
      errno = 0;
      const int synced = inner_->pubsync() == 0 && std::fflush(stdout) == 0 ? 0 : -1;
      if (synced != 0)
         note_failure();
      return synced;
   }
   void note_failure()
   {
      if (reason_ == 0)
         reason_ = errno;
   }

   std::streambuf *inner_;
   int reason_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
   keep_buffers_in_heap();
   size_thread_stacks();
#ifdef SIGPIPE
   // A pipe on standard output whose reader has gone is a write error that the run reports, not a
   // signal that ends it before its tree is in place.
   std::signal(SIGPIPE, SIG_IGN);
#endif
   standard_output output;
   const command_line command = parse_command_line(command_line_arguments(argc, argv));
   switch (command.what) {
   case command_line::action::help:
      std::cout << usage_text();
      return output.written() ? 0 : run_output_failed;
   case command_line::action::version:
      std::cout << version_text() << '\n';
      return output.written() ? 0 : run_output_failed;
   case command_line::action::usage_error:
      std::cerr << "log2tree: " << command.error << std::endl;
      return usage_error_status;
   case command_line::action::run:
      break;
   }
   run_status status = guarded_run([&] { return convert_log(command.options); });
   if (status != run_log_not_opened && command.options.pause)
      pause_console();
   // The tree is in place by now: a failed dialogue changes the status, never the file.
   if (!output.written() && status == run_done)
      status = run_output_failed;
   return status;
}

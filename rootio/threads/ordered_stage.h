// ordered_stage.h - jobs run on a few worker threads and handed back in the order they were pushed.
//
// One thread, the owner, pushes jobs and pops them; the workers run work(job) on them, several jobs
// at a time, and pop() gives each job back once it is done, oldest first, so what the owner does
// with the results is what one thread would do. At most max_jobs jobs are in flight (pushed, not
// yet popped): the owner pops before it pushes again, which bounds the memory of the stage.
//
// Faults: a worker that can't be started (std::system_error from std::thread) is left out; with no
// worker at all, push() runs the job on the owner's thread. The first exception that work() throws
// on a worker (std::bad_alloc included) stops the stage, no further job starts, and push(), pop()
// and try_pop() rethrow it on the owner's thread. cancel() (also the destructor's first step) stops
// the stage and joins every worker; jobs still in flight are dropped, never run.
//
// Signals: the workers block the signals of handled_signals.h (on POSIX), so that the program's
// handlers for them run on a thread that is not in the middle of a job.
//
// Wake-ups are broadcasts: the C library of Debian 12 and others (glibc 2.36 there; its bug
// 25847) can lose a pthread_cond_signal among several waiters, and a job pushed while every worker
// slept then never started: a run that never ended. Waking every idle worker costs only while
// workers are idle.
#ifndef ROOTIO_ORDERED_STAGE_H
#define ROOTIO_ORDERED_STAGE_H

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "handled_signals.h"

namespace rootio {

template <class Job>
class ordered_stage {
public:
   // Runs work(job) for each job pushed, on up to `workers` threads; jobs come out of pop() in push
   // order. At most max_jobs jobs in flight (pushed, not yet popped; 0 counts as 1). Threads that
   // can't start (std::system_error) are left out; with none, push() runs the job on the calling
   // thread.
   ordered_stage(unsigned workers, std::size_t max_jobs, std::function<void(Job &)> work)
      : fWork(std::move(work)), fSlots(max_jobs ? max_jobs : 1)
   {
      signal_block blocked; // the workers inherit the mask
      (void)blocked;
      fThreads.reserve(workers);
      for (unsigned i = 0; i < workers; ++i) {
         try {
            fThreads.emplace_back([this] { run(); });
         } catch (const std::system_error &) {
            break; // go on with the ones that did start
         }
      }
   }
   // cancel(), then every worker joined.
   ~ordered_stage() { cancel(); }
   ordered_stage(const ordered_stage &) = delete;
   ordered_stage &operator=(const ordered_stage &) = delete;

   // The threads that did start.
   unsigned workers() const { return static_cast<unsigned>(fThreads.size()); }
   // Jobs pushed and not yet popped.
   std::size_t in_flight() const { return fTail - fHead; }
   // max_jobs jobs in flight: pop before the next push.
   bool full() const { return in_flight() >= fSlots.size(); }

   // Queues the job (requires !full()); rethrows a pending worker exception. After cancel() the
   // job is dropped.
   void push(Job job)
   {
      if (full())
         throw std::logic_error("ordered_stage: push on a full stage");
      if (fCancelled)
         return;
      slot &s = fSlots[fTail % fSlots.size()];
      if (fThreads.empty()) {
         fWork(job); // an exception leaves the job out
         s.job.emplace(std::move(job));
         s.done = true;
         ++fTail;
         return;
      }
      {
         std::lock_guard<std::mutex> hold(fLock);
         if (fError)
            std::rethrow_exception(fError);
         s.job.emplace(std::move(job));
         s.done = false;
         ++fTail;
      }
      fWorkCond.notify_all();
   }

   // The oldest job once done (waits); nullopt if nothing is in flight. Rethrows the first worker
   // exception.
   std::optional<Job> pop() { return take(true); }
   // The same without waiting: nullopt also when the oldest job isn't done yet.
   std::optional<Job> try_pop() { return take(false); }

   // No job starts any more; the jobs in flight are dropped and every worker is joined. The stage
   // stays empty after it: push() drops its job, pop() gives nullopt.
   void cancel()
   {
      {
         std::lock_guard<std::mutex> hold(fLock);
         fStopped = true;
      }
      fCancelled = true;
      fWorkCond.notify_all();
      for (std::thread &t : fThreads)
         if (t.joinable())
            t.join();
      for (; fHead != fTail; ++fHead)
         fSlots[fHead % fSlots.size()].job.reset();
   }

private:
   struct slot {
      std::optional<Job> job;
      bool done = false; // under fLock while workers run
   };

   // Blocks the signals that the program handles for the scope (the threads started in it keep
   // them blocked).
   using signal_block = block_handled_signals;

   std::optional<Job> take(bool wait)
   {
      if (fHead == fTail || fCancelled)
         return std::nullopt;
      slot &s = fSlots[fHead % fSlots.size()];
      if (!fThreads.empty()) {
         std::unique_lock<std::mutex> hold(fLock);
         if (!wait && !s.done && !fError)
            return std::nullopt;
         fDoneCond.wait(hold, [&] { return s.done || fError; });
         if (fError)
            std::rethrow_exception(fError);
      }
      std::optional<Job> job(std::move(s.job));
      s.job.reset();
      ++fHead;
      return job;
   }

   void run()
   {
      std::unique_lock<std::mutex> hold(fLock);
      for (;;) {
         fWorkCond.wait(hold, [&] { return fStopped || fNext != fTail; });
         if (fStopped)
            return;
         slot &s = fSlots[fNext % fSlots.size()];
         ++fNext;
         hold.unlock();
         // The job is this thread's alone until it is marked done.
         std::exception_ptr error;
         try {
            fWork(*s.job);
         } catch (...) {
            error = std::current_exception();
         }
         hold.lock();
         if (error) {
            if (!fError)
               fError = error;
            fStopped = true;
            fWorkCond.notify_all();
         } else {
            s.done = true;
         }
         fDoneCond.notify_all();
      }
   }

   std::function<void(Job &)> fWork;
   std::vector<slot> fSlots;  // a ring: job number n in fSlots[n % size]
   std::size_t fHead = 0;     // oldest job in flight (the owner's)
   std::size_t fTail = 0;     // next job number pushed (written by the owner under fLock)
   bool fCancelled = false;   // the owner's
   std::vector<std::thread> fThreads;

   std::mutex fLock;
   std::condition_variable fWorkCond; // a job was pushed, or stop
   std::condition_variable fDoneCond; // a job is done, or a worker failed
   std::size_t fNext = 0;             // next job number to start
   bool fStopped = false;             // no job starts any more
   std::exception_ptr fError;         // the first exception of a worker
};

} // namespace rootio

#endif

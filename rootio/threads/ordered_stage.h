// ordered_stage.h - jobs run on the run's worker pool and handed back in the order they were pushed.
//
// One thread, the owner, pushes jobs and pops them; the pool's workers run work(job) on them, up to
// the stage's limit at a time (1: one after another, in push order), and pop() gives each job back
// once it is done, oldest first, so what the owner does with the results is what one thread would
// do. At most max_jobs jobs are in flight (pushed, not yet popped): the owner pops before it pushes
// again, which bounds the memory of the stage. While the owner waits for the oldest job, it runs
// the stage's next waiting job itself, so that it is one of the pool's threads rather than idle. A
// job waits only while every worker is busy (an idle one is woken for each job pushed), so the
// owner helps only where the workers are what the run waits for.
//
// Faults: with no worker in the pool (none could start, or none was asked for), push() runs the job
// on the owner's thread. The first exception that work() throws (std::bad_alloc included) stops the
// stage, no further job starts, and push(), pop() and try_pop() rethrow it on the owner's thread.
// cancel() (also the destructor's first step) stops the stage and waits for its running jobs; jobs
// still waiting are dropped, never run.
#ifndef ROOTIO_ORDERED_STAGE_H
#define ROOTIO_ORDERED_STAGE_H

#include "worker_pool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace rootio {

template <class Job>
class ordered_stage final : private pool_stage {
public:
   // As many of the stage's jobs at once as the pool has threads.
   static constexpr unsigned any = ~0u;

   // Runs work(job) for each job pushed, at most `concurrency` at once on the pool's workers (0: on
   // the calling thread, inside push()); jobs come out of pop() in push order. At most max_jobs
   // jobs in flight (0 counts as 1).
   // With wake_after above 1, a push wakes an idle worker only once that many jobs wait: for
   // short jobs, of which one worker then runs a batch (a wake-up costs the pusher as much as a
   // short job); a job that waits meanwhile is taken by a worker that comes free, or by the owner.
   // The jobs of a stage ranked ahead start before those of the others (worker_pool.h).
   ordered_stage(worker_pool &pool, unsigned concurrency, std::size_t max_jobs, std::function<void(Job &)> work,
                 std::size_t wake_after = 1, stage_rank rank = stage_rank::in_turn)
      : pool_stage(rank), fPool(pool), fWork(std::move(work)), fSlots(max_jobs ? max_jobs : 1), fConcurrency(concurrency),
        fInline(concurrency == 0 || pool.workers() == 0), fWakeAfter(wake_after ? wake_after : 1)
   {
      if (!fInline)
         fPool.attach(this);
   }
   // cancel(), then the stage leaves the pool.
   ~ordered_stage()
   {
      cancel();
      if (!fInline)
         fPool.detach(this);
   }

   // The pool's threads that may run the stage's jobs at once besides the owner: 0 when they run
   // inside push().
   unsigned workers() const { return fInline ? 0 : std::min(fConcurrency, fPool.workers()); }
   // Jobs pushed and not yet popped.
   std::size_t in_flight() const { return fTail - fHead; }
   // max_jobs jobs in flight: pop before the next push.
   bool full() const { return in_flight() >= fSlots.size(); }

   // Queues the job (requires !full()); rethrows a pending exception of the stage's jobs. After
   // cancel() the job is dropped.
   void push(Job job)
   {
      if (full())
         throw std::logic_error("ordered_stage: push on a full stage");
      if (fCancelled)
         return;
      slot &s = fSlots[fTail % fSlots.size()];
      if (fInline) {
         fWork(job); // an exception leaves the job out
         s.job.emplace(std::move(job));
         s.done = true;
         ++fTail;
         return;
      }
      worker_pool::wake_up wake; // after the lock's release
      {
         const std::unique_lock<std::mutex> hold = fPool.locked();
         if (fError)
            std::rethrow_exception(fError);
         s.job.emplace(std::move(job));
         s.done = false;
         s.ticket = fPool.next_ticket();
         ++fTail;
         // A stage at its limit needs no worker now: the job waits for one of the stage's to end.
         if (fRunning < fConcurrency && fTail - fNext >= fWakeAfter)
            fPool.work_pushed(wake);
      }
   }

   // The oldest job once done (waits); nullopt if nothing is in flight. Rethrows the first
   // exception of the stage's jobs.
   std::optional<Job> pop() { return take(true); }
   // The same without waiting: nullopt also when the oldest job isn't done yet.
   std::optional<Job> try_pop() { return take(false); }

   // No job starts any more; the jobs running are waited for, the others dropped. The stage stays
   // empty after it: push() drops its job, pop() gives nullopt.
   void cancel()
   {
      if (!fInline) {
         std::unique_lock<std::mutex> hold(fPool.lock());
         fStopped = true;
         while (fRunning > 0)
            fPool.wait_for_a_job(hold);
      }
      fCancelled = true;
      for (; fHead != fTail; ++fHead)
         fSlots[fHead % fSlots.size()].job.reset();
   }

private:
   struct slot {
      std::optional<Job> job;
      bool done = false;        // under the pool's lock
      std::uint64_t ticket = 0; // its place in the pool's order
   };

   std::optional<Job> take(bool wait)
   {
      if (fHead == fTail || fCancelled)
         return std::nullopt;
      slot &s = fSlots[fHead % fSlots.size()];
      if (!fInline) {
         worker_pool::wake_up wake; // after the lock's release
         std::unique_lock<std::mutex> hold = fPool.locked();
         if (!wait && !s.done && !fError)
            return std::nullopt;
         bool helped = false;
         std::uint64_t ticket;
         while (!s.done && !fError) {
            if (startable(ticket)) {
               run_next(hold); // the owner takes a waiting job itself
               helped = true;
            } else {
               fPool.wait_for_a_job(hold);
            }
         }
         // A job that could not start while the owner ran one of the stage's (a stage of one job
         // at a time) goes to a worker now.
         if (helped && startable(ticket))
            fPool.work_pushed(wake);
         const std::exception_ptr error = fError; // written by workers under the lock
         hold.unlock();
         if (error)
            std::rethrow_exception(error);
      }
      std::optional<Job> job(std::move(s.job));
      s.job.reset();
      ++fHead;
      return job;
   }

   bool startable(std::uint64_t &ticket) const override
   {
      if (fStopped || fNext == fTail || fRunning >= fConcurrency)
         return false;
      ticket = fSlots[fNext % fSlots.size()].ticket;
      return true;
   }

   void run_next(std::unique_lock<std::mutex> &hold) override
   {
      slot &s = fSlots[fNext % fSlots.size()];
      ++fNext;
      ++fRunning;
      hold.unlock();
      // The job is this thread's alone until it is marked done.
      std::exception_ptr error;
      try {
         fWork(*s.job);
      } catch (...) {
         error = std::current_exception();
      }
      worker_pool::take(hold);
      --fRunning;
      if (error) {
         if (!fError)
            fError = error;
         fStopped = true;
      } else {
         s.done = true;
      }
      worker_pool::wake_up wake;
      fPool.job_ended(wake);
      if (wake.pending()) {
         // Once the lock is released the stage may go (its owner saw the job end): only the pool
         // and this call's own state are used after it.
         hold.unlock();
         wake.now();
         worker_pool::take(hold);
      }
   }

   worker_pool &fPool;
   std::function<void(Job &)> fWork;
   std::vector<slot> fSlots;  // a ring: job number n in fSlots[n % size]
   std::size_t fHead = 0;     // oldest job in flight (the owner's)
   std::size_t fTail = 0;     // next job number pushed (written by the owner under the lock)
   bool fCancelled = false;   // the owner's
   const unsigned fConcurrency;
   const bool fInline;        // jobs run inside push()
   const std::size_t fWakeAfter; // jobs waiting before a push wakes a worker

   // Under the pool's lock:
   std::size_t fNext = 0;     // next job number to start
   unsigned fRunning = 0;     // jobs running
   bool fStopped = false;     // no job starts any more
   std::exception_ptr fError; // the first exception of a job
};

} // namespace rootio

#endif

// worker_pool.h - the threads that every parallel stage of a run shares.
//
// A run has one pool: its workers run the jobs of every ordered stage (ordered_stage.h) attached to
// it, reading and parsing the log, filling columns, sealing records, writing them. The thread that
// owns a stage counts as one of the run's threads too: while it waits for a job of its stage, it
// runs that stage's next waiting job itself rather than sleep. So a pool of N - 1 workers and its
// owner keep at most N cores busy, however many stages there are.
//
// A worker takes the waiting job that was pushed first, over all the stages whose limit of jobs
// running at once allows one more, so that the oldest work, which every later stage waits for, is
// never left behind; the jobs of a stage ranked `ahead` go before all others: the log's blocks,
// which the owner takes one after another (a block parsed late stops it, while a record sealed late
// waits in a stage that holds many), and the file's writes, one at a time, which would otherwise
// trail the seals. Jobs never wait for other jobs: each runs to its end once started.
//
// Faults: a worker that can't be started (std::system_error) is left out; with no worker at all,
// the stages run their jobs on the owner's thread. Workers start with the program's handled
// signals blocked (handled_signals.h), so that its handlers run on a thread that is not inside a
// job.
//
// A job pushed wakes one idle worker, not all of them: each idle worker waits on a condition of its
// own, and is taken off the idle list when it is woken. (Signalling one of several waiters on one
// condition is what the C library of Debian 12 and others can lose, glibc 2.36 there, its bug
// 25847; and waking every idle worker for each job made a convoy of them on the pool's lock.)
#ifndef ROOTIO_WORKER_POOL_H
#define ROOTIO_WORKER_POOL_H

#include "handled_signals.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace rootio {

class worker_pool;

// Whose waiting jobs a free worker takes first (see above).
enum class stage_rank { ahead, in_turn };

// What the pool sees of a stage. Every call is made with the pool's lock held.
class pool_stage {
public:
   pool_stage(const pool_stage &) = delete;
   pool_stage &operator=(const pool_stage &) = delete;

protected:
   explicit pool_stage(stage_rank rank) : fRank(rank) {}
   ~pool_stage() = default;

private:
   friend class worker_pool;
   const stage_rank fRank;
   // Whether a job waits and may start now; its ticket (push order over the whole pool) if so.
   virtual bool startable(std::uint64_t &ticket) const = 0;
   // Starts the next job: unlocks hold while it runs, holds it again after.
   virtual void run_next(std::unique_lock<std::mutex> &hold) = 0;
};

class worker_pool {
public:
   // Starts `workers` threads (those that can't start are left out).
   explicit worker_pool(unsigned workers = 0) { start(workers); }
   // Joins the workers. Every stage must be gone before.
   ~worker_pool() { stop(); }
   worker_pool(const worker_pool &) = delete;
   worker_pool &operator=(const worker_pool &) = delete;

   // The pool of the process: ROOT::EnableImplicitMT sizes it, and the converter's reader uses it.
   static worker_pool &shared()
   {
      static worker_pool pool;
      return pool;
   }

   // Joins the workers and starts `workers` new ones. Between runs: no stage may be attached.
   void resize(unsigned workers)
   {
      stop();
      start(workers);
   }
   // The threads that did start.
   unsigned workers() const { return static_cast<unsigned>(fThreads.size()); }

   // For the stages.
   std::mutex &lock() { return fLock; }
   // Takes the pool's lock into hold (of lock(), not holding it). It is held for a few steps of
   // bookkeeping at a time, so a thread that finds it taken tries again for a while before it
   // sleeps on it: a sleeper costs the one releasing the lock a wake-up, which many threads taking
   // it turn into a wake-up for nearly every release.
   static void take(std::unique_lock<std::mutex> &hold)
   {
      for (int i = 0; i < kTriesBeforeSleep; ++i) {
         if (hold.try_lock())
            return;
         cpu_pause();
      }
      hold.lock();
   }
   // The pool's lock, taken as take() does.
   std::unique_lock<std::mutex> locked()
   {
      std::unique_lock<std::mutex> hold(fLock, std::defer_lock);
      take(hold);
      return hold;
   }
   void attach(pool_stage *stage)
   {
      std::lock_guard<std::mutex> hold(fLock);
      fStages.push_back(stage);
   }
   void detach(pool_stage *stage)
   {
      std::lock_guard<std::mutex> hold(fLock);
      for (auto it = fStages.begin(); it != fStages.end(); ++it)
         if (*it == stage) {
            fStages.erase(it);
            break;
         }
   }
   // Under the lock: the number that orders a job pushed now.
   std::uint64_t next_ticket() { return fTickets++; }
   // An idle worker: it waits on a condition of its own.
   struct idle_worker {
      std::condition_variable cond;
      bool woken = false; // under fLock
   };
   // A worker to wake once the pool's lock is released: woken under it, the worker would only wait
   // again for the lock, and the one releasing it would have to wake it a second time.
   class wake_up {
   public:
      wake_up() = default;
      wake_up(const wake_up &) = delete;
      wake_up &operator=(const wake_up &) = delete;
      ~wake_up() { now(); }
      // Outside the lock.
      void now();
      bool pending() const { return fWorker || fDone; }

   private:
      friend class worker_pool;
      idle_worker *fWorker = nullptr;
      std::condition_variable *fDone = nullptr;
   };
   // Under the lock, after a push: an idle worker, if there is one, comes to look once `wake` is
   // done.
   void work_pushed(wake_up &wake)
   {
      if (fIdle.empty() || wake.fWorker)
         return;
      idle_worker *w = fIdle.back();
      fIdle.pop_back();
      w->woken = true;
      wake.fWorker = w;
   }
   // Under the lock, after a job ended: an owner waiting for one looks again once `wake` is done.
   void job_ended(wake_up &wake)
   {
      if (fDoneWaiters > 0)
         wake.fDone = &fDoneCond;
   }
   // Waits, under the lock, for the end of a job anywhere in the pool.
   void wait_for_a_job(std::unique_lock<std::mutex> &hold)
   {
      ++fDoneWaiters;
      fDoneCond.wait(hold);
      --fDoneWaiters;
   }

private:
   static constexpr int kTriesBeforeSleep = 50;

   static void cpu_pause()
   {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      asm volatile("yield");
#endif
   }

   void start(unsigned workers)
   {
      fStop = false;
      const block_handled_signals blocked; // the workers inherit the mask
      fThreads.reserve(workers);
      fIdle.reserve(workers); // going idle never allocates
      for (unsigned i = 0; i < workers; ++i) {
         try {
            fThreads.emplace_back([this] { run(); });
         } catch (const std::system_error &) {
            break; // go on with the ones that did start
         }
      }
   }

   void stop()
   {
      {
         std::lock_guard<std::mutex> hold(fLock);
         fStop = true;
         for (idle_worker *w : fIdle) {
            w->woken = true;
            w->cond.notify_all();
         }
         fIdle.clear();
      }
      for (std::thread &t : fThreads)
         if (t.joinable())
            t.join();
      fThreads.clear();
   }

   // The stage whose waiting job goes first, of those that may start one; null if none.
   pool_stage *pick() const
   {
      pool_stage *best = nullptr;
      std::uint64_t best_ticket = 0;
      for (pool_stage *stage : fStages) {
         std::uint64_t ticket;
         if (!stage->startable(ticket))
            continue;
         if (!best || (stage->fRank == best->fRank ? ticket < best_ticket : stage->fRank == stage_rank::ahead)) {
            best = stage;
            best_ticket = ticket;
         }
      }
      return best;
   }

   void run()
   {
      idle_worker self;
      std::unique_lock<std::mutex> hold = locked();
      while (!fStop) {
         if (pool_stage *stage = pick()) {
            stage->run_next(hold);
            continue;
         }
         self.woken = false;
         fIdle.push_back(&self);
         self.cond.wait(hold, [&] { return self.woken; });
      }
   }

   std::mutex fLock;
   std::condition_variable fDoneCond; // a job ended
   unsigned fDoneWaiters = 0;         // under fLock: threads waiting on fDoneCond
   std::vector<idle_worker *> fIdle;  // under fLock: workers waiting for a job
   std::vector<pool_stage *> fStages; // under fLock
   std::uint64_t fTickets = 0;        // under fLock
   bool fStop = false;                // under fLock
   std::vector<std::thread> fThreads;
};

inline void worker_pool::wake_up::now()
{
   // A worker woken stays in run() until the pool stops, which no stage outlives: its condition is
   // still there.
   if (fWorker)
      fWorker->cond.notify_all(); // its only waiter
   if (fDone)
      fDone->notify_all();
   fWorker = nullptr;
   fDone = nullptr;
}

} // namespace rootio

#endif

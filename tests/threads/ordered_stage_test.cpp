// Unit tests of the ordered stage on a worker pool: order under random job times, stages that run
// one job at a time, several stages on one pool and their ranks, faults of jobs, cancel, a full
// stage, workers that can't start, and no or one worker.
#include "handled_signals.h"
#include "ordered_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define STAGE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define STAGE_TEST_SANITIZED 1
#endif

// Thread starts that fail: this program's pthread_create comes before the C library's, so that
// std::thread sees EAGAIN (as under a process limit) once gStartsLeft starts are used up.
#if defined(__GLIBC__) && !defined(STAGE_TEST_SANITIZED)
#define STAGE_TEST_FAILING_STARTS 1
#include <cerrno>
#include <dlfcn.h>
#include <pthread.h>
namespace {
std::atomic<int> gStartsLeft{-1}; // -1: no limit
}
extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg) noexcept
{
   using create_fn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
   static const create_fn real = reinterpret_cast<create_fn>(dlsym(RTLD_NEXT, "pthread_create"));
   if (gStartsLeft.load() == 0)
      return EAGAIN;
   if (gStartsLeft.load() > 0)
      --gStartsLeft;
   return real(thread, attr, start, arg);
}
#endif

namespace {

using rootio::ordered_stage;
using rootio::worker_pool;
constexpr unsigned any = ordered_stage<int>::any;

struct job {
   int number = 0;
   int result = 0;
   std::thread::id ran_on;
};

// Pushes count jobs numbered 0... through the stage, popping whenever it is full, and gives them in
// the order pop() gave them.
std::vector<job> run_all(ordered_stage<job> &stage, int count)
{
   std::vector<job> out;
   for (int i = 0; i < count; ++i) {
      if (stage.full())
         out.push_back(*stage.pop());
      job j;
      j.number = i;
      stage.push(j);
      while (std::optional<job> done = stage.try_pop())
         out.push_back(*done);
   }
   while (std::optional<job> done = stage.pop())
      out.push_back(*done);
   return out;
}

// A gate the jobs wait at until it is opened.
class gate {
public:
   void wait()
   {
      std::unique_lock<std::mutex> hold(fLock);
      ++fWaiting;
      fCond.notify_all();
      fCond.wait(hold, [&] { return fOpen; });
   }
   void wait_for_waiting(int n)
   {
      std::unique_lock<std::mutex> hold(fLock);
      fCond.wait(hold, [&] { return fWaiting >= n; });
   }
   void open()
   {
      std::lock_guard<std::mutex> hold(fLock);
      fOpen = true;
      fCond.notify_all();
   }

private:
   std::mutex fLock;
   std::condition_variable fCond;
   int fWaiting = 0;
   bool fOpen = false;
};

TEST(OrderedStage, KeepsPushOrderUnderRandomJobTimes)
{
   struct shape {
      unsigned workers;
      unsigned concurrency;
      std::size_t max_jobs;
   };
   for (shape s : {shape{0, any, 1}, shape{1, any, 1}, shape{1, any, 5}, shape{3, any, 2}, shape{4, any, 16},
                   shape{8, any, 3}, shape{4, 1, 16}, shape{4, 2, 16}, shape{4, 0, 4}}) {
      SCOPED_TRACE(testing::Message() << s.workers << " workers, at most " << s.concurrency << " at once, "
                                      << s.max_jobs << " in flight");
      worker_pool pool(s.workers);
      std::atomic<int> running{0}, most{0};
      ordered_stage<job> stage(pool, s.concurrency, s.max_jobs, [&](job &j) {
         int now = ++running;
         for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
         }
         std::minstd_rand random(static_cast<unsigned>(j.number));
         std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
         j.result = j.number * 3 + 1;
         j.ran_on = std::this_thread::get_id();
         --running;
      });
      const bool on_owner = s.workers == 0 || s.concurrency == 0;
      EXPECT_EQ(stage.workers(), on_owner ? 0u : std::min(s.workers, s.concurrency));
      std::vector<job> out = run_all(stage, 400);
      ASSERT_EQ(out.size(), 400u);
      for (int i = 0; i < 400; ++i) {
         EXPECT_EQ(out[i].number, i);
         EXPECT_EQ(out[i].result, i * 3 + 1);
      }
      // The owner takes jobs too while it waits: one more than the workers at most.
      EXPECT_LE(most.load(), static_cast<int>(on_owner ? 1u : std::min(s.workers + 1, s.concurrency)));
      EXPECT_LE(static_cast<std::size_t>(most.load()), s.max_jobs);
      EXPECT_FALSE(stage.pop().has_value());
      if (on_owner) { // on the calling thread, inside push()
         for (const job &j : out)
            EXPECT_EQ(j.ran_on, std::this_thread::get_id());
      } else if (s.max_jobs > 2) { // with room for jobs ahead, the workers take some of them
         EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const job &j) { return j.ran_on != std::this_thread::get_id(); }));
      }
   }
}

// Stages on one pool share its workers, and each keeps its own order and limit; the pool's threads
// are all there is.
TEST(OrderedStage, StagesShareOnePool)
{
   worker_pool pool(3);
   std::mutex lock;
   std::vector<std::thread::id> threads;
   const auto note = [&] {
      std::lock_guard<std::mutex> hold(lock);
      if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
         threads.push_back(std::this_thread::get_id());
   };
   std::atomic<int> serial_running{0};
   bool serial_overlapped = false;
   ordered_stage<job> serial(pool, 1, 6, [&](job &j) {
      note();
      if (++serial_running > 1)
         serial_overlapped = true;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      j.result = j.number + 1000;
      --serial_running;
   });
   ordered_stage<job> parallel(pool, any, 12, [&](job &j) {
      note();
      std::this_thread::sleep_for(std::chrono::microseconds(80));
      j.result = j.number * 2;
   });
   std::vector<int> from_serial, from_parallel;
   for (int i = 0; i < 300; ++i) {
      if (serial.full())
         from_serial.push_back(serial.pop()->result);
      if (parallel.full())
         from_parallel.push_back(parallel.pop()->result);
      serial.push(job{i, 0, {}});
      parallel.push(job{i, 0, {}});
   }
   while (std::optional<job> j = serial.pop())
      from_serial.push_back(j->result);
   while (std::optional<job> j = parallel.pop())
      from_parallel.push_back(j->result);
   ASSERT_EQ(from_serial.size(), 300u);
   ASSERT_EQ(from_parallel.size(), 300u);
   for (int i = 0; i < 300; ++i) {
      EXPECT_EQ(from_serial[i], i + 1000);
      EXPECT_EQ(from_parallel[i], i * 2);
   }
   EXPECT_FALSE(serial_overlapped);
   EXPECT_LE(threads.size(), 4u); // three workers and the owner
}

// A free worker takes the waiting jobs of a stage ranked ahead before the older ones of a stage in
// turn, and those in push order again after them.
TEST(OrderedStage, StageRankedAheadStartsFirst)
{
   worker_pool pool(1);
   ASSERT_EQ(pool.workers(), 1u); // else the first job would wait for ever, inside push()
   gate first_job;
   std::mutex lock;
   std::vector<int> started; // in turn: the job's number, ahead: 100 and up
   std::atomic<int> finished{0};
   const auto note = [&](int what) {
      std::lock_guard<std::mutex> hold(lock);
      started.push_back(what);
   };
   ordered_stage<job> in_turn(pool, any, 8, [&](job &j) {
      note(j.number);
      if (j.number == 0)
         first_job.wait();
      ++finished;
   });
   ordered_stage<job> ahead(
      pool, any, 8,
      [&](job &j) {
         note(100 + j.number);
         ++finished;
      },
      1, rootio::stage_rank::ahead);
   in_turn.push(job{0, 0, {}});
   first_job.wait_for_waiting(1); // the one worker is busy
   for (int i = 1; i <= 3; ++i)
      in_turn.push(job{i, 0, {}});
   for (int i = 0; i < 3; ++i)
      ahead.push(job{i, 0, {}});
   first_job.open();
   while (finished.load() < 7) // the worker alone runs them: no pop, whose wait would help
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
   EXPECT_EQ(started, (std::vector<int>{0, 100, 101, 102, 1, 2, 3}));
   for (int i = 0; i <= 3; ++i)
      EXPECT_EQ(in_turn.pop()->number, i);
   for (int i = 0; i < 3; ++i)
      EXPECT_EQ(ahead.pop()->number, i);
}

// A stage that wakes a worker only once several jobs wait still gives every job back, in order,
// when fewer than that ever wait: the owner, or a worker that comes free, runs them.
TEST(OrderedStage, JobsThatWakeNoWorkerStillRun)
{
   for (std::size_t jobs : {1u, 5u, 40u}) {
      SCOPED_TRACE(testing::Message() << jobs << " jobs, a worker woken per 16");
      worker_pool pool(3);
      ordered_stage<job> stage(pool, 1, 64, [](job &j) { j.result = j.number + 7; }, 16);
      for (std::size_t i = 0; i < jobs; ++i)
         stage.push(job{static_cast<int>(i), 0, {}});
      for (std::size_t i = 0; i < jobs; ++i) {
         std::optional<job> j = stage.pop();
         ASSERT_TRUE(j.has_value());
         EXPECT_EQ(j->result, static_cast<int>(i) + 7);
      }
      EXPECT_FALSE(stage.pop().has_value());
   }
}

// A worker's exception, whichever type, reaches the owner at pop() and at the next push(); no job
// starts after it, and the stage ends with its workers joined.
TEST(OrderedStage, CarriesTheFirstWorkerException)
{
   struct fault {
      const char *name;
      std::function<void()> raise;
   };
   const fault faults[] = {
      {"runtime_error", [] { throw std::runtime_error("deflate failed"); }},
      {"bad_alloc", [] { throw std::bad_alloc(); }},
   };
   for (unsigned workers : {0u, 1u, 4u}) {
      for (const fault &f : faults) {
         SCOPED_TRACE(testing::Message() << f.name << " on " << workers << " workers");
         std::atomic<int> started{0};
         worker_pool pool(workers);
         ordered_stage<job> stage(pool, any, 8, [&](job &j) {
            ++started;
            if (j.number == 20)
               f.raise();
         });
         int popped = 0;
         bool caught = false;
         try {
            std::vector<job> out;
            for (int i = 0; i < 1000; ++i) {
               if (stage.full()) {
                  EXPECT_EQ(stage.pop()->number, popped);
                  ++popped;
               }
               job j;
               j.number = i;
               stage.push(j);
            }
            while (stage.pop())
               ++popped;
         } catch (const std::bad_alloc &) {
            caught = std::string(f.name) == "bad_alloc";
         } catch (const std::runtime_error &e) {
            caught = std::string(e.what()) == "deflate failed";
         }
         EXPECT_TRUE(caught);
         EXPECT_LE(popped, 20);
         const int started_at_fault = started.load();
         if (workers > 0) { // the exception stays until the owner cancels
            EXPECT_ANY_THROW(stage.pop());
            EXPECT_ANY_THROW(stage.push(job{}));
         }
         stage.cancel();
         EXPECT_FALSE(stage.pop().has_value());
         // Once the owner has seen the fault, only jobs that other threads had taken may still
         // run; job 20 and at most 7 after it were in flight.
         EXPECT_LE(started.load(), started_at_fault + static_cast<int>(workers));
         EXPECT_LE(started.load(), 28);
      }
   }
}

TEST(OrderedStage, CancelDropsJobsInFlightAndJoinsWorkers)
{
   gate hold;
   std::atomic<int> started{0}, finished{0};
   {
      worker_pool pool(2);
      ordered_stage<job> stage(pool, any, 10, [&](job &) {
         ++started;
         hold.wait();
         ++finished;
      });
      for (int i = 0; i < 10; ++i)
         stage.push(job{i, 0, {}});
      EXPECT_TRUE(stage.full());
      hold.wait_for_waiting(2); // both workers are inside a job
      std::thread opener([&] {
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         hold.open();
      });
      stage.cancel(); // waits for the two running jobs, starts none of the other eight
      opener.join();
      EXPECT_EQ(started.load(), 2);
      EXPECT_EQ(finished.load(), 2);
      EXPECT_EQ(stage.in_flight(), 0u);
      EXPECT_FALSE(stage.try_pop().has_value());
      EXPECT_FALSE(stage.pop().has_value());
      stage.push(job{}); // dropped
      EXPECT_FALSE(stage.pop().has_value());
   }
   EXPECT_EQ(started.load(), 2);
}

TEST(OrderedStage, DestructorCancelsJobsThatNeverStarted)
{
   std::atomic<int> started{0};
   gate hold;
   {
      worker_pool pool(1);
      ordered_stage<job> stage(pool, any, 4, [&](job &) {
         ++started;
         hold.wait();
      });
      for (int i = 0; i < 4; ++i)
         stage.push(job{i, 0, {}});
      hold.wait_for_waiting(1);
      hold.open();
   }
   EXPECT_GE(started.load(), 1);
   EXPECT_LE(started.load(), 4);
}

TEST(OrderedStage, FullStageWaitsForThePop)
{
   gate hold;
   worker_pool pool(3);
   ordered_stage<job> stage(pool, any, 3, [&](job &j) {
      if (j.number == 0)
         hold.wait();
      j.result = j.number;
   });
   for (int i = 0; i < 3; ++i) {
      EXPECT_FALSE(stage.full());
      stage.push(job{i, 0, {}});
   }
   EXPECT_TRUE(stage.full());
   EXPECT_THROW(stage.push(job{3, 0, {}}), std::logic_error);
   hold.wait_for_waiting(1);
   // Jobs 1 and 2 may be done, but the oldest isn't: nothing comes out.
   EXPECT_FALSE(stage.try_pop().has_value());
   EXPECT_TRUE(stage.full());
   hold.open();
   EXPECT_EQ(stage.pop()->result, 0);
   EXPECT_FALSE(stage.full());
   stage.push(job{3, 0, {}});
   for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(stage.pop()->result, i);
   EXPECT_FALSE(stage.pop().has_value());
}

TEST(OrderedStage, NoJobsGivesNothing)
{
   worker_pool pool(4);
   ordered_stage<job> stage(pool, any, 0, [](job &) {});
   EXPECT_EQ(stage.in_flight(), 0u);
   EXPECT_FALSE(stage.full());
   EXPECT_FALSE(stage.pop().has_value());
   EXPECT_FALSE(stage.try_pop().has_value());
   stage.push(job{}); // max_jobs 0 counts as 1
   EXPECT_TRUE(stage.full());
   EXPECT_TRUE(stage.pop().has_value());
}

TEST(OrderedStage, WorkersBlockTheHandledSignals)
{
#if defined(_WIN32)
   GTEST_SKIP() << "no signal masks";
#else
   std::atomic<bool> all_blocked{true};
   sigset_t before;
   pthread_sigmask(SIG_SETMASK, nullptr, &before);
   {
      // The owner, which takes jobs too, keeps its own mask: the workers' jobs are checked.
      const std::thread::id owner = std::this_thread::get_id();
      worker_pool pool(2);
      ordered_stage<job> stage(pool, any, 4, [&](job &) {
         if (std::this_thread::get_id() == owner)
            return;
         sigset_t mask;
         pthread_sigmask(SIG_SETMASK, nullptr, &mask);
         for (int sig : rootio::handled_signals)
            if (!sigismember(&mask, sig))
               all_blocked = false;
      });
      run_all(stage, 8);
   }
   EXPECT_TRUE(all_blocked.load());
   sigset_t after;
   pthread_sigmask(SIG_SETMASK, nullptr, &after);
   for (int sig : rootio::handled_signals)
      EXPECT_EQ(sigismember(&after, sig), sigismember(&before, sig)) << "signal " << sig;
#endif
}

// Whichever start fails, the stage goes on with the workers that did start, down to none (then
// the calling thread runs the jobs), and gives the same results.
TEST(OrderedStage, GoesOnWithTheWorkersThatStarted)
{
#if !defined(STAGE_TEST_FAILING_STARTS)
   GTEST_SKIP() << "thread starts can't be made to fail in this build";
#else
   for (int starts : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << starts << " of 4 starts succeed");
      gStartsLeft = starts;
      worker_pool pool(4);
      ordered_stage<job> stage(pool, any, 6, [](job &j) {
         j.result = j.number * 7;
         j.ran_on = std::this_thread::get_id();
      });
      gStartsLeft = -1;
      EXPECT_EQ(stage.workers(), static_cast<unsigned>(starts));
      std::vector<job> out = run_all(stage, 100);
      ASSERT_EQ(out.size(), 100u);
      for (int i = 0; i < 100; ++i)
         EXPECT_EQ(out[i].result, i * 7);
      if (starts == 0) {
         for (const job &j : out)
            EXPECT_EQ(j.ran_on, std::this_thread::get_id());
      }
   }
#endif
}

} // namespace

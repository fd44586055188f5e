// record_pipeline.cpp - the sealing and the writing of records, each an ordered stage on the pool.
#include "record_pipeline.h"

#include "codec.h"
#include "file_sink.h"
#include "rootio/testing.h"

#include <atomic>
#include <new>
#include <thread>

namespace rootio {

namespace {
// Records in flight: a few per thread, and never fewer than a round of a wide tree's baskets,
// since the baskets of a flat tree (or the pages of its columns) fill up within a few entries of
// each other (68 branches: below about 70 in flight the filling thread waits at every round). At
// most 128 records of a tree (2 x 32 kB each) or an RNTuple (up to 1 MB each, but sealed pages
// hold their sealed size only): memory stays flat whatever the length of the data and the
// thread count.
constexpr std::size_t kRecordsInFlight = 128;
// Placed records waiting to be written: the writes go to the page cache faster than records come,
// but they come a round at a time; the filling thread waits for the writes when the file's
// device is slower.
constexpr std::size_t kRecordsWriting = 80;
// A write takes a few microseconds, as long as waking a worker for it: a worker is woken once this
// many wait, and writes them one after another. Writes go before the seals waiting (the stage is
// ranked ahead): one at a time, they came last at the end of a run, and the run waited 1 ms for
// them after the last seal.
constexpr std::size_t kWritesPerWakeUp = 16;
// Records come a round at a time (a block's rows fill many baskets at once): a worker is woken for
// every fourth one to be sealed, and takes the others waiting with it, or a worker that comes free
// does. Waking one for each cost the filling thread 5.4 ms of a 200 000-row log at 15 threads, and
// the run 2 to 4 % of its time from 6 threads on (the same below).
constexpr std::size_t kSealsPerWakeUp = 4;
std::atomic<unsigned long> gSealedOnThreads{0};
} // namespace

std::size_t record_pipeline::max_records() { return kRecordsInFlight + kRecordsWriting; }

unsigned long testing::baskets_compressed_on_threads() { return gSealedOnThreads.load(); }

struct record_pipeline::sealer {
   explicit sealer(int s) : zip(s) {}
   codec zip;
   seal_scratch scratch;
   std::thread::id last_thread; // that sealed with it last, whose cache holds its state
};

record_pipeline::record_pipeline(file_sink &sink, bool parallel)
   : fSink(sink),
     fSeal(worker_pool::shared(), parallel ? ordered_stage<std::unique_ptr<record_job>>::any : 0, kRecordsInFlight,
           [this](std::unique_ptr<record_job> &job) { seal(*job); }, kSealsPerWakeUp),
     fWrite(worker_pool::shared(), parallel ? 1 : 0, kRecordsWriting,
            [this](std::unique_ptr<record_job> &job) { write(*job); }, kWritesPerWakeUp, stage_rank::ahead),
     fAhead(worker_pool::shared(), parallel ? ordered_stage<std::unique_ptr<record_job>>::any : 0, kRecordsInFlight,
            [this](std::unique_ptr<record_job> &job) {
               seal(*job);
               job->sealed = true;
            },
            kSealsPerWakeUp)
{
}

record_pipeline::~record_pipeline() { cancel(); }

void record_pipeline::cancel()
{
   fAhead.cancel();
   fSeal.cancel();
   fWrite.cancel();
}

std::unique_ptr<record_pipeline::sealer> record_pipeline::take_sealer(int setting)
{
   {
      // This thread's own sealer, else the one used last: a deflate state is a few hundred kB
      // (isa-l's hash and token buffers), which a sealer taken in turn by every thread brought
      // from another core's cache for every record.
      std::lock_guard<std::mutex> hold(fSealersLock);
      const std::thread::id self = std::this_thread::get_id();
      auto chosen = fSealers.end();
      for (auto it = fSealers.begin(); it != fSealers.end(); ++it)
         if ((*it)->zip.setting() == setting) {
            chosen = it;
            if ((*it)->last_thread == self)
               break;
         }
      if (chosen != fSealers.end()) {
         std::unique_ptr<sealer> s = std::move(*chosen);
         fSealers.erase(chosen);
         return s;
      }
   }
   auto s = std::make_unique<sealer>(setting);
   // Without its library state the record would be stored as it is: not the file of one thread.
   if (!s->zip.ready())
      throw std::bad_alloc();
   return s;
}

void record_pipeline::give_sealer(std::unique_ptr<sealer> s)
{
   std::lock_guard<std::mutex> hold(fSealersLock);
   fSealers.push_back(std::move(s)); // may throw bad_alloc: the sealer is then let go
}

void record_pipeline::seal(record_job &job)
{
   if (job.sealed)
      return;
   std::unique_ptr<sealer> s = take_sealer(job.setting);
   s->last_thread = std::this_thread::get_id();
   job.seal(s->zip, s->scratch);
   if (fSeal.workers() > 0)
      gSealedOnThreads.fetch_add(1, std::memory_order_relaxed);
   give_sealer(std::move(s));
}

void record_pipeline::write(record_job &job)
{
   // The sink is this stage's until drain().
   std::int64_t at = job.offset;
   fSink.write_at(at, job.head.data(), job.head.size());
   at += static_cast<std::int64_t>(job.head.size());
   fSink.write_at(at, job.body, job.body_bytes);
   at += static_cast<std::int64_t>(job.body_bytes);
   if (job.tail_bytes)
      fSink.write_at(at, job.tail, job.tail_bytes);
}

void record_pipeline::place(std::unique_ptr<record_job> job)
{
   job->owner->place(*job);
   hand_back_written(false);
   if (fWrite.full()) {
      std::unique_ptr<record_job> written = std::move(*fWrite.pop());
      written->owner->written(std::move(written));
   }
   fWrite.push(std::move(job));
   hand_back_written(false);
}

void record_pipeline::hand_back_written(bool wait)
{
   while (std::optional<std::unique_ptr<record_job>> done = wait ? fWrite.pop() : fWrite.try_pop()) {
      std::unique_ptr<record_job> &written = *done;
      written->owner->written(std::move(written));
   }
}

void record_pipeline::submit(std::unique_ptr<record_job> job)
{
   try {
      if (job->sealed && fSeal.in_flight() == 0) { // nothing before it to wait for, nothing to seal
         place(std::move(job));
         return;
      }
      // What is sealed already goes on to the file; a full stage waits for its oldest record.
      while (std::optional<std::unique_ptr<record_job>> done = fSeal.try_pop())
         place(std::move(*done));
      while (fSeal.full())
         place(std::move(*fSeal.pop()));
      fSeal.push(std::move(job));
      if (fSeal.workers() == 0) // sealed already: on to the file at once
         place(std::move(*fSeal.pop()));
   } catch (...) {
      cancel();
      throw;
   }
}

void record_pipeline::seal_ahead(std::unique_ptr<record_job> job)
{
   try {
      job->sealed = false;
      fAhead.push(std::move(job));
   } catch (...) {
      cancel();
      throw;
   }
}

std::unique_ptr<record_job> record_pipeline::take_sealed_ahead()
{
   try {
      std::optional<std::unique_ptr<record_job>> job = fAhead.pop();
      return job ? std::move(*job) : nullptr;
   } catch (...) {
      cancel();
      throw;
   }
}

void record_pipeline::drain()
{
   try {
      while (std::optional<std::unique_ptr<record_job>> done = fSeal.pop())
         place(std::move(*done));
      hand_back_written(true); // the file is the caller's again
   } catch (...) {
      cancel();
      throw;
   }
}

} // namespace rootio

// basket_pipeline.cpp - the compressor threads and the in-order hand-back.
#include "basket_pipeline.h"

#include "compression.h"
#include "file_sink.h"
#include "rootio/testing.h"

#include <algorithm>
#include <atomic>

namespace rootio {

namespace {
// Baskets in flight: a few per thread, and never fewer than a round of a wide tree's baskets,
// since the baskets of a flat tree fill up within a few entries of each other (68 branches:
// below about 70 in flight the filling thread waits at every round; 3 a thread made 8 threads
// 1.3 times slower). At most 192 of about 2 x 32 kB each, however many threads: memory stays a
// few MB whatever the length of the tree and the thread count.
constexpr std::size_t kBasketsPerThread = 4;
constexpr std::size_t kMinBasketsInFlight = 128;
constexpr std::size_t kMaxBasketsInFlight = 192;
// Placed baskets waiting for the writer: it writes to the page cache faster than they come, but
// they come a round of a wide tree at a time (68 here: fewer made the filling thread wait at each
// round); the filling thread waits for the writer when the file's device is slower.
constexpr std::size_t kBasketsWriting = 80;
std::atomic<unsigned long> gCompressedOnThreads{0};
} // namespace

unsigned long testing::baskets_compressed_on_threads() { return gCompressedOnThreads.load(); }

basket_pipeline::basket_pipeline(unsigned threads, int level, file_sink &sink)
   : fCapacity(std::min(kMaxBasketsInFlight, std::max(kMinBasketsInFlight, kBasketsPerThread * threads))), fSink(sink)
{
   fThreads.reserve(threads);
   for (unsigned i = 0; i < threads; ++i)
      fThreads.emplace_back([this, level] { run(level); });
   fWriter.emplace_back([this] { write_records(); });
}

basket_pipeline::~basket_pipeline()
{
   {
      pool_guard hold(fLock);
      fStop = true;
   }
   fWork.notify_all();
   for (pool_thread &t : fThreads)
      t.join();
   {
      pool_guard hold(fWriteLock);
      fWriterStop = true;
   }
   fWriteWork.notify_all();
   for (pool_thread &t : fWriter)
      t.join();
}

std::unique_ptr<basket_job> basket_pipeline::new_job()
{
   reap(false);
   if (fFree.empty())
      return std::make_unique<basket_job>();
   std::unique_ptr<basket_job> job = std::move(fFree.back());
   fFree.pop_back();
   return job;
}

void basket_pipeline::recycle(std::unique_ptr<basket_job> job)
{
   job->owner = nullptr;
   job->done = false;
   job->zipped_bytes = 0;
   if (fFree.size() < fCapacity)
      fFree.push_back(std::move(job));
}

void basket_pipeline::push(std::unique_ptr<basket_job> job)
{
   basket_job *j = job.get();
   fOrder.push_back(std::move(job));
   {
      pool_guard hold(fLock);
      fQueue.push_back(j);
   }
   fWork.notify_one();
}

std::unique_ptr<basket_job> basket_pipeline::pop(bool wait)
{
   if (fOrder.empty())
      return nullptr;
   basket_job *front = fOrder.front().get();
   {
      pool_guard hold(fLock);
      if (!front->done && !wait)
         return nullptr;
      while (!front->done)
         fDone.wait(fLock);
   }
   std::unique_ptr<basket_job> job = std::move(fOrder.front());
   fOrder.pop_front();
   return job;
}

void basket_pipeline::write(std::unique_ptr<basket_job> job)
{
   reap(fWriting.size() >= kBasketsWriting);
   basket_job *j = job.get();
   fWriting.push_back(std::move(job));
   {
      pool_guard hold(fWriteLock);
      fWriteQueue.push_back(j);
   }
   fWriteWork.notify_one();
}

void basket_pipeline::reap(bool wait)
{
   while (!fWriting.empty()) {
      basket_job *front = fWriting.front().get();
      {
         pool_guard hold(fWriteLock);
         if (!front->written && !wait)
            return;
         while (!front->written)
            fWritten.wait(fWriteLock);
      }
      std::unique_ptr<basket_job> job = std::move(fWriting.front());
      fWriting.pop_front();
      job->written = false;
      recycle(std::move(job));
      wait = false;
   }
}

void basket_pipeline::drained()
{
   while (!fWriting.empty())
      reap(true);
}

void basket_pipeline::write_records()
{
   for (;;) {
      basket_job *job;
      {
         pool_guard hold(fWriteLock);
         while (!fWriterStop && fWriteQueue.empty())
            fWriteWork.wait(fWriteLock);
         if (fWriterStop)
            return;
         job = fWriteQueue.front();
         fWriteQueue.pop_front();
      }
      // The job and the sink are this thread's until the job is marked written.
      fSink.write_at(job->key.fSeekKey, job->head.data(), job->head.size());
      if (job->zipped_bytes)
         fSink.write_at(job->key.fSeekKey + job->key.fKeylen, job->zipped.data(), job->zipped_bytes);
      else
         fSink.write_at(job->key.fSeekKey + job->key.fKeylen, job->buffer.data() + job->key.fKeylen, job->objlen);
      {
         pool_guard hold(fWriteLock);
         job->written = true;
      }
      fWritten.notify_one();
   }
}

void basket_pipeline::run(int level)
{
   compressor zip(level);
   for (;;) {
      basket_job *job;
      {
         pool_guard hold(fLock);
         while (!fStop && fQueue.empty())
            fWork.wait(fLock);
         if (fStop)
            return;
         job = fQueue.front();
         fQueue.pop_front();
      }
      // The job is this thread's alone until it is marked done.
      if (job->zipped.size() < job->objlen)
         job->zipped.resize(job->objlen);
      const std::uint8_t *payload = job->buffer.data() + job->key.fKeylen;
      job->zipped_bytes = zip.compress_into(payload, job->objlen, job->zipped.data());
      gCompressedOnThreads.fetch_add(1, std::memory_order_relaxed);
      {
         pool_guard hold(fLock);
         job->done = true;
      }
      fDone.notify_all();
   }
}

} // namespace rootio

// basket_pipeline.cpp - the compressor threads and the in-order hand-back.
#include "basket_pipeline.h"

#include "compression.h"
#include "rootio/testing.h"

#include <algorithm>
#include <atomic>

namespace rootio {

namespace {
// Baskets in flight: a few per thread, and never fewer than a round of a wide tree's baskets,
// since the baskets of a flat tree fill up within a few entries of each other (68 branches:
// below about 70 in flight the filling thread waits at every round; 3 a thread made 8 threads
// 1.3 times slower). At most 128 + 4 a thread of about 2 x 32 kB each: memory stays a few MB
// whatever the length of the tree.
constexpr std::size_t kBasketsPerThread = 4;
constexpr std::size_t kMinBasketsInFlight = 128;
std::atomic<unsigned long> gCompressedOnThreads{0};
} // namespace

unsigned long testing::baskets_compressed_on_threads() { return gCompressedOnThreads.load(); }

basket_pipeline::basket_pipeline(unsigned threads, int level)
   : fCapacity(std::max(kMinBasketsInFlight, kBasketsPerThread * threads))
{
   fThreads.reserve(threads);
   for (unsigned i = 0; i < threads; ++i)
      fThreads.emplace_back([this, level] { run(level); });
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
}

std::unique_ptr<basket_job> basket_pipeline::new_job()
{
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

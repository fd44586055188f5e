// basket_pipeline.cpp - the compressors and the writer of baskets, each an ordered stage.
#include "basket_pipeline.h"

#include "compression.h"
#include "file_sink.h"
#include "rootio/testing.h"

#include <algorithm>
#include <atomic>
#include <new>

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

std::size_t baskets_in_flight(unsigned threads)
{
   return std::min(kMaxBasketsInFlight, std::max(kMinBasketsInFlight, kBasketsPerThread * threads));
}
} // namespace

unsigned long testing::baskets_compressed_on_threads() { return gCompressedOnThreads.load(); }

basket_pipeline::basket_pipeline(unsigned threads, int level, file_sink &sink)
   : fLevel(level), fSink(sink), fFreeMax(baskets_in_flight(threads) + kBasketsWriting),
     fCompress(threads, baskets_in_flight(threads), [this](std::unique_ptr<basket_job> &job) { compress(*job); }),
     fWrite(1, kBasketsWriting, [this](std::unique_ptr<basket_job> &job) { write_record(*job); })
{
   fCompressors.reserve(std::max(threads, 1u)); // giving one back never allocates
}

basket_pipeline::~basket_pipeline() { cancel(); }

void basket_pipeline::cancel()
{
   fCompress.cancel();
   fWrite.cancel();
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
   job->zipped_bytes = 0;
   if (fFree.size() < fFreeMax)
      fFree.push_back(std::move(job));
}

std::unique_ptr<basket_job> basket_pipeline::pop(bool wait)
{
   std::optional<std::unique_ptr<basket_job>> job = wait ? fCompress.pop() : fCompress.try_pop();
   return job ? std::move(*job) : nullptr;
}

void basket_pipeline::write(std::unique_ptr<basket_job> job)
{
   if (fWrite.full())
      recycle(std::move(*fWrite.pop()));
   while (std::optional<std::unique_ptr<basket_job>> written = fWrite.try_pop())
      recycle(std::move(*written));
   fWrite.push(std::move(job));
}

void basket_pipeline::drained()
{
   while (std::optional<std::unique_ptr<basket_job>> written = fWrite.pop())
      recycle(std::move(*written));
}

void basket_pipeline::compress(basket_job &job)
{
   // A compressor of its own for the job: an idle one, or a new one.
   std::unique_ptr<compressor> zip;
   {
      std::lock_guard<std::mutex> hold(fCompressorsLock);
      if (!fCompressors.empty()) {
         zip = std::move(fCompressors.back());
         fCompressors.pop_back();
      }
   }
   if (!zip) {
      zip = std::make_unique<compressor>(fLevel, false);
      // Without its deflate state the basket would be stored raw: not the file of one thread.
      if (!zip->ready())
         throw std::bad_alloc();
   }
   if (job.zipped.size() < job.objlen)
      job.zipped.resize(job.objlen);
   const std::uint8_t *payload = job.buffer.data() + job.key.fKeylen;
   job.zipped_bytes = zip->compress_into(payload, job.objlen, job.zipped.data());
   gCompressedOnThreads.fetch_add(1, std::memory_order_relaxed);
   std::lock_guard<std::mutex> hold(fCompressorsLock);
   fCompressors.push_back(std::move(zip));
}

void basket_pipeline::write_record(basket_job &job)
{
   // The sink is this stage's until drained().
   fSink.write_at(job.key.fSeekKey, job.head.data(), job.head.size());
   if (job.zipped_bytes)
      fSink.write_at(job.key.fSeekKey + job.key.fKeylen, job.zipped.data(), job.zipped_bytes);
   else
      fSink.write_at(job.key.fSeekKey + job.key.fKeylen, job.buffer.data() + job.key.fKeylen, job.objlen);
}

} // namespace rootio

// page_stage.cpp - the encodings of the columns written, and the in-order hand-over of sealed pages.
#include "page_stage.h"

#include "ntuple_sink.h"
#include "ordered_stage.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace rootio {

namespace {

// Byte k of every element goes into the k-th stretch of the output (little-endian elements).
void split(const std::uint8_t *in, std::size_t n, std::size_t width, std::uint8_t *out)
{
   if (width == 4) {
      std::uint8_t *b0 = out, *b1 = out + n, *b2 = out + 2 * n, *b3 = out + 3 * n;
      for (std::size_t i = 0; i < n; ++i, in += 4) {
         b0[i] = in[0];
         b1[i] = in[1];
         b2[i] = in[2];
         b3[i] = in[3];
      }
      return;
   }
   for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < width; ++k)
         out[k * n + i] = in[i * width + k];
}

std::uint64_t load_u64(const std::uint8_t *p)
{
   std::uint64_t v;
   std::memcpy(&v, p, 8);
   return v;
}

void store_u64(std::uint8_t *p, std::uint64_t v) { std::memcpy(p, &v, 8); }

} // namespace

void seal_page(page_job &job, ntuple_codec &codec, std::vector<std::uint8_t> &scratch,
               std::vector<std::uint8_t> &sealed)
{
   const std::size_t n = job.bytes / job.element_bytes;
   if (job.type == kColumnSplitReal32 || job.type == kColumnSplitIndex64) {
      if (job.type == kColumnSplitIndex64) {
         // The first offset as it is, then the differences to the one before.
         std::uint64_t previous = 0;
         for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t v = load_u64(job.raw.data() + 8 * i);
            store_u64(job.raw.data() + 8 * i, i == 0 ? v : v - previous);
            previous = v;
         }
      }
      scratch.resize(job.bytes);
      split(job.raw.data(), n, job.element_bytes, scratch.data());
      // The elements are in the scratch buffer now: the page's own buffer takes the result.
      codec.seal(scratch.data(), job.bytes, job.raw);
   } else {
      // Sealed into the scratch buffer, which then changes places with the page's own.
      codec.seal(job.raw.data(), job.bytes, sealed);
      job.raw.swap(sealed);
   }
   // A page in flight holds one buffer, which goes back to the columns once the page is written.
   job.sealed.swap(job.raw);
   job.checksum = xxh3_64(job.sealed.data(), job.sealed.size());
}

namespace {
// Pages in flight: each holds one page's bytes (raw, then sealed in a buffer of that size). The
// columns of floats fill at the same pace, so their pages come due together: most of a round of
// them fits, and the filling goes on while they are sealed.
constexpr std::size_t kMaxPagesInFlight = 56;
// Each worker holds a compressor's state and its buffers (about 1.5 MB for zstd on these pages,
// more with the heap's share): 6 keep a run on 8 or more threads well under 64 MB, and seal the
// pages about as fast as 8 (the parsing and the filling thread set the pace then).
constexpr unsigned kMaxWorkers = 6;
// Placed pages waiting for the writer thread: a third of a round of them, so that the filling
// thread seldom waits for the file.
constexpr std::size_t kMaxWrittenInFlight = 24;
} // namespace

page_stage::page_stage(ntuple_sink &sink, ntuple_codec &codec, unsigned threads) : fSink(sink), fCodec(codec)
{
   if (threads <= 1)
      return;
   const int setting = codec.setting();
   threads = std::min(threads, kMaxWorkers);
   fSealers = std::make_unique<sealer_pool>(setting);
   sealer_pool *pool = fSealers.get();
   fStage = std::make_unique<ordered_stage<page_job>>(threads, kMaxPagesInFlight, [pool](page_job &job) {
      std::unique_ptr<sealer> s = pool->take();
      seal_page(job, *s->codec, s->scratch, s->sealed);
      pool->give(std::move(s));
   });
   // The file's writes off the filling thread, in the order the pages were placed.
   fWriter = std::make_unique<ordered_stage<page_job>>(1, kMaxWrittenInFlight, [&sink](page_job &job) {
      sink.write_page(job);
   });
}

std::unique_ptr<page_stage::sealer> page_stage::sealer_pool::take()
{
   {
      std::lock_guard<std::mutex> hold(fLock);
      if (!fFree.empty()) {
         std::unique_ptr<sealer> s = std::move(fFree.back());
         fFree.pop_back();
         return s;
      }
   }
   auto s = std::make_unique<sealer>();
   s->codec = std::make_unique<ntuple_codec>(fSetting);
   return s;
}

void page_stage::sealer_pool::give(std::unique_ptr<sealer> s)
{
   std::lock_guard<std::mutex> hold(fLock);
   fFree.push_back(std::move(s));
}

page_stage::~page_stage()
{
   // The sealing workers first: a page they hand over must find the writer.
   fStage.reset();
   fWriter.reset();
}

void page_stage::place(page_job &job)
{
   if (!fWriter) {
      fSink.place_page(job.cluster, job.column, job.page, job.sealed, job.bytes, job.checksum);
      fSink.recycle(job.sealed);
      return;
   }
   fSink.locate_page(job);
   recycle_written(false);
   while (fWriter->full()) {
      page_job written = fWriter->pop().value();
      fSink.recycle(written.sealed);
   }
   fWriter->push(std::move(job));
}

void page_stage::recycle_written(bool wait)
{
   if (!fWriter)
      return;
   while (std::optional<page_job> written = wait ? fWriter->pop() : fWriter->try_pop())
      fSink.recycle(written->sealed);
}

void page_stage::submit(page_job job)
{
   if (!fStage) {
      seal_page(job, fCodec, fScratch, fSealed);
      place(job);
      return;
   }
   // What is sealed already goes to the file; a full stage waits for its oldest page.
   while (std::optional<page_job> done = fStage->try_pop())
      place(*done);
   while (fStage->full()) {
      page_job oldest = fStage->pop().value();
      place(oldest);
   }
   fStage->push(std::move(job));
}

void page_stage::drain()
{
   if (!fStage)
      return;
   while (std::optional<page_job> done = fStage->pop())
      place(*done);
   recycle_written(true); // the file is the filling thread's again
}

} // namespace rootio

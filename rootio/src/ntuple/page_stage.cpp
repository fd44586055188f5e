// page_stage.cpp - the encodings of the columns written, and the in-order hand-over of sealed pages.
#include "page_stage.h"

#include "ntuple_sink.h"

#include <cstring>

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

void seal_page(page_job &job, ntuple_codec &codec, std::vector<std::uint8_t> &scratch)
{
   const std::size_t n = job.bytes / job.element_bytes;
   const std::uint8_t *encoded = job.raw.data();
   if (job.type == kColumnSplitReal32) {
      scratch.resize(job.bytes);
      split(job.raw.data(), n, 4, scratch.data());
      encoded = scratch.data();
   } else if (job.type == kColumnSplitIndex64) {
      // The first offset as it is, then the differences to the one before.
      std::uint64_t previous = 0;
      for (std::size_t i = 0; i < n; ++i) {
         const std::uint64_t v = load_u64(job.raw.data() + 8 * i);
         store_u64(job.raw.data() + 8 * i, i == 0 ? v : v - previous);
         previous = v;
      }
      scratch.resize(job.bytes);
      split(job.raw.data(), n, 8, scratch.data());
      encoded = scratch.data();
   }
   codec.seal(encoded, job.bytes, job.sealed);
   job.checksum = xxh3_64(job.sealed.data(), job.sealed.size());
}

void page_stage::submit(page_job job)
{
   seal_page(job, fCodec, fScratch);
   fSink.place_page(job.cluster, job.column, job.page, job.sealed, job.bytes, job.checksum);
}

} // namespace rootio

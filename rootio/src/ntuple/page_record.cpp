// page_record.cpp - the encodings of the columns written, the compression and the checksum of a page.
#include "page_record.h"

#include "codec.h"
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

void page_record_job::seal(codec &zip, seal_scratch &scratch)
{
   const std::size_t n = bytes / element_bytes;
   if (type == kColumnSplitReal32 || type == kColumnSplitIndex64) {
      if (type == kColumnSplitIndex64) {
         // The first offset as it is, then the differences to the one before.
         std::uint64_t previous = 0;
         for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t v = load_u64(raw.data() + 8 * i);
            store_u64(raw.data() + 8 * i, i == 0 ? v : v - previous);
            previous = v;
         }
      }
      scratch.first.resize(bytes);
      split(raw.data(), n, element_bytes, scratch.first.data());
      // The elements are in the scratch buffer now: the page's own buffer takes the result.
      zip.seal(scratch.first.data(), bytes, raw);
   } else {
      // Sealed into the scratch buffer, which then changes places with the page's own.
      zip.seal(raw.data(), bytes, scratch.second);
      raw.swap(scratch.second);
   }
   // A page in flight holds one buffer, which goes back to the columns once the page is written.
   sealed.swap(raw);
   body = sealed.data();
   body_bytes = sealed.size();
   tail_bytes = 0;
   if (checksum) {
      const std::uint64_t sum = xxh3_64(sealed.data(), sealed.size());
      for (int i = 0; i < 8; ++i)
         tail[i] = static_cast<std::uint8_t>(sum >> (8 * i));
      tail_bytes = 8;
   }
}

} // namespace rootio

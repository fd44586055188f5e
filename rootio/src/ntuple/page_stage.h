// page_stage.h - sealing full pages (encoding, compression, checksum) and handing them back in
// fill order to be placed in the file.
#ifndef ROOTIO_PAGE_STAGE_H
#define ROOTIO_PAGE_STAGE_H

#include "ntuple_codec.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace rootio {

class ntuple_sink;
template <class Job>
class ordered_stage;

struct page_job {
   std::size_t cluster = 0;
   std::size_t column = 0;
   std::size_t page = 0;
   std::uint16_t type = 0;
   std::size_t element_bytes = 0;
   std::size_t bytes = 0;           // of raw
   std::vector<std::uint8_t> raw;   // the elements as in memory (empty once sealed)
   std::vector<std::uint8_t> sealed; // encoded and compressed, in what was raw's buffer
   std::uint64_t checksum = 0;
   // Once placed: the key's offset and header, and the 8 bytes of the checksum (or none).
   std::int64_t key_offset = 0;
   std::vector<std::uint8_t> head;
   std::uint8_t tail[8] = {};
   std::size_t tail_bytes = 0;
};

// Encodes a page's elements for its column type (split; delta and split for index columns),
// compresses them with codec, and takes the checksum of the result. The scratch buffers are the
// caller's, kept between pages; job.sealed gets just the bytes of the result.
void seal_page(page_job &job, ntuple_codec &codec, std::vector<std::uint8_t> &split_scratch,
               std::vector<std::uint8_t> &sealed_scratch);

// Between filling and writing: with one thread the pages are sealed on the filling thread and
// placed at once; with more, they are sealed on that many workers and placed in submit order, at
// most a few per worker in flight. Either way the file gets the same bytes.
class page_stage {
public:
   page_stage(ntuple_sink &sink, ntuple_codec &codec, unsigned threads);
   ~page_stage();
   page_stage(const page_stage &) = delete;
   page_stage &operator=(const page_stage &) = delete;

   void submit(page_job job);
   // Places every page submitted so far.
   void drain();

private:
   // The compressors of the workers, each with its scratch buffer: a worker takes one for a page
   // and gives it back. (Kept here rather than thread_local: mingw's thread_local objects with
   // destructors crash when a thread ends.)
   struct sealer {
      std::unique_ptr<ntuple_codec> codec;
      std::vector<std::uint8_t> scratch;
      std::vector<std::uint8_t> sealed;
   };
   class sealer_pool {
   public:
      explicit sealer_pool(int setting) : fSetting(setting) {}
      std::unique_ptr<sealer> take();
      void give(std::unique_ptr<sealer> s);

   private:
      int fSetting;
      std::mutex fLock;
      std::vector<std::unique_ptr<sealer>> fFree;
   };

   void place(page_job &job);
   void recycle_written(bool wait);

   ntuple_sink &fSink;
   ntuple_codec &fCodec;
   std::vector<std::uint8_t> fScratch;
   std::vector<std::uint8_t> fSealed;
   std::unique_ptr<sealer_pool> fSealers;             // outlives the stage's workers
   std::unique_ptr<ordered_stage<page_job>> fStage;  // null on one thread
   std::unique_ptr<ordered_stage<page_job>> fWriter; // one worker: the placed pages into the file
};

} // namespace rootio

#endif

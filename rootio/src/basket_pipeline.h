// basket_pipeline.h - full baskets compressed on a pool of threads and handed back strictly in the
// order they came, so that the file is placed as one thread places it; the placed records are then
// written to the file, in that order, by a writer thread. Both are ordered stages.
#ifndef ROOTIO_BASKET_PIPELINE_H
#define ROOTIO_BASKET_PIPELINE_H

#include "key.h"
#include "ordered_stage.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace rootio {

class branch_data;
class compressor;
class file_sink;

// A basket on its way to the file: its key and header, its bytes, and the compressed result.
struct basket_job {
   branch_data *owner = nullptr;
   key_header key;
   basket_header header;
   std::vector<std::uint8_t> buffer; // room for the key (key.fKeylen bytes), then the payload
   std::size_t objlen = 0;
   std::vector<std::uint8_t> zipped; // the framed result, zipped_bytes long; 0: stored raw
   std::size_t zipped_bytes = 0;
   std::vector<std::uint8_t> head; // the placed record's key and basket header
};

class basket_pipeline {
public:
   // Up to `threads` compressors at the level (the threads that can't start are left out, down to
   // none: then the filling thread compresses), and a writer to sink (or the filling thread, if it
   // can't start); a bounded number of baskets are in flight. Between drained() and the next
   // write() the sink is the caller's.
   basket_pipeline(unsigned threads, int level, file_sink &sink);
   // Stops the threads; what is still in flight is dropped, neither compressed nor written.
   ~basket_pipeline();
   basket_pipeline(const basket_pipeline &) = delete;
   basket_pipeline &operator=(const basket_pipeline &) = delete;

   // The calls below are the filling thread's alone. An exception of a compressor or the writer
   // (memory running out) comes out of push, pop, write or drained.
   unsigned threads() const { return fCompress.workers(); }
   // A job to fill in: one given back by recycle when there is one, buffers and all.
   std::unique_ptr<basket_job> new_job();
   void recycle(std::unique_ptr<basket_job> job);
   // Queues the job for compression.
   void push(std::unique_ptr<basket_job> job) { fCompress.push(std::move(job)); }
   // Whether as many baskets as the pipeline holds are in flight.
   bool full() const { return fCompress.full(); }
   // The oldest job pushed, once compressed. Without wait, null unless it is done already; with
   // wait, null only when nothing is in flight.
   std::unique_ptr<basket_job> pop(bool wait);
   // Queues a popped job, placed (key set, head written), for the writer: its head at
   // key.fSeekKey, then its body.
   void write(std::unique_ptr<basket_job> job);
   // Waits until every job given to write() is in the sink.
   void drained();
   // Drops every job in flight and stops the threads: nothing more is compressed or written.
   void cancel();

private:
   void compress(basket_job &job);
   void write_record(basket_job &job);

   int fLevel;
   file_sink &fSink; // the writer's until drained()
   std::mutex fCompressorsLock;
   std::vector<std::unique_ptr<compressor>> fCompressors; // idle ones, for the next job
   std::vector<std::unique_ptr<basket_job>> fFree;
   std::size_t fFreeMax;
   ordered_stage<std::unique_ptr<basket_job>> fCompress;
   ordered_stage<std::unique_ptr<basket_job>> fWrite;
};

} // namespace rootio

#endif

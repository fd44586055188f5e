// basket_pipeline.h - full baskets compressed on a pool of threads, one compressor each, and
// handed back strictly in the order they came, so that the file is placed as one thread places it.
#ifndef ROOTIO_BASKET_PIPELINE_H
#define ROOTIO_BASKET_PIPELINE_H

#include "key.h"
#include "thread_support.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace rootio {

class branch_data;

// A basket on its way to the file: its key and header, its bytes, and the compressed result.
struct basket_job {
   branch_data *owner = nullptr;
   key_header key;
   basket_header header;
   std::vector<std::uint8_t> buffer; // room for the key (key.fKeylen bytes), then the payload
   std::size_t objlen = 0;
   std::vector<std::uint8_t> zipped; // the framed result, zipped_bytes long; 0: stored raw
   std::size_t zipped_bytes = 0;
   bool done = false; // the compressor is through with it (under the pipeline's lock)
};

class basket_pipeline {
public:
   // threads compressors at the level; a bounded number of baskets are in flight.
   basket_pipeline(unsigned threads, int level);
   // Stops the threads; what is still in flight is dropped (pop it all first).
   ~basket_pipeline();
   basket_pipeline(const basket_pipeline &) = delete;
   basket_pipeline &operator=(const basket_pipeline &) = delete;

   // The calls below are the filling thread's alone.
   unsigned threads() const { return static_cast<unsigned>(fThreads.size()); }
   // A job to fill in: one given back by recycle when there is one, buffers and all.
   std::unique_ptr<basket_job> new_job();
   void recycle(std::unique_ptr<basket_job> job);
   // Queues the job for compression.
   void push(std::unique_ptr<basket_job> job);
   // Whether as many baskets as the pipeline holds are in flight.
   bool full() const { return fOrder.size() >= fCapacity; }
   // The oldest job pushed, once compressed. Without wait, null unless it is done already; with
   // wait, null only when nothing is in flight.
   std::unique_ptr<basket_job> pop(bool wait);

private:
   void run(int level);

   std::vector<pool_thread> fThreads;
   std::size_t fCapacity;
   std::deque<std::unique_ptr<basket_job>> fOrder; // in flight, oldest first
   std::vector<std::unique_ptr<basket_job>> fFree;

   pool_lock fLock;
   pool_condition fWork; // a job was queued, or stop
   pool_condition fDone; // a job was compressed
   std::deque<basket_job *> fQueue; // waiting for a compressor
   bool fStop = false;
};

} // namespace rootio

#endif

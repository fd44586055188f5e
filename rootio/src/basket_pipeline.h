// basket_pipeline.h - full baskets compressed on a pool of threads, one compressor each, and
// handed back strictly in the order they came, so that the file is placed as one thread places it;
// the placed records are then written to the file, in that order, by a writer thread.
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
   bool done = false; // the compressor is through with it (under the pipeline's lock)
   std::vector<std::uint8_t> head; // the placed record's key and basket header
   bool written = false; // the writer is through with it (under the writer's lock)
};

class basket_pipeline {
public:
   // threads compressors at the level, and a writer to sink; a bounded number of baskets are in
   // flight. Between drained() and the next write() the sink is the caller's.
   basket_pipeline(unsigned threads, int level, file_sink &sink);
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
   // Queues a popped job, placed (key set, head written), for the writer: its head at
   // key.fSeekKey, then its body.
   void write(std::unique_ptr<basket_job> job);
   // Waits until every job given to write() is in the sink.
   void drained();

private:
   void run(int level);
   void write_records();
   // Recycles the jobs written; with wait, waits for the oldest one first.
   void reap(bool wait);

   std::vector<pool_thread> fThreads;
   std::size_t fCapacity;
   std::deque<std::unique_ptr<basket_job>> fOrder; // in flight, oldest first
   std::vector<std::unique_ptr<basket_job>> fFree;

   pool_lock fLock;
   pool_condition fWork; // a job was queued, or stop
   pool_condition fDone; // a job was compressed
   std::deque<basket_job *> fQueue; // waiting for a compressor
   bool fStop = false;

   file_sink &fSink; // the writer's until drained()
   std::deque<std::unique_ptr<basket_job>> fWriting; // given to the writer, oldest first
   pool_lock fWriteLock;
   pool_condition fWriteWork; // a job to write, or stop
   pool_condition fWritten;   // a job was written
   std::deque<basket_job *> fWriteQueue; // waiting for the writer
   bool fWriterStop = false;
   std::vector<pool_thread> fWriter; // one
};

} // namespace rootio

#endif

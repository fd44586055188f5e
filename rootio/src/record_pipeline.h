// record_pipeline.h - the records of one output file on their way from filling to the file.
//
// Every record that is filled while the file is written (a tree's basket, an RNTuple's page) goes
// the same way: sealed (encoded, compressed, checksummed) on the run's worker pool, several at a
// time; placed in the file in the order the records came, on the filling thread, as one thread
// places them; and written there, in that order, by one job at a time on the pool. The file is
// byte for byte that of one thread. Without workers every step runs on the filling thread, at once.
//
// Each kind of record says how it is sealed (record_job::seal) and how it is described in the file
// (record_owner::place: its key, its place, the bookkeeping of its owner). The state that sealing
// needs (a deflate or zstd context per compression setting, scratch buffers) is the pipeline's, one
// set per job running at once, reused from record to record.
#ifndef ROOTIO_RECORD_PIPELINE_H
#define ROOTIO_RECORD_PIPELINE_H

#include "ordered_stage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace rootio {

class codec;
class file_sink;
class record_owner;

// Scratch buffers for sealing, kept from record to record.
struct seal_scratch {
   std::vector<std::uint8_t> first;
   std::vector<std::uint8_t> second;
};

// A record on its way: set by seal(), then by its owner's place(), then written.
class record_job {
public:
   virtual ~record_job() = default;
   // Seals the payload with a codec of the job's setting, on any thread: sets body, body_bytes and
   // the tail.
   virtual void seal(codec &zip, seal_scratch &scratch) = 0;

   record_owner *owner = nullptr;
   int setting = 0;                     // the compression setting to seal with
   const std::uint8_t *body = nullptr;  // the sealed payload
   std::size_t body_bytes = 0;
   std::uint8_t tail[8] = {};           // written after the body (a checksum)
   std::size_t tail_bytes = 0;
   std::int64_t offset = 0;             // where the head goes, set by place()
   std::vector<std::uint8_t> head;      // the key (and the basket header), set by place()
   bool sealed = false;                 // sealed ahead (seal_ahead): submit() only places it
};

// Who fills records: places them in the file and takes them back once written.
class record_owner {
public:
   // In submit order, on the filling thread, once the job is sealed: its place in the file and its
   // head.
   virtual void place(record_job &job) = 0;
   // The job is in the file (or dropped): its buffers for a record to come.
   virtual void written(std::unique_ptr<record_job> job) = 0;

protected:
   ~record_owner() = default;
};

class record_pipeline {
public:
   // Records into sink, on the shared pool's workers when parallel is set (else on the filling
   // thread). Between drain() and the next submit() the sink is the caller's.
   record_pipeline(file_sink &sink, bool parallel);
   // Drops what is still in flight, neither sealed nor written.
   ~record_pipeline();
   record_pipeline(const record_pipeline &) = delete;
   record_pipeline &operator=(const record_pipeline &) = delete;

   // Records being sealed or written at the most: an owner that keeps this many written records
   // for their buffers never allocates one in a steady run.
   static std::size_t max_records();

   // The calls below are the filling thread's alone. An exception of a job (memory running out)
   // comes out of submit() or drain(); the pipeline is cancelled then.
   void submit(std::unique_ptr<record_job> job);
   // Seals, places and writes every record submitted: the file is the caller's again.
   void drain();
   // Records sealed before their turn: a record whose payload is complete, but whose place in the
   // order comes later, is sealed on the pool meanwhile, and submitted, marked sealed, when its
   // turn comes (then it is only placed and written). Jobs come back from take_sealed_ahead() in
   // the order given, each once sealed; null when none is left. At most max_records() at once
   // (ahead_full()).
   void seal_ahead(std::unique_ptr<record_job> job);
   bool ahead_full() const { return fAhead.full(); }
   std::unique_ptr<record_job> take_sealed_ahead();
   // Drops every job in flight: nothing more is sealed or written.
   void cancel();

private:
   struct sealer;
   std::unique_ptr<sealer> take_sealer(int setting);
   void give_sealer(std::unique_ptr<sealer> s);
   void seal(record_job &job);
   void write(record_job &job);
   void place(std::unique_ptr<record_job> job);
   void hand_back_written(bool wait);

   file_sink &fSink; // the write stage's until drain()
   std::mutex fSealersLock;
   std::vector<std::unique_ptr<sealer>> fSealers; // idle ones
   ordered_stage<std::unique_ptr<record_job>> fSeal;
   ordered_stage<std::unique_ptr<record_job>> fWrite;
   ordered_stage<std::unique_ptr<record_job>> fAhead;
};

} // namespace rootio

#endif

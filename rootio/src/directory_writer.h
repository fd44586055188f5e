// directory_writer.h - a ROOT file being written: its header, its top directory and the records
// placed in it, and the sequence that completes the file at close.
#ifndef ROOTIO_DIRECTORY_WRITER_H
#define ROOTIO_DIRECTORY_WRITER_H

#include "byte_buffer.h"
#include "codec.h"
#include "file_clock.h"
#include "file_format.h"
#include "file_sink.h"
#include "file_space.h"
#include "key.h"
#include "ordered_stage.h"
#include "record_pipeline.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rootio {

class basket_record;
class branch_data;

class directory_writer final : private record_owner {
public:
   // The file at path, recording name as its own name (the same unless it is written under a
   // temporary name).
   directory_writer(std::string path, std::string name, std::string title, int compress);
   ~directory_writer();
   directory_writer(const directory_writer &) = delete;
   directory_writer &operator=(const directory_writer &) = delete;

   // Creates the file (or, with fd, writes through a duplicate of that open descriptor) and writes
   // its header and top directory. Reports and returns false when the file can't be created.
   bool open(bool replace, int fd = -1);

   // A key for a new record of this directory, its version chosen for where it will be placed.
   key_header new_key(const std::string &class_name, const std::string &name, const std::string &title,
                      std::int16_t cycle, bool always_large = false) const;

   // Writes a record of its own: the key header, then the payload, compressed with zip when one
   // is given, the payload is above kMinCompressedObject bytes and it gains. Sets the key's
   // fNbytes, fObjlen and fSeekKey.
   void write_keyed(key_header &key, const byte_buffer &payload, codec *zip);
   // Writes a basket's record: the key header and the basket header (together key.fKeylen
   // bytes), then the objlen bytes of entries and offset table that follow key.fKeylen bytes of
   // room in buffer, compressed with the file's compressor when compress is set and it gains.
   // The basket goes through the file's record pipeline: buffer is swapped for another one, of any
   // size. Once the record is placed (fNbytes, fObjlen and fSeekKey set), owner.basket_written(key).
   // sealed: the record that seal_basket_ahead made of this payload, sealed already.
   void write_basket(branch_data &owner, key_header &key, const basket_header &header,
                     raw_bytes &buffer, std::size_t objlen, bool compress, std::unique_ptr<record_job> sealed = nullptr);
   // Starts sealing a basket's payload (the objlen bytes at payload) on the pool, ahead of the
   // write_basket that will place it: false when it can't be taken now. The payload must stay as
   // it is until take_sealed_ahead(owner) has given the record back; then write_basket places it,
   // or recycle() drops it.
   bool seal_basket_ahead(branch_data &owner, const std::uint8_t *payload, std::size_t objlen, bool compress);
   // The record sealed ahead for owner, once sealed; null when there is none.
   std::unique_ptr<record_job> take_sealed_ahead(const branch_data &owner);
   void recycle(std::unique_ptr<record_job> job);
   // Records for up to count baskets, buffers of buffer_bytes and room for zipped_bytes compressed,
   // their pages touched on the pool's idle workers now (rootio::prepare_baskets); the filling
   // thread takes them as they are ready.
   void prepare_baskets(std::size_t count, std::size_t buffer_bytes, std::size_t zipped_bytes);
   // The file's record pipeline, for records filled while it is written (baskets, pages).
   record_pipeline &records() { return fRecords; }
   // Places and writes every record still in flight, in the order they came. When sealing or
   // writing failed (memory ran out), the file is abandoned (below) and the failure rethrown.
   void drain();
   // drain(), then what has been written starts going to the disk (file_sink::sync_written).
   void sync_written();
   // Gives the file up: the records in flight are dropped, nothing more is written, close() fails.
   void abandon();

   // Streams an object into a record of its own under its name, with the next cycle for that
   // name, and lists it in the directory. Returns its key.
   key_header write_object(const std::string &class_name, const std::string &name, const std::string &title,
                           const std::function<void(byte_buffer &)> &stream);
   // The newest key of that name in the directory, or null.
   const key_header *find_key(const std::string &name) const;

   // Records that a written tree uses this leaf class, for the StreamerInfo record.
   void note_leaf_class(const char *leaf_class);
   // Records another class written (ROOT::RNTuple), for the StreamerInfo record.
   void note_class(const char *class_name);

   // Writes an RBlob record, a key of its own that the directory does not list (as RNTuple's
   // pages and envelopes are stored): body then tail, objlen as the key's uncompressed length.
   // Returns the offset of the body in the file.
   std::int64_t write_blob(const std::uint8_t *body, std::size_t body_bytes, const std::uint8_t *tail,
                           std::size_t tail_bytes, std::size_t objlen);
   // The key of such a record placed (its header into head), for the record pipeline to write:
   // returns the key's offset.
   std::int64_t place_blob(std::size_t stored_bytes, std::size_t objlen, std::vector<std::uint8_t> &head);
   // Writes a record of bytes already streamed (and compressed, when body_bytes < objlen) under
   // name with the next cycle, and lists it in the directory.
   key_header write_listed(const std::string &class_name, const std::string &name, const std::string &title,
                           const std::uint8_t *body, std::size_t body_bytes, std::size_t objlen);

   // Completes the file: StreamerInfo, KeysList, FreeSegments, then the directory and the header
   // brought up to date. Returns whether every byte reached the file.
   bool close();

   bool failed() const { return fSink.failed(); }
   const std::string &failure() const { return fSink.failure(); }
   // The file header's kBEGIN bytes as they stand for a file that ends at end: 64-bit seeks once
   // the end is past kStartBigFile (or the large layout is forced).
   byte_buffer header_bytes(std::int64_t end) const;
   // ROOT's compression setting of the file (100 * algorithm + level).
   int compression_setting() const { return fCompress; }

private:
   void write_record(key_header &key, const basket_header *basket, const std::uint8_t *payload, std::size_t objlen,
                     codec *zip);
   // Places a record whose body (compressed or not) is known: sizes, offset, then the bytes.
   void place_record(key_header &key, const basket_header *basket, const std::uint8_t *body, std::size_t body_bytes,
                     std::size_t objlen);
   // A basket sealed: its key placed, its branch told. And its buffers back once written.
   void place(record_job &job) override;
   void written(std::unique_ptr<record_job> job) override;
   // The key's size and place assigned; its key and basket header written out.
   byte_buffer allocate(key_header &key, const basket_header *basket, std::size_t body_bytes, std::size_t objlen);
   void write_header();
   // The directory part of the top directory record, in the small or the large layout.
   void put_directory_part(byte_buffer &b, bool large) const;
   // The room kept for it: its large form, so that it can grow to 64-bit seeks in place.
   std::size_t directory_part_room() const;
   void write_directory_part();
   std::int64_t directory_part_offset() const { return kBEGIN + fNbytesName; }

   std::string fPath;
   std::string fName;
   std::string fTitle;
   int fCompress;
   file_sink fSink;
   file_space fSpace;
   codec fCodec; // the file's records of its own, on this thread
   std::uint32_t fDatimeC;
   uuid_bytes fUUID;
   std::int32_t fNbytesName = 0;
   bool fDirectoryLarge = false;
   std::int64_t fSeekKeys = 0;
   std::int32_t fNbytesKeys = 0;
   std::int64_t fSeekFree = 0;
   std::int32_t fNbytesFree = 0;
   std::int64_t fSeekInfo = 0;
   std::int32_t fNbytesInfo = 0;
   std::vector<key_header> fKeys;
   std::vector<std::string> fLeafClasses;
   std::vector<std::string> fOtherClasses;
   // Baskets and pages, sealed on the worker pool when implicit multi-threading was on as the file
   // was created; after fSink, which it writes to.
   record_pipeline fRecords;
   std::vector<std::unique_ptr<basket_record>> fFreeBaskets; // written ones, buffers and all
   std::vector<std::unique_ptr<basket_record>> fSealedAhead;  // sealed ahead, taken out of order
   // A written record again (or a new one), for owner's basket of objlen bytes.
   std::unique_ptr<basket_record> free_basket(branch_data &owner, std::size_t objlen, bool compress);
   // Records being made ready on the pool (prepare_baskets), a batch a job.
   struct basket_batch {
      std::vector<std::unique_ptr<basket_record>> records;
   };
   std::unique_ptr<ordered_stage<basket_batch>> fPrepared;
   void take_prepared();
   bool fClosed = false;
   bool fAbandoned = false;
};

} // namespace rootio

#endif

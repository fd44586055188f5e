// directory_writer.cpp - file header, top directory, records and the close sequence.
#include "directory_writer.h"

#include "TROOT.h"
#include "branch_data.h"
#include "streamer_infos.h"

#include <algorithm>
#include <new>
#include <optional>

namespace rootio {

namespace {

// Builds a ROOT file from keyed records. Opening writes the header and the top directory; closing
// adds the streamer infos, the key list and the free segments, then writes the header again with
// their positions. Baskets pass through a pipeline that compresses them and calls back here to
// give each its offset, while other records are placed directly by the caller's thread. Both take
// offsets from the same space allocator, so direct writes generally drain the pipeline first. An
// exception from the pipeline abandons the file, and baskets handed over afterwards are ignored.
void write_uuid(byte_buffer &b, const uuid_bytes &u)
{
   b.put_u16(kUUIDVersion);
   b.put_bytes(u.data(), u.size());
}

} // namespace

// A basket on its way to the file: its key and header, its bytes, and the compressed result.
class basket_record final : public record_job {
public:
   // Not owned: place() reports to this branch, so it must outlive its records in flight.
   branch_data *branch = nullptr;
   key_header key;
   basket_header header;
   raw_bytes buffer; // room for the key (key.fKeylen bytes), then the payload
   std::size_t objlen = 0;
   bool compress = true;
   raw_bytes zipped; // the framed result, when it gains
   const std::uint8_t *payload_at = nullptr; // the payload, when sealed ahead from its branch's buffer

   // Leaves body pointing either into zipped or at the payload itself, so neither may change until
   // the record has been written.
   void seal(codec &zip, seal_scratch &) override
   {
      const std::uint8_t *payload = payload_at ? payload_at : buffer.data() + key.fKeylen;
      std::size_t packed = 0;
      if (compress) {
         // Grown but never shrunk, so a recycled record keeps its room; compress_into() needs
         // space for objlen bytes.
         if (zipped.size() < objlen)
            zipped.resize(objlen);
         packed = zip.compress_into(payload, objlen, zipped.data());
      }
      // A packed size of 0 covers both compression switched off and compression that gains
      // nothing.
      body = packed ? zipped.data() : payload;
      body_bytes = packed ? packed : objlen;
   }
};

directory_writer::directory_writer(std::string path, std::string name, std::string title, int compress)
   : fPath(std::move(path)), fName(std::move(name)), fTitle(std::move(title)), fCompress(compress), fSpace(kBEGIN, large_layout_forced()),
      fCodec(file_setting(compress), true), fDatimeC(current_datime()), fUUID(new_uuid(fName)),
      fRecords(fSink, ROOT::IsImplicitMTEnabled())
{
}

directory_writer::~directory_writer()
{
   fPrepared.reset(); // its jobs done or dropped
   fRecords.cancel(); // not closed: nothing more is written
}

key_header directory_writer::new_key(const std::string &class_name, const std::string &name,
                                     const std::string &title, std::int16_t cycle, bool always_large) const
{
   key_header k;
   // The layout follows from where the file ends now, so a key made before earlier baskets are
   // placed could get the wrong one.
   k.fVersion = (always_large || fSpace.large_at_end()) ? kLargeKeyVersion : kKeyVersion;
   k.fDatime = current_datime();
   k.fCycle = cycle;
   k.fSeekPdir = kBEGIN;
   k.fClassName = class_name;
   k.fName = name;
   k.fTitle = title;
   // Taken last, because the length depends on the layout and on the three strings.
   k.fKeylen = static_cast<std::int16_t>(k.header_length());
   return k;
}

void directory_writer::write_record(key_header &key, const basket_header *basket, const std::uint8_t *payload,
                                    std::size_t objlen, codec *zip)
{
   std::vector<std::uint8_t> zipped;
   if (zip && objlen > 0) {
      zipped.resize(objlen);
      if (const std::size_t packed = zip->compress_into(payload, objlen, zipped.data())) {
         place_record(key, basket, zipped.data(), packed, objlen);
         return;
      }
   }
   // Reached without a codec, with an empty payload, or when compressing did not make it smaller.
   place_record(key, basket, payload, objlen, objlen);
}

// Fixes a record's sizes and offset and returns its serialised key, with the basket header if
// there is one. The caller still has to write or keep those bytes.
byte_buffer directory_writer::allocate(key_header &key, const basket_header *basket, std::size_t body_bytes,
                                      std::size_t objlen)
{
   key.fObjlen = static_cast<std::int32_t>(objlen);
   // A 60-byte key with 1000 payload bytes packed into 400 gets fNbytes 460 and fObjlen 1000; a
   // reader knows the body is compressed because 460 - 60 is less than 1000.
   key.fNbytes = static_cast<std::int32_t>(key.fKeylen + body_bytes);
   // Must come before key.write(), since the key carries its own offset.
   key.fSeekKey = fSpace.allocate(key.fNbytes);
   byte_buffer head;
   key.write(head);
   if (basket)
      basket->write(head);
   return head;
}

void directory_writer::place_record(key_header &key, const basket_header *basket, const std::uint8_t *body,
                                    std::size_t body_bytes, std::size_t objlen)
{
   const byte_buffer head = allocate(key, basket, body_bytes, objlen);
   fSink.write_at(key.fSeekKey, head.data(), head.size());
   fSink.write_at(key.fSeekKey + key.fKeylen, body, body_bytes);
}

void directory_writer::write_keyed(key_header &key, const byte_buffer &payload, codec *zip)
{
   // Baskets in flight get their offsets first, so this record lands behind them.
   drain();
   // Small payloads are stored raw even when the caller passes a codec.
   bool worth_it = static_cast<std::int32_t>(payload.size()) > kMinCompressedObject;
   write_record(key, nullptr, payload.data(), payload.size(), worth_it ? zip : nullptr);
}

// Has the worker pool allocate basket records and touch their pages early, so that the run does
// not pay for the page faults. Finished batches reach the free list through take_prepared().
void directory_writer::prepare_baskets(std::size_t count, std::size_t buffer_bytes, std::size_t zipped_bytes)
{
   // A batch is about a MB of pages; with fewer than 3 workers they are better left to the run.
   constexpr std::size_t kBatch = 16;
   constexpr unsigned kMinWorkers = 3;
   count = std::min(count, record_pipeline::max_records());
   if (fPrepared || fAbandoned || count == 0 || !ROOT::IsImplicitMTEnabled() ||
       worker_pool::shared().workers() < kMinWorkers)
      return;
   // Rounded up: a count of 20 makes 2 batches, or 32 records. What the free list can't hold is
   // released by written().
   const std::size_t batches = (count + kBatch - 1) / kBatch;
   fPrepared = std::make_unique<ordered_stage<basket_batch>>(
      worker_pool::shared(), ordered_stage<basket_batch>::any, batches,
      [buffer_bytes, zipped_bytes](basket_batch &batch) {
         const std::size_t page = 4096;
         try {
            for (std::size_t i = 0; i < kBatch; ++i) {
               auto record = std::make_unique<basket_record>();
               record->buffer.resize(buffer_bytes);
               record->zipped.resize(zipped_bytes);
               // A byte a page: the buffers are not zeroed when they grow (raw_bytes).
               for (std::size_t k = 0; k < buffer_bytes; k += page)
                  record->buffer[k] = 0;
               for (std::size_t k = 0; k < zipped_bytes; k += page)
                  record->zipped[k] = 0;
               // Added only once both buffers are touched, so a batch cut short by bad_alloc still
               // holds usable records.
               batch.records.push_back(std::move(record));
            }
         } catch (const std::bad_alloc &) {
            // Short of memory: the run makes its records as it goes, as without this.
         }
      });
   for (std::size_t i = 0; i < batches; ++i)
      fPrepared->push(basket_batch{});
}

// Collects the batches that are ready and drops the stage once none is in flight. fPrepared must
// be set, which free_basket() checks.
void directory_writer::take_prepared()
{
   while (std::optional<basket_batch> batch = fPrepared->try_pop())
      for (std::unique_ptr<basket_record> &record : batch->records)
         written(std::move(record));
   if (fPrepared->in_flight() == 0)
      fPrepared.reset();
}

// Returns a recycled record if there is one, otherwise a new one. A recycled record still holds
// its last basket's values: those common to both callers are reset here, while payload_at is left
// for each caller to set.
std::unique_ptr<basket_record> directory_writer::free_basket(branch_data &owner, std::size_t objlen, bool compress)
{
   if (fPrepared)
      take_prepared();
   std::unique_ptr<basket_record> job;
   if (fFreeBaskets.empty()) {
      job = std::make_unique<basket_record>();
   } else {
      job = std::move(fFreeBaskets.back());
      fFreeBaskets.pop_back();
   }
   job->owner = this;
   job->setting = fCodec.setting();
   job->branch = &owner;
   job->objlen = objlen;
   job->compress = compress;
   job->sealed = false;
   return job;
}

// Hands a full basket to the pipeline, reusing the record sealed ahead if the caller passes one.
// The branch gets the record's previous buffer in exchange, so it must not count on that buffer's
// size or contents.
void directory_writer::write_basket(branch_data &owner, key_header &key, const basket_header &header,
                                    raw_bytes &buffer, std::size_t objlen, bool compress,
                                    std::unique_ptr<record_job> sealed)
{
   if (fAbandoned)
      return;
   try {
      // A record sealed ahead was made for this branch and payload.
      std::unique_ptr<basket_record> job(sealed ? static_cast<basket_record *>(sealed.release())
                                                : free_basket(owner, objlen, compress).release());
      job->key = key;
      job->header = header;
      job->payload_at = nullptr; // a sealed body that is the payload itself lies in buffer, swapped in
      // Swapping vectors moves no bytes, so a body pointer into the branch's buffer stays valid
      // now that the record owns it.
      job->buffer.swap(buffer);
      fRecords.submit(std::move(job));
   } catch (...) {
      abandon();
      throw;
   }
}

// Starts compressing a basket that stays in its branch's buffer. The record only points at the
// payload, so those bytes must neither change nor move until take_sealed_ahead() has returned the
// record. False means that nothing was started.
bool directory_writer::seal_basket_ahead(branch_data &owner, const std::uint8_t *payload, std::size_t objlen,
                                         bool compress)
{
   if (fAbandoned || fRecords.ahead_full())
      return false;
   try {
      std::unique_ptr<basket_record> job = free_basket(owner, objlen, compress);
      job->payload_at = payload;
      fRecords.seal_ahead(std::move(job));
      return true;
   } catch (...) {
      abandon();
      throw;
   }
}

// Returns the record sealed ahead for this branch, or null if there is none. The pipeline decides
// which record comes out next, so those of other branches are parked in fSealedAhead. If A's
// record comes out before B's and B asks first, A's is parked, then B's is, and the next pass of
// the loop finds it.
std::unique_ptr<record_job> directory_writer::take_sealed_ahead(const branch_data &owner)
{
   for (;;) {
      for (auto it = fSealedAhead.begin(); it != fSealedAhead.end(); ++it)
         if ((*it)->branch == &owner) {
            std::unique_ptr<record_job> job = std::move(*it);
            fSealedAhead.erase(it);
            return job;
         }
      std::unique_ptr<record_job> next;
      try {
         next = fRecords.take_sealed_ahead();
      } catch (...) {
         abandon();
         throw;
      }
      if (!next)
         return nullptr;
      fSealedAhead.emplace_back(static_cast<basket_record *>(next.release()));
   }
}

void directory_writer::recycle(std::unique_ptr<record_job> job)
{
   if (job)
      written(std::move(job));
}

// Gives a sealed basket its place in the file. This can't happen earlier, as the offset depends on
// the compressed sizes of the records before it.
void directory_writer::place(record_job &job)
{
   auto &basket = static_cast<basket_record &>(job);
   const byte_buffer head = allocate(basket.key, &basket.header, basket.body_bytes, basket.objlen);
   basket.head.assign(head.data(), head.data() + head.size());
   basket.offset = basket.key.fSeekKey;
   // Comes after allocate(), which fills in the fSeekKey and fNbytes that the branch's bookkeeping
   // can take from the key.
   basket.branch->basket_written(basket.key);
}

// Jobs beyond the limit are freed on return. The cast relies on each job passed here being a
// basket_record.
void directory_writer::written(std::unique_ptr<record_job> job)
{
   // Kept for their buffers: as many as may be in flight at once.
   if (fFreeBaskets.size() < record_pipeline::max_records())
      fFreeBaskets.emplace_back(static_cast<basket_record *>(job.release()));
}

void directory_writer::sync_written()
{
   drain();
   fSink.sync_written();
}

// Finishes the records in flight before something else depends on the end of the file. After
// abandon() it returns at once, so a failure is thrown from here only once.
void directory_writer::drain()
{
   if (fAbandoned)
      return;
   try {
      fRecords.drain();
   } catch (...) {
      abandon();
      throw;
   }
}

// The flag turns drain() and write_basket() into no-ops and makes close() return false.
void directory_writer::abandon()
{
   fAbandoned = true;
   fRecords.cancel(); // the records in flight are dropped, not written
   fSink.abandon();
}

key_header directory_writer::write_object(const std::string &class_name, const std::string &name,
                                          const std::string &title,
                                          const std::function<void(byte_buffer &)> &stream)
{
   drain(); // the key's layout depends on where the file ends
   std::int16_t cycle = 1;
   if (const key_header *old = find_key(name))
      cycle = static_cast<std::int16_t>(old->fCycle + 1);
   key_header k = new_key(class_name, name, title, cycle);
   // Tags in the payload count from the start of the key, so the key's length must be final before
   // streaming begins.
   byte_buffer payload(static_cast<std::uint32_t>(k.fKeylen));
   stream(payload);
   write_keyed(k, payload, &fCodec);
   // Copied after writing, when the key holds its offset and sizes; close() repeats these copies
   // in the key list.
   fKeys.push_back(k);
   return k;
}

// Finds the highest cycle of a name, or null. The pointer goes into fKeys and is invalid after the
// next push_back.
const key_header *directory_writer::find_key(const std::string &name) const
{
   const key_header *found = nullptr;
   for (const key_header &k : fKeys)
      if (k.fName == name && (!found || k.fCycle > found->fCycle))
         found = &k;
   return found;
}

// Keeps each class once, in the order first seen. close() uses the list only if a TTree key was
// written.
void directory_writer::note_leaf_class(const char *leaf_class)
{
   if (std::find(fLeafClasses.begin(), fLeafClasses.end(), leaf_class) == fLeafClasses.end())
      fLeafClasses.emplace_back(leaf_class);
}

// Names that find_class() does not know are passed over in close().
void directory_writer::note_class(const char *class_name)
{
   if (std::find(fOtherClasses.begin(), fOtherClasses.end(), class_name) == fOtherClasses.end())
      fOtherClasses.emplace_back(class_name);
}

// Writes a body that is already in its stored form, with an optional tail right behind it, under
// one key. The key is not added to fKeys, so the directory does not list it and the caller must
// keep the returned offset, which is that of the body, not of the key.
std::int64_t directory_writer::write_blob(const std::uint8_t *body, std::size_t body_bytes, const std::uint8_t *tail,
                                          std::size_t tail_bytes, std::size_t objlen)
{
   drain();
   // ROOT writes these keys in the 64-bit layout wherever they are.
   key_header k = new_key("RBlob", "", "", 1, true);
   const byte_buffer head = allocate(k, nullptr, body_bytes + tail_bytes, objlen);
   fSink.write_at(k.fSeekKey, head.data(), head.size());
   fSink.write_at(k.fSeekKey + k.fKeylen, body, body_bytes);
   if (tail_bytes)
      fSink.write_at(k.fSeekKey + k.fKeylen + static_cast<std::int64_t>(body_bytes), tail, tail_bytes);
   return k.fSeekKey + k.fKeylen;
}

// Reserves the space and returns the key's bytes in head, but writes nothing. Unlike write_blob()
// it does not drain, and it returns the offset of the key rather than of the body.
std::int64_t directory_writer::place_blob(std::size_t stored_bytes, std::size_t objlen, std::vector<std::uint8_t> &head)
{
   key_header k = new_key("RBlob", "", "", 1, true);
   const byte_buffer b = allocate(k, nullptr, stored_bytes, objlen);
   head.assign(b.data(), b.data() + b.size());
   return k.fSeekKey;
}

// Like write_object(), but for a body already in its stored form: no codec is applied, and the key
// always has the large layout.
key_header directory_writer::write_listed(const std::string &class_name, const std::string &name,
                                          const std::string &title, const std::uint8_t *body, std::size_t body_bytes,
                                          std::size_t objlen)
{
   drain();
   std::int16_t cycle = 1;
   if (const key_header *old = find_key(name))
      cycle = static_cast<std::int16_t>(old->fCycle + 1);
   key_header k = new_key(class_name, name, title, cycle, true);
   place_record(k, nullptr, body, body_bytes, objlen);
   fKeys.push_back(k);
   return k;
}

bool directory_writer::open(bool replace, int fd)
{
   // A descriptor of 0 or more is used as given; replace matters only when the file is created
   // from its path.
   if (!(fd >= 0 ? fSink.open_descriptor(fd, fPath) : fSink.create(fPath, replace)))
      return false;
   write_header();
   // The top directory record: the file's name and title, then the directory part.
   key_header k = new_key("TFile", fName, fTitle, 1);
   // The top directory has no parent.
   k.fSeekPdir = 0;
   fDirectoryLarge = k.large();
   byte_buffer payload(static_cast<std::uint32_t>(k.fKeylen));
   payload.put_string(fName);
   payload.put_string(fTitle);
   // Taken before the room is added, because it counts only the key, the name and the title.
   fNbytesName = k.fKeylen + static_cast<std::int32_t>(payload.size());
   // Room for the widest layout, so that the directory part can later be rewritten in place, even
   // with 8-byte seeks.
   payload.put_zeros(directory_part_room());
   // Stored raw: a compressed payload could not be patched in place.
   write_keyed(k, payload, nullptr);
   write_directory_part();
   return !fSink.failed();
}

void directory_writer::put_directory_part(byte_buffer &b, bool large) const
{
   b.put_i16(large ? kLargeDirectoryVersion : kDirectoryVersion);
   b.put_u32(fDatimeC);
   // The modification time equals the creation time until the file is being closed.
   b.put_u32(fClosed ? current_datime() : fDatimeC);
   b.put_i32(fNbytesKeys);
   b.put_i32(fNbytesName);
   b.put_seek(large, kBEGIN); // this directory's own record
   b.put_seek(large, 0);      // no parent
   b.put_seek(large, fSeekKeys);
   write_uuid(b, fUUID);
}

// Measures the large layout by writing it once, so the size follows put_directory_part() if its
// fields change.
std::size_t directory_writer::directory_part_room() const
{
   byte_buffer b;
   put_directory_part(b, true);
   return b.size();
}

void directory_writer::write_directory_part()
{
   byte_buffer b;
   // Even a directory begun in the small layout switches to the large one if the key list lies
   // beyond 32-bit reach.
   put_directory_part(b, fDirectoryLarge || needs_large_seeks(fSeekKeys));
   // The small layout has three 4-byte seeks instead of 8-byte ones, so 12 zeros fill the reserved
   // room.
   b.put_zeros(directory_part_room() - b.size());
   fSink.write_at(directory_part_offset(), b.data(), b.size());
}

void directory_writer::write_header()
{
   const byte_buffer b = header_bytes(fSpace.end());
   fSink.write_at(0, b.data(), b.size());
}

// Builds the whole header for a file ending at end. The version offset and the width byte both
// tell a reader whether seeks take 8 bytes or 4, so they must agree with the put_seek() calls.
byte_buffer directory_writer::header_bytes(std::int64_t end) const
{
   bool large = fSpace.forced_large() || needs_large_seeks(end);
   byte_buffer b;
   b.put_bytes("root", 4);
   b.put_i32(kRootVersion + (large ? kLargeFileVersionOffset : 0));
   b.put_i32(static_cast<std::int32_t>(kBEGIN));
   b.put_seek(large, end);
   b.put_seek(large, fSeekFree);
   b.put_i32(fNbytesFree);
   b.put_i32(fSeekFree ? 1 : 0); // number of free segments
   b.put_i32(fNbytesName);
   b.put_u8(large ? 8 : 4);
   b.put_i32(fCompress);
   b.put_seek(large, fSeekInfo);
   b.put_i32(fNbytesInfo);
   write_uuid(b, fUUID);
   // Fills up to kBEGIN, where the first record starts; the fields before it must not take more
   // than kBEGIN bytes.
   b.put_zeros(static_cast<std::size_t>(kBEGIN) - b.size());
   return b;
}

// Writes the closing records in an order where each step needs positions from the one before. A
// second call writes nothing and only reports whether the sink failed.
bool directory_writer::close()
{
   if (fClosed)
      return !fSink.failed();
   if (fAbandoned) {
      fClosed = true;
      return false;
   }
   drain();
   // Set before the directory part is written, which takes its modification time from this flag.
   fClosed = true;
   if (!fSink.is_open())
      return false;

   // StreamerInfo: how to read the classes of the trees written. ROOT 5 always compresses this
   // record at level 1, whatever the file's setting.
   {
      std::vector<const class_desc *> classes;
      const bool has_tree = std::any_of(fKeys.begin(), fKeys.end(), [](const key_header &k) { return k.fClassName == "TTree"; });
      if (has_tree)
         classes = classes_for_trees(fLeafClasses);
      for (const std::string &name : fOtherClasses)
         if (const class_desc *c = find_class(name))
            classes.push_back(c);
      key_header k = new_key("TList", "StreamerInfo", "Doubly linked list", 1);
      byte_buffer payload(static_cast<std::uint32_t>(k.fKeylen));
      write_streamer_info_list(payload, classes);
      std::unique_ptr<codec> level1;
      // The file's own codec serves if it already deflates at level 1, as with settings 1 and 101.
      // With 505 or 501 a separate one is made.
      if (fCodec.setting() % 100 != 1 || fCodec.setting() / 100 == kAlgorithmZstd)
         level1 = std::make_unique<codec>(1, true);
      write_keyed(k, payload, level1 ? level1.get() : &fCodec);
      fSeekInfo = k.fSeekKey;
      fNbytesInfo = k.fNbytes;
   }

   // KeysList: the number of keys, then a copy of each key's header.
   {
      key_header k = new_key("TFile", fName, fTitle, 1);
      byte_buffer payload;
      payload.put_i32(static_cast<std::int32_t>(fKeys.size()));
      for (const key_header &key : fKeys)
         key.write(payload);
      write_keyed(k, payload, nullptr);
      fSeekKeys = k.fSeekKey;
      fNbytesKeys = k.fNbytes;
   }
   // Has to follow the key list, whose offset and size it records.
   write_directory_part();

   // FreeSegments: the free space from the new end of the file on.
   {
      key_header k = new_key("TFile", fName, fTitle, 1);
      k.fObjlen = fSpace.free_segments_length();
      k.fNbytes = k.fKeylen + k.fObjlen;
      // The record claims its own room first, so that the free space it describes starts behind
      // it.
      k.fSeekKey = fSpace.allocate(k.fNbytes);
      byte_buffer b;
      k.write(b);
      fSpace.write_free_segments(b);
      fSink.write_at(k.fSeekKey, b.data(), b.size());
      fSeekFree = k.fSeekKey;
      fNbytesFree = k.fNbytes;
   }
   // Last, because only now are the end of the file and the positions of the streamer infos and
   // free segments known.
   write_header();
   return fSink.close();
}

} // namespace rootio

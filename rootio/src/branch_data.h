// branch_data.h - what a branch keeps: its leaf, its bookkeeping of written baskets, and the
// basket it is filling.
#ifndef ROOTIO_BRANCH_DATA_H
#define ROOTIO_BRANCH_DATA_H

#include "byte_buffer.h"
#include "key.h"
#include "leaf_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rootio {

class directory_writer;
class branch_data;
struct column_values;

// Where a branch of 4-byte values puts its next value. The tree keeps these side by side, so
// that one loop of loads, byte swaps and stores fills all such branches; while a branch has a
// slot, the slot's cursor is its fill position.
struct fill_slot {
   const void *src;     // the value's address (a zero word for a branch without one)
   std::uint8_t *cur;   // where the next value goes
   std::uint8_t *full;  // the basket is written once cur reaches this
   branch_data *owner;
};

class branch_data {
   // What every fill touches, together at the front of the object.
   void *fAddress;
   raw_bytes fBuffer; // key and basket header space, then the entries
   std::size_t fUsed = 0;
   std::size_t fFullAt; // a basket of 4-byte values is written once fUsed reaches this
   std::int32_t fValueSize; // bytes of a fixed-size value; 0 for text
   std::int32_t fNevBuf = 0;

public:
   // The buffer a basket of basket_size bytes is filled in, whose key and basket header take keylen.
   static std::size_t buffer_bytes(std::int32_t basket_size, std::int32_t keylen)
   {
      return static_cast<std::size_t>(basket_size > keylen + 64 ? basket_size : keylen + 64) + 1024;
   }
   // compress: the file's compression setting, which the branch records as its own.
   branch_data(const leaf_type &type, std::string leaf_name, void *address, std::int32_t basket_size,
               std::int32_t compress, const std::string &branch_name, const std::string &tree_name);

   // Appends the value at the address to the open basket and writes the basket when it is full.
   // Returns the bytes appended. Branches of 4-byte values are filled through their slot
   // instead (fill_slots).
   std::int32_t fill(directory_writer *writer);
   // Whether the tree fills this branch through a fill_slot, and the slot to use: set it up
   // for the branch (fresh), or follow it to a new place after the tree moved its slots.
   bool takes_slot() const { return fValueSize == 4; }
   void attach_slot(fill_slot *slot, bool fresh);
   // A value stored through the slot filled the basket.
   void slot_full(directory_writer *writer) { write_basket(writer); }
   // Writes the open basket if it holds entries.
   void flush(directory_writer *writer);
   // Starts sealing the open basket, if it holds entries, as flush() would write it now, for a
   // flush() that follows with no fill in between (drop_sealed_ahead() first otherwise): flush()
   // then only places it. Its bytes stay as they are until then.
   void seal_ahead(directory_writer *writer);
   // Gives up the basket sealed ahead, once its seal is over: the basket may change again.
   void drop_sealed_ahead(directory_writer *writer);

   // Entries from a column of values (fill_columns): entry k of values is the one in [from, n)
   // whose fill would write the basket (n: none of them), and appending entries [from, to), none of
   // which but the last may fill the basket; then slot_full() writes it.
   std::size_t entry_filling_basket(const column_values &values, std::size_t from, std::size_t n) const;
   void append(const column_values &values, std::size_t from, std::size_t to);
   void note_longest(std::int32_t longest);
   // The bookkeeping of a basket once the writer has placed it in the file.
   void basket_written(const key_header &key);

   const leaf_type &type() const { return *fType; }
   const std::string &leaf_name() const { return fLeafName; }
   void *address() const { return fAddress; }
   void set_address(void *address);
   bool has_offsets() const { return fType->code == 'C'; }

   // The open basket, as an in-memory TBasket shows it.
   std::int32_t open_entries() const
   {
      return fSlot ? static_cast<std::int32_t>((used() - static_cast<std::size_t>(fKeylen)) / 4) : fNevBuf;
   }
   std::int32_t open_last() const { return static_cast<std::int32_t>(used()); } // fLast: key length + data
   std::int32_t open_nev_buf_size() const { return fNevBufSize; }
   const std::vector<std::int32_t> &open_offsets() const { return fOffsets; }
   const std::uint8_t *open_data() const { return fBuffer.data() + fKeylen; }
   std::int32_t basket_keylen() const { return fKeylen; }

   // TBranch's members, as the branch record streams them.
   std::int32_t compression_setting() const { return fCompress; }
   std::int32_t basket_size() const { return fBasketSize; }
   std::int32_t entry_offset_len() const { return fEntryOffsetLen; }
   std::int32_t write_basket_count() const { return fWriteBasket; } // fWriteBasket: baskets written
   std::int64_t entries() const { return fSlot ? fEntriesBefore + open_entries() : fEntries; }
   std::int64_t tot_bytes() const { return fTotBytes; }
   std::int64_t zip_bytes() const { return fZipBytes; }
   const std::vector<std::int32_t> &basket_bytes() const { return fBasketBytes; }
   const std::vector<std::int64_t> &basket_entry() const { return fBasketEntry; }
   const std::vector<std::int64_t> &basket_seek() const { return fBasketSeek; }
   // TLeaf's members that filling changes (text leaves: longest value + 1).
   std::int32_t leaf_len() const { return fLeafLen; }
   std::int32_t leaf_maximum() const { return fLeafMaximum; }

private:
   std::size_t used() const { return fSlot ? static_cast<std::size_t>(fSlot->cur - fBuffer.data()) : fUsed; }
   // Brings fUsed, fNevBuf and fEntries up to date with the slot's cursor.
   void sync_from_slot();
   void write_basket(directory_writer *writer);
   // A text basket's entry offset table (its length, the offsets, a closing 0) at p; its bytes.
   std::size_t put_offset_table(std::uint8_t *p) const;
   std::size_t offset_table_bytes() const { return has_offsets() ? 4 * (fOffsets.size() + 2) : 0; }
   void start_basket();
   std::uint8_t *reserve(std::size_t n)
   {
      if (fUsed + n > fBuffer.size())
         fBuffer.resize((fUsed + n) * 2);
      return fBuffer.data() + fUsed;
   }

   const leaf_type *fType;
   std::string fLeafName;
   std::string fBranchName;
   std::string fTreeName;
   std::int32_t fKeylen;
   std::size_t fBufferBytes; // the buffer's size to start a basket with
   fill_slot *fSlot = nullptr;
   std::int64_t fEntriesBefore = 0; // entries before the open basket
   std::int32_t fNevBufSize = 0;
   std::vector<std::int32_t> fOffsets;

   std::int32_t fCompress;
   std::int32_t fBasketSize;
   std::int32_t fEntryOffsetLen;
   std::int32_t fWriteBasket = 0;
   std::int64_t fEntries = 0;
   std::int64_t fTotBytes = 0;
   std::int64_t fZipBytes = 0;
   std::vector<std::int32_t> fBasketBytes;
   std::vector<std::int64_t> fBasketEntry{0};
   std::vector<std::int64_t> fBasketSeek;
   std::int32_t fLeafLen = 1;
   std::int32_t fLeafMaximum = 0;
   bool fSealedAhead = false; // the open basket is being sealed ahead (seal_ahead)
};

} // namespace rootio

#endif

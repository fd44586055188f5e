// branch_data.cpp - filling baskets and writing them as records of their own.
#include "branch_data.h"

#include "byte_buffer.h"
#include "directory_writer.h"
#include "file_format.h"
#include "key.h"
#include "rootio/fill_columns.h"

#include <algorithm>
#include <cstring>

namespace rootio {

branch_data::branch_data(const leaf_type &type, std::string leaf_name, void *address, std::int32_t basket_size,
                         std::int32_t compress, const std::string &branch_name, const std::string &tree_name)
   : fAddress(address), fFullAt(static_cast<std::size_t>(std::max(basket_size - 4, 0))),
     fValueSize(type.code == 'C' ? 0 : type.size), fType(&type), fLeafName(std::move(leaf_name)),
     fBranchName(branch_name), fTreeName(tree_name), fCompress(compress), fBasketSize(basket_size),
     fEntryOffsetLen(type.code == 'C' ? kDefaultEntryOffsetLen : 0)
{
   // Basket keys always have 64-bit seeks.
   key_header k;
   k.fVersion = kLargeKeyVersion;
   k.fClassName = "TBasket";
   k.fName = fBranchName;
   k.fTitle = fTreeName;
   fKeylen = k.header_length() + basket_header::length();
   fBufferBytes = buffer_bytes(basket_size, fKeylen);
   fBuffer.resize(fBufferBytes);
   start_basket();
}

namespace {
// What a branch without an address stores.
const std::uint8_t kZeroValue[8] = {};
} // namespace

void branch_data::attach_slot(fill_slot *slot, bool fresh)
{
   fSlot = slot;
   if (!fresh)
      return;
   slot->src = fAddress ? fAddress : kZeroValue;
   slot->cur = fBuffer.data() + fUsed;
   slot->full = fBuffer.data() + fFullAt;
   slot->owner = this;
}

void branch_data::set_address(void *address)
{
   fAddress = address;
   if (fSlot)
      fSlot->src = address ? address : kZeroValue;
}

void branch_data::sync_from_slot()
{
   if (!fSlot)
      return;
   fUsed = static_cast<std::size_t>(fSlot->cur - fBuffer.data());
   fNevBuf = static_cast<std::int32_t>((fUsed - static_cast<std::size_t>(fKeylen)) / 4);
   fEntries = fEntriesBefore + fNevBuf;
}

void branch_data::start_basket()
{
   fUsed = static_cast<std::size_t>(fKeylen);
   fNevBuf = 0;
   fEntriesBefore = fEntries;
   if (fSlot) {
      fSlot->cur = fBuffer.data() + fUsed;
      fSlot->full = fBuffer.data() + fFullAt;
   }
   fOffsets.clear();
   // A text basket's offset table starts at the branch's current length; fixed-size entries are
   // all one value long.
   fNevBufSize = fEntryOffsetLen ? fEntryOffsetLen : fValueSize;
}

std::int32_t branch_data::fill(directory_writer *writer)
{
   std::int32_t nbytes;
   if (fType->code == 'C') {
      const char *s = static_cast<const char *>(fAddress);
      std::size_t len = s ? std::strlen(s) : 0;
      // The offset table grows like ROOT's, and the branch remembers its length for the next
      // baskets while it has written fewer than ten.
      if (fNevBuf + 1 >= fNevBufSize) {
         fNevBufSize = std::max(10, 2 * fNevBufSize);
         if (fWriteBasket < 10)
            fEntryOffsetLen = fNevBufSize;
      }
      fOffsets.push_back(static_cast<std::int32_t>(fUsed));
      std::size_t prefix = string_prefix_length(len);
      std::uint8_t *p = reserve(prefix + len);
      store_string_prefix(p, len);
      if (len)
         std::memcpy(p + prefix, s, len);
      nbytes = static_cast<std::int32_t>(prefix + len);
      auto longest = static_cast<std::int32_t>(len);
      if (longest >= fLeafMaximum)
         fLeafMaximum = longest + 1;
      if (longest >= fLeafLen)
         fLeafLen = longest + 1;
   } else {
      nbytes = fType->size;
      std::uint8_t *p = reserve(static_cast<std::size_t>(nbytes));
      const auto *src = static_cast<const std::uint8_t *>(fAddress);
      if (!src) {
         std::memset(p, 0, static_cast<std::size_t>(nbytes));
      } else if (nbytes == 8) {
         std::uint64_t v;
         std::memcpy(&v, src, 8);
         store_be64(p, v);
      } else if (nbytes == 2) {
         std::uint16_t v;
         std::memcpy(&v, src, 2);
         store_be16(p, v);
      } else {
         p[0] = src[0];
      }
   }
   fUsed += static_cast<std::size_t>(nbytes);
   ++fNevBuf;
   ++fEntries;
   // ROOT's rule: the basket goes to the file once this entry, its share of the offset table
   // (counted twice) and the bytes so far reach the basket size.
   std::int64_t table = fEntryOffsetLen ? 4LL * fNevBuf : 0;
   if (static_cast<std::int64_t>(fUsed) + 2 * table + nbytes >= fBasketSize)
      write_basket(writer);
   return nbytes;
}

std::size_t branch_data::entry_filling_basket(const column_values &values, std::size_t from, std::size_t n) const
{
   if (from >= n)
      return n;
   if (fSlot) {
      // The store that takes the cursor to the mark writes the basket.
      const std::ptrdiff_t room = fSlot->full - fSlot->cur;
      const std::size_t k = room <= 0 ? 0 : static_cast<std::size_t>((room + 3) / 4) - 1;
      return from + k < n ? from + k : n;
   }
   // A text branch: ROOT's rule of fill(), entry by entry, on the sizes alone.
   std::int64_t used = static_cast<std::int64_t>(fUsed);
   std::int64_t nev = fNevBuf;
   std::uint64_t start = from == 0 ? 0 : values.ends[from - 1];
   for (std::size_t k = from; k < n; ++k) {
      const auto nbytes = static_cast<std::int64_t>(values.ends[k] - start);
      start = values.ends[k];
      used += nbytes;
      ++nev;
      if (used + 2 * 4 * nev + nbytes >= fBasketSize)
         return k;
   }
   return n;
}

void branch_data::append(const column_values &values, std::size_t from, std::size_t to)
{
   if (to <= from)
      return;
   if (fSlot) {
      const std::size_t bytes = 4 * (to - from);
      std::memcpy(fSlot->cur, values.bytes + 4 * from, bytes);
      fSlot->cur += bytes;
      return;
   }
   const std::uint64_t begin = from == 0 ? 0 : values.ends[from - 1];
   const std::uint64_t end = values.ends[to - 1];
   // The offset table as fill() keeps it, entry by entry.
   std::uint64_t start = begin;
   for (std::size_t k = from; k < to; ++k) {
      if (fNevBuf + 1 >= fNevBufSize) {
         fNevBufSize = std::max(10, 2 * fNevBufSize);
         if (fWriteBasket < 10)
            fEntryOffsetLen = fNevBufSize;
      }
      fOffsets.push_back(static_cast<std::int32_t>(fUsed + (start - begin)));
      start = values.ends[k];
      ++fNevBuf;
   }
   std::uint8_t *p = reserve(static_cast<std::size_t>(end - begin));
   std::memcpy(p, values.bytes + begin, static_cast<std::size_t>(end - begin));
   fUsed += static_cast<std::size_t>(end - begin);
   fEntries += static_cast<std::int64_t>(to - from);
}

void branch_data::note_longest(std::int32_t longest)
{
   if (longest >= fLeafMaximum)
      fLeafMaximum = longest + 1;
   if (longest >= fLeafLen)
      fLeafLen = longest + 1;
}

void branch_data::basket_written(const key_header &k)
{
   fBasketBytes.push_back(k.fNbytes);
   fBasketSeek.push_back(k.fSeekKey);
   fZipBytes += k.fNbytes;
   fTotBytes += k.fObjlen + k.fKeylen;
}

void branch_data::flush(directory_writer *writer)
{
   sync_from_slot();
   if (fNevBuf > 0)
      write_basket(writer);
}

std::size_t branch_data::put_offset_table(std::uint8_t *p) const
{
   store_be32(p, static_cast<std::uint32_t>(fNevBuf + 1));
   p += 4;
   for (std::int32_t off : fOffsets) {
      store_be32(p, static_cast<std::uint32_t>(off));
      p += 4;
   }
   store_be32(p, 0);
   return offset_table_bytes();
}

void branch_data::seal_ahead(directory_writer *writer)
{
   sync_from_slot();
   if (!writer || fSealedAhead || fNevBuf == 0)
      return;
   // The payload as write_basket makes it: the entries, then a text basket's offset table, written
   // after them now (fUsed stays: the basket is still the open one).
   std::size_t payload_end = fUsed;
   if (has_offsets())
      payload_end += put_offset_table(reserve(offset_table_bytes()));
   const std::size_t objlen = payload_end - static_cast<std::size_t>(fKeylen);
   fSealedAhead = writer->seal_basket_ahead(*this, fBuffer.data() + fKeylen, objlen, fCompress % 100 != 0);
}

void branch_data::drop_sealed_ahead(directory_writer *writer)
{
   if (!fSealedAhead)
      return;
   fSealedAhead = false;
   if (writer)
      writer->recycle(writer->take_sealed_ahead(*this));
}

void branch_data::write_basket(directory_writer *writer)
{
   sync_from_slot();
   if (!writer) {
      // A tree without a file has nowhere to put its baskets.
      start_basket();
      return;
   }
   // Sealed ahead: nothing changed it since, as every fill gives the seal up first (TTree).
   std::unique_ptr<record_job> sealed;
   if (fSealedAhead) {
      fSealedAhead = false;
      sealed = writer->take_sealed_ahead(*this);
   }
   std::int32_t last = static_cast<std::int32_t>(fUsed);
   if (has_offsets()) {
      // The entry offset table follows the entries (in place already when sealed ahead).
      const std::size_t table = offset_table_bytes();
      std::uint8_t *p = reserve(table);
      if (!sealed)
         put_offset_table(p);
      fUsed += table;
   }
   key_header k = writer->new_key("TBasket", fBranchName, fTreeName, static_cast<std::int16_t>(fWriteBasket), true);
   k.fKeylen = static_cast<std::int16_t>(fKeylen); // the basket header counts as part of the key
   basket_header h;
   h.fBufferSize = fBasketSize;
   h.fNevBufSize = fNevBufSize;
   h.fNevBuf = fNevBuf;
   h.fLast = last;
   std::size_t objlen = fUsed - static_cast<std::size_t>(fKeylen);
   writer->write_basket(*this, k, h, fBuffer, objlen, fCompress % 100 != 0, std::move(sealed));
   if (fBuffer.size() < fBufferBytes)
      fBuffer.resize(fBufferBytes); // a buffer handed over for one in flight
   ++fWriteBasket;
   fBasketEntry.push_back(fEntries);
   if (fEntryOffsetLen) {
      // Fit the next baskets' offset tables to what this one needed.
      if (fEntryOffsetLen > 10 && 4 * fNevBuf < fEntryOffsetLen)
         fEntryOffsetLen = fNevBuf < 3 ? 10 : 4 * fNevBuf;
      else if (fNevBuf > fEntryOffsetLen)
         fEntryOffsetLen = 2 * fNevBuf;
   }
   start_basket();
}

} // namespace rootio

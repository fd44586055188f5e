// ntuple_sink.cpp - columns, pages, clusters and the envelopes of an RNTuple in a ROOT file.
#include "ntuple_sink.h"

#include "byte_buffer.h"
#include "directory_writer.h"
#include "ntuple_envelope.h"
#include "page_record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace rootio {

namespace {

// The format version this writer follows (epoch, major, minor, patch).
constexpr std::uint16_t kVersionEpoch = 1;
constexpr std::uint16_t kVersionMajor = 0;
constexpr std::uint16_t kVersionMinor = 1;
constexpr std::uint16_t kVersionPatch = 0;
// ROOT::RNTuple's class version, and the largest payload of one key (larger ones would be split).
constexpr std::uint16_t kAnchorClassVersion = 2;
// Compared with the sealed size in write_envelope, and stored in the anchor as well.
constexpr std::uint64_t kMaxKeySize = 0x40000000;
constexpr const char *kWriterName = "rootio";
// Buffers of written pages kept for the next ones (fresh large buffers cost page faults).
constexpr std::size_t kMaxSpareBuffers = 8;

const char *type_name(ntuple_field_kind kind) { return kind == ntuple_field_kind::text ? "std::string" : "float"; }

} // namespace

// The word overwrites the 8 bytes that begin_envelope put at the start of w, so the envelope must
// be the first thing in its writer. It is patched before hashing because the checksum covers it.
// The 8 added to the size are the checksum's own: a header of 100 bytes so far gets length 108 and
// the word 1 + (108 << 16) = 7077889.
std::uint64_t end_envelope(le_writer &w, std::uint16_t type)
{
   std::vector<std::uint8_t> &d = w.data();
   const std::uint64_t length = d.size() + 8;
   const std::uint64_t word = type | (length << 16);
   for (int i = 0; i < 8; ++i)
      d[i] = static_cast<std::uint8_t>(word >> (8 * i));
   const std::uint64_t checksum = xxh3_64(d.data(), d.size());
   w.u64(checksum);
   return checksum;
}

// Lays out the columns, then the steps by which entries are stored. Header writing comes last,
// since it lists both fields and columns.
ntuple_sink::ntuple_sink(directory_writer &dir, std::string name, std::string description,
                         std::vector<ntuple_field_spec> fields, const ROOT::RNTupleWriteOptions &options)
   : fDir(dir), fName(std::move(name)), fDescription(std::move(description)), fFields(std::move(fields)),
     fOptions(options), fCompression(static_cast<int>(options.GetCompression())),
     fPageBudget(options.GetPageBufferBudget()), fCodec(std::make_unique<codec>(fCompression))
{
   for (std::uint32_t f = 0; f < fFields.size(); ++f) {
      if (fFields[f].kind == ntuple_field_kind::text) {
         // The index column comes directly before its characters: the fill code finds the
         // characters at step.first + 1.
         fColumns.push_back({kColumnSplitIndex64, 64, f, 8, {}});
         fColumns.push_back({kColumnChar, 8, f, 1, {}});
      } else {
         fColumns.push_back({kColumnSplitReal32, 32, f, 4, {}});
      }
   }
   fTextOffsets.assign(fFields.size(), 0);
   {
      std::size_t column = 0;
      // A text field makes a step of its own with count 0, whose first is a column; neighbouring
      // floats share one step, whose first is a slot. Fields float, float, text, float give
      // columns 0, 1, 2 and 3, 4 and the steps {0, 0, 2}, {2, 2, 0}, {3, 2, 1}.
      for (std::size_t f = 0; f < fFields.size(); ++f) {
         if (fFields[f].kind == ntuple_field_kind::text) {
            fSteps.push_back({f, column, 0});
            column += 2;
            continue;
         }
         if (fSteps.empty() || fSteps.back().count == 0)
            fSteps.push_back({f, fFloatSlots.size(), 0});
         ++fSteps.back().count;
         fFloatSlots.push_back({nullptr, nullptr, column});
         column += 1;
      }
   }
   for (ntuple_column &c : fColumns) {
      // At least one element, even if the initial page size is smaller than that: append and the
      // float slots need room after a page has been dealt with.
      c.page_capacity = std::max<std::size_t>(1, fOptions.GetInitialUnzippedPageSize() / c.element_bytes);
      c.page.resize(c.page_capacity * c.element_bytes);
      fPageBytesReserved += c.page.size();
   }
   // Only now, because the slots point into the page buffers that were just sized.
   for (std::size_t i = 0; i < fFloatSlots.size(); ++i)
      point_slot(i);
   // The last cluster is the open one, from here until commit_dataset removes it.
   fClusters.emplace_back();
   fClusters.back().columns.resize(fColumns.size());
   // No ratio has been measured yet, so the first cluster assumes that compression halves the
   // data; commit_cluster replaces the guess.
   fUnzippedClusterEstimate =
      static_cast<double>(fOptions.GetApproxZippedClusterSize()) * (fCompression != 0 ? 2 : 1);
   write_header();
}

ntuple_sink::~ntuple_sink() = default;

// Runs once, from the constructor. The checksum is kept because the page list and the footer both
// repeat it, and the length and place because the anchor needs them.
void ntuple_sink::write_header()
{
   le_writer w;
   begin_envelope(w, kEnvelopeHeader);
   w.u64(0); // feature flags
   w.string(fName);
   w.string(fDescription);
   w.string(kWriterName);
   std::size_t list = w.begin_list(static_cast<std::uint32_t>(fFields.size()));
   for (std::uint32_t f = 0; f < fFields.size(); ++f) {
      std::size_t rec = w.begin_record();
      w.u32(0); // field version
      w.u32(0); // type version
      w.u32(f); // a top-level field is its own parent
      w.u16(0); // plain field
      w.u16(0); // flags
      w.string(fFields[f].name);
      w.string(type_name(fFields[f].kind));
      w.string(""); // type alias
      w.string(fFields[f].description);
      w.end_record(rec);
   }
   w.end_list(list);
   list = w.begin_list(static_cast<std::uint32_t>(fColumns.size()));
   for (const ntuple_column &c : fColumns) {
      std::size_t rec = w.begin_record();
      w.u16(c.type);
      w.u16(c.bits);
      w.u32(c.field);
      w.u16(0); // flags
      w.u16(0); // representation index
      w.end_record(rec);
   }
   w.end_list(list);
   w.empty_list(); // alias columns
   w.empty_list(); // extra type information
   fHeaderChecksum = end_envelope(w, kEnvelopeHeader);
   // Taken after end_envelope, so the uncompressed length includes the checksum.
   fLenHeader = w.size();
   fSeekHeader = write_envelope(w.data(), fNBytesHeader, fSeekHeader);
}

// The size limit applies to the sealed bytes and is tested before anything is written. When
// sealing does not make the envelope smaller, nbytes equals the envelope's own size.
std::uint64_t ntuple_sink::write_envelope(const std::vector<std::uint8_t> &envelope, std::uint32_t &nbytes,
                                          std::uint64_t &offset)
{
   std::vector<std::uint8_t> sealed;
   fCodec->seal(envelope.data(), envelope.size(), sealed);
   if (sealed.size() > kMaxKeySize)
      throw std::length_error("RNTuple envelope larger than a key can hold");
   offset = static_cast<std::uint64_t>(fDir.write_blob(sealed.data(), sealed.size(), nullptr, 0, envelope.size()));
   nbytes = static_cast<std::uint32_t>(sealed.size());
   return offset;
}

// Used for the text columns; floats are stored through their slots. The page is tested before each
// copy, so one that has just become full stays as it is until the next element arrives. With 90 of
// 100 elements used, 30 more go in as 10, then page_full, then 20 if that left room for them. With
// n == 0 nothing is touched.
void ntuple_sink::append(std::size_t column, const void *data, std::size_t n)
{
   ntuple_column &c = fColumns[column];
   const auto *src = static_cast<const std::uint8_t *>(data);
   while (n > 0) {
      if (c.page_elements == c.page_capacity)
         page_full(column);
      const std::size_t batch = std::min(n, c.page_capacity - c.page_elements);
      std::memcpy(c.page.data() + c.page_elements * c.element_bytes, src, batch * c.element_bytes);
      c.page_elements += batch;
      c.elements += batch;
      src += batch * c.element_bytes;
      n -= batch;
   }
}

// As ROOT's columns do: a full page doubles, up to the largest page size and while the page
// buffers of all columns stay within the budget; otherwise it is written.
void ntuple_sink::page_full(std::size_t column)
{
   ntuple_column &c = fColumns[column];
   // Doubling stops at the largest page: 300 floats would become 600, or 2400 bytes, but a limit
   // of 2000 bytes makes that 500. At the next call the result is 500 again, no growth, and the
   // page is written.
   std::size_t grown = c.page_capacity * 2;
   if (grown * c.element_bytes > fOptions.GetMaxUnzippedPageSize())
      grown = std::max<std::size_t>(1, fOptions.GetMaxUnzippedPageSize() / c.element_bytes);
   // The column's present share is taken out of the reserved total before the new one is added, so
   // the budget is compared with what all columns would hold after growing.
   const std::size_t old_bytes = c.page_capacity * c.element_bytes;
   const std::size_t new_bytes = grown * c.element_bytes;
   if (grown <= c.page_capacity || fPageBytesReserved - old_bytes + new_bytes > fPageBudget) {
      flush_page(column);
      return;
   }
   // Keeps the stored elements but may move the buffer; a float column's slot has to be pointed at
   // it again, as float_page_full does.
   c.page.resize(new_bytes);
   c.page_capacity = grown;
   fPageBytesReserved += new_bytes - old_bytes;
}

// Hands the page to a job and leaves the column an empty one of the same capacity, so
// fPageBytesReserved stays right. An empty page makes neither a record nor a job. Float columns
// need their counts brought up to date beforehand and their slots pointed anew afterwards.
void ntuple_sink::flush_page(std::size_t column)
{
   ntuple_column &c = fColumns[column];
   if (c.page_elements == 0)
      return;
   auto job = std::make_unique<page_record_job>();
   job->owner = this;
   job->setting = fCompression;
   job->checksum = fOptions.GetEnablePageChecksums();
   // The job holds indices, not a pointer to its page_record, because the vector of pages may
   // reallocate as more are added. The record is added before the job is submitted, with its
   // element count only; place fills in offset and size.
   job->cluster = fClusters.size() - 1;
   job->column = column;
   std::vector<page_record> &pages = fClusters.back().columns[column].pages;
   job->page = pages.size();
   page_record record;
   record.elements = static_cast<std::uint32_t>(c.page_elements);
   pages.push_back(record);
   job->type = c.type;
   job->element_bytes = c.element_bytes;
   job->bytes = c.page_elements * c.element_bytes;
   job->raw.swap(c.page);
   // The next page starts at the size this one reached: a column that the budget stopped keeps
   // its share of it. Its buffer is one that a written page left, if there is one.
   if (!fSpareBuffers.empty()) {
      c.page.swap(fSpareBuffers.back());
      fSpareBuffers.pop_back();
   }
   // A spare buffer may come from another column and have any size, so it is brought to this
   // column's capacity.
   c.page.resize(c.page_capacity * c.element_bytes);
   c.page_elements = 0;
   fDir.records().submit(std::move(job));
}

// Takes ownership of the finished job, which is freed on return. Its sealed buffer is swapped out
// first for flush_page to use again; once kMaxSpareBuffers are held, the buffer goes with the job.
void ntuple_sink::written(std::unique_ptr<record_job> job)
{
   auto &page = static_cast<page_record_job &>(*job);
   if (fSpareBuffers.size() < kMaxSpareBuffers) {
      fSpareBuffers.emplace_back();
      fSpareBuffers.back().swap(page.sealed);
   }
}

// Between calls cur runs ahead of the column's page_elements, which is stale until sync_columns or
// float_page_full. Call this after anything that resizes or swaps the column's page, and only when
// page_elements is right, or stored values are lost or written to an old buffer.
void ntuple_sink::point_slot(std::size_t slot)
{
   float_slot &f = fFloatSlots[slot];
   ntuple_column &c = fColumns[f.column];
   f.cur = c.page.data() + 4 * c.page_elements;
   f.end = c.page.data() + 4 * c.page_capacity;
}

// Works the counts out from the slots' pointers. With page_elements at 10 and cur 400 bytes into
// the page, n is 100 and elements grows by 90. A second call in a row adds nothing.
void ntuple_sink::sync_columns()
{
   for (const float_slot &f : fFloatSlots) {
      ntuple_column &c = fColumns[f.column];
      const std::size_t n = static_cast<std::size_t>(f.cur - c.page.data()) / 4;
      c.elements += n - c.page_elements;
      c.page_elements = n;
   }
}

// Expects cur to have reached end, and therefore counts the page as full without looking at cur.
// The counts must be set before page_full, which may write the page by them; the slot is pointed
// again after it, behind the kept values if the page grew or at the start if it was written.
void ntuple_sink::float_page_full(std::size_t slot)
{
   float_slot &f = fFloatSlots[slot];
   ntuple_column &c = fColumns[f.column];
   c.elements += c.page_capacity - c.page_elements;
   c.page_elements = c.page_capacity;
   page_full(f.column);
   point_slot(slot);
}

// The page's offset skips the record's head, and its size leaves out the tail, though the tail
// counts towards the cluster's compressed bytes. A record at 1000 with a head of 60, a body of
// 4000 and a tail of 8 gives offset 1060, size 4000 and 4008 bytes for the cluster.
void ntuple_sink::place(record_job &job)
{
   auto &page = static_cast<page_record_job &>(job);
   page.offset = fDir.place_blob(page.body_bytes + page.tail_bytes, page.bytes, page.head);
   page_record &r = fClusters[page.cluster].columns[page.column].pages[page.page];
   r.offset = static_cast<std::uint64_t>(page.offset) + page.head.size();
   r.size = static_cast<std::uint32_t>(page.body_bytes);
   fClusterZippedBytes += page.body_bytes + page.tail_bytes;
}

// floats and texts each hold only the fields of their own kind, in field order. The views refer to
// the caller's strings, which are copied into pages before this returns.
std::size_t ntuple_sink::fill(const float *const *floats, const std::string *const *texts)
{
   if (fCommitted)
      throw std::logic_error("RNTuple filled after its dataset was committed");
   // The texts as views (on the stack for the few text fields that an entry usually has).
   const std::size_t nt = fFields.size() - fFloatSlots.size();
   text_view few[8];
   std::vector<text_view> many(nt > 8 ? nt : 0);
   text_view *view = nt > 8 ? many.data() : few;
   for (std::size_t i = 0; i < nt; ++i)
      view[i] = {texts[i]->data(), texts[i]->size()};
   return fill_entry(floats, view);
}

// Stores one entry and returns its uncompressed size. The cluster's size is tested after the whole
// entry, so no entry is split between clusters.
std::size_t ntuple_sink::fill_entry(const float *const *floats, const text_view *texts)
{
   std::size_t bytes = 0;
   std::size_t nt = 0;
   for (const fill_step &step : fSteps) {
      if (step.count == 0) {
         const text_view &s = texts[nt++];
         // The characters first, then the offset of the text's end, as ROOT appends them.
         append(step.first + 1, s.data, s.size);
         // Offsets add up within a cluster: the texts "ab", "" and "cde" store 2, 2 and 5.
         fTextOffsets[step.field] += s.size;
         append(step.first, &fTextOffsets[step.field], 1);
         bytes += s.size + 8;
         continue;
      }
      // A page is dealt with as soon as it is full, so that there is always room for the store.
      float_slot *slot = fFloatSlots.data() + step.first;
      const float *const *value = floats + step.first;
      for (std::size_t i = 0; i < step.count; ++i, ++slot) {
         std::memcpy(slot->cur, value[i], 4);
         slot->cur += 4;
         if (slot->cur == slot->end)
            float_page_full(step.first + i);
      }
      bytes += 4 * step.count;
   }
   ++fEntries;
   ++fClusters.back().entries;
   fUnzippedClusterBytes += bytes;
   if (fUnzippedClusterBytes >= fOptions.GetMaxUnzippedClusterSize() || fUnzippedClusterBytes >= fUnzippedClusterEstimate)
      commit_cluster();
   return bytes;
}

// Counts the entries from k on that fill_columns may copy in one go, without a page needing
// attention. For floats that is one less than the free places, as the store that reaches the end
// must go through float_page_full; a slot has at least one free place, so the subtraction can't
// wrap. Returns 0 when the next entry needs fill_entry.
std::size_t ntuple_sink::quiet_entries(std::size_t n, std::size_t k, const ntuple_field_values *fields,
                                       bool &cluster_ends) const
{
   std::size_t m = n - k;
   // A float page fills at the store that reaches its end.
   for (const float_slot &f : fFloatSlots)
      m = std::min(m, static_cast<std::size_t>(f.end - f.cur) / 4 - 1);
   // A text column's page fills at the first store that finds it full (an empty text stores none).
   for (const fill_step &step : fSteps) {
      if (step.count != 0 || m == 0)
         continue;
      const ntuple_column &index = fColumns[step.first];
      // No one is subtracted here: append deals with a full page at the next store, so the run may
      // fill it exactly.
      m = std::min(m, index.page_capacity - index.page_elements);
      const ntuple_column &chars = fColumns[step.first + 1];
      // The ends run on over all texts of the call and must not decrease, as they are searched by
      // halving. With k = 0, ends 3, 7, 12 and room for 8 characters, the first end beyond 8 is
      // the third, so 2 entries fit.
      const std::uint64_t *ends = fields[step.field].ends;
      const std::uint64_t start = k == 0 ? 0 : ends[k - 1];
      const std::uint64_t limit = start + (chars.page_capacity - chars.page_elements);
      m = static_cast<std::size_t>(std::upper_bound(ends + k, ends + k + m, limit) - (ends + k));
   }
   // The cluster ends after the entry that brings it to its size.
   cluster_ends = false;
   // Repeats the sums and tests of fill_entry, so that a cluster ends at the same entry either
   // way. An entry of two floats and a text of 5 characters counts 8 + 5 + 8 = 21 bytes.
   std::uint64_t bytes = fUnzippedClusterBytes;
   for (std::size_t j = 0; j < m; ++j) {
      std::size_t entry = 4 * fFloatSlots.size();
      for (const fill_step &step : fSteps) {
         if (step.count != 0)
            continue;
         const std::uint64_t *ends = fields[step.field].ends;
         entry += static_cast<std::size_t>(ends[k + j] - (k + j == 0 ? 0 : ends[k + j - 1])) + 8;
      }
      bytes += entry;
      if (bytes >= fOptions.GetMaxUnzippedClusterSize() || bytes >= fUnzippedClusterEstimate) {
         cluster_ends = true;
         return j + 1;
      }
   }
   return m;
}

// Goes through the entries in runs: those that quiet_entries allows are copied column by column,
// and an entry in which a page needs attention goes through fill_entry alone. Every pass moves k
// on by at least one. With n == 0 nothing is stored.
void ntuple_sink::fill_columns(std::size_t n, const ntuple_field_values *fields)
{
   if (fCommitted)
      throw std::logic_error("RNTuple filled after its dataset was committed");
   std::vector<const float *> floats(fFloatSlots.size());
   std::vector<text_view> texts;
   for (std::size_t k = 0; k < n;) {
      bool cluster_ends = false;
      const std::size_t m = quiet_entries(n, k, fields, cluster_ends);
      if (m == 0) {
         // A page fills in this entry: the steps of one fill.
         texts.clear();
         for (const fill_step &step : fSteps) {
            if (step.count == 0) {
               const std::uint64_t *ends = fields[step.field].ends;
               const std::uint64_t begin = k == 0 ? 0 : ends[k - 1];
               texts.push_back({fields[step.field].chars + begin, static_cast<std::size_t>(ends[k] - begin)});
               continue;
            }
            // Floats of one step are neighbouring fields, so slot first + i belongs to field field
            // + i.
            for (std::size_t i = 0; i < step.count; ++i)
               floats[step.first + i] = fields[step.field + i].values + k;
         }
         fill_entry(floats.data(), texts.data());
         ++k;
         continue;
      }
      std::uint64_t bytes = 4 * fFloatSlots.size() * m;
      for (const fill_step &step : fSteps) {
         if (step.count == 0) {
            const ntuple_field_values &field = fields[step.field];
            const std::uint64_t begin = k == 0 ? 0 : field.ends[k - 1];
            // The run's texts lie one after another in chars, so a single copy takes them all.
            const std::size_t size = static_cast<std::size_t>(field.ends[k + m - 1] - begin);
            ntuple_column &chars = fColumns[step.first + 1];
            // Without characters the pointer may be null, which memcpy must not be given even for
            // zero bytes.
            if (size)
               std::memcpy(chars.page.data() + chars.page_elements, field.chars + begin, size);
            chars.page_elements += size;
            chars.elements += size;
            ntuple_column &index = fColumns[step.first];
            std::uint64_t offset = fTextOffsets[step.field];
            std::uint8_t *out = index.page.data() + 8 * index.page_elements;
            for (std::size_t j = 0; j < m; ++j, out += 8) {
               // The caller's ends count from the start of the call, the stored offsets from the
               // start of the cluster, so only the lengths are carried over. With ends 3, 7, 12
               // and a cluster that begins at the third text, the offset stored is 12 - 7 = 5.
               offset += field.ends[k + j] - (k + j == 0 ? 0 : field.ends[k + j - 1]);
               std::memcpy(out, &offset, 8);
            }
            fTextOffsets[step.field] = offset;
            index.page_elements += m;
            index.elements += m;
            bytes += size + 8 * m;
            continue;
         }
         for (std::size_t i = 0; i < step.count; ++i) {
            float_slot &slot = fFloatSlots[step.first + i];
            std::memcpy(slot.cur, fields[step.field + i].values + k, 4 * m);
            // Stays short of end, because quiet_entries left a place free; no test is needed here.
            slot.cur += 4 * m;
         }
      }
      // The totals come before commit_cluster, which reads the entry count and the bytes and then
      // starts both afresh.
      fEntries += m;
      fClusters.back().entries += m;
      fUnzippedClusterBytes += bytes;
      if (cluster_ends)
         commit_cluster();
      k += m;
   }
}

// Writes out all columns' pages and opens the next cluster; does nothing when the open one has no
// entries. The counts are synced before flush_page uses them, and the slots are pointed to the new
// buffers after it.
void ntuple_sink::commit_cluster()
{
   // A reference into fClusters, good only until the push_back at the end.
   cluster_record &open = fClusters.back();
   if (open.entries == 0)
      return;
   sync_columns();
   for (std::size_t c = 0; c < fColumns.size(); ++c)
      flush_page(c);
   for (std::size_t i = 0; i < fFloatSlots.size(); ++i)
      point_slot(i);
   // Must come before the estimate below: place adds to fClusterZippedBytes and reaches pages
   // through fClusters.
   fDir.drain();
   for (std::size_t c = 0; c < fColumns.size(); ++c)
      open.columns[c].first_element = fColumns[c].cluster_first;
   // The next cluster's size, estimated from this one's compression (capped as ROOT caps it).
   const double factor = fClusterZippedBytes > 0
                            ? std::min(1000.0, static_cast<double>(fUnzippedClusterBytes) / fClusterZippedBytes)
                            : 1.0;
   // A cluster of 200 MB that took 50 MB on disk gives the factor 4, so with a target of 100 MB
   // the next one ends near 400 MB uncompressed.
   fUnzippedClusterEstimate = factor * static_cast<double>(fOptions.GetApproxZippedClusterSize());
   fUnzippedClusterBytes = 0;
   fClusterZippedBytes = 0;
   std::fill(fTextOffsets.begin(), fTextOffsets.end(), 0);
   cluster_record next;
   next.first_entry = open.first_entry + open.entries;
   next.columns.resize(fColumns.size());
   // The element counts run on over the whole dataset, so the present count is the next cluster's
   // first element.
   for (ntuple_column &c : fColumns)
      c.cluster_first = c.elements;
   fClusters.push_back(std::move(next));
}

// Works from the inside out, as each part records the place of the one before: pages in the page
// list, the page list in the footer, the footer in the anchor. A second call returns at once, and
// filling is refused from here on.
void ntuple_sink::commit_dataset()
{
   if (fCommitted)
      return;
   // Leaves an empty cluster open whether or not it had entries to write, which is why the last
   // one can be dropped below.
   commit_cluster();
   fDir.drain();
   fCommitted = true;
   fClusters.pop_back(); // the open one, empty
   // Page list: every cluster, every column, every page.
   le_writer pl;
   begin_envelope(pl, kEnvelopePageList);
   pl.u64(fHeaderChecksum);
   std::size_t list = pl.begin_list(static_cast<std::uint32_t>(fClusters.size()));
   for (const cluster_record &cl : fClusters) {
      std::size_t rec = pl.begin_record();
      pl.u64(cl.first_entry);
      pl.u64(cl.entries); // flags (top byte) none
      pl.end_record(rec);
   }
   pl.end_list(list);
   const std::uint32_t codec_setting = static_cast<std::uint32_t>(fCompression);
   // Three lists deep: clusters, their columns, and each column's pages.
   list = pl.begin_list(static_cast<std::uint32_t>(fClusters.size()));
   for (const cluster_record &cl : fClusters) {
      std::size_t outer = pl.begin_list(static_cast<std::uint32_t>(cl.columns.size()));
      for (const column_range &col : cl.columns) {
         std::size_t inner = pl.begin_list(static_cast<std::uint32_t>(col.pages.size()));
         for (const page_record &p : col.pages) {
            const auto n = static_cast<std::int32_t>(p.elements);
            // The sign tells whether the page has a checksum: 1000 elements are stored as -1000
            // when checksums are on.
            pl.i32(fOptions.GetEnablePageChecksums() ? -n : n);
            pl.locator(p.size, p.offset);
         }
         // First element and compression setting stand inside the list's frame and count in its
         // size, but not in its number of items.
         pl.i64(static_cast<std::int64_t>(col.first_element));
         pl.u32(codec_setting);
         pl.end_list(inner);
      }
      pl.end_list(outer);
   }
   pl.end_list(list);
   end_envelope(pl, kEnvelopePageList);
   std::uint32_t nbytes_pl = 0;
   std::uint64_t seek_pl = 0;
   write_envelope(pl.data(), nbytes_pl, seek_pl);

   // Footer: one cluster group of all clusters (also when there are none, so that readers find
   // its empty page list).
   le_writer ft;
   begin_envelope(ft, kEnvelopeFooter);
   ft.u64(0); // feature flags
   ft.u64(fHeaderChecksum);
   std::size_t ext = ft.begin_record(); // schema extension: nothing added
   // Four empty lists, matching the header's fields, columns, alias columns and extra type
   // information.
   for (int i = 0; i < 4; ++i)
      ft.empty_list();
   ft.end_record(ext);
   list = ft.begin_list(1);
   std::size_t rec = ft.begin_record();
   ft.u64(0);
   ft.u64(fEntries);
   ft.u32(static_cast<std::uint32_t>(fClusters.size()));
   // The uncompressed length; the locator after it holds the size on disk.
   ft.u64(pl.size());
   ft.locator(nbytes_pl, seek_pl);
   ft.end_record(rec);
   ft.end_list(list);
   ft.empty_list(); // linked attribute sets
   end_envelope(ft, kEnvelopeFooter);
   std::uint32_t nbytes_ft = 0;
   std::uint64_t seek_ft = 0;
   write_envelope(ft.data(), nbytes_ft, seek_ft);

   // The anchor: big-endian fields in a versioned object, then their XXH3.
   byte_buffer b;
   const std::size_t at = b.begin_object(kAnchorClassVersion);
   const std::size_t fields_at = b.size();
   b.put_u16(kVersionEpoch);
   b.put_u16(kVersionMajor);
   b.put_u16(kVersionMinor);
   b.put_u16(kVersionPatch);
   b.put_u64(fSeekHeader);
   b.put_u64(fNBytesHeader);
   b.put_u64(fLenHeader);
   b.put_u64(seek_ft);
   b.put_u64(nbytes_ft);
   b.put_u64(ft.size());
   b.put_u64(kMaxKeySize);
   b.end_object(at);
   // Hashes from fields_at on, leaving out what begin_object wrote before the fields.
   b.put_u64(xxh3_64(b.data() + fields_at, b.size() - fields_at));
   std::vector<std::uint8_t> sealed;
   fCodec->seal(b.data(), b.size(), sealed);
   // Comes last, once everything that the anchor leads to has been handed over for writing.
   fDir.write_listed("ROOT::RNTuple", fName, "", sealed.data(), sealed.size(), b.size());
   fDir.note_class("ROOT::RNTuple");
}

} // namespace rootio

// ntuple_sink.h - an RNTuple being written into a ROOT file: its columns and their pages, the
// clusters, and at the end the page list, footer and anchor.
//
// Pages go to the file as they fill, each in an RBlob key of its own (under implicit
// multi-threading sealed on worker threads and written by a writer thread, placed in fill order),
// so that memory holds the open page of each column and the pages in flight, never a whole cluster.
#ifndef ROOTIO_NTUPLE_SINK_H
#define ROOTIO_NTUPLE_SINK_H

#include "ROOT/RNTupleWriteOptions.hxx"
#include "codec.h"
#include "record_pipeline.h"
#include "rootio/fill_ntuple_columns.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rootio {

class directory_writer;

// Column types (the on-disk encodings) that this writer uses.
constexpr std::uint16_t kColumnChar = 0x02;
constexpr std::uint16_t kColumnSplitReal32 = 0x18;
constexpr std::uint16_t kColumnSplitIndex64 = 0x1B;

enum class ntuple_field_kind { real32, text };

struct ntuple_field_spec {
   std::string name;
   std::string description;
   ntuple_field_kind kind;
};


// Where one page went: its element count and locator, known once it is written.
struct page_record {
   std::uint32_t elements = 0;
   std::uint32_t size = 0; // the stored bytes, without the checksum
   std::uint64_t offset = 0;
};

struct column_range {
   std::uint64_t first_element = 0;
   std::vector<page_record> pages;
};

struct cluster_record {
   std::uint64_t first_entry = 0;
   std::uint64_t entries = 0;
   std::vector<column_range> columns;
};

struct ntuple_column {
   std::uint16_t type;
   std::uint16_t bits;
   std::uint32_t field;
   std::size_t element_bytes;
   std::vector<std::uint8_t> page; // the open page: capacity() elements of room
   std::size_t page_elements = 0;
   std::size_t page_capacity = 0;  // elements
   std::uint64_t elements = 0;     // written in all, the open page included (a float column's
                                   // brought up to date from its slot by sync_columns)
   std::uint64_t cluster_first = 0;
};

// The write position of a float column's open page, kept side by side for the fill loop.
struct float_slot {
   std::uint8_t *cur;
   std::uint8_t *end;
   std::size_t column;
};

class ntuple_sink final : private record_owner {
public:
   ntuple_sink(directory_writer &dir, std::string name, std::string description,
               std::vector<ntuple_field_spec> fields, const ROOT::RNTupleWriteOptions &options);
   ~ntuple_sink();
   ntuple_sink(const ntuple_sink &) = delete;
   ntuple_sink &operator=(const ntuple_sink &) = delete;

   // One entry's values, in field order: floats for real32 fields, texts for text fields.
   // Returns the bytes appended (before compression), as ROOT's Fill returns them.
   std::size_t fill(const float *const *floats, const std::string *const *texts);
   // n entries laid out field by field (fields[i] for field i): the same pages, clusters and file
   // as n calls of fill(). Runs of entries in which no page fills are copied column by column; an
   // entry in which a page fills goes through the steps of fill().
   void fill_columns(std::size_t n, const ntuple_field_values *fields);
   // Ends the current cluster (if it has entries).
   void commit_cluster();
   // Ends the last cluster, writes page list, footer and anchor. Afterwards nothing may be filled.
   void commit_dataset();
   std::uint64_t entries() const { return fEntries; }

private:
   // A sealed page's key placed and its locator recorded (in fill order); the buffer of a page
   // written kept for a page to come.
   void place(record_job &job) override;
   void written(std::unique_ptr<record_job> job) override;
   struct text_view {
      const char *data;
      std::size_t size;
   };
   std::size_t fill_entry(const float *const *floats, const text_view *texts);
   // Of the n entries from entry k on, how many can be copied before one in which a page fills or
   // after which the cluster ends (that entry included when only the cluster ends after it).
   std::size_t quiet_entries(std::size_t n, std::size_t k, const ntuple_field_values *fields, bool &cluster_ends) const;
   void append(std::size_t column, const void *data, std::size_t n);
   // A float column's page is full (after its last store through the slot): grown or written.
   void float_page_full(std::size_t slot);
   // The slots' positions into their columns (before a column's page is touched otherwise), and back.
   void sync_columns();
   void point_slot(std::size_t slot);
   void page_full(std::size_t column);
   void flush_page(std::size_t column);
   void write_header();
   std::uint64_t write_envelope(const std::vector<std::uint8_t> &envelope, std::uint32_t &nbytes,
                                std::uint64_t &offset);

   directory_writer &fDir;
   std::string fName;
   std::string fDescription;
   std::vector<ntuple_field_spec> fFields;
   const ROOT::RNTupleWriteOptions fOptions;
   const int fCompression;
   const std::size_t fPageBudget; // the open pages of all columns together
   std::vector<ntuple_column> fColumns;
   // Fill order: runs of float fields (count slots from first) and single text fields (count 0).
   struct fill_step {
      std::size_t field;
      std::size_t first;
      std::size_t count;
   };
   std::vector<fill_step> fSteps;
   std::vector<float_slot> fFloatSlots;
   std::vector<std::vector<std::uint8_t>> fSpareBuffers;
   std::vector<std::uint64_t> fTextOffsets; // per text field: chars so far in the cluster
   std::vector<cluster_record> fClusters;    // the last one is open
   std::unique_ptr<codec> fCodec;            // the envelopes
   std::size_t fPageBytesReserved = 0;
   std::uint64_t fEntries = 0;
   std::uint64_t fUnzippedClusterBytes = 0;
   double fUnzippedClusterEstimate = 0;
   std::uint64_t fClusterZippedBytes = 0;
   std::uint64_t fHeaderChecksum = 0;
   std::uint64_t fSeekHeader = 0;
   std::uint32_t fNBytesHeader = 0;
   std::uint64_t fLenHeader = 0;
   bool fCommitted = false;
};

} // namespace rootio

#endif

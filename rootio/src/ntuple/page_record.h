// page_record.h - an RNTuple page on its way to the file: the encodings of its column, its
// compression and checksum (on any thread of the record pipeline), and where it goes.
#ifndef ROOTIO_PAGE_RECORD_H
#define ROOTIO_PAGE_RECORD_H

#include "record_pipeline.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rootio {

class page_record_job final : public record_job {
public:
   std::size_t cluster = 0;
   std::size_t column = 0;
   std::size_t page = 0;
   std::uint16_t type = 0;
   std::size_t element_bytes = 0;
   std::size_t bytes = 0;            // of raw
   bool checksum = true;             // the page is followed by the XXH3 of its sealed bytes
   std::vector<std::uint8_t> raw;    // the elements as in memory (empty once sealed)
   std::vector<std::uint8_t> sealed; // encoded and compressed, in what was raw's buffer

   // Encodes the elements for the column type (split; delta and split for index columns),
   // compresses them, and takes the checksum of the result.
   void seal(codec &zip, seal_scratch &scratch) override;
};

} // namespace rootio

#endif

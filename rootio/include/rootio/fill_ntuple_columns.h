// rootio/fill_ntuple_columns.h - many entries of an RNTuple at once, from their values laid out
// field by field, for a writer whose columns were prepared elsewhere (on other threads). ROOT
// itself has no such call: there the entries go in one Fill() at a time.
#ifndef ROOTIO_FILL_NTUPLE_COLUMNS_H
#define ROOTIO_FILL_NTUPLE_COLUMNS_H

#include <cstddef>
#include <cstdint>

namespace ROOT {
class RNTupleWriter;
}

namespace rootio {

// The values of a run of entries for one field:
// - a float field: the values side by side in values;
// - a std::string field: the characters of the texts side by side in chars; ends[k] is where the
//   text of entry k ends (it starts at ends[k - 1], entry 0 at 0).
struct ntuple_field_values {
   const float *values = nullptr;
   const char *chars = nullptr;
   const std::uint64_t *ends = nullptr;
};

// Appends n entries to the writer, field i of its model (in the order the fields were made) taking
// its values from fields[i]: the file is byte for byte the one that n calls of Fill() with those
// values give, pages, clusters and their order in the file included.
void fill_columns(ROOT::RNTupleWriter &writer, std::size_t n, const ntuple_field_values *fields);

} // namespace rootio

#endif

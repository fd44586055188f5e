// base_streamers.h - the streamed form of the base classes every record is built from: TObject,
// TNamed and the header of a TObjArray.
#ifndef ROOTIO_BASE_STREAMERS_H
#define ROOTIO_BASE_STREAMERS_H

#include "byte_buffer.h"

#include <cstdint>
#include <string_view>

namespace rootio {

// TObject: version, fUniqueID and fBits, without a byte count.
void write_tobject(byte_buffer &b, std::uint32_t bits);
void write_tnamed(byte_buffer &b, std::string_view name, std::string_view title, std::uint32_t bits);
// A TObjArray's header (unnamed, lower bound 0); the caller writes the nobjects items and then
// closes it with end_object.
std::size_t begin_obj_array(byte_buffer &b, std::uint32_t bits, std::int32_t nobjects);

} // namespace rootio

#endif

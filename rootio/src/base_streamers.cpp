// base_streamers.cpp - TObject, TNamed and TObjArray headers.
#include "base_streamers.h"

#include "file_format.h"

namespace rootio {

void write_tobject(byte_buffer &b, std::uint32_t bits)
{
   b.put_u16(kTObjectVersion);
   b.put_u32(0); // fUniqueID
   b.put_u32(bits);
}

void write_tnamed(byte_buffer &b, std::string_view name, std::string_view title, std::uint32_t bits)
{
   // Nothing knows the object's length yet, so the returned slot must reach end_object after the
   // last field to fill in the count.
   std::size_t at = b.begin_object(kTNamedVersion);
   write_tobject(b, bits);
   b.put_string(name);
   b.put_string(title);
   b.end_object(at);
}

// Returns with the object still open: its byte count stays 0 until end_object gets the returned
// slot.
std::size_t begin_obj_array(byte_buffer &b, std::uint32_t bits, std::int32_t nobjects)
{
   std::size_t at = b.begin_object(kTObjArrayVersion);
   write_tobject(b, bits);
   b.put_string("");
   b.put_i32(nobjects);
   b.put_i32(0); // fLowerBound
   return at;
}

} // namespace rootio

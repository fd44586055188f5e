// byte_buffer.cpp - ROOT's serialisation primitives.
#include "byte_buffer.h"

namespace rootio {

// Appends values to one record's growing buffer in ROOT's on-disk form, with the byte counts,
// class tags and object references that let a streamed object graph be read back. Beginning an
// object reserves a zero count word and returns its position; the matching end patches it once the
// size is known.
void byte_buffer::put_bytes(const void *p, std::size_t n)
{
   if (n == 0)
      return;
   std::memcpy(grow(n), p, n);
}

void byte_buffer::put_string(std::string_view s)
{
   store_string_prefix(grow(string_prefix_length(s.size())), s.size());
   put_bytes(s.data(), s.size());
}

void byte_buffer::put_cstring(std::string_view s)
{
   put_bytes(s.data(), s.size());
   put_u8(0);
}

std::size_t byte_buffer::begin_object(std::uint16_t version)
{
   std::size_t slot = fData.size();
   put_u32(0);
   put_u16(version);
   return slot;
}

void byte_buffer::end_object(std::size_t slot) { end_object_count(slot); }

void byte_buffer::end_object_count(std::size_t slot)
{
   // The count covers everything after the count word itself.
   auto count = static_cast<std::uint32_t>(fData.size() - slot - 4);
   // A slot at 10 in a buffer of 30 bytes gives a count of 16, stored as 0x40000010.
   patch_u32(slot, count | kByteCountMask);
}

void byte_buffer::put_class_tag(const char *class_name)
{
   auto it = fClassTags.find(class_name);
   if (it != fClassTags.end()) {
      put_u32(it->second | kClassMask);
      return;
   }
   fClassTags.emplace(class_name, tag_of(fData.size()));
   put_u32(kNewClassTag);
   put_cstring(class_name);
}

bool byte_buffer::begin_object_pointer(const void *object, const char *class_name, std::size_t &slot)
{
   if (!object) {
      put_null_pointer();
      return false;
   }
   auto it = fObjectTags.find(object);
   if (it != fObjectTags.end()) {
      put_u32(it->second);
      return false;
   }
   slot = fData.size();
   // Registered before the object's streamer runs, so that a pointer back to it from its own
   // members becomes a reference instead of endless recursion.
   fObjectTags.emplace(object, tag_of(slot));
   put_u32(0); // byte count, patched by end_object_pointer
   put_class_tag(class_name);
   return true;
}

} // namespace rootio

// byte_buffer.h - the one place where values become ROOT's on-disk bytes (big-endian, ROOT's strings,
// byte counts, class tags and object references).
#ifndef ROOTIO_BYTE_BUFFER_H
#define ROOTIO_BYTE_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace rootio {

// Memory for bytes that are written before they are read (a basket's entries, a compressor's
// output): it is not zeroed when it grows, so that a page of it is first touched when it is
// written, and the room that never is (a compressed basket's tail) is never touched.
template <class T>
struct uninitialized_allocator : std::allocator<T> {
   template <class U>
   struct rebind {
      using other = uninitialized_allocator<U>;
   };
   uninitialized_allocator() = default;
   template <class U>
   uninitialized_allocator(const uninitialized_allocator<U> &) noexcept
   {
   }
   template <class U>
   void construct(U *p) noexcept
   {
      ::new (static_cast<void *>(p)) U;
   }
   template <class U, class... Args>
   void construct(U *p, Args &&...args)
   {
      ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
   }
};
using raw_bytes = std::vector<std::uint8_t, uninitialized_allocator<std::uint8_t>>;

// Bit or'ed into a byte count so that a reader can tell it from a class tag.
constexpr std::uint32_t kByteCountMask = 0x40000000;
// Class tag that introduces a class name the first time it appears in a buffer.
constexpr std::uint32_t kNewClassTag = 0xFFFFFFFF;
// Bit that marks a reference to a class already named in the buffer.
constexpr std::uint32_t kClassMask = 0x80000000;
// Offsets in tags are shifted by 2 so that no tag is 0 (the null pointer) or 1.
constexpr std::uint32_t kMapOffset = 2;

// Writes big-endian values into memory, whatever the host's byte order.
inline void store_be16(std::uint8_t *p, std::uint16_t v)
{
   p[0] = static_cast<std::uint8_t>(v >> 8);
   p[1] = static_cast<std::uint8_t>(v);
}
inline void store_be32(std::uint8_t *p, std::uint32_t v)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
   // One swap and one store: in loops over many values (a basket's entries, its offset table) gcc
   // turned the four byte stores into a byte-by-byte shuffle through the stack.
   v = __builtin_bswap32(v);
   std::memcpy(p, &v, 4);
#else
   p[0] = static_cast<std::uint8_t>(v >> 24);
   p[1] = static_cast<std::uint8_t>(v >> 16);
   p[2] = static_cast<std::uint8_t>(v >> 8);
   p[3] = static_cast<std::uint8_t>(v);
#endif
}
inline void store_be64(std::uint8_t *p, std::uint64_t v)
{
   store_be32(p, static_cast<std::uint32_t>(v >> 32));
   store_be32(p + 4, static_cast<std::uint32_t>(v));
}
// ROOT's string: one length byte, or 255 and a four-byte length from 255 on; no terminating zero.
inline std::size_t string_prefix_length(std::size_t n) { return n < 255 ? 1 : 5; }
inline void store_string_prefix(std::uint8_t *p, std::size_t n)
{
   if (n < 255) {
      p[0] = static_cast<std::uint8_t>(n);
   } else {
      p[0] = 255;
      store_be32(p + 1, static_cast<std::uint32_t>(n));
   }
}
// The bytes a string takes in ROOT's form, prefix and all.
inline std::int32_t string_length(std::string_view s)
{
   return static_cast<std::int32_t>(string_prefix_length(s.size()) + s.size());
}
inline std::uint32_t float_bits(float f)
{
   std::uint32_t u;
   std::memcpy(&u, &f, sizeof u);
   return u;
}
inline std::uint64_t double_bits(double d)
{
   std::uint64_t u;
   std::memcpy(&u, &d, sizeof u);
   return u;
}

// A growable buffer of one record's bytes. Positions of class tags and object references count
// from the start of the record's key, so the buffer knows how many key bytes precede it.
class byte_buffer {
public:
   explicit byte_buffer(std::uint32_t key_offset = 0) : fKeyOffset(key_offset) {}

   void put_u8(std::uint8_t v) { fData.push_back(v); }
   void put_u16(std::uint16_t v) { store_be16(grow(2), v); }
   void put_u32(std::uint32_t v) { store_be32(grow(4), v); }
   void put_u64(std::uint64_t v) { store_be64(grow(8), v); }
   void put_i16(std::int16_t v) { put_u16(static_cast<std::uint16_t>(v)); }
   void put_i32(std::int32_t v) { put_u32(static_cast<std::uint32_t>(v)); }
   void put_i64(std::int64_t v) { put_u64(static_cast<std::uint64_t>(v)); }
   void put_f32(float v) { put_u32(float_bits(v)); }
   void put_f64(double v) { put_u64(double_bits(v)); }
   void put_bool(bool v) { put_u8(v ? 1 : 0); }
   // A file offset: 8 bytes in the large layout (64-bit seeks), 4 bytes in the small one.
   void put_seek(bool large, std::int64_t v)
   {
      if (large)
         put_i64(v);
      else
         put_i32(static_cast<std::int32_t>(v));
   }
   void put_bytes(const void *p, std::size_t n);
   void put_zeros(std::size_t n) { fData.resize(fData.size() + n, 0); }
   // ROOT's string (see string_prefix_length).
   void put_string(std::string_view s);
   // A zero-terminated string, as class names in class tags are written.
   void put_cstring(std::string_view s);

   // Version header of a streamed object: a byte count (patched by end_object) and the version.
   std::size_t begin_object(std::uint16_t version);
   void end_object(std::size_t slot);

   // Writes a pointer to an object of the given class. Returns true when the object is new in
   // this buffer and its streamer must follow (then call end_object_pointer with the slot);
   // false when a null pointer or a reference to the earlier copy was written.
   bool begin_object_pointer(const void *object, const char *class_name, std::size_t &slot);
   void end_object_pointer(std::size_t slot) { end_object_count(slot); }
   void put_null_pointer() { put_u32(0); }

   void patch_u32(std::size_t pos, std::uint32_t v) { store_be32(fData.data() + pos, v); }
   std::size_t size() const { return fData.size(); }
   const std::uint8_t *data() const { return fData.data(); }

private:
   std::uint8_t *grow(std::size_t n)
   {
      fData.resize(fData.size() + n);
      return fData.data() + fData.size() - n;
   }
   void end_object_count(std::size_t slot);
   void put_class_tag(const char *class_name);
   std::uint32_t tag_of(std::size_t pos) const { return static_cast<std::uint32_t>(pos) + fKeyOffset + kMapOffset; }

   std::vector<std::uint8_t> fData;
   std::uint32_t fKeyOffset;
   std::unordered_map<std::string, std::uint32_t> fClassTags;
   std::unordered_map<const void *, std::uint32_t> fObjectTags;
};

} // namespace rootio

#endif

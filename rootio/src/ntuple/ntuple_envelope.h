// ntuple_envelope.h - RNTuple's own little-endian serialisation: integers, strings, record and
// list frames, locators, and the envelope around them with its XXH3 checksum.
#ifndef ROOTIO_NTUPLE_ENVELOPE_H
#define ROOTIO_NTUPLE_ENVELOPE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace rootio {

// Envelope type IDs.
constexpr std::uint16_t kEnvelopeHeader = 1;
constexpr std::uint16_t kEnvelopeFooter = 2;
constexpr std::uint16_t kEnvelopePageList = 3;

class le_writer {
public:
   void u8(std::uint8_t v) { fData.push_back(v); }
   void u16(std::uint16_t v) { put(v, 2); }
   void u32(std::uint32_t v) { put(v, 4); }
   void u64(std::uint64_t v) { put(v, 8); }
   void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
   void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
   void string(std::string_view s)
   {
      u32(static_cast<std::uint32_t>(s.size()));
      fData.insert(fData.end(), s.begin(), s.end());
   }

   // A record frame: its size (positive) is patched in by end_frame.
   std::size_t begin_record()
   {
      std::size_t at = fData.size();
      i64(0);
      return at;
   }
   // A list frame of n items: its size is stored negative.
   std::size_t begin_list(std::uint32_t n)
   {
      std::size_t at = fData.size();
      i64(0);
      u32(n);
      return at;
   }
   void end_record(std::size_t at) { patch(at, static_cast<std::int64_t>(fData.size() - at)); }
   void end_list(std::size_t at) { patch(at, -static_cast<std::int64_t>(fData.size() - at)); }
   void empty_list() { end_list(begin_list(0)); }

   // An on-disk locator: 32-bit size, 64-bit offset.
   void locator(std::uint32_t size, std::uint64_t offset)
   {
      u32(size);
      u64(offset);
   }

   const std::vector<std::uint8_t> &data() const { return fData; }
   std::vector<std::uint8_t> &data() { return fData; }
   std::size_t size() const { return fData.size(); }

private:
   void put(std::uint64_t v, int n)
   {
      for (int i = 0; i < n; ++i)
         fData.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
   }
   void patch(std::size_t at, std::int64_t v)
   {
      auto u = static_cast<std::uint64_t>(v);
      for (int i = 0; i < 8; ++i)
         fData[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
   }

   std::vector<std::uint8_t> fData;
};

// Starts an envelope: the type and length word, patched by end_envelope.
inline void begin_envelope(le_writer &w, std::uint16_t type) { w.u64(type); }
// Completes it: the length (payload, both words and checksum) goes in the first word's upper 48
// bits, and the XXH3 of everything before the checksum follows. Returns the checksum.
std::uint64_t end_envelope(le_writer &w, std::uint16_t type);

} // namespace rootio

#endif

// file_format.h - constants of ROOT's file layout and the class versions this library writes.
//
// The class versions and streamer-info checksums are those of the ROOT 5.x series (the 5.34
// headers' ClassDef versions; checksums as ROOT 5.30 and 5.34 compute them), one consistent set.
#ifndef ROOTIO_FILE_FORMAT_H
#define ROOTIO_FILE_FORMAT_H

#include <cstdint>

namespace rootio {

// ROOT release recorded in the file header: 5.34/03.
constexpr std::int32_t kRootVersion = 53403;
// Added to the header's version when the file uses 64-bit seeks.
constexpr std::int32_t kLargeFileVersionOffset = 1000000;
// Offset of the top directory record; the header occupies the bytes before it.
constexpr std::int64_t kBEGIN = 100;
// Past this offset a file switches to 64-bit seeks (ROOT's TFile::kStartBigFile).
constexpr std::int64_t kStartBigFile = 2000000000;
// Whether a record that reaches offset needs 64-bit seeks: the one place of that rule.
constexpr bool needs_large_seeks(std::int64_t offset) { return offset > kStartBigFile; }
// Each time the file outgrows its last free segment, ROOT moves the segment's end this far.
constexpr std::int64_t kFreeSegmentGrowth = 1000000000;
// Initial length of a text branch's entry offset table (ROOT's fDefaultEntryOffsetLen).
constexpr std::int32_t kDefaultEntryOffsetLen = 1000;
// Objects of at most this many bytes are stored uncompressed.
constexpr std::int32_t kMinCompressedObject = 256;

// Key versions: 4 with 32-bit seeks, 1004 with 64-bit seeks.
constexpr std::int16_t kKeyVersion = 4;
constexpr std::int16_t kLargeKeyVersion = 1004;
// Directory record versions: 5 with 32-bit seeks, 1005 with 64-bit seeks.
constexpr std::int16_t kDirectoryVersion = 5;
constexpr std::int16_t kLargeDirectoryVersion = 1005;
// TFree versions: 1 with 32-bit bounds, 1001 with 64-bit bounds.
constexpr std::int16_t kFreeVersion = 1;
constexpr std::int16_t kLargeFreeVersion = 1001;
constexpr std::int16_t kUUIDVersion = 1;

// Class versions.
constexpr std::uint16_t kTObjectVersion = 1;
constexpr std::uint16_t kTNamedVersion = 1;
constexpr std::uint16_t kTAttLineVersion = 1;
constexpr std::uint16_t kTAttFillVersion = 1;
constexpr std::uint16_t kTAttMarkerVersion = 2;
constexpr std::uint16_t kTTreeVersion = 19;
constexpr std::uint16_t kTBranchVersion = 12;
constexpr std::uint16_t kTLeafVersion = 2;
constexpr std::uint16_t kTLeafTypeVersion = 1; // TLeafB, TLeafS, TLeafI, TLeafL, TLeafF, TLeafD, TLeafC, TLeafO
constexpr std::uint16_t kTBasketVersion = 2;
constexpr std::uint16_t kTObjArrayVersion = 3;
constexpr std::uint16_t kTListVersion = 5;
constexpr std::uint16_t kTStreamerInfoVersion = 9;
constexpr std::uint16_t kTStreamerElementVersion = 4;
constexpr std::uint16_t kTStreamerBaseVersion = 3;
constexpr std::uint16_t kTStreamerSTLVersion = 3;
constexpr std::uint16_t kTStreamerOtherVersion = 2; // the remaining element classes

// TObject::fBits as ROOT writes them: kNotDeleted and kIsOnHeap, plus what each object adds.
constexpr std::uint32_t kBitsOnHeap = 0x03000000;
constexpr std::uint32_t kBitsStackObject = 0x02000000;
constexpr std::uint32_t kBitMustCleanup = 0x00000008; // a tree registered with its directory
constexpr std::uint32_t kBitIsOwner = 0x00004000;     // a collection that owns its items
constexpr std::uint32_t kBitDoNotUseBufferMap = 0x00400000; // set on every TBranch
constexpr std::uint32_t kBitIsCompiled = 0x00010000;  // a TStreamerInfo built from a class

} // namespace rootio

#endif

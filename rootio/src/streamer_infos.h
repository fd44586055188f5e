// streamer_infos.h - descriptions of the classes this library writes, and the StreamerInfo record
// that tells every reader how to decode them.
#ifndef ROOTIO_STREAMER_INFOS_H
#define ROOTIO_STREAMER_INFOS_H

#include "byte_buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rootio {

enum class element_kind { base, basic, string, basic_pointer, object, object_pointer, object_any, stl };

// One member (or base class) of a class, as a TStreamerElement records it.
struct element_desc {
   element_kind kind;
   const char *name;
   const char *title;
   std::int32_t type;  // ROOT's type code (3 int, 5 float, 16 Long64_t, 61 object, 65 TString ...)
   std::int32_t size;  // bytes in memory on a 64-bit build
   const char *type_name;
   std::int32_t version = 0;         // base: the base class version; basic pointer: the counter's class version
   const char *count_name = nullptr; // basic pointer: the member holding the length
   const char *count_class = nullptr;
   std::int32_t stl_type = 0; // stl: container kind and element type
   std::int32_t ctype = 0;
};

struct class_desc {
   const char *name;
   std::int32_t version;
   std::uint32_t checksum;
   std::vector<element_desc> elements;
};

// The description of a class by name, or null.
const class_desc *find_class(const std::string &name);

// The classes a file needs for its trees, in the order ROOT lists them: the tree's own classes,
// the leaf classes used (in first-use order, the TLeaf base after the first), then the classes
// of the tree's members.
std::vector<const class_desc *> classes_for_trees(const std::vector<std::string> &leaf_classes);

// The payload of the StreamerInfo record: a TList of TStreamerInfo objects.
void write_streamer_info_list(byte_buffer &b, const std::vector<const class_desc *> &classes);

} // namespace rootio

#endif

// leaf_types.h - the type codes of ROOT leaf lists and the leaf classes that store them.
#ifndef ROOTIO_LEAF_TYPES_H
#define ROOTIO_LEAF_TYPES_H

#include <cstdint>

namespace rootio {

enum class min_max_kind { i8, i16, i32, i64, f32, f64, boolean };

struct leaf_type {
   char code;              // the letter after '/' in the leaf list
   const char *leaf_class; // TLeafF ...
   const char *type_name;  // Float_t ..., shown by Print for untyped titles
   std::int32_t size;      // bytes of one value (fLenType)
   bool is_unsigned;
   min_max_kind min_max;   // how the leaf class stores fMinimum and fMaximum
};

// The type of a leaf-list code, or null for a code this library does not store.
const leaf_type *find_leaf_type(char code);

} // namespace rootio

#endif

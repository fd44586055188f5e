// leaf_types.cpp - the table of leaf-list type codes.
#include "leaf_types.h"

namespace rootio {

namespace {
// Ties each leaf-list letter to its leaf class, value size and kind of limits, for find_leaf_type
// to search. Signed and unsigned integers share a class and differ in the letter's case, type name
// and is_unsigned.
const leaf_type kLeafTypes[] = {
   {'C', "TLeafC", "Char_t", 1, false, min_max_kind::i32},
   {'B', "TLeafB", "Char_t", 1, false, min_max_kind::i8},
   {'b', "TLeafB", "UChar_t", 1, true, min_max_kind::i8},
   {'S', "TLeafS", "Short_t", 2, false, min_max_kind::i16},
   {'s', "TLeafS", "UShort_t", 2, true, min_max_kind::i16},
   {'I', "TLeafI", "Int_t", 4, false, min_max_kind::i32},
   {'i', "TLeafI", "UInt_t", 4, true, min_max_kind::i32},
   {'L', "TLeafL", "Long64_t", 8, false, min_max_kind::i64},
   {'l', "TLeafL", "ULong64_t", 8, true, min_max_kind::i64},
   {'F', "TLeafF", "Float_t", 4, false, min_max_kind::f32},
   {'D', "TLeafD", "Double_t", 8, false, min_max_kind::f64},
   {'O', "TLeafO", "Bool_t", 1, false, min_max_kind::boolean},
};
} // namespace

const leaf_type *find_leaf_type(char code)
{
   // The match is case-sensitive: 's' skips the 'S' row and gives UShort_t. The pointer refers to
   // the static table, so it must not be freed.
   for (const leaf_type &t : kLeafTypes)
      if (t.code == code)
         return &t;
   return nullptr;
}

} // namespace rootio

// rootio/fill_columns.h - many entries of a tree at once, from their values laid out column by
// column, for a writer whose columns were prepared elsewhere (on other threads). ROOT itself has no
// such call: there the entries go in one Fill() at a time.
#ifndef ROOTIO_FILL_COLUMNS_H
#define ROOTIO_FILL_COLUMNS_H

#include "TTree.h"

#include <cstddef>
#include <cstdint>

namespace rootio {

// The values of a run of entries for one branch, as its baskets store them:
// - a branch of 4-byte values (F, I, i): 4 bytes an entry, big-endian, in bytes;
// - a text branch (C): each entry's length prefix and characters, side by side in bytes; ends[k]
//   is where entry k ends (it starts at ends[k - 1], entry 0 at 0), and longest is the length of
//   the longest string.
struct column_values {
   const std::uint8_t *bytes = nullptr;
   const std::uint64_t *ends = nullptr;
   std::int32_t longest = 0;
};

// Appends n entries to the tree, branch i (in the order the branches were made) taking its values
// from columns[i]: the file is byte for byte the one that n calls of tree.Fill() with those values
// give, baskets, their order in the file and the tree's bookkeeping included. Only branches of
// 4-byte values and text branches; false, with nothing filled, for a tree with any other.
bool fill_columns(TTree &tree, std::size_t n, const column_values *columns);

// For a tree whose filling is over: its open baskets start sealing (compressing) now, on the
// worker pool, while the caller goes on (a Print() of the tree, say), so that the Write() that
// follows finds them sealed and only places them. The file is the same. A fill, a new branch or a
// move to another directory before Write() gives the seals up, and Write() seals as usual.
void seal_last_baskets(TTree &tree);

} // namespace rootio

#endif

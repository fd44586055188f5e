// tree_streamer.h - a tree, its branches and leaves in ROOT's streamed form (TTree v19, TBranch
// v12, TLeaf v2).
#ifndef ROOTIO_TREE_STREAMER_H
#define ROOTIO_TREE_STREAMER_H

#include "byte_buffer.h"

class TTree;
class TBranch;

namespace rootio {

// Streams the tree as the top object of a record. With open_baskets the baskets still being
// filled are streamed inside their branches, as ROOT does when it measures a tree in memory.
void write_tree(byte_buffer &b, const TTree &tree, bool open_baskets);
// Streams one branch directly, as ROOT measures a branch on its own.
void write_branch(byte_buffer &b, const TBranch &branch, bool open_baskets);
// Streams one branch as an object pointer (class tag and all).
void write_branch_pointer(byte_buffer &b, const TBranch &branch, bool open_baskets);

} // namespace rootio

#endif

// tree_case.h - one interop test file: a tree's branches, the value of every entry, and how it is written.
#ifndef LOG2TREE_TESTS_TREE_CASE_H
#define LOG2TREE_TESTS_TREE_CASE_H

#include <functional>
#include <string>
#include <vector>

namespace interop {

// One single-leaf branch. value(entry) gives the entry's value as the bytes that sit at the
// branch address: the object representation for the fixed-size types, the characters without
// their terminating zero for C.
struct column {
   std::string name;
   char type; // leaf type code: C B b S s I i L l F D O
   std::function<std::string(long long entry)> value;
};

struct tree_case {
   std::string file; // bare file name, written into the current directory
   std::string tree_name;
   std::string tree_title;
   int compress = 1;
   bool large_layout = false; // rootio::testing::force_large_file_layout
   bool fixed_clock = false;  // rootio::testing::set_fixed_clock, for byte-stable files
   long long entries = 0;
   std::vector<column> columns;
   // Leaf lists rootio must refuse, tried after the first column; each must leave no branch.
   std::vector<std::string> bad_leaflists;
};

// The fixed date and UUID of files written with fixed_clock.
extern const unsigned fixed_datime;
extern const unsigned char fixed_uuid[16];

} // namespace interop

#endif

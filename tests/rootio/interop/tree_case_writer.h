// tree_case_writer.h - writes a tree_case through ROOT's interface, and its manifest for the JSROOT checks.
#ifndef LOG2TREE_TESTS_TREE_CASE_WRITER_H
#define LOG2TREE_TESTS_TREE_CASE_WRITER_H

#include "tree_case.h"

#include <string>

namespace interop {

// Writes c.file, then c.file + ".json" (what was put in, for read_back.test.mjs) and
// c.file + ".print.txt" (what TTree::Print printed). Returns an error text, empty on success.
std::string write_tree_case(const tree_case &c);

} // namespace interop

#endif

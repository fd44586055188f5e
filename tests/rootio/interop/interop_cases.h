// interop_cases.h - the files the interop tests write with rootio and read back with JSROOT.
#ifndef LOG2TREE_TESTS_INTEROP_CASES_H
#define LOG2TREE_TESTS_INTEROP_CASES_H

#include "tree_case.h"

#include <vector>

namespace interop {

std::vector<tree_case> interop_cases();

} // namespace interop

#endif

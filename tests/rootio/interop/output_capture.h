// output_capture.h - runs a call with stdout or stderr sent to a file, and returns what it printed.
#ifndef LOG2TREE_TESTS_OUTPUT_CAPTURE_H
#define LOG2TREE_TESTS_OUTPUT_CAPTURE_H

#include <functional>
#include <string>

namespace interop {

// fd is 1 or 2. The C and C++ streams are flushed on both sides of the call, so output that a
// library buffered is counted where it was printed.
std::string capture_output(int fd, const std::function<void()> &call);

} // namespace interop

#endif

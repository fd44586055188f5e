// entry_runs.h - for the tests of filling in runs of entries: the plan of runs and the bytes of the
// file written.
#ifndef ROOTIO_TESTS_ENTRY_RUNS_H
#define ROOTIO_TESTS_ENTRY_RUNS_H

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace entry_runs {

inline std::string file_bytes(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A run: entries [start of the run, end) go in by fill_columns, or by Fill() one at a time.
struct run {
   std::size_t end;
   bool by_columns;
};

// A way of filling the entries: its runs, and the threads that compress.
struct plan {
   const char *name;
   std::vector<run> runs;
   unsigned threads;
};

} // namespace entry_runs

#endif

// file_bytes.h - the size of a log file, for the indicator's share and the output's preparations.
#ifndef LOG2TREE_FILE_BYTES_H
#define LOG2TREE_FILE_BYTES_H

#include <cstdint>
#include <string>

// The size of the regular file at path, or -1 (not a regular file, or it can't be seen).
std::int64_t regular_file_bytes(const std::string &path);

#endif

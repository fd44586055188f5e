// utf8_path.h - paths are UTF-8 inside the program; Windows' wide file APIs want UTF-16.
#ifndef LOG2TREE_UTF8_PATH_H
#define LOG2TREE_UTF8_PATH_H

#ifdef _WIN32
#include <string>

// The UTF-16 form of a UTF-8 path; false when path is not valid UTF-8.
bool widen_utf8(const char *path, std::wstring &wide);
// The UTF-8 form of a UTF-16 text.
std::string narrow_to_utf8(const wchar_t *text);
#endif

#endif

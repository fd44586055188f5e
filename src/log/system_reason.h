// system_reason.h - the system's own words for why a file operation failed.
#ifndef LOG2TREE_SYSTEM_REASON_H
#define LOG2TREE_SYSTEM_REASON_H

#include <string>

// strerror's text for an errno value ("No such file or directory").
std::string errno_reason(int error_number);

#ifdef _WIN32
// FormatMessage's text for a Windows error code, without its final full stop and line end
// ("The system cannot find the file specified").
std::string windows_reason(unsigned long code);
#endif

#endif

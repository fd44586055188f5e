// file_bytes.cpp - a regular file's size, through the system's own call for it.
#include "log/file_bytes.h"

#ifdef _WIN32
#include "log/utf8_path.h"

#include <windows.h>
#else
#include <sys/stat.h>
#endif

// Asks the system for the size by path, without opening the file; an empty regular file gives 0,
// distinct from -1.
std::int64_t regular_file_bytes(const std::string &path)
{
#ifdef _WIN32
   std::wstring wide;
   WIN32_FILE_ATTRIBUTE_DATA data;
   // The order matters: data is filled only once the conversion and the call succeed.
   if (!widen_utf8(path.c_str(), wide) || !::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data) ||
       (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
      return -1;
   // Widened before the shift, which 32 bits can't hold: high 1, low 5 give 4294967301.
   return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
#else
   struct stat st;
   // stat follows links, so a link to a regular file counts; a pipe gives -1.
   if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return -1;
   return static_cast<std::int64_t>(st.st_size);
#endif
}


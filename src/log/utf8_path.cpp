// utf8_path.cpp - UTF-8 and UTF-16 conversions for Windows' wide file APIs.
#include "log/utf8_path.h"

#ifdef _WIN32
#include <windows.h>

// Converts in two calls each way: one measures, the next fills a string of that size. The length
// -1 makes the count include the terminating null, which is then dropped.
bool widen_utf8(const char *path, std::wstring &wide)
{
   wide.clear();
   if (*path == '\0')
      return true;
   const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
   if (n <= 0)
      return false;
   wide.resize(static_cast<std::size_t>(n));
   ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, &wide[0], n);
   wide.pop_back(); // the terminating null
   return true;
}

std::string narrow_to_utf8(const wchar_t *text)
{
   const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
   // Even an empty text measures 1 because of its null, so 0 can only mean failure.
   if (n <= 0)
      return std::string();
   std::string narrow(static_cast<std::size_t>(n), '\0');
   ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], n, nullptr, nullptr);
   narrow.pop_back();
   return narrow;
}
#endif

// system_reason.cpp - strerror and FormatMessage texts for the program's messages.
#include "log/system_reason.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

// Gives system error texts as std::string copies the caller owns; the Windows variant falls back
// to the bare code number when no text is found.
std::string errno_reason(int error_number)
{
   return std::strerror(error_number);
}

#ifdef _WIN32

std::string windows_reason(unsigned long code)
{
   char *text = nullptr;
   // With ALLOCATE_BUFFER the system stores the address of its own buffer in text, hence the cast
   // and the LocalFree below.
   const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
   std::string reason = n && text ? std::string(text, n) : "error " + std::to_string(code);
   if (text)
      LocalFree(text);
   while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.'))
      reason.pop_back();
   return reason;
}

#endif

// hold_log_open.cpp - a Windows helper that keeps a file open for writing while another program runs.
//
// usage: hold_log_open.exe SHARING FILE PROGRAM
//   SHARING  "read-write": others may read and write the file meanwhile; "none": others may not open it
// Opens FILE for reading and writing with that sharing, runs PROGRAM in the current folder, waits for
// it and exits with its exit status (100 when FILE or PROGRAM can't be opened or started). This is
// how a test stand's logger holds the log while the converter reads it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
   if (argc != 4 || (std::strcmp(argv[1], "read-write") != 0 && std::strcmp(argv[1], "none") != 0)) {
      std::fprintf(stderr, "usage: hold_log_open.exe read-write|none FILE PROGRAM\n");
      return 100;
   }
   const DWORD sharing = std::strcmp(argv[1], "none") == 0 ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
   HANDLE file = CreateFileA(argv[2], GENERIC_READ | GENERIC_WRITE, sharing, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
   if (file == INVALID_HANDLE_VALUE) {
      std::fprintf(stderr, "hold_log_open.exe: can't open %s (error %lu)\n", argv[2], GetLastError());
      return 100;
   }
   std::string command_line = std::string("\"") + argv[3] + "\"";
   STARTUPINFOA startup{};
   startup.cb = sizeof startup;
   PROCESS_INFORMATION process{};
   if (!CreateProcessA(nullptr, &command_line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
      std::fprintf(stderr, "hold_log_open.exe: can't start %s (error %lu)\n", argv[3], GetLastError());
      CloseHandle(file);
      return 100;
   }
   WaitForSingleObject(process.hProcess, INFINITE);
   DWORD status = 100;
   GetExitCodeProcess(process.hProcess, &status);
   CloseHandle(process.hThread);
   CloseHandle(process.hProcess);
   CloseHandle(file);
   return static_cast<int>(status);
}

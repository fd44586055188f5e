// output_capture.cpp - runs a call with stdout or stderr sent to a file, and returns what it printed.
#include "output_capture.h"

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <unistd.h>

namespace interop {

namespace {

void flush_all()
{
   std::cout.flush();
   std::cerr.flush();
   std::fflush(stdout);
   std::fflush(stderr);
}

} // namespace

std::string capture_output(int fd, const std::function<void()> &call)
{
   std::FILE *sink = std::tmpfile();
   if (!sink)
      throw std::runtime_error("capture_output: no temporary file");
   flush_all();
   // This duplicate is the way back to the original target once dup2 has pointed fd at sink.
   const int saved = dup(fd);
   if (saved < 0 || dup2(fileno(sink), fd) < 0)
      throw std::runtime_error("capture_output: dup failed");
   try {
      call();
   } catch (...) {
      flush_all();
      dup2(saved, fd);
      close(saved);
      std::fclose(sink);
      throw;
   }
   // Must come before fd is restored: text still held in a buffer would otherwise reach the real
   // stream and be missing from the result.
   flush_all();
   dup2(saved, fd);
   close(saved);

   std::string text;
   // fd shared its file position with sink, so the captured writes left it at their end.
   std::rewind(sink);
   char chunk[4096];
   std::size_t n;
   while ((n = std::fread(chunk, 1, sizeof chunk, sink)) > 0)
      text.append(chunk, n);
   std::fclose(sink);
   return text;
}

} // namespace interop

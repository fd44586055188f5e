// make_log.cpp - writes a seeded, realistic cavity test log to standard output.
#include "log_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Turns a row count and a seed into a log on standard output: one log_model appends the header and
// then each row to a string, which is written out in blocks of about 1 MiB. The model carries its
// state from row to row, so rows must be made in sequence. Bad arguments exit with 2, failed
// writes with 1.
static int usage()
{
   std::fprintf(stderr,
                "usage: make_log ROWS SEED [--lf] [--spaces] > file\n"
                "  a header line naming the 69 columns, then ROWS rows; the same ROWS and SEED give\n"
                "  the same bytes. Rows end in CR LF unless --lf; fields are tab-separated unless\n"
                "  --spaces.\n");
   return 2;
}

int main(int argc, char **argv)
{
   if (argc < 3)
      return usage();
   char *end = nullptr;
   const unsigned long long rows = std::strtoull(argv[1], &end, 10);
   if (*end)
      return usage();
   // Base 0 also accepts hexadecimal, so 0x10 and 16 give the same log.
   const unsigned long long seed = std::strtoull(argv[2], &end, 0);
   if (*end)
      return usage();
   bench::log_style style;
   for (int a = 3; a < argc; ++a) {
      if (std::strcmp(argv[a], "--lf") == 0)
         style.crlf = false;
      else if (std::strcmp(argv[a], "--spaces") == 0)
         style.separator = ' ';
      else
         return usage();
   }

   bench::log_model model(seed, style);
   std::string out;
   out.reserve(1 << 20);
   model.append_header(out);
   for (unsigned long long r = 0; r < rows; ++r) {
      model.append_row(out);
      // Writing at 1044480 bytes leaves 4096 of the reserved space for the next row, so the string
      // need not grow.
      if (out.size() >= (1 << 20) - 4096 || r + 1 == rows) {
         if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
            return 1;
         out.clear();
      }
   }
   // With no rows the loop never ran and the header is still waiting.
   if (rows == 0 && std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
      return 1;
   return std::fflush(stdout) == 0 ? 0 : 1;
}

// write_interop_files.cpp - writes the interop test files and their manifests: write_interop_files DIR [FILE...]
//
// Without FILE arguments every case of interop_cases() is written, and DIR/cases.json lists them.
// A case that rootio could not write is reported here and in its manifest (read_back.test.mjs
// fails on it); the exit status is non-zero only for bad usage or an unknown case name.
#include "interop_cases.h"
#include "tree_case_writer.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
   if (argc < 2) {
      std::fprintf(stderr, "usage: %s DIR [FILE...]\n", argv[0]);
      return 2;
   }
   if (chdir(argv[1]) != 0) {
      std::perror(argv[1]);
      return 2;
   }
   const std::vector<interop::tree_case> all = interop::interop_cases();
   std::vector<const interop::tree_case *> chosen;
   for (int i = 2; i < argc; ++i) {
      const interop::tree_case *found = nullptr;
      for (const auto &c : all)
         if (c.file == argv[i])
            found = &c;
      if (!found) {
         std::fprintf(stderr, "no case writes %s\n", argv[i]);
         return 2;
      }
      chosen.push_back(found);
   }
   if (chosen.empty())
      for (const auto &c : all)
         chosen.push_back(&c);

   int failures = 0;
   for (const interop::tree_case *c : chosen) {
      const std::string error = interop::write_tree_case(*c);
      std::printf("%-34s %s\n", c->file.c_str(), error.empty() ? "written" : error.c_str());
      failures += !error.empty();
   }
   if (argc == 2) {
      std::ofstream index("cases.json");
      index << "[";
      for (std::size_t i = 0; i < chosen.size(); ++i)
         index << (i ? ", " : "") << "\"" << chosen[i]->file << "\"";
      index << "]\n";
   }
   std::printf("%zu files, %d not written\n", chosen.size(), failures);
   return 0;
}

// main.cpp - log2tree: converts the cavity test log at the compiled-in path into "tree.root".
#include "convert_log.h"
#include "pause_console.h"

int main()
{
   const bool written = convert_log();
   pause_console();
   // 1 tells a script that "tree.root" could not be written; ROOT has said why on standard error.
   return written ? 0 : 1;
}

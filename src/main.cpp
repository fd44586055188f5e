// main.cpp - log2tree: converts the cavity test log at the compiled-in path into "tree.root".
#include "convert_log.h"
#include "pause_console.h"

int main()
{
   const run_status status = convert_log();
   if (status == run_log_not_opened)
      return status;
   pause_console();
   return status;
}

// main.cpp - log2tree [options] [LOG]: converts a cavity test log into a ROOT file's tree.
#include "command_line.h"
#include "convert_log.h"
#include "guarded_run.h"
#include "pause_console.h"
#include "usage.h"

#include <iostream>

// Parses the arguments, answers help, version and usage errors at once, and otherwise runs the
// conversion through guarded_run, whose status becomes the exit status.
int main(int argc, char **argv)
{
   const command_line command = parse_command_line(command_line_arguments(argc, argv));
   switch (command.what) {
   case command_line::action::help:
      std::cout << usage_text() << std::flush;
      return 0;
   case command_line::action::version:
      std::cout << version_text() << std::endl;
      return 0;
   case command_line::action::usage_error:
      std::cerr << "log2tree: " << command.error << std::endl;
      return usage_error_status;
   case command_line::action::run:
      break;
   }
   const run_status status = guarded_run([&] { return convert_log(command.options); });
   // This return comes before the pause, so a log that was not opened ends the program without one
   // even when the option is set.
   if (status == run_log_not_opened)
      return status;
   if (command.options.pause)
      pause_console();
   return status;
}

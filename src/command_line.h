// command_line.h - log2tree [options] [LOG]: what the run reads and writes, and how it talks.
#ifndef LOG2TREE_COMMAND_LINE_H
#define LOG2TREE_COMMAND_LINE_H

#include <string>
#include <vector>

enum class output_format { ttree, rntuple };

// What one run does. Without arguments: the compiled-in log, "tree.root", five pauses.
struct run_options {
   std::string log_path;    // UTF-8; standard_input_log ("-") for standard input
   std::string output_path; // as the output file takes it: UTF-8, or the system's code page on Windows
   bool pause = true;       // the operator's pauses
   bool quiet = false;      // nothing on standard output, no progress line
   bool strict = false;     // a stop before the end of the data ends with run_stopped_early
   unsigned threads = 1;    // worker threads for the rows
   output_format format = output_format::ttree;
   int rntuple_compression = 0; // ROOT's compression setting of an RNTuple output
};

// The cores this process may run on (its CPU affinity), not the machine's total; 0 when that
// can't be told.
unsigned usable_cores();
// The threads a run takes without --threads when the process may use this many cores (0: not
// known): all of them.
unsigned default_thread_count(unsigned cores);

// The log as messages name it: as the user gave it, or "standard input".
std::string log_name(const run_options &options);

// The no-argument run's options, with the default thread count for this machine's cores.
run_options default_run_options();

// The process's exit status for a command line it can't run.
constexpr int usage_error_status = 2;

struct command_line {
   enum class action { run, help, version, usage_error };
   action what = action::run;
   run_options options;
   std::string error; // for usage_error: the message, without the program's prefix
};

// Reads the arguments after the program's name. Refuses an output that is the log itself, looking
// at the files only to compare identities; opens nothing for writing.
command_line parse_command_line(const std::vector<std::string> &args);

// The arguments after the program's name: on Windows from the wide command line, as UTF-8.
std::vector<std::string> command_line_arguments(int argc, char **argv);

// "log2tree <version>".
const char *version_text();

#endif

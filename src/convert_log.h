// convert_log.h - the conversion run: the log in, the tree file out, and the dialogue with the operator.
#ifndef LOG2TREE_CONVERT_LOG_H
#define LOG2TREE_CONVERT_LOG_H

struct run_options;

// The process's exit status after a run.
enum run_status : int {
   run_done = 0,            // the tree was written
   run_output_failed = 1,   // the output could not be created or completely written, or the log not read
   run_not_a_log = 1,       // the log is no text log (a ROOT file, UTF-16 text); nothing was written
   run_stopped_early = 3,   // with options.strict: the tree was written, but reading stopped before the end of the
                            // data, a Ctrl-Z hid data after it, or the log had no rows
   run_log_not_opened = 8,  // the log can't be opened; nothing was written
};

// Runs the whole conversion and returns its status. When the log can't be opened, the run has
// already held its two pauses (when options.pause is set) and nothing else may follow. With
// options.threads > 1 the rows are parsed ahead on that many threads, with the same rows, console
// and tree as one. With options.quiet nothing goes to standard output; the tree is the same.
run_status convert_log(const run_options &options);

#endif

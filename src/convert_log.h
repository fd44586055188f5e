// convert_log.h - the conversion run: the log in, the tree file out, and the dialogue with the operator.
#ifndef LOG2TREE_CONVERT_LOG_H
#define LOG2TREE_CONVERT_LOG_H

struct run_options;

// The process's exit status after a run.
enum run_status : int {
   run_done = 0,            // the tree was written
   run_output_failed = 1,   // the output could not be created or completely written, or the log not read
   run_log_not_opened = 8,  // the log can't be opened; nothing was written
};

// Runs the whole conversion and returns its status. When the log can't be opened, the run has
// already held its two pauses (when options.pause is set) and nothing else may follow.
run_status convert_log(const run_options &options);

#endif

// guarded_run.h - the run with its last line of defence: a failure that unwinds it ends in a message and
// a status instead of an abort.
#ifndef LOG2TREE_GUARDED_RUN_H
#define LOG2TREE_GUARDED_RUN_H

#include "convert_log.h"

#include <functional>

// Calls run and returns its status. When memory runs out (std::bad_alloc) or another exception
// leaves the run, the run has unwound (its temporary output is gone, an earlier output stays), one
// line says so on standard error, and the status is run_output_failed. An interruption that the run
// stopped for (Windows console events) ends the process here.
run_status guarded_run(const std::function<run_status()> &run);

#endif

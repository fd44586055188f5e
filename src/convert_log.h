// convert_log.h - the conversion run: the log in, "tree.root" out, and the dialogue with the operator.
#ifndef LOG2TREE_CONVERT_LOG_H
#define LOG2TREE_CONVERT_LOG_H

// Runs the whole conversion. Ends the process with status 8 when the log can't be opened; otherwise
// returns whether "tree.root" was created and completely written.
bool convert_log();

#endif

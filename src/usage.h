// usage.h - the help text, made from the table of options and exit statuses (usage_table.inc).
#ifndef LOG2TREE_USAGE_H
#define LOG2TREE_USAGE_H

#include <cstddef>

// One row of usage_table.inc: an option's names or an exit status, and its meaning with `literals`
// marked.
struct usage_entry {
   const char *name;
   const char *meaning;
};

extern const usage_entry usage_options[];
extern const std::size_t usage_option_count;
extern const usage_entry usage_statuses[];
extern const std::size_t usage_status_count;

// The help text, ending with a line end: lines of at most 79 characters, the meanings without
// their literal marks.
const char *usage_text();

#endif

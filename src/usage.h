// usage.h - the table of options, exit statuses and environment (usage_table.inc), from which the
// parser takes its options and --help its text.
#ifndef LOG2TREE_USAGE_H
#define LOG2TREE_USAGE_H

#include <cstddef>
#include <string>

// What an option sets: a member of run_options of the same name, or an action of its own.
enum class option_field {
   log_path,
   output_path,
   strict,
   quiet,
   pause,
   threads,
   format,
   rntuple_compression,
   help,
   version,
   end_of_options,
};

// One option row of usage_table.inc: its spellings (", " between them), the value it takes in
// capitals ("" for none), what it sets, and its meaning with `literals` marked.
struct option_entry {
   const char *names;
   const char *value;
   option_field field;
   const char *meaning;
};

// One exit status or environment variable of usage_table.inc, with its meaning.
struct usage_entry {
   const char *name;
   const char *meaning;
};

extern const option_entry usage_options[];
extern const std::size_t usage_option_count;
extern const usage_entry usage_statuses[];
extern const std::size_t usage_status_count;
extern const usage_entry usage_environment[];
extern const std::size_t usage_environment_count;

// The option row that has the spelling name ("-o", "--output"), or null.
const option_entry *find_option(const std::string &name);

// The help text, ending with a line end: lines of at most 79 characters, the meanings without
// their literal marks.
const char *usage_text();

#endif

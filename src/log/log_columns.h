// log_columns.h - the 69 columns of a log row: the one table that the reader, the tree and the echo walk.
#ifndef LOG2TREE_LOG_COLUMNS_H
#define LOG2TREE_LOG_COLUMNS_H

#include "log/log_row.h"

#include <array>

enum class column_type { text, float32 };

struct log_column {
   int position; // 1-based, in log order
   const char *name;
   column_type type;
   bool stored; // has a branch in the tree
   TString log_record::*text_field; // set for text columns
   float log_record::*float_field; // set for float columns
   // The first-row echo line is echo_prefix, the value, echo_suffix.
   const char *echo_prefix;
   const char *echo_suffix;
};

constexpr int log_column_count = 69;

extern const std::array<log_column, log_column_count> log_columns;

#endif

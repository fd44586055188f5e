// row_failure_line.h - the words that say why reading stopped inside a row, for the run's warning.
#ifndef LOG2TREE_ROW_FAILURE_LINE_H
#define LOG2TREE_ROW_FAILURE_LINE_H

#include "log/log_reader.h"

#include <cstdint>
#include <string>

// E.g. `row 7, column 19 (std_Q0_st): ",5e9" is not a number` or `row 3 is cut short: the data ends
// after column 42 (cHOMB)`. Empty when there is nothing to say: the data ended before the first
// column of a row, the normal end of every log.
std::string row_failure_line(std::int64_t row_number, const row_failure &failure);

#endif

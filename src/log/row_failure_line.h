// row_failure_line.h - the words that say why reading stopped inside a row, for the run's warning.
#ifndef LOG2TREE_ROW_FAILURE_LINE_H
#define LOG2TREE_ROW_FAILURE_LINE_H

#include "log/log_reader.h"

#include <cstdint>
#include <string>
#include <string_view>

// E.g. `row 7, column 19 (std_Q0_st): "x5e9" is not a number` or `row 3 is cut short: the data ends
// after column 42 (cHOMB)`. The token is quoted whole up to the next blank: a token that the reader
// took as a number and the failing rest ("3,5e9" as 3 and ",5e9") is named at its own column, and
// a decimal comma is named as such. Empty when there is nothing to say: the data ended before the
// first column of a row, the normal end of every log.
std::string row_failure_line(std::int64_t row_number, const row_failure &failure);

// text with its bytes below 0x20 (but tab) and 0x7F written as \x1b, so that a message never
// sends control codes to a terminal.
std::string escape_control_bytes(std::string_view text);

#endif

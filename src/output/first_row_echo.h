// first_row_echo.h - the 69 console lines that show the first whole row, one per column.
#ifndef LOG2TREE_FIRST_ROW_ECHO_H
#define LOG2TREE_FIRST_ROW_ECHO_H

#include "log/log_row.h"

#include <iostream>

// Each line is the column's echo prefix, its value and its echo suffix, ended by std::endl. Floats
// go out in the stream's default format, which nothing in the program changes.
void echo_first_row(const log_record &row, std::ostream &out = std::cout);

#endif

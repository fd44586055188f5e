// row_scan.cpp - the layouts that the walk over the tokens keeps, one table per thread.
#include "log/row_scan.h"

namespace row_scan {

std::array<number_shape::column_layouts, log_column_count> &thread_layouts()
{
   thread_local std::array<number_shape::column_layouts, log_column_count> layouts;
   return layouts;
}

} // namespace row_scan

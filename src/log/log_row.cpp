// log_row.cpp - the one static row record of the run.
#include "log/log_row.h"

log_record log_row;

// log_output.h - what a run writes its rows into: the output file in the format the options name
// (a TTree, or an RNTuple with --format rntuple), one interface for the run whatever the format.
#ifndef LOG2TREE_LOG_OUTPUT_H
#define LOG2TREE_LOG_OUTPUT_H

#include "log/log_blocks.h"
#include "log/log_row.h"
#include "log/parallel_row_reader.h"

#include <memory>

struct run_options;

class log_output {
public:
   virtual ~log_output() = default;
   // What the output takes whole blocks of rows from, made on the reader's threads; null when it
   // takes them one at a time.
   virtual block_preparer preparer() const = 0;
   // Appends the current values of row (the record given at creation) as one entry.
   virtual void fill_entry(const log_record &row) = 0;
   // Appends the rows of a block that the preparer made ready, as many fill_entry calls with those
   // rows would; row is the record given at creation, and may be changed.
   virtual void fill_block(const log_block &block, log_record &row) = 0;
   // Prints the summary (unless print_summary is false), completes the file and puts it in place of
   // the output. False when the file could not be completely written or put in place; then the
   // output stays as it was, the temporary file is gone and the message is out.
   virtual bool finish(bool print_summary) = 0;
};

// The output that options name, bound to row, whose address must stay valid until the output is
// finished. Null when it can't be created: "log2tree: can't create OUTPUT: reason" is then on
// standard error and nothing is left on disk.
std::unique_ptr<log_output> create_output(const run_options &options, log_record &row);

#endif

// ntuple_output.h - the output side of a run with --format rntuple: the output file with the
// RNTuple "tree1" holding the stored columns of log_row, through ROOT's RNTuple interface.
#ifndef LOG2TREE_NTUPLE_OUTPUT_H
#define LOG2TREE_NTUPLE_OUTPUT_H

#include "log/log_blocks.h"
#include "log/log_row.h"
#include "log/parallel_row_reader.h"
#include "output/output_replacement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFile;

// The RNTuple's compression settings (ROOT's 100 * algorithm + level): zstd at ROOT's level 5,
// RNTuple's own default (rootio compresses it at zstd's level 2), and zlib at level 1.
constexpr int rntuple_zstd_setting = 505;
constexpr int rntuple_zlib_setting = 101;

struct ntuple_output {
   struct writer_holder; // the writer and the values bound to its fields
   std::string output_path;
   // Declared first, so that the file is closed before its temporary file goes.
   std::unique_ptr<output_replacement> replacement;
   std::unique_ptr<TFile> f;                // null when the temporary file could not be created
   std::unique_ptr<writer_holder> writer;   // null without a file
   std::int64_t entries = 0;
   ntuple_output();
   ntuple_output(ntuple_output &&) noexcept;
   ntuple_output &operator=(ntuple_output &&) noexcept;
   ~ntuple_output();
};

// Creates the file that is to replace output_path (a temporary file beside it, which records
// output_path as its name) and in it the RNTuple with the stored columns as fields, compressed
// with setting; the float fields are bound to row's fields. When the file can't be created,
// "log2tree: can't create OUTPUT: reason" goes to standard error and the result has no file and no
// writer (see created()); nothing is left on disk.
ntuple_output create_ntuple_output(const log_record &row, const std::string &output_path, int setting);
// The file and its RNTuple were created.
inline bool created(const ntuple_output &output) { return output.writer != nullptr; }
// Appends the current values of row's stored columns as one entry (row: the one bound at creation).
void fill_ntuple_entry(ntuple_output &output, const log_record &row);
// What the RNTuple takes whole blocks of rows from: the stored columns of a parsed block, each
// float column's values side by side, each text column's characters side by side with the ends of
// its texts, made on the parse threads (nothing with a real ROOT, which fills one entry at a time).
block_preparer ntuple_block_preparer();
// Appends the rows of a block that ntuple_block_preparer made ready, with the same bytes as as many
// fill_ntuple_entry calls. Of the block's parsed rows only the first is left for copy_block_row.
void fill_ntuple_block(ntuple_output &output, const log_block &block);
// Prints the summary (unless print_summary is false), completes the RNTuple, closes the file and
// puts it in place of the output. False when the file could not be completely written or put in
// place; then the output stays as it was and the temporary file is gone.
bool finish_ntuple_output(ntuple_output &output, bool print_summary = true);

#endif

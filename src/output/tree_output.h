// tree_output.h - the output side of a run: the output file ("tree.root" unless named otherwise) with the tree "tree1" on the fields of log_row.
#ifndef LOG2TREE_TREE_OUTPUT_H
#define LOG2TREE_TREE_OUTPUT_H

#include "log/log_blocks.h"
#include "log/log_row.h"
#include "log/parallel_row_reader.h"
#include "output/output_replacement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TBranch;
class TFile;
class TString;
class TTree;

// A text branch and the field whose characters it stores; the characters move when a token
// outgrows the field's buffer, so the branch is re-pointed at every fill.
struct text_branch {
   TBranch *branch = nullptr;
   const TString *field = nullptr;
};

struct tree_output {
   std::string output_path;
   // Declared before f, so that an unfinished file is closed before its temporary file goes.
   std::unique_ptr<output_replacement> replacement;
   std::unique_ptr<TFile> f;
   TTree *tree = nullptr;               // owned by f, which deletes it when closed
   std::vector<text_branch> text_branches; // the stored text columns, in column order
   tree_output();
   tree_output(tree_output &&) noexcept;
   ~tree_output();
};

// Creates the file that is to replace output_path (a temporary file beside it, which records
// output_path as its name) and the tree with its 68 branches bound to row's fields. When the file
// can't be created, "log2tree: can't create OUTPUT: reason" goes to standard error and the result has
// no file and no tree (see created()); nothing is left on disk.
tree_output create_tree_output(log_record &row, const std::string &output_path);
// The file and its tree were created.
inline bool created(const tree_output &output) { return output.tree != nullptr; }
// Has the memory of the first baskets that a log of log_bytes fills made ready on the pool's idle
// threads while the run starts (nothing for a log of unknown size, -1).
void prepare_tree_baskets(tree_output &output, std::int64_t log_bytes);
// Appends the current values of row's fields as one entry.
void fill_tree_entry(tree_output &output);
// What the tree takes whole blocks of rows from: the stored columns of a parsed block, as the
// baskets store them (the floats big-endian, the texts with their length prefixes), made on the
// reader's threads. Null where the tree can't take rows so (a build against ROOT itself).
block_preparer tree_block_preparer();
// Appends the rows of a block that tree_block_preparer made ready, as many fill_tree_entry calls
// with those rows would (row is the record the branches are bound to). Of the block's parsed rows
// only the first is left for copy_block_row.
void fill_tree_block(tree_output &output, const log_block &block, log_record &row);
// Prints the summary (unless print_summary is false), writes the tree, closes the file and puts it in
// place of the output. False when the file could not be completely written or put in place; then the
// output stays as it was and the temporary file is gone.
bool finish_tree_output(tree_output &output, bool print_summary = true);
// The temporary file that is to replace output_path (beside it, recording output_path as its name),
// at the compression setting. Null when it can't be created: "log2tree: can't create OUTPUT: reason"
// is then on standard error and nothing is left on disk. Shared by the tree and the RNTuple.
std::unique_ptr<TFile> create_output_file(output_replacement &replacement, const std::string &output_path,
                                          int setting);
// Puts the temporary file in place of output_path when closed, the file written to it and closed,
// was completely written (else removes it); says on standard error why not ("log2tree: OUTPUT:
// No space left on device"). Returns whether the output was replaced.
bool install_closed_output(output_replacement &replacement, const std::string &output_path, std::unique_ptr<TFile> closed);

#endif

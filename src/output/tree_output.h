// tree_output.h - the output side of a run: the output file ("tree.root" unless named otherwise) with the tree "tree1" on the fields of log_row.
#ifndef LOG2TREE_TREE_OUTPUT_H
#define LOG2TREE_TREE_OUTPUT_H

#include "log/log_row.h"

#include <memory>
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
   std::unique_ptr<TFile> f;
   TTree *tree = nullptr;               // owned by f, which deletes it when closed
   std::vector<text_branch> text_branches; // the stored text columns, in column order
   tree_output();
   tree_output(tree_output &&) noexcept;
   ~tree_output();
};

// Creates the file at path anew, under that name, and the tree with its 68 branches bound to row's
// fields.
tree_output create_tree_output(log_record &row, const char *path);
// Appends the current values of row's fields as one entry.
void fill_tree_entry(tree_output &output);
// Prints the summary, writes the tree and closes the file. False when the file could not be created
// or completely written.
bool finish_tree_output(tree_output &output);

#endif

// tree_output.h - the output side of a run: the output file ("tree.root" unless named otherwise) with the tree "tree1" on the fields of log_row.
#ifndef LOG2TREE_TREE_OUTPUT_H
#define LOG2TREE_TREE_OUTPUT_H

#include "log/log_row.h"
#include "output/output_replacement.h"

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
   std::unique_ptr<TFile> f;            // null when the temporary file could not be created
   TTree *tree = nullptr;               // owned by f, which deletes it when closed
   std::vector<text_branch> text_branches; // the stored text columns, in column order
   tree_output();
   tree_output(tree_output &&) noexcept;
   ~tree_output();
};

// Creates the file that is to replace output_path (a temporary file beside it, which records
// output_path as its name) and the tree with its 68 branches bound to row's fields. When the file
// can't be created the reason goes to standard error and the tree is kept in memory only.
tree_output create_tree_output(log_record &row, const std::string &output_path);
// Appends the current values of row's fields as one entry.
void fill_tree_entry(tree_output &output);
// Prints the summary, writes the tree, closes the file and puts it in place of the output. False
// when the file could not be created, completely written or put in place; then the output stays as
// it was and the temporary file is gone.
bool finish_tree_output(tree_output &output);
// Puts the closed temporary file in place of output_path when it was completely written (else
// removes it); says on standard error why not. Returns whether the output was replaced.
bool install_closed_output(output_replacement &replacement, const std::string &output_path, bool written);

#endif

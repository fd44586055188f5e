// tree_output.cpp - the ROOT calls of the run, in ROOT 5.34's interface so that a real ROOT builds them too.
#include "output/tree_output.h"

#include "log/log_columns.h"

#include "TBranch.h"
#include "TFile.h"
#include "TString.h"
#include "TTree.h"

#include <string>

tree_output::tree_output() = default;
tree_output::tree_output(tree_output &&) noexcept = default;
tree_output::~tree_output() = default;

tree_output create_tree_output(log_record &row)
{
   tree_output output;
   output.f = std::make_unique<TFile>("tree.root", "recreate", "", 1);
   // Nothing may change the current directory in between: the tree attaches to the new file.
   output.tree = new TTree("tree1", "Reconstruction ntuple", 99);
   std::size_t text_index = 0;
   for (const log_column &column : log_columns) {
      if (!column.stored)
         continue;
      if (column.type == column_type::text) {
         const std::string leaflist = std::string(column.name) + "/C";
         TString &text = row.*column.text_field;
         output.text_branches[text_index++] = {
            output.tree->Branch(column.name, const_cast<char *>(text.Data()), leaflist.c_str(), 32000), &text};
      } else {
         const std::string leaflist = std::string(column.name) + "/F";
         output.tree->Branch(column.name, &(row.*column.float_field), leaflist.c_str(), 32000);
      }
   }
   return output;
}

void fill_tree_entry(tree_output &output)
{
   for (const text_branch &text : output.text_branches)
      if (text.branch)
         text.branch->SetAddress(const_cast<char *>(text.field->Data()));
   output.tree->Fill();
}

bool finish_tree_output(tree_output &output)
{
   output.tree->Print("");
   output.tree->Write(nullptr, 0, 0);
   output.f->Close();
   // The tree went with the file.
   output.tree = nullptr;
   const bool written = !output.f->IsZombie() && !output.f->TestBit(TFile::kWriteError);
   output.f.reset();
   return written;
}

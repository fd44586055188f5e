// tree_output.cpp - the ROOT calls of the run, in ROOT 5.34's interface so that a real ROOT builds them too.
#include "output/tree_output.h"

#include "interrupt_cleanup.h"
#include "log/log_columns.h"

#include "TBranch.h"
#include "TFile.h"
#include "TString.h"
#include "TTree.h"
#ifndef LOG2TREE_REAL_ROOT
#include "rootio/create_file.h"
#endif

#include <iostream>
#include <string>

namespace {

constexpr int compression_level = 1; // zlib-format deflate, level 1
constexpr const char *tree_name = "tree1";
constexpr const char *tree_title = "Reconstruction ntuple";
constexpr int split_level = 99;
constexpr int basket_bytes = 32000;

} // namespace

tree_output::tree_output() = default;
tree_output::tree_output(tree_output &&) noexcept = default;
tree_output::~tree_output() = default;

namespace {

// The new file at temp_path, recording output_path as its name. ROOT itself has no such call: there
// the file records the temporary name.
TFile *create_file(const std::string &temp_path, const std::string &output_path)
{
#ifdef LOG2TREE_REAL_ROOT
   (void)output_path;
   return new TFile(temp_path.c_str(), "recreate", "", compression_level);
#else
   return rootio::create_file_at(temp_path.c_str(), output_path.c_str(), "", compression_level);
#endif
}

} // namespace

tree_output create_tree_output(log_record &row, const std::string &output_path)
{
   tree_output output;
   output.output_path = output_path;
   output.replacement = std::make_unique<output_replacement>(output_path);
   if (output.replacement->ready())
      output.f.reset(create_file(output.replacement->temp_path(), output_path));
   else
      std::cerr << "log2tree: " << output.replacement->error() << std::endl;
   // Nothing may change the current directory in between: the tree attaches to the new file.
   output.tree = new TTree(tree_name, tree_title, split_level);
   for (const log_column &column : log_columns) {
      if (!column.stored)
         continue;
      if (column.type == column_type::text) {
         const std::string leaflist = std::string(column.name) + "/C";
         TString &text = row.*column.text_field;
         TBranch *branch =
            output.tree->Branch(column.name, const_cast<char *>(text.Data()), leaflist.c_str(), basket_bytes);
         output.text_branches.push_back({branch, &text});
      } else {
         const std::string leaflist = std::string(column.name) + "/F";
         output.tree->Branch(column.name, &(row.*column.float_field), leaflist.c_str(), basket_bytes);
      }
   }
   return output;
}

void fill_tree_entry(tree_output &output)
{
   stop_if_interrupted();
   for (const text_branch &text : output.text_branches)
      if (text.branch)
         text.branch->SetAddress(const_cast<char *>(text.field->Data()));
   output.tree->Fill();
}

bool finish_tree_output(tree_output &output)
{
   output.tree->Print("");
   if (!output.f) {
      delete output.tree;
      output.tree = nullptr;
      return false;
   }
   output.tree->Write(nullptr, 0, 0);
   output.f->Close();
   // The tree went with the file.
   output.tree = nullptr;
   const bool written = !output.f->IsZombie() && !output.f->TestBit(TFile::kWriteError);
   output.f.reset();
   return install_closed_output(*output.replacement, output.output_path, written);
}

bool install_closed_output(output_replacement &replacement, const std::string &output_path, bool written)
{
   if (!written) {
      std::cerr << "log2tree: " << output_path << " not replaced: writing " << replacement.temp_path() << " failed"
                << std::endl;
      replacement.discard();
      return false;
   }
   stop_if_interrupted();
   if (!replacement.install()) {
      std::cerr << "log2tree: " << replacement.error() << std::endl;
      return false;
   }
   return true;
}

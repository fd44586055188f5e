// log_output.cpp - the two formats behind the run's one output interface.
#include "output/log_output.h"

#include "command_line.h"
#include "log/file_bytes.h"
#include "output/ntuple_output.h"
#include "output/tree_output.h"

#include <utility>

namespace {

// Picks the output format once, in create_output, and hides it behind log_output. Two thin
// adapters each own the output struct of one format and forward calls to that format's free
// functions. When preparer() gives null, rows arrive one at a time through fill_entry; otherwise
// prepared blocks go to fill_block. finish() comes last.
class tree_file final : public log_output {
public:
   explicit tree_file(tree_output output) : output_(std::move(output)) {}
   block_preparer preparer() const override { return tree_block_preparer(); }
   // The record passed in goes unused: the tree's branches point into the row given at creation,
   // so the values are read from there.
   void fill_entry(const log_record &) override { fill_tree_entry(output_); }
   void fill_block(const log_block &block, log_record &row) override { fill_tree_block(output_, block, row); }
   bool finish(bool print_summary) override { return finish_tree_output(output_, print_summary); }

private:
   tree_output output_;
};

class ntuple_file final : public log_output {
public:
   explicit ntuple_file(ntuple_output output) : output_(std::move(output)) {}
   block_preparer preparer() const override { return ntuple_block_preparer(); }
   void fill_entry(const log_record &row) override { fill_ntuple_entry(output_, row); }
   void fill_block(const log_block &block, log_record &) override { fill_ntuple_block(output_, block); }
   bool finish(bool print_summary) override { return finish_ntuple_output(output_, print_summary); }

private:
   ntuple_output output_;
};

} // namespace

std::unique_ptr<log_output> create_output(const run_options &options, log_record &row)
{
   if (options.format == output_format::rntuple) {
      ntuple_output output = create_ntuple_output(row, options.output_path, options.rntuple_compression);
      if (!created(output))
         return nullptr;
      return std::make_unique<ntuple_file>(std::move(output));
   }
   tree_output output = create_tree_output(row, options.output_path);
   if (!created(output))
      return nullptr;
   // The size only sets how many baskets to prepare, one per 64 KiB plus one: a 1 MiB log gives
   // 17. Standard input names no file to measure.
   if (options.log_path != standard_input_log)
      prepare_tree_baskets(output, regular_file_bytes(options.log_path));
   return std::make_unique<tree_file>(std::move(output));
}

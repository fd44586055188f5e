// ntuple_output.cpp - the RNTuple calls of the run, in ROOT's interface (6.34 on) so that a real ROOT builds them too.
#include "output/ntuple_output.h"

#include "interrupt_cleanup.h"
#include "log/block_columns.h"
#include "log/log_columns.h"
#include "output/tree_output.h"

#include "TFile.h"
#include "TString.h"
#include <ROOT/REntry.hxx>
#include <ROOT/RNTupleModel.hxx>
#include <ROOT/RNTupleWriteOptions.hxx>
#include <ROOT/RNTupleWriter.hxx>
#ifdef LOG2TREE_REAL_ROOT
#include "RVersion.h"
#else
#include "rootio/fill_ntuple_columns.h"
#endif

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

#if defined(LOG2TREE_REAL_ROOT)
#if ROOT_VERSION_CODE < ROOT_VERSION(6, 35, 0)
namespace ntuple_api = ROOT::Experimental; // ROOT 6.34 still has the RNTuple classes there
#else
namespace ntuple_api = ROOT;
#endif
#else
namespace ntuple_api = ROOT;
#endif

// Writes the stored columns of log_columns as fields of one RNTuple. Creation opens the temporary
// file, builds the model, hands it to the writer and binds an entry to the row's floats and to
// string buffers. Rows then come in singly through that entry or, with rootio, as blocks already
// transposed into columns, and both ways add to the same entry count. Finishing prints the summary
// from that count, commits the dataset, closes the file and only then moves it into place.
constexpr const char *ntuple_name = "tree1";
constexpr const char *ntuple_description = "Reconstruction ntuple";
// The open pages of all 71 columns together: ROOT's default (twice the 128 MiB cluster target)
// would let each page grow to 1 MiB and the run to over 70 MB.
constexpr std::size_t page_buffer_budget = 4u << 20;

// One line of the summary box, 80 characters wide.
void print_box_line(const std::string &text)
{
   std::string line = "* " + text;
   // The 79 leaves room for the closing star: "Entries : 5" is 13 characters with its prefix and
   // gets 66 spaces. A longer text is not cut, so its line runs past 80.
   if (line.size() < 79)
      line.append(79 - line.size(), ' ');
   std::cout << line << "*\n";
}

} // namespace

struct ntuple_output::writer_holder {
   std::unique_ptr<ntuple_api::RNTupleWriter> writer;
   std::unique_ptr<ntuple_api::REntry> entry; // its floats bound to the row's, its texts to these
   std::vector<std::pair<TString log_record::*, std::string>> texts;
};

// These members are defined here rather than in the header because destroying or moving the
// unique_ptr needs writer_holder to be a complete type.
ntuple_output::ntuple_output() = default;
ntuple_output::ntuple_output(ntuple_output &&) noexcept = default;
ntuple_output &ntuple_output::operator=(ntuple_output &&) noexcept = default;
ntuple_output::~ntuple_output()
{
   writer.reset(); // completes the RNTuple before its file goes
}

ntuple_output create_ntuple_output(const log_record &row, const std::string &output_path, int setting)
{
   ntuple_output output;
   output.output_path = output_path;
   output.replacement = std::make_unique<output_replacement>(output_path);
   output.f = create_output_file(*output.replacement, output_path, setting);
   // create_output_file has already printed the reason. The result goes back without a writer,
   // which is what created() tests.
   if (!output.f)
      return output;
   auto holder = std::make_unique<ntuple_output::writer_holder>();
   auto model = ntuple_api::RNTupleModel::Create();
   model->SetDescription(ntuple_description);
   for (const log_column &column : log_columns) {
      if (!column.stored)
         continue;
      if (column.type == column_type::text) {
         model->MakeField<std::string>(column.name);
         // One buffer per stored text column, in table order; the binding loop below counts
         // through them in the same order.
         holder->texts.emplace_back(column.text_field, std::string());
      } else {
         model->MakeField<float>(column.name);
      }
   }
   ntuple_api::RNTupleWriteOptions options;
   options.SetCompression(static_cast<std::uint32_t>(setting));
   options.SetPageBufferBudget(page_buffer_budget);
   // The writer takes the model over, so the fields have to be made before this; afterwards the
   // model is reached through GetModel().
   holder->writer = ntuple_api::RNTupleWriter::Append(std::move(model), ntuple_name, *output.f, options);
   // The floats are stored straight from the row; the texts go through std::string.
   holder->entry = holder->writer->GetModel().CreateBareEntry();
   // Binding waits for a second loop because emplace_back can move the strings as the vector
   // grows, which would leave earlier bound addresses dangling.
   std::size_t text = 0;
   for (const log_column &column : log_columns) {
      if (!column.stored)
         continue;
      if (column.type == column_type::text)
         holder->entry->BindRawPtr(column.name, &holder->texts[text++].second);
      else
         holder->entry->BindRawPtr(column.name, const_cast<float *>(&(row.*column.float_field)));
   }
   // Only the pointer to the holder moves, so the bound string addresses stay valid when the
   // ntuple_output itself is moved.
   output.writer = std::move(holder);
   return output;
}

void fill_ntuple_entry(ntuple_output &output, const log_record &row)
{
   stop_if_interrupted();
   ++output.entries;
   if (!output.writer)
      return;
   // The entry reads its texts from these buffers, so they are refreshed before each Fill. The
   // floats need no copy, as the entry points at the row given at creation; another row's floats
   // would not be seen.
   for (auto &text : output.writer->texts) {
      const TString &field = row.*text.first;
      text.second.assign(field.Data(), static_cast<std::size_t>(field.Length()));
   }
   output.writer->writer->Fill(*output.writer->entry);
}

#ifdef LOG2TREE_REAL_ROOT
// Null makes the run fill row by row, so the empty fill_ntuple_block below has nothing to do.
block_preparer ntuple_block_preparer() { return nullptr; }

void fill_ntuple_block(ntuple_output &, const log_block &) {}
#else
namespace {

// The transpose of a parsed block: for each stored column, its values as the pages take them.
void prepare_ntuple_columns(log_block &block)
{
   const std::size_t rows = block.rows;
   // Two passes: the first turns the text lengths into running ends, whose last value is the size
   // to allocate, and the second copies the characters. The texts "ab", "" and "cde" give ends 2,
   // 2, 5 and the five bytes "abcde".
   const auto text_column = [&block, rows](std::size_t c, std::size_t text, std::size_t texts) {
      std::vector<std::uint64_t> &ends = block.column_ends[c];
      ends.resize(rows);
      std::size_t size = 0;
      for (std::size_t k = 0; k < rows; ++k) {
         size += block_text_token(block, k, text, texts).size();
         ends[k] = size;
      }
      std::uint8_t *out = add_column_bytes(block, c, size);
      for (std::size_t k = 0; k < rows; ++k) {
         const std::string_view token = block_text_token(block, k, text, texts);
         // An empty view may hold a null pointer, which memcpy must not be given even for zero
         // bytes.
         if (!token.empty())
            std::memcpy(out, token.data(), token.size());
         out += token.size();
      }
   };
   const auto float_column = [&block, rows](std::size_t c, std::size_t value) {
      // Empty ends are how fill_ntuple_block tells a float column from a text one, so none may be
      // left over here.
      block.column_ends[c].clear();
      std::uint8_t *out = add_column_bytes(block, c, 4 * rows);
      // Each value's floats lie together, row_capacity apart, not rows: with a capacity of 1000,
      // value 2 starts at float 2000 even in a block of 10 rows.
      if (rows > 0)
         std::memcpy(out, block.values.data() + value * block.row_capacity, 4 * rows);
   };
   make_stored_columns(block, text_column, float_column);
}

} // namespace

block_preparer ntuple_block_preparer() { return &prepare_ntuple_columns; }

void fill_ntuple_block(ntuple_output &output, const log_block &block)
{
   stop_if_interrupted();
   output.entries += static_cast<std::int64_t>(block.rows);
   if (!output.writer)
      return;
   std::vector<rootio::ntuple_field_values> fields(block.column_ends.size());
   for (std::size_t c = 0; c < fields.size(); ++c) {
      const std::uint8_t *bytes = block.column(c);
      // In a block with rows a text column has one end per row, so no ends means floats.
      if (block.column_ends[c].empty()) {
         fields[c].values = reinterpret_cast<const float *>(bytes);
      } else {
         fields[c].chars = reinterpret_cast<const char *>(bytes);
         fields[c].ends = block.column_ends[c].data();
      }
   }
   rootio::fill_columns(*output.writer->writer, block.rows, fields.data());
}
#endif

namespace {

// The summary of the RNTuple in the layout of ROOT's RNTupleReader::PrintInfo().
void print_summary_box(const ntuple_output &output)
{
   const std::string stars(80, '*');
   std::cout << "************************************ NTUPLE ************************************\n";
   print_box_line(std::string("N-Tuple : ") + ntuple_name);
   print_box_line("Entries : " + std::to_string(output.entries));
   std::cout << stars << "\n";
   int field_number = 0;
   for (const log_column &column : log_columns) {
      if (!column.stored)
         continue;
      char label[32];
      // The number counts stored columns only and is padded to eight characters, which keeps the
      // colons in line.
      std::snprintf(label, sizeof label, "Field %-8d: ", ++field_number);
      print_box_line(std::string(label) + column.name + (column.type == column_type::text ? " (std::string)" : " (float)"));
   }
   std::cout << stars << std::endl;
}

} // namespace

bool finish_ntuple_output(ntuple_output &output, bool print_summary)
{
   if (print_summary)
      print_summary_box(output);
   if (!output.f) {
      output.replacement->discard();
      return false;
   }
   // The order matters: the commit writes through the open file, and the writer must be gone
   // before that file is closed.
   output.writer->writer->CommitDataset();
   output.writer.reset();
   output.f->Close();
   // The closed TFile is handed on because its error state decides whether the temporary file
   // replaces the output or is discarded.
   return install_closed_output(*output.replacement, output.output_path, std::move(output.f));
}

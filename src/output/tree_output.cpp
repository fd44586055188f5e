// tree_output.cpp - the ROOT calls of the run, in ROOT 5.34's interface so that a real ROOT builds them too.
#include "output/tree_output.h"

#include "interrupt_cleanup.h"
#include "log/block_columns.h"
#include "log/log_columns.h"

#include "TBranch.h"
#include "TFile.h"
#include "TString.h"
#include "TTree.h"
#ifndef LOG2TREE_REAL_ROOT
#include "TError.h"
#include "rootio/create_file.h"
#include "rootio/fill_columns.h"
#endif

#include <cstdint>
#include <cstring>
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define LOG2TREE_BE32_SSE2 1
#include <emmintrin.h>
#endif
#include <iostream>
#include <stdexcept>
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
tree_output::~tree_output()
{
#ifndef LOG2TREE_REAL_ROOT
   // A run that did not finish: the baskets in flight are dropped and nothing more is written to
   // the temporary file, which goes next.
   if (f)
      rootio::discard_file(*f);
#endif
}

namespace {

// Why the file could not be created or written. rootio's messages are silenced for the run (they
// would name the temporary file); ROOT's own have said it already.
std::string file_failure_reason(const TFile &f)
{
#ifndef LOG2TREE_REAL_ROOT
   const std::string &failure = rootio::file_failure(f);
   if (!failure.empty())
      return failure;
#else
   (void)f;
#endif
   return "writing it failed";
}

} // namespace

std::unique_ptr<TFile> create_output_file(output_replacement &replacement, const std::string &output_path,
                                          int setting)
{
   if (!replacement.ready()) {
      std::cerr << "log2tree: " << replacement.error() << std::endl;
      return nullptr;
   }
#ifndef LOG2TREE_REAL_ROOT
   // The run reports the file's failures itself, naming the output (file_failure_reason).
   gErrorIgnoreLevel = kFatal;
#endif
   // The file records output_path as its name, and is written through the temporary file's own
   // descriptor. ROOT itself has no such call: there the file opens the temporary name again and
   // records it.
#ifdef LOG2TREE_REAL_ROOT
   std::unique_ptr<TFile> f(new TFile(replacement.temp_path().c_str(), "recreate", "", setting));
#else
   std::unique_ptr<TFile> f(rootio::create_file_on(replacement.descriptor(), replacement.temp_path().c_str(),
                                                   output_path.c_str(), "", setting));
#endif
   if (!f || f->IsZombie()) {
      std::cerr << "log2tree: can't create " << output_path << ": " << (f ? file_failure_reason(*f) : "writing it failed")
                << std::endl;
      replacement.discard();
      return nullptr;
   }
   return f;
}

tree_output create_tree_output(log_record &row, const std::string &output_path)
{
   tree_output output;
   output.output_path = output_path;
   output.replacement = std::make_unique<output_replacement>(output_path);
   output.f = create_output_file(*output.replacement, output_path, compression_level);
   if (!output.f)
      return output;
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

void prepare_tree_baskets(tree_output &output, std::int64_t log_bytes)
{
#ifndef LOG2TREE_REAL_ROOT
   // A log takes about 70 kB of text for each 32 000-byte basket its rows fill.
   constexpr std::int64_t log_bytes_per_basket = 64 << 10;
   if (output.f && log_bytes > 0)
      rootio::prepare_baskets(*output.f, static_cast<std::size_t>(log_bytes / log_bytes_per_basket + 1), basket_bytes);
#else
   (void)output;
   (void)log_bytes;
#endif
}

void fill_tree_entry(tree_output &output)
{
   stop_if_interrupted();
   for (const text_branch &text : output.text_branches)
      if (text.branch)
         text.branch->SetAddress(const_cast<char *>(text.field->Data()));
   output.tree->Fill();
}

#ifdef LOG2TREE_REAL_ROOT
block_preparer tree_block_preparer() { return nullptr; }

void fill_tree_block(tree_output &, const log_block &, log_record &) {}
#else
namespace {

void store_be32(std::uint8_t *p, std::uint32_t v)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
   v = __builtin_bswap32(v); // one swap and one store, also in a vectorized loop
   std::memcpy(p, &v, 4);
#else
   p[0] = static_cast<std::uint8_t>(v >> 24);
   p[1] = static_cast<std::uint8_t>(v >> 16);
   p[2] = static_cast<std::uint8_t>(v >> 8);
   p[3] = static_cast<std::uint8_t>(v);
#endif
}

// n floats as big-endian 4-byte words, 16 bytes at a time where the processor has SSE2.
void store_be32_run(std::uint8_t *out, const float *in, std::size_t n)
{
   std::size_t k = 0;
#ifdef LOG2TREE_BE32_SSE2
   for (; k + 4 <= n; k += 4) {
      __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + k));
      x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8)); // the bytes of each half swapped
      x = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);  // then the halves
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * k), x);
   }
#endif
   for (; k < n; ++k) {
      std::uint32_t bits;
      std::memcpy(&bits, in + k, 4);
      store_be32(out + 4 * k, bits);
   }
}

// A parsed block's stored columns as the baskets store them.
void prepare_columns(log_block &block)
{
   const std::size_t rows = block.rows;
   const auto text_column = [&block, rows](std::size_t c, std::size_t text, std::size_t texts) {
      // A ROOT string: one length byte, or 255 and four big-endian length bytes.
      std::vector<std::uint64_t> &ends = block.column_ends[c];
      ends.resize(rows);
      std::int32_t longest = 0;
      std::size_t size = 0;
      for (std::size_t k = 0; k < rows; ++k) {
         const std::size_t len = block_text_token(block, k, text, texts).size();
         size += (len < 255 ? 1 : 5) + len;
         ends[k] = size;
         if (static_cast<std::int32_t>(len) > longest)
            longest = static_cast<std::int32_t>(len);
      }
      std::uint8_t *out = add_column_bytes(block, c, size);
      for (std::size_t k = 0; k < rows; ++k) {
         const std::string_view token = block_text_token(block, k, text, texts);
         const std::size_t len = token.size();
         if (len < 255) {
            *out++ = static_cast<std::uint8_t>(len);
         } else {
            *out++ = 255;
            store_be32(out, static_cast<std::uint32_t>(len));
            out += 4;
         }
         std::memcpy(out, token.data(), len);
         out += len;
      }
      block.column_longest[c] = longest;
   };
   const auto float_column = [&block, rows](std::size_t c, std::size_t value) {
      block.column_ends[c].clear();
      store_be32_run(add_column_bytes(block, c, 4 * rows), block.values.data() + value * block.row_capacity, rows);
   };
   make_stored_columns(block, text_column, float_column);
}

} // namespace

block_preparer tree_block_preparer() { return &prepare_columns; }

void fill_tree_block(tree_output &output, const log_block &block, log_record &)
{
   stop_if_interrupted();
   std::vector<rootio::column_values> columns(block.column_ends.size());
   for (std::size_t c = 0; c < columns.size(); ++c) {
      columns[c].bytes = block.column(c);
      columns[c].ends = block.column_ends[c].empty() ? nullptr : block.column_ends[c].data();
      columns[c].longest = block.column_longest[c];
   }
   // The preparer left the block its first row only, so its rows can't go one by one instead; the
   // tree made here has only branches that fill_columns takes.
   if (!rootio::fill_columns(*output.tree, block.rows, columns.data()))
      throw std::logic_error("the tree does not take its rows by columns");
}
#endif

bool finish_tree_output(tree_output &output, bool print_summary)
{
#ifndef LOG2TREE_REAL_ROOT
   // The last baskets seal while the summary is made and printed, rather than after it: Write()
   // then only places them (about 0.5 ms less at 12 to 15 threads).
   rootio::seal_last_baskets(*output.tree);
#endif
   if (print_summary)
      output.tree->Print("");
   output.tree->Write(nullptr, 0, 0);
   output.f->Close();
   // The tree went with the file.
   output.tree = nullptr;
   return install_closed_output(*output.replacement, output.output_path, std::move(output.f));
}

bool install_closed_output(output_replacement &replacement, const std::string &output_path, std::unique_ptr<TFile> closed)
{
   const bool written = !closed->IsZombie() && !closed->TestBit(TFile::kWriteError);
   if (!written) {
      // The temporary file is the program's business: the user is told about the output.
      std::cerr << "log2tree: " << output_path << ": " << file_failure_reason(*closed) << std::endl;
      closed.reset();
      replacement.discard();
      return false;
   }
   closed.reset();
   stop_if_interrupted();
   if (!replacement.install()) {
      std::cerr << "log2tree: " << replacement.error() << std::endl;
      return false;
   }
   return true;
}

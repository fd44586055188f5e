// Checks rootio::fill_columns for RNTuples against Fill(): entries given field by field, in runs of
// any length and mixed with Fill(), make the file that Fill() entry by entry makes, byte for byte:
// the same pages (float and index pages filling at their stores, character pages at the first
// store that finds them full), the same growth of pages within the budget, the same clusters and
// the same order of pages in the file; empty and 300-byte texts; pages sealed on threads.
#include "TFile.h"
#include "TROOT.h"
#include "entry_runs.h"
#include "codec.h"
#include "rootio/fill_ntuple_columns.h"
#include "rootio/testing.h"
#include <ROOT/REntry.hxx>
#include <ROOT/RNTupleModel.hxx>
#include <ROOT/RNTupleWriteOptions.hxx>
#include <ROOT/RNTupleWriter.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const unsigned char kUuid[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
constexpr std::size_t kEntries = 30000;
constexpr std::size_t kFloats = 5;

// Fields in model order: date (text), f0, f1, tag (text), f2, f3, f4.
struct entry {
   std::string date, tag;
   float f[kFloats];
};

std::vector<entry> make_entries()
{
   std::vector<entry> out(kEntries);
   std::minstd_rand random(5);
   for (std::size_t e = 0; e < kEntries; ++e) {
      entry &x = out[e];
      const unsigned pick = random() % 1000;
      const std::size_t len = pick < 3 ? 300 : pick < 20 ? 0 : 8 + random() % 6;
      x.date.assign(len, static_cast<char>('a' + e % 26));
      x.tag = (random() % 50 == 0) ? std::string() : std::to_string(e * 37);
      for (float &f : x.f)
         f = static_cast<float>(random() % 100000) / 7.0f;
   }
   return out;
}

// A run of entries field by field.
class run_columns {
public:
   run_columns(const std::vector<entry> &all, std::size_t from, std::size_t to) : floats_(kFloats)
   {
      add_text(all, from, to, &entry::date, 0);
      add_text(all, from, to, &entry::tag, 1);
      for (std::size_t f = 0; f < kFloats; ++f)
         for (std::size_t k = from; k < to; ++k)
            floats_[f].push_back(all[k].f[f]);
      fields_.resize(2 + kFloats);
      fields_[0].chars = chars_[0].data();
      fields_[0].ends = ends_[0].data();
      fields_[1].values = floats_[0].data();
      fields_[2].values = floats_[1].data();
      fields_[3].chars = chars_[1].data();
      fields_[3].ends = ends_[1].data();
      for (std::size_t f = 2; f < kFloats; ++f)
         fields_[2 + f].values = floats_[f].data();
   }
   const rootio::ntuple_field_values *data() const { return fields_.data(); }

private:
   void add_text(const std::vector<entry> &all, std::size_t from, std::size_t to, std::string entry::*field, int t)
   {
      for (std::size_t k = from; k < to; ++k) {
         chars_[t] += all[k].*field;
         ends_[t].push_back(chars_[t].size());
      }
   }
   std::string chars_[2];
   std::vector<std::uint64_t> ends_[2];
   std::vector<std::vector<float>> floats_;
   std::vector<rootio::ntuple_field_values> fields_;
};

using entry_runs::file_bytes;
using entry_runs::plan;
using entry_runs::run;

std::string write(const std::vector<entry> &all, const std::vector<run> &runs, unsigned threads, int setting)
{
   const std::string path = "fill_ntuple_columns_test.root";
   rootio::testing::set_fixed_clock(0x6a5c8a41u, kUuid);
   ROOT::DisableImplicitMT();
   if (threads > 1)
      ROOT::EnableImplicitMT(threads);
   {
      TFile file(path.c_str(), "recreate", "columns", setting);
      auto model = ROOT::RNTupleModel::Create();
      auto date = model->MakeField<std::string>("date");
      std::vector<std::shared_ptr<float>> f;
      f.push_back(model->MakeField<float>("f0"));
      f.push_back(model->MakeField<float>("f1"));
      auto tag = model->MakeField<std::string>("tag");
      for (std::size_t i = 2; i < kFloats; ++i)
         f.push_back(model->MakeField<float>("f" + std::to_string(i)));
      // Small pages and clusters, so that pages grow, stop at the budget and fill many times, and
      // clusters end many times, within these entries.
      ROOT::RNTupleWriteOptions options;
      options.SetCompression(static_cast<std::uint32_t>(setting));
      options.SetApproxZippedClusterSize(40000);
      options.SetInitialUnzippedPageSize(64);
      options.SetMaxUnzippedPageSize(4096);
      options.SetPageBufferBudget(12000);
      auto writer = ROOT::RNTupleWriter::Append(std::move(model), "t", file, options);
      std::size_t at = 0;
      for (const run &r : runs) {
         if (r.by_columns) {
            const run_columns c(all, at, r.end);
            rootio::fill_columns(*writer, r.end - at, c.data());
         } else {
            for (std::size_t k = at; k < r.end; ++k) {
               *date = all[k].date;
               *tag = all[k].tag;
               for (std::size_t i = 0; i < kFloats; ++i)
                  *f[i] = all[k].f[i];
               writer->Fill();
            }
         }
         at = r.end;
      }
      EXPECT_EQ(writer->GetNEntries(), at);
      writer.reset();
      file.Close();
   }
   ROOT::DisableImplicitMT();
   rootio::testing::use_real_clock();
   std::string bytes = file_bytes(path);
   std::remove(path.c_str());
   return bytes;
}

} // namespace

TEST(FillNtupleColumns, SameFileAsFillingEntryByEntry)
{
   const std::vector<entry> all = make_entries();
   std::minstd_rand random(13);
   std::vector<run> random_runs, mixed_runs, short_runs;
   for (std::size_t at = 0; at < kEntries;) {
      at = std::min(kEntries, at + 1 + random() % 1500);
      random_runs.push_back({at, true});
      mixed_runs.push_back({at, random() % 3 != 0});
   }
   for (std::size_t at = 0; at < kEntries;) {
      at = std::min(kEntries, at + 1 + random() % 5);
      short_runs.push_back({at, true});
   }
   const plan plans[] = {
      {"all at once", {{kEntries, true}}, 1},
      {"runs of 1 to 5 entries", short_runs, 1},
      {"random runs", random_runs, 1},
      {"runs mixed with Fill()", mixed_runs, 1},
      {"random runs, pages sealed on 3 threads", random_runs, 3},
      {"runs mixed with Fill(), pages sealed on 8 threads", mixed_runs, 8},
   };
   for (int setting : {505, 101}) {
      if (!rootio::setting_supported(setting))
         continue; // no zstd in this build
      const std::string one = write(all, {{kEntries, false}}, 1, setting);
      ASSERT_GT(one.size(), 100000u);
      for (const plan &p : plans) {
         SCOPED_TRACE(std::string(p.name) + ", setting " + std::to_string(setting));
         const std::string got = write(all, p.runs, p.threads, setting);
         ASSERT_EQ(got.size(), one.size());
         EXPECT_TRUE(got == one) << "first difference at byte "
                                 << std::mismatch(got.begin(), got.end(), one.begin()).first - got.begin();
      }
   }
}

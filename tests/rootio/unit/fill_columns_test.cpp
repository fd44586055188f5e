// Checks fill_columns against the one-thread writer: entries given column by column, in runs of any
// length and mixed with Fill(), make the file that Fill() entry by entry makes, byte for byte: the
// same basket boundaries (for text branches they follow the strings' lengths), the same order of
// baskets in the file, the same bookkeeping. Runs that start, end or hold a text basket's boundary,
// strings with 1- and 5-byte length prefixes, and baskets compressed on threads.
#include "TBranch.h"
#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"
#include "access.h"
#include "branch_data.h"
#include "byte_buffer.h"
#include "entry_runs.h"
#include "rootio/create_file.h"
#include "rootio/fill_columns.h"
#include "rootio/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const unsigned char kUuid[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
constexpr int kEntries = 20000;

// The tree's values: two text branches and five of 4-byte values, interleaved.
struct entry {
   std::string date, tag;
   float f[4];
   int i;
};

std::vector<entry> make_entries()
{
   std::vector<entry> out(kEntries);
   std::minstd_rand random(7);
   for (int e = 0; e < kEntries; ++e) {
      entry &x = out[static_cast<std::size_t>(e)];
      // Mostly short strings, now and then one of 300 bytes (a five-byte prefix) or an empty one.
      const unsigned pick = random() % 1000;
      const std::size_t len = pick < 3 ? 300 : pick < 6 ? 0 : pick < 9 ? 254 : 8 + random() % 10;
      x.date.assign(len, static_cast<char>('a' + e % 26));
      x.tag = std::to_string(e * 37);
      for (float &f : x.f)
         f = static_cast<float>(random() % 100000) / 7.0f;
      x.i = static_cast<int>(random());
   }
   return out;
}

// The row-wise fields the branches point at.
struct fields {
   char date[400] = {};
   char tag[40] = {};
   float f[4] = {};
   int i = 0;
   void set(const entry &x)
   {
      std::memcpy(date, x.date.c_str(), x.date.size() + 1);
      std::memcpy(tag, x.tag.c_str(), x.tag.size() + 1);
      std::copy(std::begin(x.f), std::end(x.f), f);
      i = x.i;
   }
};

// A run of entries as columns, in the order of the branches.
class columns {
public:
   columns(const std::vector<entry> &all, std::size_t from, std::size_t to)
   {
      add_text(all, from, to, &entry::date);
      add_fixed(all, from, to, [](const entry &x) { std::uint32_t v; std::memcpy(&v, &x.f[0], 4); return v; });
      add_fixed(all, from, to, [](const entry &x) { std::uint32_t v; std::memcpy(&v, &x.f[1], 4); return v; });
      add_text(all, from, to, &entry::tag);
      add_fixed(all, from, to, [](const entry &x) { std::uint32_t v; std::memcpy(&v, &x.f[2], 4); return v; });
      add_fixed(all, from, to, [](const entry &x) { return static_cast<std::uint32_t>(x.i); });
      add_fixed(all, from, to, [](const entry &x) { std::uint32_t v; std::memcpy(&v, &x.f[3], 4); return v; });
      for (std::size_t c = 0; c < bytes_.size(); ++c) {
         values_[c].bytes = bytes_[c].data();
         values_[c].ends = ends_[c].empty() ? nullptr : ends_[c].data();
      }
   }
   const rootio::column_values *data() const { return values_.data(); }

private:
   template <class F>
   void add_fixed(const std::vector<entry> &all, std::size_t from, std::size_t to, F value)
   {
      std::vector<std::uint8_t> b(4 * (to - from));
      for (std::size_t k = from; k < to; ++k)
         rootio::store_be32(b.data() + 4 * (k - from), value(all[k]));
      bytes_.push_back(std::move(b));
      ends_.emplace_back();
      values_.emplace_back();
   }
   void add_text(const std::vector<entry> &all, std::size_t from, std::size_t to, std::string entry::*field)
   {
      std::vector<std::uint8_t> b;
      std::vector<std::uint64_t> ends;
      rootio::column_values v;
      for (std::size_t k = from; k < to; ++k) {
         const std::string &s = all[k].*field;
         const std::size_t prefix = rootio::string_prefix_length(s.size());
         const std::size_t at = b.size();
         b.resize(at + prefix + s.size());
         rootio::store_string_prefix(b.data() + at, s.size());
         std::memcpy(b.data() + at + prefix, s.data(), s.size());
         ends.push_back(b.size());
         v.longest = std::max(v.longest, static_cast<std::int32_t>(s.size()));
      }
      bytes_.push_back(std::move(b));
      ends_.push_back(std::move(ends));
      values_.push_back(v);
   }
   std::vector<std::vector<std::uint8_t>> bytes_;
   std::vector<std::vector<std::uint64_t>> ends_;
   std::vector<rootio::column_values> values_;
};

using entry_runs::file_bytes;
using entry_runs::plan;
using entry_runs::run;

struct written {
   std::string bytes;
   std::vector<std::int64_t> text_basket_entries; // where the first text branch's baskets begin
};

// seal_ahead_after: the runs after which seal_last_baskets is called, the baskets in flight placed
// (GetZipBytes) while those seals run; the runs left are filled after them.
// prepared: the memory of that many baskets made ready on the pool first (prepare_baskets).
written write(const std::vector<entry> &all, const std::vector<run> &runs, unsigned threads,
              const std::vector<std::size_t> &seal_ahead_after = {}, std::size_t prepared = 0)
{
   // A file of each test's own: ctest runs them side by side.
   const std::string path = std::string("fill_columns_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".root";
   rootio::testing::set_fixed_clock(0x6a5c8a41u, kUuid);
   ROOT::DisableImplicitMT();
   if (threads > 1)
      ROOT::EnableImplicitMT(threads);
   written out;
   {
      TFile file(path.c_str(), "recreate", "columns", 1);
      auto *tree = new TTree("tree1", "runs of entries", 99);
      fields row;
      tree->Branch("date", row.date, "date/C", 3000);
      tree->Branch("f0", &row.f[0], "f0/F", 2000);
      tree->Branch("f1", &row.f[1], "f1/F");
      tree->Branch("tag", row.tag, "tag/C", 1500);
      tree->Branch("f2", &row.f[2], "f2/F", 4000);
      tree->Branch("i", &row.i, "i/I", 3000);
      tree->Branch("f3", &row.f[3], "f3/F", 2500);
      if (prepared)
         rootio::prepare_baskets(file, prepared, 2000);
      std::size_t at = 0;
      for (std::size_t i = 0; i < runs.size(); ++i) {
         const run &r = runs[i];
         if (r.by_columns) {
            const columns c(all, at, r.end);
            EXPECT_TRUE(rootio::fill_columns(*tree, r.end - at, c.data()));
         } else {
            for (std::size_t k = at; k < r.end; ++k) {
               row.set(all[k]);
               tree->Fill();
            }
         }
         at = r.end;
         if (std::find(seal_ahead_after.begin(), seal_ahead_after.end(), i) != seal_ahead_after.end()) {
            rootio::seal_last_baskets(*tree);
            EXPECT_GT(tree->GetZipBytes(), 0);
         }
      }
      tree->Write();
      out.text_basket_entries = rootio::access::data(*tree->GetBranch("date")).basket_entry();
      file.Close();
   }
   ROOT::DisableImplicitMT();
   rootio::testing::use_real_clock();
   out.bytes = file_bytes(path);
   std::remove(path.c_str());
   return out;
}

void expect_same(const written &got, const written &want)
{
   ASSERT_EQ(got.bytes.size(), want.bytes.size());
   EXPECT_TRUE(got.bytes == want.bytes) << "first difference at byte "
                                        << std::mismatch(got.bytes.begin(), got.bytes.end(), want.bytes.begin()).first -
                                              got.bytes.begin();
}

TEST(FillColumns, SameFileAsFillingEntryByEntry)
{
   const std::vector<entry> all = make_entries();
   const written one = write(all, {{kEntries, false}}, 1);
   ASSERT_GT(one.text_basket_entries.size(), 20u);

   // Runs whose edges fall on, just before and just after the text baskets' boundaries.
   std::vector<run> at_boundaries;
   for (std::size_t b = 1; b + 1 < one.text_basket_entries.size(); ++b) {
      const auto edge = static_cast<std::size_t>(one.text_basket_entries[b]);
      const std::size_t shift = b % 3; // the boundary at the run's start, inside it, at its end
      if (at_boundaries.empty() || at_boundaries.back().end < edge - shift)
         at_boundaries.push_back({edge - shift, true});
   }
   at_boundaries.push_back({kEntries, true});

   std::minstd_rand random(11);
   std::vector<run> random_runs, mixed_runs;
   for (std::size_t at = 0; at < kEntries;) {
      at = std::min<std::size_t>(kEntries, at + 1 + random() % 900);
      random_runs.push_back({at, true});
      mixed_runs.push_back({at, random() % 3 != 0});
   }

   const plan plans[] = {
      {"all at once", {{kEntries, true}}, 1},
      {"one entry a run", [] { std::vector<run> r; for (std::size_t k = 1; k <= 3000; ++k) r.push_back({k, true}); r.push_back({kEntries, true}); return r; }(), 1},
      {"runs edged at the text baskets' boundaries", at_boundaries, 1},
      {"random runs", random_runs, 1},
      {"runs mixed with Fill()", mixed_runs, 1},
      {"random runs, baskets compressed on 4 threads", random_runs, 4},
   };
   for (const plan &p : plans) {
      SCOPED_TRACE(p.name);
      const written got = write(all, p.runs, p.threads);
      EXPECT_EQ(got.text_basket_entries, one.text_basket_entries);
      expect_same(got, one);
   }
}

// Runs of 1 to longest entries, every other one by columns on average, the rest by Fill().
std::vector<run> runs_by_columns_and_by_fill(unsigned seed, unsigned longest)
{
   std::minstd_rand random(seed);
   std::vector<run> runs;
   for (std::size_t at = 0; at < kEntries;) {
      at = std::min<std::size_t>(kEntries, at + 1 + random() % longest);
      runs.push_back({at, random() % 2 != 0});
   }
   return runs;
}

// The last baskets sealed ahead of Write() (on threads, or at once on one): the same file. Entries
// filled after it (by columns and by Fill()) give the seals up, and the file is still the same.
TEST(FillColumns, LastBasketsSealedAheadMakeTheSameFile)
{
   const std::vector<entry> all = make_entries();
   const written one = write(all, {{kEntries, false}}, 1);
   const std::vector<run> mixed_runs = runs_by_columns_and_by_fill(5, 700);
   const std::size_t last = mixed_runs.size() - 1;
   const struct {
      const char *name;
      unsigned threads;
      std::vector<std::size_t> after;
   } cases[] = {
      {"after the last entry, 4 threads", 4, {last}},
      {"after the last entry, one thread", 1, {last}},
      {"after a third of the runs, then the rest, 4 threads", 4, {last / 3}},
      {"after a third, after half and after the last, 4 threads", 4, {last / 3, last / 2, last}},
   };
   for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      expect_same(write(all, mixed_runs, c.threads, c.after), one);
   }
}

// Baskets whose memory was made ready on the pool before the first fill (fewer than the file
// takes, and more than may be in flight): the same file.
TEST(FillColumns, PreparedBasketsMakeTheSameFile)
{
   const std::vector<entry> all = make_entries();
   const written one = write(all, {{kEntries, false}}, 1);
   const std::vector<run> mixed_runs = runs_by_columns_and_by_fill(3, 900);
   for (std::size_t prepared : {std::size_t(5), std::size_t(1000)}) {
      SCOPED_TRACE(testing::Message() << prepared << " baskets prepared, 4 threads");
      expect_same(write(all, mixed_runs, 4, {}, prepared), one);
   }
}

// A text branch's offset table after runs of each length from 1 to 13: its size, and the length it
// keeps for the next baskets, as filling entry by entry leaves them. The table (1000 entries at
// first) doubles when an entry finds it full, also when that entry ends a run, as runs of 1, 2, 4,
// 5, 8 and 10 entries make it do at entry 1000 and at entry 2000.
TEST(FillColumns, TextOffsetTableGrowsAsEntryByEntry)
{
   std::vector<std::uint8_t> bytes;
   std::vector<std::uint64_t> ends;
   for (int k = 0; k < 13; ++k) {
      bytes.insert(bytes.end(), {3, 'a', 'b', 'c'});
      ends.push_back(bytes.size());
   }
   rootio::column_values column;
   column.bytes = bytes.data();
   column.ends = ends.data();
   column.longest = 3;
   for (std::size_t length = 1; length <= 13; ++length) {
      char text[8] = "abc";
      TTree by_entries("e", "entry by entry", 99), by_runs("r", "in runs", 99);
      by_entries.Branch("t", text, "t/C", 1 << 20); // one basket holds them all
      by_runs.Branch("t", text, "t/C", 1 << 20);
      const rootio::branch_data &one = rootio::access::data(*by_entries.GetBranch("t"));
      const rootio::branch_data &runs = rootio::access::data(*by_runs.GetBranch("t"));
      for (std::size_t filled = length; filled <= 2100; filled += length) {
         ASSERT_TRUE(rootio::fill_columns(by_runs, length, &column));
         for (std::size_t k = 0; k < length; ++k)
            by_entries.Fill();
         ASSERT_EQ(runs.open_nev_buf_size(), one.open_nev_buf_size()) << filled << " entries in runs of " << length;
         ASSERT_EQ(runs.entry_offset_len(), one.entry_offset_len()) << filled << " entries in runs of " << length;
         ASSERT_EQ(runs.open_offsets(), one.open_offsets()) << filled << " entries in runs of " << length;
      }
   }
}

TEST(FillColumns, RefusesBranchesItCannotFill)
{
   TTree tree("t", "other types", 99);
   double d = 0;
   tree.Branch("d", &d, "d/D");
   rootio::column_values v;
   EXPECT_FALSE(rootio::fill_columns(tree, 1, &v));
   EXPECT_EQ(tree.GetEntries(), 0);
}

} // namespace

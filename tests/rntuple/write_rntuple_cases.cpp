// write_rntuple_cases.cpp - RNTuples written through ROOT's interface (RNTupleModel, MakeField,
// RNTupleWriter), each beside a tree of the same values, for the JSROOT comparison.
//
// usage: write_rntuple_cases DIR  -> DIR/<case>.ntuple.root and DIR/<case>.tree.root
#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"
#include <ROOT/RNTupleModel.hxx>
#include <ROOT/RNTupleWriter.hxx>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each case is written twice, first as an RNTuple and then as a TTree, by main's loop over its
// case table. Both writers call make_entry with the entry index alone, so the two files agree
// without sharing data. A case's compression, size and thread settings reach only the RNTuple; the
// tree has a fixed compression of 1.
struct entry_values {
   float x;
   std::string s;
   float y;
};

// Texts of 0 to 300 bytes (every seventh empty), floats with sign, zero and large exponents.
entry_values make_entry(int i)
{
   entry_values v;
   v.x = i * 0.5f;
   v.s = i % 7 == 0 ? std::string() : std::string(static_cast<std::size_t>(i % 301), static_cast<char>('a' + i % 26));
   // Entry 0 gives -0.0, and the largest magnitude, about 2e34 at entry 19998, is still finite in
   // a float.
   v.y = i % 3 == 0 ? -1e30f * static_cast<float>(i) : 1.0f / static_cast<float>(i + 1);
   return v;
}

struct write_case {
   const char *name;
   int entries;
   bool small_sizes; // clusters and pages small enough that there are many of each
   int compression;
   unsigned threads;
};

void write_tree(const std::string &path, int entries)
{
   TFile f(path.c_str(), "recreate", "", 1);
   // The open file owns the tree and deletes it on Close, so there is no delete here.
   TTree *t = new TTree("t", "the same values");
   float x = 0, y = 0;
   // Room for the longest text, 300 bytes, and its terminating zero.
   char s[302] = {0};
   TBranch *bs = nullptr;
   t->Branch("x", &x, "x/F");
   bs = t->Branch("s", s, "s/C");
   t->Branch("y", &y, "y/F");
   (void)bs;
   for (int i = 0; i < entries; ++i) {
      const entry_values v = make_entry(i);
      x = v.x;
      y = v.y;
      std::snprintf(s, sizeof s, "%s", v.s.c_str());
      t->Fill();
   }
   t->Write();
   f.Close();
}

void write_ntuple(const std::string &path, const write_case &c)
{
   if (c.threads > 1)
      ROOT::EnableImplicitMT(c.threads);
   auto model = ROOT::RNTupleModel::Create();
   model->SetDescription("the same values");
   // The pointers from MakeField stay valid after the model moves into the writer, and Fill stores
   // what they point at.
   auto x = model->MakeField<float>("x");
   auto s = model->MakeField<std::string>("s");
   auto y = model->MakeField<float>("y");
   ROOT::RNTupleWriteOptions options;
   options.SetCompression(static_cast<std::uint32_t>(c.compression));
   if (c.small_sizes) {
      // 4096 bytes hold 1024 floats, so 20000 entries need at least 20 pages per float field.
      options.SetMaxUnzippedPageSize(4096);
      options.SetInitialUnzippedPageSize(64);
      options.SetApproxZippedClusterSize(16 * 1024);
   }
   auto writer = ROOT::RNTupleWriter::Recreate(std::move(model), "t", path, options);
   for (int i = 0; i < c.entries; ++i) {
      const entry_values v = make_entry(i);
      *x = v.x;
      *s = v.s;
      *y = v.y;
      writer->Fill();
   }
   // Destroying the writer commits the last cluster and the footer, so it comes before implicit
   // multithreading is turned off.
   writer.reset();
   ROOT::DisableImplicitMT();
}

} // namespace

int main(int argc, char **argv)
{
   if (argc != 2) {
      std::fprintf(stderr, "usage: write_rntuple_cases DIR\n");
      return 2;
   }
   const std::string dir = argv[1];
   const write_case cases[] = {
      {"empty", 0, false, 505, 1},
      {"one_entry", 1, false, 505, 1},
      {"clusters_and_pages", 20000, true, 505, 1},
      {"clusters_and_pages_zlib", 20000, true, 101, 1},
      {"clusters_and_pages_3_threads", 20000, true, 505, 3},
      {"uncompressed", 300, false, 0, 1},
   };
   for (const write_case &c : cases) {
      write_ntuple(dir + "/" + c.name + ".ntuple.root", c);
      write_tree(dir + "/" + c.name + ".tree.root", c.entries);
   }
   return 0;
}

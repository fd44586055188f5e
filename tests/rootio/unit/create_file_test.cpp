// A file written at a temporary path under another name is byte for byte the file written at that
// name.
#include "TFile.h"
#include "TTree.h"
#include "rootio/create_file.h"
#include "rootio/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::string file_bytes(const std::filesystem::path &path)
{
   // A path that cannot be opened yields an empty string, not an error.
   std::ifstream in(path, std::ios::binary);
   return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed ASSERT returns from this helper only; the calling test carries on.
void write_small_tree(TFile &file)
{
   ASSERT_FALSE(file.IsZombie());
   auto *tree = new TTree("tree1", "Reconstruction ntuple", 99);
   // The branch reads x through its address, so x has to outlive the fills.
   float x = 0;
   tree->Branch("x", &x, "x/F", 32000);
   for (int i = 0; i < 100; ++i) {
      x = static_cast<float>(i) * 0.5f;
      tree->Fill();
   }
   tree->Write();
   file.Close();
}

} // namespace

TEST(CreateFileAt, RecordsTheGivenNameNotThePath)
{
   const unsigned char uuid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
   // Without a fixed date and UUID the two files would differ however they were named.
   rootio::testing::set_fixed_clock(0x5a8c2a45u, uuid);
   // The process id keeps simultaneous runs out of each other's folder.
   const auto dir = std::filesystem::temp_directory_path() / ("rootio_create_file_" + std::to_string(::getpid()));
   std::filesystem::create_directories(dir);
   const auto previous = std::filesystem::current_path();
   // Working inside the folder lets both files be given the same bare name, tree.root.
   std::filesystem::current_path(dir);

   {
      TFile direct("tree.root", "recreate", "", 1);
      write_small_tree(direct);
   }
   {
      std::unique_ptr<TFile> renamed(rootio::create_file_at(".tree.root.part", "tree.root", "", 1));
      write_small_tree(*renamed);
   }
   const std::string expected = file_bytes("tree.root");
   // Guards the comparison below, since two unreadable files would both give empty strings and
   // compare equal.
   EXPECT_GT(expected.size(), 400u);
   EXPECT_EQ(file_bytes(".tree.root.part"), expected);

   // The parent folder does not exist; failure shows as a zombie object, not a null pointer.
   std::unique_ptr<TFile> missing(rootio::create_file_at("no/such/folder/x.part", "x.root"));
   EXPECT_TRUE(missing->IsZombie());

   // Leave the folder before it is removed.
   std::filesystem::current_path(previous);
   std::filesystem::remove_all(dir);
   rootio::testing::use_real_clock();
}

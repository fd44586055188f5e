// The RNTuple interface refuses what ROOT's refuses: fields of the same name, entries of another
// model or with values left unbound, fills after the dataset, settings this build can't write,
// inconsistent sizes; a page that compression can't shrink is stored as it is.
#include "TFile.h"
#include "codec.h"
#include <ROOT/RNTupleModel.hxx>
#include <ROOT/RNTupleWriter.hxx>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Only builds the path. The file appears when a writer is created on it, and each test removes it
// at its end.
std::string scratch(const char *name)
{
   return (std::filesystem::temp_directory_path() / (std::string("rootio_rntuple_") + name)).string();
}

} // namespace

TEST(RNTupleApi, RefusesMisuse)
{
   auto model = ROOT::RNTupleModel::Create();
   auto x = model->MakeField<float>("x");
   EXPECT_THROW(model->MakeField<std::string>("x"), std::invalid_argument);
   EXPECT_THROW(model->MakeField<float>(""), std::invalid_argument);
   auto other = ROOT::RNTupleModel::Create();
   other->MakeField<float>("x");
   // Has the same field name and type as the writer's entries, but comes from a second model.
   auto foreign = other->CreateBareEntry();

   const std::string path = scratch("misuse.root");
   auto writer = ROOT::RNTupleWriter::Recreate(std::move(model), "t", path);
   // The model was moved into the writer, so from here on it is reached through GetModel().
   auto bare = writer->GetModel().CreateBareEntry();
   EXPECT_THROW(writer->Fill(*bare), std::invalid_argument) << "a value left unbound";
   std::string text;
   EXPECT_THROW(bare->BindRawPtr("x", &text), std::invalid_argument) << "a string for a float field";
   float y = 1;
   EXPECT_THROW(bare->BindRawPtr("y", &y), std::invalid_argument) << "no such field";
   // The field is chosen by the string, not by the variable's name: y supplies the value of x. The
   // refused binds above left x unbound.
   bare->BindRawPtr("x", &y);
   EXPECT_GT(writer->Fill(*bare), 0u);
   EXPECT_THROW(writer->Fill(*foreign), std::invalid_argument) << "an entry of another model";
   *x = 2;
   writer->Fill();
   // One entry from bare and one from the default entry that x points into; the refused fills add
   // nothing.
   EXPECT_EQ(writer->GetNEntries(), 2u);
   writer->CommitDataset();
   EXPECT_THROW(writer->Fill(), std::logic_error);
   // Destroys the writer before its file is removed.
   writer.reset();
   std::filesystem::remove(path);
}

TEST(RNTupleApi, RefusesBadSettings)
{
   ROOT::RNTupleWriteOptions options;
   EXPECT_THROW(options.SetMaxUnzippedPageSize(options.GetMaxUnzippedClusterSize() + 1), std::invalid_argument);
   EXPECT_THROW(options.SetInitialUnzippedPageSize(0), std::invalid_argument);
   EXPECT_THROW(options.SetApproxZippedClusterSize(options.GetMaxUnzippedClusterSize() + 1), std::invalid_argument);
   // No budget was set, so it is derived from the cluster size.
   EXPECT_EQ(options.GetPageBufferBudget(), 2 * options.GetApproxZippedClusterSize());
   options.SetCompression(404); // LZ4: not written by this library
   auto model = ROOT::RNTupleModel::Create();
   model->MakeField<float>("x");
   const std::string path = scratch("lz4.root");
   // SetCompression takes 404 without complaint; the refusal comes only when the writer is
   // created. The remove below does no harm if no file was made.
   EXPECT_THROW(ROOT::RNTupleWriter::Recreate(std::move(model), "t", path, options), std::invalid_argument);
   std::filesystem::remove(path);
}

TEST(RNTupleCodec, StoresWhatDoesNotShrink)
{
   // The fixed seed gives the same noise on every run.
   std::mt19937 random(7);
   std::vector<std::uint8_t> noise(5000);
   for (auto &b : noise)
      b = static_cast<std::uint8_t>(random());
   const std::vector<std::uint8_t> zeros(5000, 0);
   std::vector<std::uint8_t> out;
   // A setting is 100 times the algorithm plus the level: 101 is zlib at level 1, 505 is Zstandard
   // at level 5.
   for (int setting : {101, 505}) {
      if (!rootio::setting_supported(setting))
         continue;
      rootio::codec codec(setting);
      codec.seal(noise.data(), noise.size(), out);
      // Vector equality also compares lengths, so this shows that no header was added.
      EXPECT_EQ(out, noise) << "setting " << setting << ": random bytes stored as they are";
      codec.seal(zeros.data(), zeros.size(), out);
      ASSERT_LT(out.size(), zeros.size());
      EXPECT_EQ(out[0], 'Z');
      EXPECT_EQ(out[1], setting == 101 ? 'L' : 'S');
      // The block's sizes: compressed after the 9-byte header, and the 5000 bytes it stands for.
      EXPECT_EQ(out[3] | out[4] << 8 | out[5] << 16, static_cast<int>(out.size() - 9));
      // Three bytes, lowest first: 5000 is 136 + 19 * 256, so they hold 136, 19 and 0.
      EXPECT_EQ(out[6] | out[7] << 8 | out[8] << 16, 5000);
   }
}

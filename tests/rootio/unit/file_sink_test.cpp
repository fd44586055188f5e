// The file under a ROOT file: what is written at offsets is what the file holds, also for files
// large enough to be put on the disk while they are still being written (from 2 MB on, on Linux,
// on a thread of its own that the close then stops), and a sink given up or never closed ends
// cleanly.
#include "file_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> file_bytes(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` bytes in records of `record` bytes, as the writer thread writes baskets, and then
// goes back to rewrite the first record's start, as the close does with the file's header; the
// expected content alongside.
void write_records(rootio::file_sink &sink, std::size_t bytes, std::size_t record, std::vector<std::uint8_t> &expected)
{
   expected.assign(bytes, 0);
   std::vector<std::uint8_t> chunk(record);
   for (std::size_t at = 0; at < bytes; at += record) {
      const std::size_t n = std::min(record, bytes - at);
      for (std::size_t k = 0; k < n; ++k)
         chunk[k] = static_cast<std::uint8_t>((at + k) * 2654435761u >> 13);
      sink.write_at(static_cast<std::int64_t>(at), chunk.data(), n);
      std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), expected.begin() + static_cast<std::ptrdiff_t>(at));
   }
   const std::uint8_t head[] = {'r', 'o', 'o', 't'};
   sink.write_at(0, head, sizeof head);
   std::copy(std::begin(head), std::end(head), expected.begin());
}

TEST(FileSink, HoldsWhatWasWrittenAtEverySize)
{
   struct case_ {
      const char *name;
      std::size_t bytes;
      std::size_t record;
   };
   // Below the first step, past it, past several of them with records of a basket's size.
   const case_ cases[] = {{"small", 100000, 4096}, {"one step", 9u << 20, 1u << 20}, {"many steps", 40u << 20, 20011}};
   for (const case_ &c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = std::string("file_sink_test_") + std::to_string(c.bytes) + ".bin";
      std::vector<std::uint8_t> expected;
      {
         rootio::file_sink sink;
         ASSERT_TRUE(sink.create(path, true));
         write_records(sink, c.bytes, c.record, expected);
         EXPECT_TRUE(sink.close());
         EXPECT_FALSE(sink.is_open());
      }
      EXPECT_EQ(file_bytes(path), expected);
      std::filesystem::remove(path);
   }
}

// Given up half way, or destroyed without a close: the object goes without waiting on anything
// and without a failure to report for writes it did not make.
TEST(FileSink, AbandonedOrNeverClosedEndsCleanly)
{
   const std::string path = "file_sink_test_abandoned.bin";
   {
      rootio::file_sink sink;
      ASSERT_TRUE(sink.create(path, true));
      std::vector<std::uint8_t> expected;
      write_records(sink, 12u << 20, 32000, expected);
      sink.abandon();
      EXPECT_TRUE(sink.failed());
      EXPECT_FALSE(sink.close());
   }
   {
      rootio::file_sink sink;
      ASSERT_TRUE(sink.create(path, true));
      std::vector<std::uint8_t> expected;
      write_records(sink, 12u << 20, 32000, expected);
      EXPECT_FALSE(sink.failed());
   } // the destructor stops what still runs
   std::filesystem::remove(path);
}

} // namespace

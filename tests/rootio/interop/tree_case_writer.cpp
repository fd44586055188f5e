// tree_case_writer.cpp - writes a tree_case through ROOT's interface, and its manifest for the JSROOT checks.
#include "tree_case_writer.h"

#include "output_capture.h"

#include "TFile.h"
#include "TTree.h"
#include "rootio/testing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace interop {

const unsigned fixed_datime = 0x5490b01c; // 2016-02-08 11:00:28
const unsigned char fixed_uuid[16] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0x11, 0xe5,
                                      0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

namespace {

// Zero means the length varies by entry; write_tree_case then measures the values themselves to
// size the address.
std::size_t fixed_size(char type)
{
   switch (type) {
   case 'B': case 'b': case 'O': return 1;
   case 'S': case 's': return 2;
   case 'I': case 'i': case 'F': return 4;
   case 'L': case 'l': case 'D': return 8;
   default: return 0; // C
   }
}

// Copies instead of casting, because a string's bytes carry no alignment guarantee for T. bytes
// must hold at least sizeof(T) bytes, in the machine's own byte order.
template <typename T> T load(const std::string &bytes)
{
   T v{};
   std::memcpy(&v, bytes.data(), sizeof v);
   return v;
}

std::string hex(const std::string &bytes)
{
   static const char digits[] = "0123456789abcdef";
   std::string out;
   out.reserve(2 * bytes.size());
   // The unsigned type keeps both digit indexes within 0 to 15; a negative char would index before
   // the table. Byte 0xe9 becomes "e9".
   for (unsigned char b : bytes) {
      out += digits[b >> 4];
      out += digits[b & 15];
   }
   return out;
}

std::string json_string(const std::string &s)
{
   std::string out = "\"";
   for (unsigned char ch : s) {
      if (ch == '"' || ch == '\\') {
         out += '\\';
         out += static_cast<char>(ch);
      } else if (ch < 0x20 || ch >= 0x7f) {
         char esc[8];
         std::snprintf(esc, sizeof esc, "\\u%04x", ch); // latin1: the byte is the code point
         out += esc;
      } else {
         out += static_cast<char>(ch);
      }
   }
   return out + "\"";
}

// The manifest keeps every value exact: bit patterns in hex for F and D, 64-bit integers as
// decimal strings, text as the hex of its bytes.
std::string manifest_value(char type, const std::string &bytes)
{
   // The longest text formatted here is a D: 16 digits, two quotes and the ending zero, 19 bytes.
   // The value 1.0 gives "3ff0000000000000", most significant digit first.
   char buf[32];
   switch (type) {
   case 'F': std::snprintf(buf, sizeof buf, "\"%08x\"", load<std::uint32_t>(bytes)); return buf;
   case 'D':
      std::snprintf(buf, sizeof buf, "\"%016llx\"", static_cast<unsigned long long>(load<std::uint64_t>(bytes)));
      return buf;
   case 'B': return std::to_string(load<std::int8_t>(bytes));
   case 'b': case 'O': return std::to_string(load<std::uint8_t>(bytes));
   case 'S': return std::to_string(load<std::int16_t>(bytes));
   case 's': return std::to_string(load<std::uint16_t>(bytes));
   case 'I': return std::to_string(load<std::int32_t>(bytes));
   case 'i': return std::to_string(load<std::uint32_t>(bytes));
   case 'L': return "\"" + std::to_string(load<long long>(bytes)) + "\"";
   case 'l': return "\"" + std::to_string(load<unsigned long long>(bytes)) + "\"";
   default: return "\"" + hex(bytes) + "\"";
   }
}

// The outcome of one refused-leaf-list trial. It is only recorded in the manifest; an accepted
// list does not set write_tree_case's error.
struct bad_branch {
   std::string leaflist;
   bool returned_null;
   bool branch_count_unchanged;
   std::string stderr_text;
};

// Values are computed again from the columns rather than kept from the fill, so value(e) must
// return the same bytes on every call. They are grouped by column, with each array in entry order.
bool write_manifest(const tree_case &c, const std::vector<bad_branch> &bad, const std::string &error)
{
   std::ofstream out(c.file + ".json", std::ios::binary);
   out << "{\n \"file\": " << json_string(c.file) << ",\n \"tree\": " << json_string(c.tree_name)
       << ",\n \"title\": " << json_string(c.tree_title) << ",\n \"compress\": " << c.compress
       << ",\n \"largeLayout\": " << (c.large_layout ? "true" : "false") << ",\n \"entries\": " << c.entries
       << ",\n \"writeError\": " << json_string(error) << ",\n \"branches\": [";
   for (std::size_t i = 0; i < c.columns.size(); ++i)
      out << (i ? ", " : "") << "{\"name\": " << json_string(c.columns[i].name) << ", \"type\": \""
          << c.columns[i].type << "\"}";
   out << "],\n \"badLeaflists\": [";
   for (std::size_t i = 0; i < bad.size(); ++i)
      out << (i ? ",\n  " : "\n  ") << "{\"leaflist\": " << json_string(bad[i].leaflist)
          << ", \"returnedNull\": " << (bad[i].returned_null ? "true" : "false")
          << ", \"branchCountUnchanged\": " << (bad[i].branch_count_unchanged ? "true" : "false")
          << ", \"stderr\": " << json_string(bad[i].stderr_text) << "}";
   out << "],\n \"values\": {";
   for (std::size_t i = 0; i < c.columns.size(); ++i) {
      const column &col = c.columns[i];
      out << (i ? ",\n  " : "\n  ") << json_string(col.name) << ": [";
      for (long long e = 0; e < c.entries; ++e)
         out << (e ? "," : "") << manifest_value(col.type, col.value(e));
      out << "]";
   }
   out << "\n }\n}\n";
   return static_cast<bool>(out);
}

} // namespace

std::string write_tree_case(const tree_case &c)
{
   // Both settings are chosen before the TFile is constructed, so they already hold when the file
   // is created.
   rootio::testing::force_large_file_layout(c.large_layout);
   if (c.fixed_clock)
      rootio::testing::set_fixed_clock(fixed_datime, fixed_uuid);
   else
      rootio::testing::use_real_clock();

   std::string error;
   std::vector<bad_branch> bad;
   // Each address holds the largest value the column takes, plus the zero that ends a text.
   std::vector<std::vector<char>> addresses(c.columns.size());
   for (std::size_t i = 0; i < c.columns.size(); ++i) {
      std::size_t size = fixed_size(c.columns[i].type);
      // Only text needs this pass over all entries. With no entries the size stays 0 and the
      // address is just the zero byte.
      if (size == 0)
         for (long long e = 0; e < c.entries; ++e)
            size = std::max(size, c.columns[i].value(e).size());
      addresses[i].assign(size + 1, 0);
   }

   TFile *file = new TFile(c.file.c_str(), "recreate", "", c.compress);
   if (file->IsZombie())
      error = "TFile is a zombie";
   TTree *tree = new TTree(c.tree_name.c_str(), c.tree_title.c_str(), 99);
   for (std::size_t i = 0; i < c.columns.size() && error.empty(); ++i) {
      const std::string leaflist = c.columns[i].name + "/" + c.columns[i].type;
      if (!tree->Branch(c.columns[i].name.c_str(), addresses[i].data(), leaflist.c_str(), 32000))
         error = "Branch refused " + leaflist;
      // Trying the bad lists between the first column and the rest means the later columns are
      // added to a tree that has already been through the refusals.
      if (i == 0) {
         for (const std::string &bad_list : c.bad_leaflists) {
            bad_branch b{bad_list, false, false, ""};
            const Int_t before = tree->GetNbranches();
            // Static, so the address given to Branch stays valid after this block even if a list
            // is accepted.
            static char scratch[64];
            b.stderr_text = capture_output(2, [&] {
               // bad grows only after each trial, so the names run bad0, bad1 and so on without
               // repeating.
               b.returned_null = tree->Branch(("bad" + std::to_string(bad.size())).c_str(), scratch,
                                              bad_list.c_str(), 32000) == nullptr;
            });
            b.branch_count_unchanged = tree->GetNbranches() == before;
            bad.push_back(b);
         }
      }
   }
   // The addresses given to Branch stay fixed; each entry overwrites their contents before Fill
   // reads them. The first error ends the loop.
   for (long long e = 0; e < c.entries && error.empty(); ++e) {
      for (std::size_t i = 0; i < c.columns.size(); ++i) {
         const std::string v = c.columns[i].value(e);
         std::memcpy(addresses[i].data(), v.data(), v.size());
         // Ends a text that is shorter than the one before: "xy" after "abcd" leaves x, y, 0, d,
         // and the leaf stops at the zero. For fixed-size types this lands on the spare byte past
         // the value, index 8 for a D.
         addresses[i][v.size()] = 0;
      }
      if (tree->Fill() <= 0)
         error = "Fill returned no bytes at entry " + std::to_string(e);
   }
   // Runs even after an error, so the print file gets whatever the tree reports at that point,
   // before Write.
   const std::string printed = capture_output(1, [&] { tree->Print(""); });
   if (error.empty() && tree->Write(nullptr, 0, 0) <= 0)
      error = "TTree::Write returned 0";
   // Has to be read before the delete below, which ends the object holding the bit.
   if (error.empty() && file->TestBit(TFile::kWriteError))
      error = "the file has its write-error bit set";
   delete file;

   std::ofstream(c.file + ".print.txt", std::ios::binary) << printed;
   // The manifest is written for failed cases too and carries their error. A failure to write the
   // manifest itself can only be reported through the return value, and it does not replace an
   // earlier error.
   if (!write_manifest(c, bad, error) && error.empty())
      error = "could not write the manifest";
   // Puts the defaults back so that this case's layout and clock do not carry over to whatever is
   // written next in the process.
   rootio::testing::force_large_file_layout(false);
   rootio::testing::use_real_clock();
   return error;
}

} // namespace interop

// interop_cases.cpp - the files the interop tests write with rootio and read back with JSROOT.
#include "interop_cases.h"

#include "interop_values.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace interop {

namespace {

const std::uint64_t seed = 20160208;

template <typename T> std::string bytes_of(T v)
{
   std::string s(sizeof v, '\0');
   std::memcpy(&s[0], &v, sizeof v);
   return s;
}

// The converter's tree: three text branches, then 65 float branches, with its branch names (their
// lengths set the basket keys' size and so where baskets end).
const char *const converter_branch_names[68] = {
   "date", "time", "am_pm", "Eacc", "Qo", "std_Qo", "Pinc_correct", "std_Pinc_correct", "Pref_correct",
   "std_Pref_correct", "Pt_correct", "std_Pt_correct", "B_st", "std_B_st", "QL", "std_QL", "Q0_st",
   "std_Q0_st", "Ploss", "std_Ploss", "B1", "std_B1", "B2", "std_B2", "Qext1", "std_Qext1", "Qext2",
   "std_Qext2", "Frequency_Hz", "tau", "Rad_mR_hr", "Pi_meas", "Pr_meas", "Pt_meas", "ci", "cr", "ct",
   "PHOMA_meas", "PHOMB_meas", "cHOMA", "cHOMB", "PHOMA_correct", "std_PHOMA_correct", "PHOMB_correct",
   "std_PHOMB_correct", "Qext_HOMA", "std_Qext_HOMA", "Qext_HOMB", "std_Qext_HOMB", "PHOMC_meas",
   "PHOMD_meas", "cHOMC", "cHOMD", "PHOMC_correct", "std_PHOMC_correct", "PHOMD_correct",
   "std_PHOMD_correct", "Qext_HOMC", "std_Qext_HOMC", "Qext_HOMD", "std_Qext_HOMD", "Dwr_Temp_from_P",
   "Pres_0_100T", "Pres_0_1000T", "TcavTop_K", "TcavUpMid_K", "TcavLoMid_K", "TcavBot_K"};

column float_column(const std::string &name, std::uint64_t id)
{
   return {name, 'F', [id](long long e) { return bytes_of(float_bits(mix(seed, id, e))); }};
}

// Text like the log's date, time and AM/PM tokens; one entry in 40 is instead 0 to 40 bytes of
// anything but zero.
column converter_text_column(int which)
{
   return {converter_branch_names[which], 'C', [which](long long e) {
              const std::uint64_t h = mix(seed, which, e);
              if (h % 40 == 0)
                 return text_bytes(h, (h >> 8) % 41);
              char buf[32];
              if (which == 0)
                 std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", int((h >> 8) % 12) + 1, int((h >> 16) % 28) + 1,
                               2000 + int(e % 30));
              else if (which == 1)
                 std::snprintf(buf, sizeof buf, "%d:%02d:%02d", int((h >> 8) % 12) + 1, int(e / 60 % 60), int(e % 60));
              else
                 std::snprintf(buf, sizeof buf, "%s", (h >> 8) & 1 ? "PM" : "AM");
              return std::string(buf);
           }};
}

tree_case converter_tree(const std::string &file, long long entries)
{
   tree_case c;
   c.file = file;
   c.tree_name = "tree1";
   c.tree_title = "Reconstruction ntuple";
   c.entries = entries;
   for (int i = 0; i < 3; ++i)
      c.columns.push_back(converter_text_column(i));
   for (int i = 3; i < 68; ++i)
      c.columns.push_back(float_column(converter_branch_names[i], i));
   return c;
}

// Text entries of the lengths where a reader can go wrong: the 1-byte and 5-byte length forms
// (254/255), 16-byte boundaries, and texts longer than fit a small buffer; every byte value but 0.
tree_case text_lengths(const std::string &file, const std::vector<std::size_t> &lengths, int rounds)
{
   tree_case c;
   c.file = file;
   c.tree_name = "texts";
   c.tree_title = "text lengths";
   c.entries = static_cast<long long>(lengths.size()) * rounds;
   c.columns.push_back({"text", 'C', [lengths](long long e) {
                           return text_bytes(mix(seed, 100, e), lengths[e % lengths.size()]);
                        }});
   c.columns.push_back({"length", 'I', [lengths](long long e) {
                           return bytes_of(static_cast<std::int32_t>(lengths[e % lengths.size()]));
                        }});
   c.columns.push_back(float_column("x", 101));
   return c;
}

// One entry index's value of an integer type: the type's extremes first, then random bits.
template <typename T> std::string integer_value(long long e, std::uint64_t id, const std::vector<T> &extremes)
{
   if (e < static_cast<long long>(extremes.size()))
      return bytes_of(extremes[e]);
   return bytes_of(static_cast<T>(mix(seed, id, e)));
}

tree_case leaf_types(const std::string &file, int compress)
{
   using L = long long;
   using UL = unsigned long long;
   tree_case c;
   c.file = file;
   c.tree_name = "types";
   c.tree_title = "one branch per leaf type";
   c.compress = compress;
   c.entries = 600;
   c.columns.push_back({"i8", 'B', [](L e) {
                           return integer_value<std::int8_t>(e, 200, {-128, 127, 0, -1, 1, 'A'});
                        }});
   c.columns.push_back({"u8", 'b', [](L e) { return integer_value<std::uint8_t>(e, 201, {0, 255, 128, 127, 1}); }});
   c.columns.push_back({"i16", 'S', [](L e) {
                           return integer_value<std::int16_t>(e, 202, {-32768, 32767, 0, -1, 256});
                        }});
   c.columns.push_back({"u16", 's', [](L e) {
                           return integer_value<std::uint16_t>(e, 203, {0, 65535, 32768, 255});
                        }});
   c.columns.push_back({"i32", 'I', [](L e) {
                           return integer_value<std::int32_t>(e, 204, {std::numeric_limits<std::int32_t>::min(),
                                                                      std::numeric_limits<std::int32_t>::max(), 0, -1,
                                                                      16777217});
                        }});
   c.columns.push_back({"u32", 'i', [](L e) {
                           return integer_value<std::uint32_t>(e, 205, {0u, 0xffffffffu, 0x80000000u, 1u});
                        }});
   // JSROOT 7.11.2 decodes a negative Long64_t whose low 32 bits are below 2^31 wrongly (its ntoi8
   // complements the low word as a signed 32-bit number: -2^32 comes back as 0, INT64_MIN as
   // -0x7fffffff00000000), so the signed branch keeps to negatives JSROOT reads right; the same
   // bit patterns go through the unsigned branch, which JSROOT decodes correctly.
   c.columns.push_back({"i64", 'L', [](L e) {
                           static const std::vector<L> extremes = {
                              std::numeric_limits<L>::max(), -1, 0, 1, (1LL << 53) + 1, -(1LL << 53) - 1, -2,
                              (1LL << 31), -(1LL << 40) - 5};
                           if (e < static_cast<L>(extremes.size()))
                              return bytes_of(extremes[e]);
                           std::uint64_t u = mix(seed, 206, e);
                           if ((u >> 63) && !(u & 0x80000000u))
                              u |= 0x80000000u;
                           return bytes_of(static_cast<L>(u));
                        }});
   c.columns.push_back({"u64", 'l', [](L e) {
                           return integer_value<UL>(e, 207, {~0ULL, 1ULL << 63, 0xffffffff00000000ULL,
                                                             (1ULL << 53) + 1, 0, 0x7fffffffULL});
                        }});
   c.columns.push_back(float_column("f32", 208));
   c.columns.push_back({"f64", 'D', [](L e) {
                           const auto &awkward = awkward_double_bits();
                           if (e < static_cast<L>(awkward.size()))
                              return bytes_of(awkward[e]);
                           return bytes_of(double_bits(mix(seed, 209, e)));
                        }});
   c.columns.push_back({"flag", 'O', [](L e) { return bytes_of(static_cast<bool>(mix(seed, 210, e) & 1)); }});
   c.columns.push_back({"text", 'C', [](L e) {
                           const std::uint64_t h = mix(seed, 211, e);
                           return text_bytes(h, (h >> 12) % 300);
                        }});
   return c;
}

// A tree in the shape of the one in the reference file "simple.root" (one/I, two/F, three/C).
tree_case simple_tree(const std::string &file)
{
   tree_case c;
   c.file = file;
   c.tree_name = "tree";
   c.tree_title = "fake data";
   c.fixed_clock = true;
   c.entries = 4;
   c.columns.push_back({"one", 'I', [](long long e) { return bytes_of(static_cast<std::int32_t>(e + 1)); }});
   c.columns.push_back({"two", 'F', [](long long e) {
                           static const float v[] = {1.1f, 2.2f, 3.3f, 4.4f};
                           return bytes_of(v[e]);
                        }});
   c.columns.push_back({"three", 'C', [](long long e) {
                           static const char *const v[] = {"uno", "dos", "tres", "quatro"};
                           return std::string(v[e]);
                        }});
   return c;
}

// Leaf lists rootio does not store (several leaves, arrays, types it does not know) between good ones.
tree_case unsupported_leaflists()
{
   tree_case c;
   c.file = "unsupported.root";
   c.tree_name = "t";
   c.tree_title = "refused branches";
   c.entries = 3;
   c.columns.push_back(float_column("a", 300));
   c.columns.push_back({"b", 'C', [](long long e) { return std::string(static_cast<std::size_t>(e), 'b'); }});
   c.columns.push_back({"c", 'I', [](long long e) { return bytes_of(static_cast<std::int32_t>(-e)); }});
   c.bad_leaflists = {"x/Q", "a/F:b/I", "x[3]/F", "x/f", "x/d"};
   return c;
}

} // namespace

std::vector<tree_case> interop_cases()
{
   std::vector<tree_case> cases;
   for (long long n : {0LL, 1LL, 4LL, 20000LL})
      cases.push_back(converter_tree("tree1_" + std::to_string(n) + ".root", n));

   tree_case uncompressed = converter_tree("tree1_20000_uncompressed.root", 20000);
   uncompressed.compress = 0;
   cases.push_back(uncompressed);

   tree_case large = converter_tree("tree1_20000_large.root", 20000);
   large.large_layout = true;
   cases.push_back(large);

   const std::vector<std::size_t> lengths = {0, 1, 15, 16, 253, 254, 255, 256, 10000, 2, 17};
   cases.push_back(text_lengths("texts.root", lengths, 6));
   tree_case texts_large = text_lengths("texts_large.root", lengths, 2);
   texts_large.large_layout = true;
   cases.push_back(texts_large);
   cases.push_back(text_lengths("texts_long.root", {31900, 0, 32000, 40000, 5, 100000}, 2));

   cases.push_back(leaf_types("types.root", 1));
   cases.push_back(leaf_types("types_uncompressed.root", 0));
   cases.push_back(simple_tree("simple.root"));
   tree_case simple_uncompressed = simple_tree("simple_uncompressed.root");
   simple_uncompressed.compress = 0;
   cases.push_back(simple_uncompressed);
   tree_case simple_large = simple_tree("simple_large.root");
   simple_large.large_layout = true;
   cases.push_back(simple_large);
   cases.push_back(unsupported_leaflists());
   return cases;
}

} // namespace interop

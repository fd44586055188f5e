// write_bench.cpp - the cost of writing a 68-branch tree through rootio, against deflate alone on the same bytes.
//
// Entries come from a pool of generated log rows (text parsed to float32 first, outside the
// timing), so the values compress as real ones do. The same entries are then cut into
// 32000-byte column chunks and deflated with the writer's library and level, to give the
// write/deflate ratio.
#include "deflate_codec.h"
#include "float_parsers.h"
#include "log_model.h"

#include "TFile.h"
#include "TTree.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
double seconds_since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }
// CPU time of this process: less disturbed than wall time by other work on a shared machine.
double cpu_seconds()
{
   timespec ts;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
   return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

constexpr int kTexts = 3;
constexpr int kFloats = 65;
constexpr std::size_t kTextBytes = 16;
constexpr std::size_t kPoolRows = 1 << 16;
constexpr std::size_t kChunkBytes = 32000;

struct pool_row {
   char text[kTexts][kTextBytes];
   float value[kFloats];
};

// Generated rows, split at the separator, parsed like the converter parses them.
std::vector<pool_row> make_pool(std::uint64_t seed)
{
   bench::log_style style;
   style.crlf = false;
   bench::log_model model(seed, style);
   std::vector<pool_row> pool(kPoolRows);
   std::string line;
   for (pool_row &row : pool) {
      line.clear();
      model.append_row(line);
      const char *p = line.data(), *end = p + line.size() - 1; // without the line feed
      for (int c = 0, f = 0; c < bench::kLogColumns; ++c) {
         const char *q = static_cast<const char *>(std::memchr(p, style.separator, static_cast<std::size_t>(end - p)));
         if (!q)
            q = end;
         if (c < kTexts) {
            std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(q - p), kTextBytes - 1);
            std::memcpy(row.text[c], p, n);
            row.text[c][n] = 0;
         } else if (c != 4) { // std_Eacc has no branch
            bench::fast_float_parser::parse(p, q, row.value[f++]);
         }
         p = q + 1;
      }
   }
   return pool;
}

struct write_figures {
   double seconds = 0, fill_seconds = 0, cpu = 0;
   long long file_bytes = 0;
};

write_figures write_tree(const std::vector<pool_row> &pool, long long entries, const char *path, int compress)
{
   static pool_row row; // the branches hold addresses into it, as the converter's row record
   write_figures w;
   auto t0 = clock_type::now();
   const double c0 = cpu_seconds();
   {
      TFile file(path, "recreate", "", compress);
      TTree *tree = new TTree("tree1", "Reconstruction ntuple");
      static const char *const text_names[kTexts] = {"date", "time", "am_pm"};
      for (int t = 0; t < kTexts; ++t)
         tree->Branch(text_names[t], row.text[t], (std::string(text_names[t]) + "/C").c_str(), 32000);
      for (int f = 0, c = 3; c < bench::kLogColumns; ++c) {
         if (c == 4)
            continue;
         std::string name = bench::log_column_name(c);
         tree->Branch(name.c_str(), &row.value[f++], (name + "/F").c_str(), 32000);
      }
      for (long long i = 0; i < entries; ++i) {
         row = pool[static_cast<std::size_t>(i) % pool.size()];
         tree->Fill();
      }
      w.fill_seconds = seconds_since(t0);
      tree->Write();
      file.Close();
   }
   w.seconds = seconds_since(t0);
   w.cpu = cpu_seconds() - c0;
   struct stat st;
   if (::stat(path, &st) == 0)
      w.file_bytes = static_cast<long long>(st.st_size);
   return w;
}

struct deflate_figures {
   double seconds = 0, cpu = 0;
   std::size_t raw = 0, packed = 0;
};

// The column bytes of the same entries in 32000-byte chunks: big-endian floats; for the text
// columns the length-prefixed strings followed by the entry-offset table, as in a basket.
deflate_figures deflate_columns(const std::vector<pool_row> &pool, long long entries, int level)
{
   bench::deflate_codec codec(bench::default_deflate_library(), level);
   std::vector<std::uint8_t> chunk(kChunkBytes + 8 * kChunkBytes), packed(bench::deflate_codec::bound(chunk.size()));
   deflate_figures d;
   auto deflate_chunk = [&](std::size_t n) {
      auto t0 = clock_type::now();
      const double c0 = cpu_seconds();
      std::size_t z = codec.compress(chunk.data(), n, packed.data(), packed.size());
      d.seconds += seconds_since(t0);
      d.cpu += cpu_seconds() - c0;
      d.raw += n;
      d.packed += z && z < n ? z : n;
   };
   for (int f = 0; f < kFloats; ++f) {
      std::size_t used = 0;
      for (long long i = 0; i < entries; ++i) {
         std::uint32_t bits;
         std::memcpy(&bits, &pool[static_cast<std::size_t>(i) % pool.size()].value[f], 4);
         bits = __builtin_bswap32(bits);
         std::memcpy(chunk.data() + used, &bits, 4);
         if ((used += 4) == kChunkBytes) {
            deflate_chunk(used);
            used = 0;
         }
      }
      deflate_chunk(used);
   }
   for (int t = 0; t < kTexts; ++t) {
      std::vector<std::uint32_t> offsets;
      std::size_t used = 0;
      auto flush = [&] {
         std::uint32_t n = __builtin_bswap32(static_cast<std::uint32_t>(offsets.size()));
         std::memcpy(chunk.data() + used, &n, 4);
         used += 4;
         for (std::uint32_t o : offsets) {
            std::uint32_t be = __builtin_bswap32(o);
            std::memcpy(chunk.data() + used, &be, 4);
            used += 4;
         }
         deflate_chunk(used);
         used = 0;
         offsets.clear();
      };
      for (long long i = 0; i < entries; ++i) {
         const char *s = pool[static_cast<std::size_t>(i) % pool.size()].text[t];
         std::size_t len = std::strlen(s);
         // The offsets grow with the entries; the basket is full when data and offsets reach its size.
         if (used + 1 + len + 4 * (offsets.size() + 2) > kChunkBytes)
            flush();
         offsets.push_back(static_cast<std::uint32_t>(used));
         chunk[used] = static_cast<std::uint8_t>(len);
         std::memcpy(chunk.data() + used + 1, s, len);
         used += 1 + len;
      }
      if (!offsets.empty())
         flush();
   }
   return d;
}

} // namespace

int main(int argc, char **argv)
{
   long long entries = 1000000;
   const char *path = "bench_write.root";
   int compress = 1;
   int repeat = 1;
   for (int a = 1; a < argc; ++a) {
      if (std::strcmp(argv[a], "--output") == 0 && a + 1 < argc)
         path = argv[++a];
      else if (std::strcmp(argv[a], "--compress") == 0 && a + 1 < argc)
         compress = std::atoi(argv[++a]);
      else if (std::strcmp(argv[a], "--repeat") == 0 && a + 1 < argc)
         repeat = std::max(1, std::atoi(argv[++a]));
      else if (argv[a][0] != '-')
         entries = std::atoll(argv[a]);
      else {
         std::fprintf(stderr, "usage: bench_write [ENTRIES] [--output FILE] [--compress SETTING] [--repeat N]\n");
         return 2;
      }
   }

   const std::vector<pool_row> pool = make_pool(20141007);
   std::size_t text_bytes = 0;
   for (long long i = 0; i < entries; ++i)
      for (int t = 0; t < kTexts; ++t)
         text_bytes += std::strlen(pool[static_cast<std::size_t>(i) % pool.size()].text[t]);
   const double input_bytes = double(entries) * kFloats * 4 + double(text_bytes);

   // Alternate the two measurements and keep the median of each, against the noise of a shared machine.
   std::vector<write_figures> ws;
   std::vector<deflate_figures> ds;
   for (int r = 0; r < repeat; ++r) {
      ws.push_back(write_tree(pool, entries, path, compress));
      ds.push_back(deflate_columns(pool, entries, compress % 100 ? compress % 100 : 1));
   }
   // Neighbouring runs share the machine's state best, so the ratio is taken pair by pair.
   std::vector<double> ratios, cpu_ratios;
   for (std::size_t r = 0; r < ws.size(); ++r) {
      ratios.push_back(ws[r].seconds / ds[r].seconds);
      cpu_ratios.push_back(ws[r].cpu / ds[r].cpu);
   }
   std::sort(ratios.begin(), ratios.end());
   std::sort(cpu_ratios.begin(), cpu_ratios.end());
   std::sort(ws.begin(), ws.end(), [](auto &x, auto &y) { return x.seconds < y.seconds; });
   std::sort(ds.begin(), ds.end(), [](auto &x, auto &y) { return x.seconds < y.seconds; });
   const write_figures w = ws[ws.size() / 2];
   const deflate_figures d = ds[ds.size() / 2];

   const double mb = 1e6;
   std::printf("write entries=%lld branches=68 input_value_bytes=%.0f file_bytes=%lld seconds=%.6f fill_seconds=%.6f "
               "deflate=%s deflate_seconds=%.6f deflate_raw_bytes=%zu deflate_packed_bytes=%zu\n",
               entries, input_bytes, w.file_bytes, w.seconds, w.fill_seconds, bench::default_deflate_library(),
               d.seconds, d.raw, d.packed);
   std::printf("write %.1f MB/s of input values, %.1f MB/s of file bytes (%.3f s, of which Write+Close %.3f s)\n",
               input_bytes / mb / w.seconds, w.file_bytes / mb / w.seconds, w.seconds, w.seconds - w.fill_seconds);
   std::printf("deflate alone (%s, level %d, 32000-byte chunks): %.3f s, %.1f MB/s, %zu -> %zu bytes\n",
               bench::default_deflate_library(), compress % 100, d.seconds, d.raw / mb / d.seconds, d.raw, d.packed);
   std::printf("write / deflate = %.2f (median of %d pairs of runs; range %.2f-%.2f)\n",
               ratios[ratios.size() / 2], repeat, ratios.front(), ratios.back());
   std::printf("write / deflate in CPU time = %.2f (range %.2f-%.2f)\n", cpu_ratios[cpu_ratios.size() / 2],
               cpu_ratios.front(), cpu_ratios.back());
   return 0;
}

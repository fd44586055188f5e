// write_bench.cpp - the cost of writing the converter's 68-branch tree through rootio, against deflate alone on the same bytes.
//
// The tree has the converter's shape: one branch per stored column of the product's column table
// (text as /C, readings as /F), 32000-byte baskets, the same compression setting. It is written
// through rootio's TFile/TTree directly, not through the converter's tree output: the converter's
// whole run is timed by run_bench.py against the floor. Entries come from a pool of generated log
// rows (readings parsed to float32 with fast_float, outside the timing), so the values compress as
// real ones do. The same entries are then cut into 32000-byte column chunks and deflated with the
// writer's library and level, to give the write/deflate ratio.
#include "deflate_codec.h"
#include "float_parsers.h"
#include "log_model.h"

#include "log/log_columns.h"

#include "TFile.h"
#include "TTree.h"

#include <algorithm>
#include <array>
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

constexpr std::size_t kTextBytes = 16;
constexpr std::size_t kPoolRows = 1 << 16;
constexpr std::size_t kChunkBytes = 32000;

using text_value = std::array<char, kTextBytes>;

// How many stored columns of the product's table are text and how many readings.
struct branch_plan {
   std::size_t texts = 0, floats = 0;
   branch_plan()
   {
      for (const log_column &column : log_columns)
         if (column.stored)
            ++(column.type == column_type::text ? texts : floats);
   }
};

// Entries of the stored columns: texts[row * text count + t], values[row * float count + f].
struct entry_pool {
   std::size_t rows = 0;
   std::vector<text_value> texts;
   std::vector<float> values;
};

// Generated rows, split at the separator; columns without a branch are dropped.
entry_pool make_pool(const branch_plan &plan, std::uint64_t seed)
{
   bench::log_style style;
   style.crlf = false;
   bench::log_model model(seed, style);
   entry_pool pool;
   pool.rows = kPoolRows;
   pool.texts.reserve(kPoolRows * plan.texts);
   pool.values.reserve(kPoolRows * plan.floats);
   std::string line;
   for (std::size_t r = 0; r < kPoolRows; ++r) {
      line.clear();
      model.append_row(line);
      const char *p = line.data(), *end = p + line.size() - 1; // without the line feed
      for (const log_column &column : log_columns) {
         const char *q = static_cast<const char *>(std::memchr(p, style.separator, static_cast<std::size_t>(end - p)));
         if (!q)
            q = end;
         if (column.stored && column.type == column_type::text) {
            text_value text{};
            std::memcpy(text.data(), p, std::min<std::size_t>(static_cast<std::size_t>(q - p), kTextBytes - 1));
            pool.texts.push_back(text);
         } else if (column.stored) {
            float v = 0;
            bench::fast_float_parser::parse(p, q, v);
            pool.values.push_back(v);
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

write_figures write_tree(const branch_plan &plan, const entry_pool &pool, long long entries, const char *path,
                         int compress)
{
   const std::size_t n_texts = plan.texts, n_floats = plan.floats;
   // The branches hold addresses into the row, which stays put while the tree is written.
   std::vector<text_value> row_texts(n_texts);
   std::vector<float> row_values(n_floats);
   write_figures w;
   auto t0 = clock_type::now();
   const double c0 = cpu_seconds();
   {
      TFile file(path, "recreate", "", compress);
      TTree *tree = new TTree("tree1", "Reconstruction ntuple");
      // In column order, as the converter makes them.
      std::size_t t = 0, f = 0;
      for (const log_column &column : log_columns) {
         if (!column.stored)
            continue;
         const bool text = column.type == column_type::text;
         void *address = text ? static_cast<void *>(row_texts[t++].data()) : static_cast<void *>(&row_values[f++]);
         tree->Branch(column.name, address, (std::string(column.name) + (text ? "/C" : "/F")).c_str(), 32000);
      }
      for (long long i = 0; i < entries; ++i) {
         const std::size_t r = static_cast<std::size_t>(i) % pool.rows;
         std::copy_n(pool.texts.begin() + static_cast<std::ptrdiff_t>(r * n_texts), n_texts, row_texts.begin());
         std::copy_n(pool.values.begin() + static_cast<std::ptrdiff_t>(r * n_floats), n_floats, row_values.begin());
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
deflate_figures deflate_columns(const branch_plan &plan, const entry_pool &pool, long long entries, int level)
{
   const std::size_t n_texts = plan.texts, n_floats = plan.floats;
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
   for (std::size_t f = 0; f < n_floats; ++f) {
      std::size_t used = 0;
      for (long long i = 0; i < entries; ++i) {
         std::uint32_t bits;
         std::memcpy(&bits, &pool.values[(static_cast<std::size_t>(i) % pool.rows) * n_floats + f], 4);
         bits = __builtin_bswap32(bits);
         std::memcpy(chunk.data() + used, &bits, 4);
         if ((used += 4) == kChunkBytes) {
            deflate_chunk(used);
            used = 0;
         }
      }
      deflate_chunk(used);
   }
   for (std::size_t t = 0; t < n_texts; ++t) {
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
         const char *s = pool.texts[(static_cast<std::size_t>(i) % pool.rows) * n_texts + t].data();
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

   const branch_plan plan;
   const entry_pool pool = make_pool(plan, 20141007);
   std::size_t text_bytes = 0;
   for (long long i = 0; i < entries; ++i)
      for (std::size_t t = 0; t < plan.texts; ++t)
         text_bytes += std::strlen(pool.texts[(static_cast<std::size_t>(i) % pool.rows) * plan.texts + t].data());
   const double input_bytes = double(entries) * double(plan.floats) * 4 + double(text_bytes);

   // Alternate the two measurements and keep the median of each, against the noise of a shared machine.
   std::vector<write_figures> ws;
   std::vector<deflate_figures> ds;
   for (int r = 0; r < repeat; ++r) {
      ws.push_back(write_tree(plan, pool, entries, path, compress));
      ds.push_back(deflate_columns(plan, pool, entries, compress % 100 ? compress % 100 : 1));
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
   std::printf("write entries=%lld branches=%zu input_value_bytes=%.0f file_bytes=%lld seconds=%.6f fill_seconds=%.6f "
               "deflate=%s deflate_seconds=%.6f deflate_raw_bytes=%zu deflate_packed_bytes=%zu\n",
               entries, plan.texts + plan.floats, input_bytes, w.file_bytes, w.seconds, w.fill_seconds, bench::default_deflate_library(),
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

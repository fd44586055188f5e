// parse_bench.cpp - cost per token of the converter's reader and of the baseline reader, fast_float, std::from_chars, strtof, ifstream >>.
#include "baseline_reader.h"
#include "float_parsers.h"
#include "log_tokens.h"

#include "log/log_blocks.h"
#include "log/log_columns.h"
#include "log/log_reader.h"
#include "log/parallel_row_reader.h"
#include "log/log_row.h"
#include "log/log_stream.h"
#include "log/token_scan.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;
using token = std::pair<const char *, const char *>;

double seconds_since(clock_type::time_point t0) { return std::chrono::duration<double>(clock_type::now() - t0).count(); }

// Best of a few passes over all float tokens; counts results that differ bit for bit from the reference.
template <class Parser>
void time_parser(const std::vector<token> &tokens, const std::vector<std::uint32_t> &reference)
{
   double best = 1e30;
   std::size_t failed = 0, differ = 0;
   std::uint32_t sink = 0;
   for (int pass = 0; pass < 3; ++pass) {
      failed = differ = 0;
      auto t0 = clock_type::now();
      for (std::size_t i = 0; i < tokens.size(); ++i) {
         float v = 0;
         if (!Parser::parse(tokens[i].first, tokens[i].second, v))
            ++failed;
         std::uint32_t bits;
         std::memcpy(&bits, &v, 4);
         sink += bits;
         if (!reference.empty() && bits != reference[i])
            ++differ;
      }
      best = std::min(best, seconds_since(t0));
   }
   std::printf("parse %-12s %6.1f ns/token  failed=%zu differ_from_fast_float=%zu (%u)\n", Parser::name,
               1e9 * best / double(tokens.size()), failed, reference.empty() ? 0 : differ, sink & 1);
}

} // namespace

int main(int argc, char **argv)
{
   if (argc != 2) {
      std::fprintf(stderr, "usage: bench_parse LOG\n");
      return 2;
   }
   int fd = ::open(argv[1], O_RDONLY);
   if (fd < 0) {
      std::perror(argv[1]);
      return 1;
   }
   // All of the log in one buffer, so that only the parsing is timed.
   off_t size = ::lseek(fd, 0, SEEK_END);
   ::lseek(fd, 0, SEEK_SET);
   bench::log_tokens reader(fd, static_cast<std::size_t>(size) + 4096);
   reader.skip_header();
   std::vector<token> floats;
   std::size_t all = 0;
   auto t0 = clock_type::now();
   const char *b, *e;
   while (reader.next(b, e)) {
      if (all++ % 69 >= 3)
         floats.emplace_back(b, e);
   }
   double scan = seconds_since(t0);
   ::close(fd);
   std::printf("tokens=%zu float_tokens=%zu, floor tokenizer %.1f ns/token (the log read into one new buffer, "
               "tokens stored)\n",
               all, floats.size(), 1e9 * scan / double(all));

   std::vector<std::uint32_t> reference(floats.size());
   for (std::size_t i = 0; i < floats.size(); ++i) {
      float v = 0;
      bench::fast_float_parser::parse(floats[i].first, floats[i].second, v);
      std::memcpy(&reference[i], &v, 4);
   }
   time_parser<bench::fast_float_parser>(floats, {});
   time_parser<bench::from_chars_parser>(floats, reference);
   time_parser<bench::strtof_parser>(floats, reference);

   // The reader that ships, and the baseline beside it: log_stream and read_log_row, row by row into
   // the record, as the run reads the log (the file in text mode, its header line, then rows until
   // one fails), at each level of its searches; and the same stream token by token as the reader
   // stood before (baseline_reader.h). Alternating passes, the best of each.
   {
      using token_scan::scan_level;
      const auto per_token_row = [](log_stream &data_file, log_record &row) {
         for (const log_column &column : log_columns) {
            const bool ok = column.type == column_type::text ? data_file.read_text_token(row.*column.text_field)
                                                             : bench::baseline_float(data_file, row.*column.float_field);
            if (!ok)
               return false;
         }
         return true;
      };
      // The rows one by one (read_log_row, as on one thread), token by token (the baseline), or a
      // block at a time: the reader of a run on threads, here on this thread alone, each 256 KiB
      // block read by place and parsed into its columns, one after another.
      enum class way { per_token, per_row, per_block };
      struct variant {
         std::string name;
         way how;
         scan_level level;
         double best = 1e30;
         std::size_t rows = 0, differ = 0;
      };
      std::vector<variant> variants;
      variants.push_back({"baseline reader (token by token)", way::per_token, token_scan::best_level()});
      for (scan_level level : {scan_level::scalar, scan_level::swar, scan_level::sse2, scan_level::avx2})
         if (token_scan::use_level(level) == level)
            variants.push_back({std::string("read_log_row, ") + token_scan::level_name(level), way::per_row, level});
      for (scan_level level : {scan_level::sse2, scan_level::avx2})
         if (token_scan::use_level(level) == level)
            variants.push_back({std::string("block reader, ") + token_scan::level_name(level), way::per_block, level});
      // Checks row k's values, stored in a row or in a block's columns, against fast_float's.
      std::size_t floats = 0;
      for (const log_column &column : log_columns)
         floats += column.type == column_type::float32;
      const auto check_row = [&reference, floats](variant &v, std::size_t &n, const float *value, std::size_t stride) {
         for (std::size_t f = 0; f < floats; ++f, ++n) {
            std::uint32_t bits;
            std::memcpy(&bits, value + f * stride, 4);
            v.differ += n < reference.size() && bits != reference[n];
         }
      };
      const auto rows_by_record = [&](variant &v, bool check) {
         std::size_t rows = 0, n = 0;
         log_stream data_file;
         data_file.open(argv[1]);
         std::string header;
         read_header_line(data_file, header);
         log_record row;
         while (!data_file.eof() && (v.how == way::per_token ? per_token_row(data_file, row) : read_log_row(data_file, row))) {
            ++rows;
            if (!check)
               continue;
            std::array<float, log_column_count> values;
            std::size_t f = 0;
            for (const log_column &column : log_columns)
               if (column.type == column_type::float32)
                  values[f++] = row.*column.float_field;
            check_row(v, n, values.data(), 1);
         }
         return rows;
      };
      const auto rows_by_block = [&](variant &v, bool check) {
         std::size_t rows = 0, n = 0;
         positional_file file;
         file.fd = ::open(argv[1], O_RDONLY);
         char head[65536];
         const ssize_t got = ::pread(file.fd, head, sizeof head, 0);
         const void *lf = got > 0 ? std::memchr(head, '\n', static_cast<std::size_t>(got)) : nullptr;
         file.file_offset = file.data_offset = lf ? static_cast<std::uint64_t>(static_cast<const char *>(lf) + 1 - head) : 0;
         std::uint64_t next = file.file_offset;
         log_block block;
         for (;;) {
            next = plan_block_at(file, next, next, {}, row_reader::default_block_bytes, block);
            read_block_at(file, block);
            parse_block_rows(block);
            if (!block.whole_rows)
               break;
            if (check)
               for (std::size_t k = 0; k < block.rows; ++k)
                  check_row(v, n, block.values.data() + k, block.row_capacity);
            rows += block.rows;
            if (block.last)
               break;
         }
         ::close(file.fd);
         return rows;
      };
      // Pass 0 checks every value against fast_float's and is not timed: the check would add the
      // same time to every reader.
      for (int pass = 0; pass < 6; ++pass)
         for (variant &v : variants) {
            token_scan::use_level(v.level);
            const bool check = pass == 0;
            auto t1 = clock_type::now();
            const std::size_t rows = v.how == way::per_block ? rows_by_block(v, check) : rows_by_record(v, check);
            const double seconds = seconds_since(t1);
            if (check)
               v.rows = rows;
            else
               v.best = std::min(v.best, seconds);
         }
      token_scan::use_level(token_scan::best_level());
      for (const variant &v : variants)
         std::printf("reader %-34s %6.2f ns/token (all tokens, reading included) / baseline %.2f rows=%zu "
                     "differ_from_fast_float=%zu\n",
                     v.name.c_str(), 1e9 * v.best / double(all), v.best / variants[0].best, v.rows, v.differ);
   }

   // The classic way: an ifstream, >> for the text columns into std::string and >> float.
   {
      auto t1 = clock_type::now();
      std::ifstream in(argv[1]);
      std::string header, text;
      std::getline(in, header);
      std::size_t n = 0, differ = 0;
      float v;
      for (;;) {
         bool whole = true;
         for (int c = 0; c < 69 && whole; ++c) {
            if (c < 3)
               whole = static_cast<bool>(in >> text);
            else if ((whole = static_cast<bool>(in >> v))) {
               std::uint32_t bits;
               std::memcpy(&bits, &v, 4);
               differ += n < reference.size() && bits != reference[n];
               ++n;
            }
         }
         if (!whole)
            break;
      }
      double t = seconds_since(t1);
      std::printf("parse %-12s %6.1f ns/token (all tokens, reading included) differ_from_fast_float=%zu\n",
                  "ifstream>>", 1e9 * t / double(all), differ);
   }
   return 0;
}

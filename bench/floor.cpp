// floor.cpp - the work a log conversion cannot avoid: read, tokenize, parse floats, transpose, deflate.
//
// One thread. The 65 stored float columns become big-endian float32 buffers and the 3 text
// columns length-prefixed strings, as in a tree's baskets; each full 32000-byte buffer is deflated
// at the given level into a zlib stream and the streams are written to the output file.
#include "deflate_codec.h"
#include "float_parsers.h"
#include "log_tokens.h"

#include "log/log_columns.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

// A multiple of 4, so a float basket is exactly full after 8000 values; convert depends on this
// when it tests for equality instead of checking the room left.
constexpr std::size_t kBasketBytes = 32000;

// The columns as the product's table has them: the text columns first, then the readings; each
// stored column has its basket, in column order (std_Eacc is read, not stored).
struct column_plan {
   int text_columns = 0;
   int baskets = 0;
   // Index into the vector of column_buffer, not a file position.
   int basket[log_column_count]; // -1: no basket
   column_plan()
   {
      // Counts the leading run of text columns; the bound on the index comes first so that a table
      // of text columns alone does not read past its end.
      while (text_columns < log_column_count && log_columns[text_columns].type == column_type::text)
         ++text_columns;
      for (int c = 0; c < log_column_count; ++c) {
         // convert parses each column after the leading text as a float, so a table with another
         // type there is refused before any row is read.
         if (c >= text_columns && log_columns[c].type != column_type::float32)
            throw std::runtime_error("the floor reads the text columns first, then the readings");
         // Baskets are numbered without gaps: if column 4 were the only one not stored, columns 3,
         // 4 and 5 would get 3, -1 and 4. The final count sizes the buffers in main.
         basket[c] = log_columns[c].stored ? baskets++ : -1;
      }
   }
};

struct options {
   std::string deflate = bench::default_deflate_library();
   std::string parser = "fast_float";
   int level = 1;
   // Bytes asked for per read of the input, 1 MiB by default.
   std::size_t chunk = std::size_t(1) << 20;
   const char *input = nullptr;
   const char *output = nullptr;
};

// Deflated baskets on their way to the output file.
class basket_sink {
public:
   // The scratch space is sized once for a full basket: bound(32512) gives 32512 + 4064 + 1024 =
   // 37600 bytes. A larger single-token basket may not fit; compress then returns 0 and write
   // stores the data raw.
   basket_sink(const options &opt)
       : codec_(opt.deflate, opt.level), packed_(bench::deflate_codec::bound(kBasketBytes + 512))
   {
      out_ = std::fopen(opt.output, "wb");
      if (!out_)
         throw std::runtime_error(std::string("cannot write ") + opt.output);
      // Must come before the first write to the stream; the 1 MiB buffer gathers many small
      // streams into few system calls.
      std::setvbuf(out_, nullptr, _IOFBF, 1 << 20);
   }
   // Covers the paths that leave before close, such as an exception; close sets the pointer to
   // null so the file is not closed twice.
   ~basket_sink()
   {
      if (out_)
         std::fclose(out_);
   }

   void write(const std::uint8_t *data, std::size_t n)
   {
      // Lets callers flush a basket without first checking whether it holds anything.
      if (n == 0)
         return;
      // The clock brackets the compression alone, so deflate_seconds leaves out the file writes.
      auto t0 = clock_type::now();
      std::size_t z = codec_.compress(data, n, packed_.data(), packed_.size());
      deflate_time_ += clock_type::now() - t0;
      raw_bytes_ += n;
      // Stored raw when deflate does not shrink it, as ROOT does.
      if (z == 0 || z >= n)
         put(data, n);
      else
         put(packed_.data(), z);
   }

   bool close()
   {
      // fclose writes out what is still buffered, so a full disk may show only here. Its result is
      // combined with the earlier failures, and it runs even when one is already recorded.
      bool ok = std::fclose(out_) == 0 && !failed_;
      out_ = nullptr;
      return ok;
   }

   std::size_t raw_bytes() const { return raw_bytes_; }
   std::size_t written_bytes() const { return written_; }
   double deflate_seconds() const { return std::chrono::duration<double>(deflate_time_).count(); }

private:
   void put(const std::uint8_t *p, std::size_t n)
   {
      // A failure is remembered rather than thrown, so the conversion carries on and close reports
      // it at the end.
      failed_ |= std::fwrite(p, 1, n, out_) != n;
      written_ += n;
   }

   bench::deflate_codec codec_;
   std::vector<std::uint8_t> packed_;
   std::FILE *out_ = nullptr;
   std::size_t raw_bytes_ = 0, written_ = 0;
   bool failed_ = false;
   clock_type::duration deflate_time_{};
};

// One branch's basket being filled.
struct column_buffer {
   std::uint8_t data[kBasketBytes];
   std::size_t used = 0;
};

struct result {
   std::uint64_t rows = 0;
   bool bad_token = false;
};

// Fills one buffer per stored column and hands each full one to the sink. On return the last,
// partly filled baskets are still in columns, and the caller must flush them. A row cut short is
// not counted, though its values read so far stay in the baskets.
template <class Parser>
result convert(bench::log_tokens &tokens, const column_plan &plan, std::vector<column_buffer> &columns,
               basket_sink &sink)
{
   result r;
   const char *b, *e;
   tokens.skip_header();
   for (;;) {
      int c = 0;
      for (; c < plan.text_columns; ++c) {
         if (!tokens.next(b, e))
            return r;
         // The token has already been consumed, so skipping it here keeps the following columns
         // aligned.
         if (plan.basket[c] < 0)
            continue;
         // A text leaf's entry: a length byte (255 and four more bytes for long strings), the characters.
         std::size_t len = static_cast<std::size_t>(e - b);
         // A string of 254 characters takes 255 bytes, one of 255 takes 260.
         std::size_t need = len + (len < 255 ? 1 : 5);
         column_buffer &col = columns[plan.basket[c]];
         // Flushing before the copy keeps an entry from being split across baskets. It also sends
         // earlier strings out ahead of an oversized one, so their order holds.
         if (col.used + need > kBasketBytes) {
            sink.write(col.data, col.used);
            col.used = 0;
         }
         if (need > kBasketBytes) { // a monster token: its own basket
            std::vector<std::uint8_t> big(need);
            big[0] = 255;
            std::uint32_t n32 = static_cast<std::uint32_t>(len);
            std::memcpy(big.data() + 1, &n32, 4);
            std::memcpy(big.data() + 5, b, len);
            sink.write(big.data(), need);
            continue;
         }
         std::uint8_t *p = col.data + col.used;
         if (len < 255) {
            *p++ = static_cast<std::uint8_t>(len);
         } else {
            *p++ = 255;
            std::uint32_t be = __builtin_bswap32(static_cast<std::uint32_t>(len));
            std::memcpy(p, &be, 4);
            p += 4;
         }
         std::memcpy(p, b, len);
         col.used += need;
      }
      for (; c < log_column_count; ++c) {
         float v;
         const auto got = tokens.next_float<Parser>(v);
         if (got != bench::log_tokens::number::ok) {
            // Running out of data is the normal end and leaves the flag false; only a malformed
            // number sets it.
            r.bad_token = got == bench::log_tokens::number::bad;
            return r;
         }
         // Tested after parsing, so a column that is not stored still costs its parse and can
         // still stop the run.
         if (plan.basket[c] < 0)
            continue;
         column_buffer &col = columns[plan.basket[c]];
         std::uint32_t bits;
         // Copies the bit pattern without aliasing a float as an integer. On a little-endian host
         // 1.0 is 0x3F800000, and after the swap its bytes lie in memory as 3F 80 00 00.
         std::memcpy(&bits, &v, 4);
         bits = __builtin_bswap32(bits);
         std::memcpy(col.data + col.used, &bits, 4);
         col.used += 4;
         if (col.used == kBasketBytes) {
            sink.write(col.data, col.used);
            col.used = 0;
         }
      }
      ++r.rows;
   }
}

int usage()
{
   std::fprintf(stderr,
                "usage: bench_floor [--deflate LIB] [--level N] [--parser P] [--chunk BYTES] INPUT OUTPUT\n"
                "  LIB: one of");
   for (auto &n : bench::deflate_libraries())
      std::fprintf(stderr, " %s", n.c_str());
   std::fprintf(stderr, " (default %s)\n  P: fast_float (default), from_chars, strtof\n",
                bench::default_deflate_library());
   return 2;
}

} // namespace

int main(int argc, char **argv)
{
   options opt;
   for (int a = 1; a < argc; ++a) {
      std::string arg = argv[a];
      // An option given last without its value matches no branch, and its leading dash keeps it
      // from being taken as a file name, so usage is printed.
      bool has_value = a + 1 < argc;
      if (arg == "--deflate" && has_value)
         opt.deflate = argv[++a];
      else if (arg == "--level" && has_value)
         opt.level = std::atoi(argv[++a]);
      else if (arg == "--parser" && has_value)
         opt.parser = argv[++a];
      else if (arg == "--chunk" && has_value)
         opt.chunk = std::strtoull(argv[++a], nullptr, 0);
      else if (!opt.input && arg[0] != '-')
         opt.input = argv[a];
      else if (!opt.output && arg[0] != '-')
         opt.output = argv[a];
      else
         return usage();
   }
   if (!opt.input || !opt.output || opt.chunk < 4096)
      return usage();

   try {
      auto t0 = clock_type::now();
      int fd = ::open(opt.input, O_RDONLY);
      if (fd < 0)
         throw std::runtime_error(std::string("cannot open ") + opt.input);
      bench::log_tokens tokens(fd, opt.chunk);
      const column_plan plan;
      std::vector<column_buffer> columns(static_cast<std::size_t>(plan.baskets));
      basket_sink sink(opt);

      result r;
      if (opt.parser == "fast_float")
         r = convert<bench::fast_float_parser>(tokens, plan, columns, sink);
      else if (opt.parser == "from_chars")
         r = convert<bench::from_chars_parser>(tokens, plan, columns, sink);
      else if (opt.parser == "strtof")
         r = convert<bench::strtof_parser>(tokens, plan, columns, sink);
      else
         return usage();
      // Writes the partly filled baskets, which must happen before the sink is closed.
      for (auto &col : columns)
         sink.write(col.data, col.used);
      // Closed before the elapsed time is taken, so the final flush counts towards the total.
      bool ok = sink.close();
      ::close(fd);
      double seconds = std::chrono::duration<double>(clock_type::now() - t0).count();
      if (!ok)
         throw std::runtime_error(std::string("write failed: ") + opt.output);

      const double mb = 1e6;
      // One line of key=value pairs for scripts, then one for people. A bad token is noted here
      // but does not change the exit status.
      std::printf("floor rows=%llu input_bytes=%zu basket_bytes=%zu output_bytes=%zu seconds=%.6f "
                  "deflate_seconds=%.6f deflate=%s level=%d parser=%s%s\n",
                  static_cast<unsigned long long>(r.rows), tokens.bytes_read(), sink.raw_bytes(),
                  sink.written_bytes(), seconds, sink.deflate_seconds(), opt.deflate.c_str(), opt.level,
                  opt.parser.c_str(), r.bad_token ? " stopped_at_bad_token=1" : "");
      std::printf("floor %.1f MB/s of log, %.0f rows/s, deflate %.0f%% of the time (%.1f MB/s of baskets), "
                  "compression %.3f\n",
                  tokens.bytes_read() / mb / seconds, r.rows / seconds, 100.0 * sink.deflate_seconds() / seconds,
                  sink.raw_bytes() / mb / sink.deflate_seconds(),
                  sink.written_bytes() ? double(sink.raw_bytes()) / double(sink.written_bytes()) : 0.0);
   } catch (const std::exception &ex) {
      std::fprintf(stderr, "bench_floor: %s\n", ex.what());
      return 1;
   }
   return 0;
}

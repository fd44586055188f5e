// log_model.h - seeded model of a cavity test that writes log rows the way the test stand's logger does.
#ifndef LOG2TREE_BENCH_LOG_MODEL_H
#define LOG2TREE_BENCH_LOG_MODEL_H

#include <cstdint>
#include <string>

namespace bench {

// splitmix64: tiny, fast and defined bit for bit, so a seed gives the same log with every compiler and
// standard library (std::*_distribution may differ between library implementations).
class splitmix64 {
public:
   explicit splitmix64(std::uint64_t seed) : state_(seed) {}
   std::uint64_t next()
   {
      std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      return z ^ (z >> 31);
   }
   // Uniform in [0, 1) with 53 random bits.
   double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
   double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
   // Roughly normal noise of unit width (Irwin-Hall of four uniforms: no libm, bounded tails).
   double noise() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.7320508075688772; }
   std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next() >> 32) * n >> 32); }

private:
   std::uint64_t state_;
};

struct log_style {
   bool crlf = true;      // Windows line ends, as the stand's PC writes them
   char separator = '\t'; // the logger writes tab-delimited rows
};

// Columns of a row, as the model writes them: date, time, AM/PM and 66 readings. Their names come
// from the product's column table (log/log_columns.h), which must agree.
constexpr int kLogColumns = 69;
constexpr int kLogReadings = 66;

// Generates one test: the operator raises the field in a series of ramps, the cavity's Q falls with
// field, field emission sets in near the top, the helium bath drifts; readings are written in each
// column's own fixed or exponent notation.
class log_model {
public:
   log_model(std::uint64_t seed, log_style style);

   // The header line, with its line end.
   void append_header(std::string &out) const;
   // The next row, with its line end.
   void append_row(std::string &out);

private:
   void advance_clock();
   void append_number(std::string &out, int reading, double value);

   splitmix64 rng_;
   log_style style_;
   // Wall clock of the current row.
   int month_, day_, year_, seconds_of_day_;
   // State of the current ramp of the field.
   double ramp_top_ = 0, ramp_step_ = 0, field_ = 0;
   int hold_rows_ = 0;
   // Slow drifts.
   double bath_K_ = 2.0, frequency_offset_Hz_ = 0, quench_heat_ = 0;
   // Calibration constants fixed for the whole test.
   double ci_, cr_, ct_, chom_[4];
};

} // namespace bench

#endif

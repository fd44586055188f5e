// log_model.cpp - the physics and notation behind the generated cavity test logs.
#include "log_model.h"

#include "log/log_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

static_assert(kLogColumns == log_column_count, "the model writes every column of the product's table");

namespace {

// How the logger writes one reading: fixed with some decimals, or exponent notation with some
// mantissa decimals and an exponent padded to at least some digits ("1.23456E+10", "4.5E-07").
struct notation {
   bool exponent;
   int decimals;
   int exponent_digits;
};

constexpr notation F(int d) { return {false, d, 0}; }
constexpr notation E(int d, int width = 1) { return {true, d, width}; }

// Readings in log order (column 4 onwards).
const notation kNotation[kLogReadings] = {
   F(6), E(5),       // Eacc
   E(5), E(5),       // Qo
   F(6), E(5),       // Pinc_correct
   F(6), E(5),       // Pref_correct
   E(6), E(5),       // Pt_correct
   F(6), E(4),       // B_st
   E(6), E(4),       // QL
   E(6), E(4),       // Q0_st
   F(6), E(4),       // Ploss
   F(6), E(4),       // B1
   E(6), E(4),       // B2
   E(6), E(4),       // Qext1
   E(6), E(4),       // Qext2
   F(1), F(6), F(6), // Frequency_Hz, tau, Rad_mR_hr
   E(6), E(6), E(6), // Pi_meas, Pr_meas, Pt_meas
   F(3), F(3), E(5), // ci, cr, ct
   E(5, 2), E(5, 2), E(5), E(5), E(5), E(3), E(5), E(3), E(5), E(3), E(5), E(3), // HOM A and B
   E(5, 2), E(5, 2), E(5), E(5), E(5), E(3), E(5), E(3), E(5), E(3), E(5), E(3), // HOM C and D
   F(6), F(5), F(4),       // Dwr_Temp_from_P, Pres_0_100T, Pres_0_1000T
   F(6), F(6), F(6), F(6), // cavity temperatures
};

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int m, int y)
{
   static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
   return m == 2 && leap(y) ? 29 : days[m - 1];
}

void append_int(std::string &out, int v, int min_digits)
{
   char buf[16];
   int n = std::snprintf(buf, sizeof buf, "%0*d", min_digits, v);
   out.append(buf, static_cast<std::size_t>(n));
}

} // namespace

log_model::log_model(std::uint64_t seed, log_style style) : rng_(seed), style_(style)
{
   // The model writes date, time and AM/PM, then its readings: the product's columns must agree.
   for (int c = 0; c < log_column_count; ++c)
      if ((log_columns[c].type == column_type::text) != (c < kLogColumns - kLogReadings))
         std::abort();
   year_ = 2012 + static_cast<int>(rng_.below(6));
   month_ = 1 + static_cast<int>(rng_.below(12));
   day_ = 1 + static_cast<int>(rng_.below(28));
   seconds_of_day_ = 7 * 3600 + static_cast<int>(rng_.below(5 * 3600));
   bath_K_ = rng_.uniform(1.98, 2.03);
   frequency_offset_Hz_ = rng_.uniform(-800.0, 800.0);
   ci_ = rng_.uniform(980.0, 1050.0);
   cr_ = rng_.uniform(950.0, 1020.0);
   ct_ = rng_.uniform(2.9, 3.4);
   for (double &c : chom_)
      c = rng_.uniform(8.0, 120.0);
   // The log starts with RF on at low field, on the first ramp.
   ramp_top_ = rng_.uniform(12.0, 35.0);
   ramp_step_ = rng_.uniform(0.05, 0.6);
   field_ = rng_.uniform(0.5, 3.0);
}

void log_model::append_header(std::string &out) const
{
   // The logger's own caption for the first three columns; the readings carry their column names.
   out += "Date";
   out += style_.separator;
   out += "Time";
   out += style_.separator;
   out += "AM/PM";
   for (int c = kLogColumns - kLogReadings; c < kLogColumns; ++c) {
      out += style_.separator;
      out += log_columns[c].name;
   }
   out += style_.crlf ? "\r\n" : "\n";
}

void log_model::advance_clock()
{
   seconds_of_day_ += 1 + static_cast<int>(rng_.below(4));
   if (seconds_of_day_ < 86400)
      return;
   seconds_of_day_ -= 86400;
   if (++day_ > days_in_month(month_, year_)) {
      day_ = 1;
      if (++month_ > 12) {
         month_ = 1;
         ++year_;
      }
   }
}

void log_model::append_number(std::string &out, int reading, double value)
{
   const notation &n = kNotation[reading];
   char buf[64];
   int len;
   if (!n.exponent) {
      len = std::snprintf(buf, sizeof buf, "%.*f", n.decimals, value);
   } else {
      // printf pads the exponent to two digits; the logger pads to its own width.
      len = std::snprintf(buf, sizeof buf, "%.*E", n.decimals, value);
      char *e = std::strchr(buf, 'E');
      char *digits = e + 2;
      int have = static_cast<int>(std::strlen(digits));
      int drop = 0;
      while (have - drop > n.exponent_digits && digits[drop] == '0')
         ++drop;
      if (drop > 0) {
         std::memmove(digits, digits + drop, static_cast<std::size_t>(have - drop + 1));
         len -= drop;
      }
   }
   out.append(buf, static_cast<std::size_t>(len));
}

void log_model::append_row(std::string &out)
{
   advance_clock();

   // The field: ramps up to a top, holds, then RF off before the next ramp.
   if (hold_rows_ > 0) {
      --hold_rows_;
      if (hold_rows_ == 0 && field_ == 0) {
         ramp_top_ = rng_.uniform(12.0, 35.0);
         ramp_step_ = rng_.uniform(0.05, 0.6);
      }
   } else if (field_ < ramp_top_) {
      field_ = std::min(ramp_top_, field_ + ramp_step_);
      if (field_ >= ramp_top_)
         hold_rows_ = 10 + static_cast<int>(rng_.below(200));
   } else {
      field_ = 0; // the operator switches RF off (or the cavity quenched)
      quench_heat_ = rng_.uniform(0.0, 0.4);
      hold_rows_ = 5 + static_cast<int>(rng_.below(60));
   }
   const bool rf_on = field_ > 0;
   const double E = field_;

   bath_K_ += 0.00005 * rng_.noise();
   bath_K_ = std::clamp(bath_K_, 1.95, 2.1);
   frequency_offset_Hz_ += 2.0 * rng_.noise();
   quench_heat_ *= 0.97;

   // Cavity figures: Q falls with field (medium-field Q slope, then field emission above onset).
   const double onset = 22.0;
   double q_low = 2.6e10 * (1.0 - 4.0 * (bath_K_ - 2.0));
   double Q0 = q_low * (1.0 - 0.55 * (E / 38.0) * (E / 38.0));
   double rad = 0.012 * rng_.noise();
   if (E > onset) {
      rad += 0.05 * std::exp((E - onset) / 1.6);
      Q0 /= 1.0 + 0.004 * std::exp((E - onset) / 2.2);
   }
   Q0 = std::max(Q0, 9e8) * (1.0 + 0.004 * rng_.noise());
   const double qext1 = 1.15e10 * (1.0 + 0.002 * rng_.noise());
   const double qext2 = 2.3e11 * (1.0 + 0.003 * rng_.noise());
   const double beta = Q0 / qext1;
   const double QL = 1.0 / (1.0 / Q0 + 1.0 / qext1 + 1.0 / qext2);
   // Ploss = V^2 / (R/Q * Q0) for a 1.038 m long cavity with R/Q = 1036 ohm.
   const double V = E * 1.0e6 * 1.038;
   const double ploss = rf_on ? V * V / (1036.0 * Q0) : 0.0;
   const double pinc = ploss * (1.0 + beta) * (1.0 + beta) / (4.0 * beta);
   const double pref = pinc * ((1.0 - beta) / (1.0 + beta)) * ((1.0 - beta) / (1.0 + beta));
   const double pt = ploss * Q0 / qext2;
   const double f0 = 1.3e9 + frequency_offset_Hz_ - 1.05 * E * E;
   const double tau = QL / (2.0 * 3.141592653589793 * f0);

   double r[kLogReadings];
   int i = 0;
   auto reading = [&](double v) { r[i++] = v; };
   // A value with its standard deviation, both 0 while RF is off.
   auto with_std = [&](double v, double rel) {
      if (!rf_on) {
         reading(0.0);
         reading(0.0);
      } else {
         double x = v * (1.0 + rel * 0.3 * rng_.noise());
         reading(x);
         reading(std::fabs(x) * rel * rng_.uniform(0.3, 1.5));
      }
   };

   reading(rf_on ? E * (1.0 + 0.0005 * rng_.noise()) : 0.0015 * rng_.noise());
   reading(rf_on ? E * rng_.uniform(0.0005, 0.004) : 0.0);
   with_std(Q0, 0.01);
   with_std(pinc, 0.002);
   with_std(pref, 0.004);
   with_std(pt, 0.003);
   with_std(beta, 0.01);
   with_std(QL, 0.006);
   with_std(Q0 * (1.0 + 0.002 * rng_.noise()), 0.012);
   with_std(ploss, 0.01);
   with_std(beta * (1.0 + 0.003 * rng_.noise()), 0.01);
   with_std(Q0 / qext2, 0.01);
   with_std(qext1, 0.004);
   with_std(qext2, 0.006);
   reading(f0 + (rf_on ? 0.3 * rng_.noise() : 0.0));
   reading(rf_on ? tau * (1.0 + 0.003 * rng_.noise()) : 0.0);
   reading(rad);
   reading(pinc / ci_);
   reading(pref / cr_);
   reading(pt / ct_);
   reading(ci_);
   reading(cr_);
   reading(ct_);
   for (int pair = 0; pair < 2; ++pair) {
      const double qa = (pair ? 8.1e11 : 3.4e11) * (1.0 + 0.02 * rng_.noise());
      const double qb = (pair ? 2.7e12 : 5.6e11) * (1.0 + 0.02 * rng_.noise());
      // HOM pick-up powers sit on a noise floor of a few nanowatts.
      const double pa = ploss * Q0 / qa + 2e-9 * (1.0 + rng_.noise());
      const double pb = ploss * Q0 / qb + 2e-9 * (1.0 + rng_.noise());
      const double ca = chom_[2 * pair], cb = chom_[2 * pair + 1];
      reading(pa / ca);
      reading(pb / cb);
      reading(ca);
      reading(cb);
      with_std(pa, 0.03);
      with_std(pb, 0.03);
      with_std(qa, 0.05);
      with_std(qb, 0.05);
   }
   const double heat = 0.0004 * ploss + quench_heat_;
   reading(bath_K_ + 0.0008 * rng_.noise());
   reading(23.77 + 45.0 * (bath_K_ - 2.0) + 0.004 * rng_.noise());
   reading(23.77 + 45.0 * (bath_K_ - 2.0) - 0.31 + 0.03 * rng_.noise());
   reading(bath_K_ + 0.9 * heat + 0.0006 * rng_.noise());
   reading(bath_K_ + 0.6 * heat + 0.0006 * rng_.noise());
   reading(bath_K_ + 0.4 * heat + 0.0006 * rng_.noise());
   reading(bath_K_ + 0.2 * heat + 0.0006 * rng_.noise());
   if (i != kLogReadings)
      std::abort(); // the readings above must match the column table

   // Date, 12-hour time and AM/PM, as the stand's Windows clock writes them: 10/7/2014 3:45:12 PM.
   const char sep = style_.separator;
   append_int(out, month_, 1);
   out += '/';
   append_int(out, day_, 1);
   out += '/';
   append_int(out, year_, 4);
   out += sep;
   const int h24 = seconds_of_day_ / 3600;
   const int h12 = h24 % 12 == 0 ? 12 : h24 % 12;
   append_int(out, h12, 1);
   out += ':';
   append_int(out, seconds_of_day_ / 60 % 60, 2);
   out += ':';
   append_int(out, seconds_of_day_ % 60, 2);
   out += sep;
   out += h24 < 12 ? "AM" : "PM";
   for (int k = 0; k < kLogReadings; ++k) {
      out += sep;
      append_number(out, k, r[k]);
   }
   out += style_.crlf ? "\r\n" : "\n";
}

} // namespace bench

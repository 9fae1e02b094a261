// The fixed bonds, cash-flow streams, bills and holidays that both libraries are measured on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "belvane/belvane.h"

namespace bench {

// Spreadsheet serial number (1900 system) of a calendar date after
// 28 February 1900, where the two systems agree.
constexpr double Serial(int y, int m, int d) {
  // Days from the civil date to 1 March of year 0, by whole 400-year eras.
  y -= m <= 2 ? 1 : 0;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long days = static_cast<long>(era) * 146097 + doe - 719468;  // from 1970-01-01
  return static_cast<double>(days + 25569);
}

static_assert(Serial(2000, 1, 1) == 36526.0);
static_assert(Serial(2000, 3, 15) == 36600.0);

// Every measured bond is valued on this date.
constexpr double kValueDate = Serial(2024, 3, 15);

// One bond in worksheet terms, plus what the other library needs to rebuild
// the same instrument (the start of its current coupon period).
struct BondTerms {
  std::string label;
  double cpa = 2;
  double coupon = 0;
  double maturity = 0;
  double redemption = 100;
  double acc_type = 1;   // 1 30/360 bond basis, 0 30E/360, 4 actual/actual
  double inst_type = 4;  // 4 plain, 0 floating-rate note
  double call_date = 0;
  double call_price = 0;
  double frn_short = 0;
  double frn_long = 0;
  double frn_margin = 0;
  double clean = 100;         // the market price both sides start from
  double period_start = 0;    // coupon date before the value date (issue date of a zero)
};

// 2-, 10- and 30-year plain bonds under both day counts.
std::vector<BondTerms> PlainBonds();
// The plain bonds and a zero-coupon bond: what the eight-argument function takes.
std::vector<BondTerms> StraightBonds();
// The plain bonds, the zero, a callable bond and a floating-rate note.
std::vector<BondTerms> AllBonds();
// The plain bonds and the callable bond: what the business-day functions are
// measured on.
std::vector<BondTerms> RolledBonds();
// A 4.5 % semi-annual 30/360 bond maturing `years` years after the last
// coupon date before the value date: 2 x years coupons left.
BondTerms BondOfYears(int years);
// The maturities of the scaling cases.
std::vector<int> ScalingYears();

// The coupon frequencies of the row-shape cases.
std::vector<int> RowFrequencies();
// The regular 10-year 4 % 30/360 bond at a clean price of 97.20, paying
// `cpa` coupons a year, maturing 15 February 2034 (monthly: 10 February, so
// that the value date falls inside a period). RegularBond(2) is the row
// every other shape is compared with.
BondTerms RegularBond(int cpa);
// The same 10-year bond as an instalment bond, an annuity, callable in 2029
// at 101, and (5 years, quarterly) a floating-rate note: the row shapes the
// floor does not cover.
std::vector<BondTerms> ShapeBonds();

// Serial numbers of 20 holidays, some of them on coupon dates so that the
// business-day roll has work to do.
std::vector<double> Holidays();

// A dated cash-flow stream: n regular flows of a 4.5 % coupon and the
// redemption with the last, and the present value at 4.8 % annual on
// actual/365 (so that a yield exists).
struct FlowStream {
  std::vector<double> dates;
  std::vector<double> amounts;
  double present_value = 0;
};
FlowStream Flows(std::size_t n);

// Owner of a host array of any shape; the record's header shares its first
// eight bytes, as the host lays it out.
class HostArray {
 public:
  HostArray(std::uint16_t rows, std::uint16_t columns);
  FpArray *get() { return reinterpret_cast<FpArray *>(storage_.data()); }
  double &at(std::size_t i) { return storage_[1 + i]; }

 private:
  std::vector<double> storage_;
};

}  // namespace bench

// The measured bonds, cash-flow streams and holidays, in worksheet terms.
#include "bench_bonds.h"

#include <cmath>
#include <cstddef>

namespace bench {

// Builds the benchmark's inputs from constants, so that each run measures the same work. The bond
// lists build on one another: StraightBonds extends PlainBonds, AllBonds extends StraightBonds,
// and RolledBonds picks from AllBonds, so a change to a plain bond reaches all four. HostArray
// lays an FpArray over a vector of doubles, which works only while the cells begin at byte 8,
// exactly one double in.
static_assert(offsetof(FpArray, array) == 8, "the host's array layout");

namespace {

constexpr double kPeriodStart = Serial(2024, 2, 15);

// Years count from 15 February 2024, so 10 gives 15 February 2034 and coupon dates that meet
// kPeriodStart. Fields not set here keep the BondTerms defaults: two coupons a year, redemption
// 100, plain type.
BondTerms Plain(std::string label, int years, double coupon, double acc_type, double clean) {
  BondTerms b;
  b.label = std::move(label);
  b.coupon = coupon;
  b.maturity = Serial(2024 + years, 2, 15);
  b.acc_type = acc_type;
  b.clean = clean;
  b.period_start = kPeriodStart;
  return b;
}

// A 5-year quarterly floating-rate note, its current coupon fixed above the
// projected rate; `accrual` is its accrual type.
BondTerms FloatingRateNote(const std::string &label, int accrual) {
  BondTerms frn = Plain(label, 5, 5.55, accrual, 100.40);
  frn.cpa = 4;
  frn.inst_type = 0;
  frn.frn_short = 5.30;
  frn.frn_long = 4.80;
  frn.frn_margin = 0.60;
  return frn;
}

}  // namespace

std::vector<BondTerms> PlainBonds() {
  return {
      Plain("2y 30/360", 2, 4.5, 1, 99.80),   Plain("10y 30/360", 10, 4.0, 1, 97.20),
      Plain("30y 30/360", 30, 4.5, 1, 100.90), Plain("2y act/act", 2, 4.5, 4, 99.80),
      Plain("10y act/act", 10, 4.0, 4, 97.20), Plain("30y act/act", 30, 4.5, 4, 100.90),
  };
}

std::vector<BondTerms> StraightBonds() {
  std::vector<BondTerms> bonds = PlainBonds();
  BondTerms zero;
  zero.label = "zero 2029";
  zero.cpa = 0;
  zero.coupon = 0;
  zero.maturity = Serial(2029, 5, 15);
  zero.acc_type = 1;
  zero.clean = 80.10;
  zero.period_start = Serial(2019, 5, 15);
  bonds.push_back(zero);
  return bonds;
}

std::vector<BondTerms> AllBonds() {
  std::vector<BondTerms> bonds = StraightBonds();

  BondTerms callable = Plain("callable 2034/2029", 10, 5.25, 4, 103.00);
  callable.call_date = Serial(2029, 2, 15);
  callable.call_price = 101;
  bonds.push_back(callable);

  bonds.push_back(FloatingRateNote("FRN 2029", 4));
  return bonds;
}

std::vector<BondTerms> RolledBonds() {
  std::vector<BondTerms> bonds = PlainBonds();
  // Only the callable bond sets a call date, so this leaves out the zero and the floating-rate
  // note and adds no plain bond twice.
  for (const BondTerms &b : AllBonds())
    if (b.call_date > 0) bonds.push_back(b);
  return bonds;
}

BondTerms BondOfYears(int years) {
  return Plain(std::to_string(years) + "y", years, 4.5, 1, 99.0);
}

std::vector<int> ScalingYears() { return {1, 2, 5, 10, 11, 20, 30, 40, 50}; }

std::vector<int> RowFrequencies() { return {1, 2, 4, 12}; }

BondTerms RegularBond(int cpa) {
  BondTerms b = Plain("cpa " + std::to_string(cpa) + " 10y", 10, 4.0, 1, 97.20);
  b.cpa = cpa;
  // With payments on the 10th, the value date of 15 March 2024 falls between 10 March and 10
  // April.
  if (cpa == 12) b.maturity = Serial(2034, 2, 10);
  b.period_start = cpa == 12 ? Serial(2024, 3, 10) : cpa == 4 ? Serial(2024, 2, 15) : kPeriodStart;
  return b;
}

std::vector<BondTerms> ShapeBonds() {
  BondTerms instalment = RegularBond(2);
  instalment.label = "instalment";
  instalment.inst_type = 1;
  BondTerms annuity = RegularBond(2);
  annuity.label = "annuity";
  annuity.inst_type = 2;
  annuity.clean = 99.0;
  BondTerms callable = RegularBond(2);
  callable.label = "callable";
  callable.coupon = 5.25;
  callable.clean = 103.0;
  callable.call_date = Serial(2029, 2, 15);
  callable.call_price = 101;
  return {instalment, annuity, callable, FloatingRateNote("FRN", 1)};
}

std::vector<double> Holidays() {
  // Where a coupon date falls on a weekend, the Monday is listed: 15 February 2025 is a Saturday,
  // so the entry is 17 February.
  return {
      Serial(2024, 8, 15),  Serial(2024, 12, 25), Serial(2024, 12, 26), Serial(2025, 1, 1),
      Serial(2025, 2, 17),  Serial(2025, 8, 15),  Serial(2025, 12, 25), Serial(2026, 1, 1),
      Serial(2026, 2, 16),  Serial(2026, 8, 17),  Serial(2027, 2, 15),  Serial(2027, 8, 16),
      Serial(2028, 2, 15),  Serial(2028, 8, 15),  Serial(2029, 2, 15),  Serial(2030, 8, 15),
      Serial(2031, 2, 17),  Serial(2032, 8, 16),  Serial(2033, 2, 15),  Serial(2034, 2, 15),
  };
}

FlowStream Flows(std::size_t n) {
  // Monthly for the long stream, semi-annual otherwise.
  const int per_year = n > 100 ? 12 : 2;
  const double coupon = 4.5 / per_year;
  FlowStream s;
  for (std::size_t k = 1; k <= n; ++k) {
    // Each date is counted from the value date, so rounding to whole days does not add up. The
    // first semi-annual flow comes after 182.625 days, rounded to 183.
    const double date = kValueDate + std::round(static_cast<double>(k) * 365.25 / per_year);
    const double amount = coupon + (k == n ? 100.0 : 0.0);
    s.dates.push_back(date);
    s.amounts.push_back(amount);
    s.present_value += amount * std::pow(1.048, -(date - kValueDate) / 365.0);
  }
  return s;
}

// The extra double at the front holds the two counts, and all cells start at 0. Widening before
// the multiplication keeps large shapes from overflowing int.
HostArray::HostArray(std::uint16_t rows, std::uint16_t columns)
    : storage_(1 + static_cast<std::size_t>(rows) * columns, 0.0) {
  get()->rows = rows;
  get()->columns = columns;
}

}  // namespace bench

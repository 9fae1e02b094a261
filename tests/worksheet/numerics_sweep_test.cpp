// A sweep of the yields a market quotes, zero, near zero and negative ones
// included, over every instrument kind, accrual type, coupon frequency and
// term from 1 to 50 years, through the exported range function. Wherever the
// run driven by the yield succeeds, its numbers must be sound:
// - every cell is a finite number;
// - the run driven by the resulting clean price succeeds and gives the yield
//   back;
// - the modified duration is the price's own slope, -(dP/dy) / P x 100, as a
//   central difference of the dirty price in the yield at coupon frequency;
// - the price is continuous through 0: at +-1e-9 % it is the price at 0 %;
// - the dirty price and the modified duration are those of every cash flow
//   discounted one by one in long double, for every kind but the callable
//   bond (whose call accrual the range result does not show);
// - driven by the money-market yield at the 360, 365 and 366 bases, the
//   dirty price is that of the money-market discounting, summed flow by flow.
// The first three hold for any error the price and the solve share; the
// last two do not.
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "engine/direct_sum.h"
#include "engine/pricing.h"
#include "worksheet/bond_test_support.h"

namespace {

constexpr double kSweepValueDate = 45726.0;  // Monday 10 March 2025

// 15 June of the year `years` after 2025: the value date lies inside a
// coupon period for every frequency.
double MaturityAfter(int years) { return CalDateToSerial(MakeDate(15, 6, 2025 + years)); }

constexpr int kModifiedDuration = 10;

enum Kind { kPlain, kZero, kInstalment, kAnnuity, kCallable, kFrn };
const char *const kKindNames[] = {"plain", "zero", "instalment", "annuity", "callable", "FRN"};

BondInputs Bond(Kind kind, int accType, int cpa, int years) {
  BondInputs b = PlainBondInputs(kSweepValueDate, cpa, 4.0, MaturityAfter(years), 100.0, accType);
  if (accType == 5) b.TRADE_DATE = kSweepValueDate - 3.0;
  switch (kind) {
    case kPlain:
      break;
    case kZero:
      b.COUPON = 0.0;
      break;
    case kInstalment:
      b.INST_TYPE = IT_INSTALMENT;
      b.COUPON = 5.0;
      break;
    case kAnnuity:
      b.INST_TYPE = IT_ANNUITY;
      b.COUPON = 6.0;
      break;
    case kCallable:
      // Between coupon dates, 60 % of the way to maturity, at 101.
      b.COUPON = 5.0;
      b.CALL_DATE = std::floor(kSweepValueDate + 0.6 * (b.MAT_DATE - kSweepValueDate));
      b.CALL_PRICE = 101.0;
      break;
    case kFrn:
      b.INST_TYPE = IT_FRN;
      b.COUPON = 3.0;
      b.FRN_SHORT = 3.0;
      b.FRN_LONG = 3.5;
      b.FRN_MARGIN = 0.2;
      break;
  }
  return b;
}

std::vector<double> Cells(int16_t driveType, double value, const BondInputs &b) {
  const double *cells = FpValues(Omn2Range(driveType, value, b));
  return std::vector<double>(cells, cells + kRangeCells);
}

// The cash flows of the bond of `kind`, from the rules of its instrument
// type and the schedule cells of its range result `r`: the coupons left, the
// days per annum and the adjustment of the next coupon. None for the
// callable bond.
std::optional<CashFlowBond> Flows(Kind kind, const BondInputs &b, const std::vector<double> &r) {
  const int m = static_cast<int>(b.CPA);
  const int N = static_cast<int>(r[RT_COUPONS_LEFT]);
  CashFlowBond flows{m, N, 1.0, r[RT_COUPON_ADJUSTMENT], b.REDEM_PRICE, b.COUPON};
  switch (kind) {
    case kPlain:
    case kZero:
      return flows;
    case kInstalment:
      flows.K = N;
      return flows;
    case kAnnuity: {
      // The level payment per period that repays the redemption price over
      // the N periods left.
      const double rate = b.COUPON / m / 100.0;
      const double q = std::pow(1.0 + rate, N);
      flows.R = 0.0;
      flows.Ca = b.REDEM_PRICE * q * rate / (q - 1.0) * m;
      return flows;
    }
    case kFrn:
      // Coupons after the current one are projected at the long rate plus
      // the margin, for 365.25 / m days each.
      flows.Ca = (b.FRN_LONG + b.FRN_MARGIN) * 365.25 / r[RT_DAYS_PER_ANNUM];
      return flows;
    case kCallable:
      break;
  }
  return std::nullopt;
}

// Periods from the value date to the next coupon: days on the accrual basis
// over the days of a period. Accrual type 5 reports the days of its trade
// date, so its actual days are counted here from the value date; type 6
// counts periods as actual days on a year of 365.
double PeriodsToNext(int accType, const BondInputs &b, const std::vector<double> &r) {
  const double actualDays = r[RT_NEXT_COUPON_DATE] - b.VALUE_DATE;
  if (accType == 5) return actualDays / (r[RT_DAYS_PER_ANNUM] / b.CPA);
  if (accType == 6) return actualDays / 365.0 * b.CPA;
  return r[RT_DAYS_TO_NEXT_COUPON] / (r[RT_DAYS_PER_ANNUM] / b.CPA);
}

// The yield per period, as a fraction, equivalent to the annual yield y.
long double PeriodicRate(double y, int m) {
  return std::pow(1.0L + static_cast<long double>(y) / 100.0L, 1.0L / m) - 1.0L;
}

// The dirty price driven by the money-market yield y (for the note, its
// discount margin). Over a term of a year or more the yield compounds once a
// year, so it is first restated at the coupon frequency; the note's margin
// is taken as it stands, over the short rate to the next coupon and over the
// long rate after it. To the next coupon: simple interest on M days a year
// when it is within 368 / M periods, else whole periods compounded and the
// rest simple. Each later period of 365.25 / m days: the rate read on M days
// a year.
double MoneyMarketPrice(Kind kind, const BondInputs &b, const CashFlowBond &flows,
                        const std::vector<double> &r, double y) {
  const int m = flows.m;
  const long double M = b.MMKT_DPA;
  const long double An = r[RT_ACTUAL_DAYS_TO_NEXT_COUPON];
  const long double g = An / (M / m);
  long double first = y, later = y;
  if (kind == kFrn) {
    first = y + b.FRN_SHORT;
    later = y + b.FRN_LONG;
  } else {
    EXPECT_GE(flows.N - 1 + g, m) << "the sweep's terms are a year or more";
    first = later = PeriodicRate(y, m) * 100.0L * m;
  }
  long double d = 0.0L;
  if (g <= 368.0L / M) {
    d = 1.0L / (1.0L + An * first / 100.0L / M);
  } else {
    const long double n = std::trunc(g);
    d = std::pow(1.0L + first / 100.0L / m, -n) / (1.0L + (g - n) * first / 100.0L / m);
  }
  const long double period = 1.0L / (1.0L + later * 365.25L / M / 100.0L / m);
  return static_cast<double>(PeriodDiscountSum(flows, d, period, 1.0L));
}

// Relative agreement with the long-double sums: the rounding of the closed
// forms over up to 600 flows, far below any fault of a rule.
constexpr double kValueTolerance = 1e-11;

// Money-market yields (for the note, margins), percent.
const double kMoneyMarketYields[] = {-1, 0.5, 3, 10};

// Annual yields, percent.
const double kSweepYields[] = {-5, -3, -1, -0.5, -0.01, -1e-9, 0, 1e-9, 0.01, 0.5, 1, 3, 5, 10, 20};
const int kSweepYears[] = {1, 2, 5, 10, 30, 50};
const int kSweepFrequencies[] = {1, 2, 4, 12};

TEST(NumericsSweep, EveryYieldGivesSoundNumbers) {
  int succeeded = 0;
  int valued = 0;
  for (int kind = kPlain; kind <= kFrn; ++kind) {
    for (int accType = 0; accType <= 7; ++accType) {
      for (int cpa : kSweepFrequencies) {
        for (int years : kSweepYears) {
          const BondInputs b = Bond(static_cast<Kind>(kind), accType, cpa, years);
          SCOPED_TRACE(testing::Message() << kKindNames[kind] << ", accrual type " << accType
                                          << ", " << cpa << " a year, " << years << " years");
          const double atZero = Cells(PT_AIBD_YIELD, 0.0, b)[PT_DIRTY_PRICE];
          for (double y : kSweepYields) {
            SCOPED_TRACE(testing::Message() << "yield " << y);
            const std::vector<double> r = Cells(PT_AIBD_YIELD, y, b);
            if (r[RT_STATUS] != 0.0) continue;
            ++succeeded;
            for (int k = 0; k < kRangeCells; ++k) ASSERT_TRUE(std::isfinite(r[k])) << "cell " << k;

            // Back from the clean price.
            const std::vector<double> back = Cells(PT_CLEAN_PRICE, r[PT_CLEAN_PRICE], b);
            ASSERT_EQ(back[RT_STATUS], 0.0);
            EXPECT_NEAR(back[PT_AIBD_YIELD], y, 1e-6);

            // The slope by a central difference at coupon frequency.
            const double yP = AnnualToPeriodic(y, cpa);
            const double h = 1e-4;
            const double up = Cells(PT_AIBD_YIELD, PeriodicToAnnual(yP + h, cpa), b)[PT_DIRTY_PRICE];
            const double down = Cells(PT_AIBD_YIELD, PeriodicToAnnual(yP - h, cpa), b)[PT_DIRTY_PRICE];
            const double P = r[PT_DIRTY_PRICE];
            const double modified = -(up - down) / (2.0 * h) / P * 100.0;
            EXPECT_NEAR(r[kModifiedDuration], modified, 1e-6 * std::fabs(modified));

            // Continuity through 0.
            if (std::fabs(y) == 1e-9) {
              EXPECT_NEAR(P, atZero, 1e-7 * atZero);
            }

            // The value of every cash flow.
            if (const std::optional<CashFlowBond> flows = Flows(static_cast<Kind>(kind), b, r)) {
              const double f = PeriodsToNext(accType, b, r);
              const DirectValue ref = CompoundedSum(*flows, PeriodicRate(y, cpa), f);
              const double price = static_cast<double>(ref.price);
              EXPECT_NEAR(P, price, kValueTolerance * price);
              EXPECT_NEAR(r[kModifiedDuration], static_cast<double>(ref.slope / ref.price * 100.0L),
                          kValueTolerance * std::fabs(r[kModifiedDuration]));
              ++valued;
            }
          }

          // Driven by the money-market yield, on each basis.
          if (kind == kCallable) continue;
          for (double M : {360.0, 365.0, 366.0}) {
            BondInputs onBasis = b;
            onBasis.MMKT_DPA = M;
            for (double y : kMoneyMarketYields) {
              SCOPED_TRACE(testing::Message() << "money-market yield " << y << ", basis " << M);
              const std::vector<double> r = Cells(PT_MMKT_YIELD, y, onBasis);
              ASSERT_EQ(r[RT_STATUS], 0.0);
              const std::optional<CashFlowBond> flows = Flows(static_cast<Kind>(kind), onBasis, r);
              ASSERT_TRUE(flows.has_value());
              const double price = MoneyMarketPrice(static_cast<Kind>(kind), onBasis, *flows, r, y);
              EXPECT_NEAR(r[PT_DIRTY_PRICE], price, kValueTolerance * price);
              ++valued;
            }
          }
        }
      }
    }
  }
  // The grid is meant to run: most of it prices.
  EXPECT_GT(succeeded, 10000);
  EXPECT_GT(valued, 10000);
  std::printf("sweep: %d runs succeeded, %d valued flow by flow\n", succeeded, valued);
}

}  // namespace

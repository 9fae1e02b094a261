// A sweep of the yields a market quotes, zero, near zero and negative ones
// included, over every instrument kind, accrual type, coupon frequency and
// term from 1 to 50 years, through the exported range function. Wherever the
// run driven by the yield succeeds, its numbers must be sound:
// - every cell is a finite number;
// - the run driven by the resulting clean price succeeds and gives the yield
//   back;
// - the modified duration is the price's own slope, -(dP/dy) / P x 100, as a
//   central difference of the dirty price in the yield at coupon frequency;
// - the price is continuous through 0: at +-1e-9 % it is the price at 0 %.
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "belvane/belvane.h"
#include "dates/caldate.h"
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

// Annual yields, percent.
const double kSweepYields[] = {-5, -3, -1, -0.5, -0.01, -1e-9, 0, 1e-9, 0.01, 0.5, 1, 3, 5, 10, 20};
const int kSweepYears[] = {1, 2, 5, 10, 30, 50};
const int kSweepFrequencies[] = {1, 2, 4, 12};

TEST(NumericsSweep, EveryYieldGivesSoundNumbers) {
  int succeeded = 0;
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
          }
        }
      }
    }
  }
  // The grid is meant to run: most of it prices.
  EXPECT_GT(succeeded, 10000);
  std::printf("sweep: %d runs succeeded\n", succeeded);
}

}  // namespace

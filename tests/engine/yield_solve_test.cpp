// Prices from a driving value and yields from prices, on bonds placed
// directly in the engine's records.
#include "engine/yield_solve.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "engine/kernel_fixture.h"
#include "engine/pricing.h"
#include "engine/sensitivities.h"
#include "status/status.h"

namespace {

constexpr StatusCode kNotConverged = kStatusNoYield;  // "C;0"
constexpr StatusCode kNoCoupon = kStatusNoCouponLeft;      // "C;1"
constexpr StatusCode kCannotPrice = kStatusCannotPrice;   // "C;2"
constexpr StatusCode kBadData = kStatusInvalidData;       // "D;1"

// Money-market terms: one table for the driving rate and for the round trip.
struct MoneyMarketCase {
  const char *name;
  int type;
  int m;
  int N;
  double g;
  double hM;
  int actualDays;
  double y;
};
const MoneyMarketCase kMoneyMarketCases[] = {
    {"term of years", IT_PLAIN, 2, 10, 0.51, 0.0, 92, 5.0},
    {"exactly a year", IT_PLAIN, 2, 2, 1.0, 0.0, 180, 5.0},
    {"under a year", IT_PLAIN, 2, 2, 0.4, 0.0, 72, 5.0},
    {"last period", IT_PLAIN, 2, 1, 0.5, 0.0, 90, 5.0},
    {"floating-rate note", IT_FRN, 2, 10, 0.51, 0.0, 92, 0.35},
    {"call, under a year", IT_PLAIN, 2, 1, 0.5, 0.3, 90, 6.0},
    {"call, over a year", IT_PLAIN, 1, 1, 0.9, 0.6, 324, 6.0},
    {"call, two years away", IT_PLAIN, 1, 1, 0.8, 1.2, 288, 6.0},
};

class YieldSolveTest : public KernelFixture {
 protected:
  void SetUp() override {
    KernelFixture::SetUp();
    State().dAccruedInterest = 1.25;
  }
  // Prices the bond at the annual yield Y and stores both prices.
  void SetPricesAt(double Y) {
    res.dDirtyPrice = PriceFromYield(State(), Kernel(), AnnualToPeriodic(Y, arg.iCouponsPerAnnum), YT_AIBD);
    res.dCleanPrice = res.dDirtyPrice - State().dAccruedInterest;
  }
  // Places the bond in a money-market case, driven by its money-market yield.
  void PlaceMoneyMarketCase(const MoneyMarketCase &c) {
    arg.iCouponsPerAnnum = c.m;
    arg.IT_TypeOfInstrument = c.type;
    arg.dFRNShortRate = 3.0;
    arg.dFRNLongRate = 4.5;
    arg.PT_DrivingValueType = PT_MMKT_YIELD;
    res.iCouponsLeft = c.N;
    State().dMMKTPeriodsToNext = c.g;
    State().dMMKTCallFraction = c.hM;
    // The accrual-basis fractions match, as they do on a 360-day basis.
    State().dPeriodsToNext = c.g;
    State().dCallFraction = c.hM;
    res.iActualDaysToNextCoupon = c.actualDays;
  }
};

TEST_F(YieldSolveTest, AibdYieldRecoversThePricingYield) {
  struct Case {
    const char *name;
    int m;
    int N;
    double Y;
  };
  const Case cases[] = {
      {"semi-annual", 2, 10, 5.0},   {"annual", 1, 3, 5.0},       {"monthly", 12, 200, 5.0},
      {"deep discount", 2, 60, 40.0}, {"negative yield", 4, 8, -2.0}, {"one coupon", 2, 1, 3.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    arg.iCouponsPerAnnum = c.m;
    res.iCouponsLeft = c.N;
    SetPricesAt(c.Y);
    ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_AIBD), 0);
    EXPECT_NEAR(res.dAIBDYield, c.Y, 1e-5);
    EXPECT_NEAR(res.dSemiAnnualYield, AnnualToPeriodic(res.dAIBDYield, 2), 1e-12);
    // The sensitivities were filled at the solution.
    EXPECT_NEAR(res.dDollarDuration, State().dPriceDerivative, 1e-12);
    EXPECT_GT(res.dDuration, 0.0);
  }
}

TEST_F(YieldSolveTest, AnnualYieldBeyondTheRangeOfADoubleFails) {
  // Monthly coupons, one payment of 100.42 left a day away. At 7 the rate
  // per period is about 1e37 %, whose annual equivalent overflows; at 20 the
  // yield is absurd but still a number.
  struct Case {
    const char *name;
    double dirty;
    bool solves;
  };
  const Case cases[] = {{"at 7", 7.0, false}, {"at 20", 20.0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    arg.iCouponsPerAnnum = 12;
    res.iCouponsLeft = 1;
    res.iDaysToNextCoupon = 1;
    res.iActualDaysToNextCoupon = 1;
    State().dPeriodsToNext = 1.0 / 30.0;
    State().dAccruedInterest = 0.0;
    res.dDirtyPrice = c.dirty;
    res.dCleanPrice = c.dirty;
    res.dAIBDYield = 11.0;
    res.dSemiAnnualYield = 12.0;
    res.dDuration = 13.0;
    SetStatus("OK;0");
    if (c.solves) {
      ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_AIBD), 0);
      EXPECT_TRUE(std::isfinite(res.dAIBDYield));
      EXPECT_GT(res.dAIBDYield, 1e100);
      EXPECT_TRUE(std::isfinite(res.dDuration));
    } else {
      EXPECT_EQ(YieldFromPrice(State(), Kernel(), YT_AIBD), 1);
      EXPECT_EQ(LastStatus(), kNotConverged);
      EXPECT_EQ(res.dAIBDYield, 11.0);
      EXPECT_EQ(res.dSemiAnnualYield, 12.0);
      EXPECT_EQ(res.dDuration, 13.0);
    }
  }
}

TEST_F(YieldSolveTest, EntryRejectsNonPositivePrices) {
  const int types[] = {YT_SIMPLE, YT_CURRENT, YT_MMKT_CURRENT, YT_MMKT, YT_AIBD, 7};
  for (int type : types) {
    SCOPED_TRACE(type);
    res.dCleanPrice = 0.0;
    res.dDirtyPrice = 1.25;
    res.dCurrentYield = 99.0;
    SetStatus("OK;0");
    EXPECT_EQ(YieldFromPrice(State(), Kernel(), type), 1);
    EXPECT_EQ(LastStatus(), kBadData);
    EXPECT_EQ(res.dCurrentYield, 99.0);
    res.dCleanPrice = 98.0;
    res.dDirtyPrice = std::nan("");
    SetStatus("OK;0");
    EXPECT_EQ(YieldFromPrice(State(), Kernel(), type), 1);
    EXPECT_EQ(LastStatus(), kBadData);
  }
  SetPricesAt(5.0);
  EXPECT_EQ(YieldFromPrice(State(), Kernel(), 7), 1);
  EXPECT_EQ(LastStatus(), kBadData);
}

TEST_F(YieldSolveTest, ClosedFormYields) {
  res.dCleanPrice = 80.0;
  res.dDirtyPrice = 80.0;
  res.iDaysPerAnnum = 365;
  ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_CURRENT), 0);
  EXPECT_DOUBLE_EQ(res.dCurrentYield, 6.25);
  ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_MMKT_CURRENT), 0);
  EXPECT_NEAR(res.dMMKTCurrentYield, 6.25 * 360 / 365, 1e-12);
  // Simple: 1620 days of 30E/360 on a 365 basis, redemption 100.
  ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_SIMPLE), 0);
  EXPECT_NEAR(res.dSimpleYield, ((100.0 - 80.0) / 1620 * 365 + 5.0) / 80.0 * 100, 1e-12);
}

TEST_F(YieldSolveTest, SimpleYieldOverNoDaysIsInfiniteAndTheRunGoesOn) {
  // 30 to 31 May counts no days on 30E/360.
  arg.DT_ValueDate = MakeDate(30, 5, 2004);
  arg.DT_MaturityDate = MakeDate(31, 5, 2004);
  res.dCleanPrice = 99.0;
  res.dDirtyPrice = 99.0;
  EXPECT_EQ(YieldFromPrice(State(), Kernel(), YT_SIMPLE), 0);
  EXPECT_EQ(res.dSimpleYield, std::numeric_limits<double>::infinity());
  res.dCleanPrice = 101.0;
  res.dDirtyPrice = 101.0;
  EXPECT_EQ(YieldFromPrice(State(), Kernel(), YT_SIMPLE), 0);
  EXPECT_EQ(res.dSimpleYield, -std::numeric_limits<double>::infinity());
}

TEST_F(YieldSolveTest, MoneyMarketShortLastPeriodIsClosedForm) {
  res.iCouponsLeft = 1;
  res.iActualDaysToNextCoupon = 90;
  State().dMMKTPeriodsToNext = 0.5;
  State().dAccruedInterest = 0.0;
  res.dCleanPrice = 101.0;
  res.dDirtyPrice = 101.0;
  ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_MMKT), 0);
  EXPECT_NEAR(res.dMMKTYield, (100 + 2.5 - 101.0) * 100 / 101.0 * 360 / 90, 1e-12);
}

TEST_F(YieldSolveTest, FloatingRateNoteShortLastPeriodMarginComesBackFromItsPrice) {
  // The price discounts the last payment at margin + FS; the simple
  // money-market return of that payment less FS gives the margin back,
  // whatever the long rate (less FL it read -1.1 here, and -0.5 for a
  // margin of 0.5 with FS 4 and FL 5).
  arg.IT_TypeOfInstrument = IT_FRN;
  res.iCouponsLeft = 1;
  res.iActualDaysToNextCoupon = 90;
  State().dMMKTPeriodsToNext = 0.5;
  State().dAccruedInterest = 0.0;
  struct Case {
    double FS, FL, margin;
  };
  for (const Case &c : {Case{3.0, 4.5, 0.4}, Case{4.0, 5.0, 0.5}, Case{5.0, 5.0, -0.2}}) {
    SCOPED_TRACE(testing::Message() << c.FS << " " << c.FL << " " << c.margin);
    arg.dFRNShortRate = c.FS;
    arg.dFRNLongRate = c.FL;
    res.dDirtyPrice = PriceFromYield(State(), Kernel(), c.margin, YT_MMKT);
    res.dCleanPrice = res.dDirtyPrice;
    ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_MMKT), 0);
    EXPECT_NEAR(res.dMMKTYield, c.margin, 1e-10);
  }
}

TEST_F(YieldSolveTest, MoneyMarketYieldRoundTripsThroughTheDrivingPrice) {
  for (const MoneyMarketCase &c : kMoneyMarketCases) {
    SCOPED_TRACE(c.name);
    PlaceMoneyMarketCase(c);
    res.dMMKTYield = c.y;
    ASSERT_EQ(PricesFromDrivingValue(State(), Kernel()), 0);
    EXPECT_NEAR(res.dCleanPrice, res.dDirtyPrice - 1.25, 1e-12);
    ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_AIBD), 0);
    res.dMMKTYield = 0.0;
    ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_MMKT), 0);
    EXPECT_NEAR(res.dMMKTYield, c.y, 1e-5);
  }
}

TEST_F(YieldSolveTest, MoneyMarketSolveWithoutSlopeFallsBackToTheBracket) {
  // The money-market solve divides by the slope found on entry; with none
  // Newton cannot move, and the bracketed fallback must still find the
  // yield: driving the bond by it gives back the price.
  SetPricesAt(5.0);
  const double dirty = res.dDirtyPrice;
  res.dAIBDYield = 9.0;
  State().dPriceDerivative = 0.0;
  res.dMMKTYield = 1.5;
  ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_MMKT), 0);
  arg.PT_DrivingValueType = PT_MMKT_YIELD;
  ASSERT_EQ(PricesFromDrivingValue(State(), Kernel()), 0);
  EXPECT_NEAR(res.dDirtyPrice, dirty, 1e-6);
}

TEST_F(YieldSolveTest, SolverRestartsFloorAndFallbackMeetEveryStart) {
  // The money-market solve divides by the slope it finds on entry, so the
  // slope set here decides where the iterate goes: with none it stays where
  // the guards put it, with a tiny one the first step overshoots far below
  // -99.9. A note is never restarted or floored, so from those starts the
  // Newton steps alone never reach the rate; the bracketed fallback must.
  struct Case {
    const char *name;
    bool frn;
    double frnRate;    // a note's short and long rate
    double aibd;       // start v = AnnualToPeriodic(aibd, 2) x 360 / 365.25, less FL for a note
    double slope;
    double targetAt;   // the price to meet is the YT_MMKT price at this rate or margin
    bool solves;       // at targetAt
    StatusCode status; // when it does not solve
  };
  auto startOf = [](double aibd, double fl) {
    return AnnualToPeriodic(aibd, 2) * 360.0 / 365.25 - fl;
  };
  const Case cases[] = {
      {"a start above 30 restarts at 9", false, 0.0, 40.0, 0.0, 9.0, true, 0},
      {"a start far too low in price restarts at 9", false, 0.0, 32.0, 0.0, 9.0, true, 0},
      {"a step below -99.9 is floored at -70", false, 0.0, 5.0, 1e-6, -70.0, true, 0},
      {"a note keeps a start above 30", true, 0.5, 40.0, 0.0, startOf(40.0, 0.5), true, 0},
      {"a note is not restarted at 9", true, 0.5, 40.0, 0.0, 9.0, true, 0},
      {"a note low in price is not restarted", true, 0.5, 32.0, 0.0, 9.0, true, 0},
      // Margin -70 is a rate of 10 here: the note is not floored there, the
      // bracket leads to it.
      {"a note is not floored", true, 80.0, 20.0, 1e-6, -70.0, true, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    arg.IT_TypeOfInstrument = c.frn ? IT_FRN : IT_PLAIN;
    arg.dFRNShortRate = c.frnRate;
    arg.dFRNLongRate = c.frnRate;
    res.dDirtyPrice = PriceFromYield(State(), Kernel(), c.targetAt, YT_MMKT);
    res.dCleanPrice = res.dDirtyPrice - State().dAccruedInterest;
    ASSERT_GT(res.dCleanPrice, 0.0);
    const double v0 = startOf(c.aibd, c.frn ? c.frnRate : 0.0);
    if (c.slope == 0.0 && v0 <= 30.0) {
      // Only the price guard can move this start.
      ASSERT_LT(PriceFromYield(State(), Kernel(), v0, YT_MMKT), 0.5 * res.dDirtyPrice);
    }
    res.dAIBDYield = c.aibd;
    State().dPriceDerivative = c.slope;
    res.dMMKTYield = 123.0;
    SetStatus("OK;0");
    if (c.solves) {
      ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_MMKT), 0);
      // Ten coupons: the rate is reported annually compounded, a note's
      // margin as it is.
      // margin as it is. Where the guards put the iterate on the rate it is
      // met exactly; the fallback meets the price to its tolerance.
      EXPECT_NEAR(res.dMMKTYield, c.frn ? c.targetAt : PeriodicToAnnual(c.targetAt, 2), 1e-6);
      const double rate = c.frn ? res.dMMKTYield : AnnualToPeriodic(res.dMMKTYield, 2);
      EXPECT_NEAR(PriceFromYield(State(), Kernel(), rate, YT_MMKT), res.dDirtyPrice, 1e-6);
    } else {
      EXPECT_EQ(YieldFromPrice(State(), Kernel(), YT_MMKT), 1);
      EXPECT_EQ(LastStatus(), c.status);
      EXPECT_EQ(res.dMMKTYield, 123.0);
    }
  }
}

TEST_F(YieldSolveTest, PriceAboveEveryYieldFailsWithC2) {
  // The price falls as the yield rises, so twice the price at the lowest
  // yield the kernel accepts is met by none: the bracket closes on -99.9,
  // and the solve reports that the price needs a yield below the lowest
  // that can be priced.
  for (int type : {YT_AIBD, YT_MMKT}) {
    SCOPED_TRACE(type);
    res.dDirtyPrice = 2.0 * PriceFromYield(State(), Kernel(), -99.9, type);
    res.dCleanPrice = res.dDirtyPrice;
    res.dAIBDYield = 123.0;
    res.dMMKTYield = 123.0;
    SetStatus("OK;0");
    EXPECT_EQ(YieldFromPrice(State(), Kernel(), type), 1);
    EXPECT_EQ(LastStatus(), kCannotPrice);
    EXPECT_EQ(res.dAIBDYield, 123.0);
    EXPECT_EQ(res.dMMKTYield, 123.0);
  }
}

TEST_F(YieldSolveTest, MoneyMarketDrivingRateByTerm) {
  // The rate at which the driving money-market yield y is discounted: the
  // yield itself in the last period and for a note, its equivalent per
  // period over a year or more, simple interest over a shorter term, and
  // for one coupon before a call the rate r of two simple stages with
  // (1 + r g / 100m)(1 + r hM / 100m) = 1 + y T / 100 + y^2 n (T - n) / 10000.
  for (const MoneyMarketCase &c : kMoneyMarketCases) {
    SCOPED_TRACE(c.name);
    const int m = c.m;
    PlaceMoneyMarketCase(c);
    const double t = c.N - 1 + c.g + c.hM;
    double r = c.y;
    if (c.N == 1 && c.hM != 0.0 && c.g <= 1.0 && c.g + c.hM < 2.0 * m) {
      // Bisection on the two-stage identity, which rises with r.
      const double T = (c.g + c.hM) / m;
      const double n = std::trunc(T);
      const double want = 1 + c.y * T / 100 + c.y * c.y * n * (T - n) / 10000;
      auto grown = [&](double rate) {
        return (1 + rate * c.g / (100.0 * m)) * (1 + rate * c.hM / (100.0 * m));
      };
      double lo = 0.0, hi = 50.0;
      for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (grown(mid) < want ? lo : hi) = mid;
      }
      r = (lo + hi) / 2;
    } else if (c.type != IT_FRN && !(c.N == 1 && c.hM == 0.0)) {
      r = t >= m ? AnnualToPeriodic(c.y, m)
                 : 100.0 * m * (std::pow(1 + c.y * t / (100.0 * m), 1 / t) - 1);
    }
    res.dMMKTYield = c.y;
    ASSERT_EQ(PricesFromDrivingValue(State(), Kernel()), 0);
    EXPECT_NEAR(res.dDirtyPrice, PriceFromYield(State(), Kernel(), r, YT_MMKT), 1e-9);
    EXPECT_NEAR(res.dCleanPrice, res.dDirtyPrice - 1.25, 1e-12);
  }
}

TEST_F(YieldSolveTest, TrialPriceThatUnderflowsBracketsTheYield) {
  // A floating-rate note is never restarted: from a tiny price the start
  // estimate is about 1e8 %, where a hundred years of discounting gives 0.
  // That price lies below the target, so the yield lies below the trial:
  // the solve must come back to it, not stop.
  arg.IT_TypeOfInstrument = IT_FRN;
  State().dAnnualCoupon = 0.0;
  res.iCouponsLeft = 200;
  res.dCleanPrice = 1e-5;
  res.dDirtyPrice = 1e-5;
  ASSERT_EQ(YieldFromPrice(State(), Kernel(), YT_AIBD), 0);
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), AnnualToPeriodic(res.dAIBDYield, 2), YT_AIBD), 1e-5, 1e-6);
}

TEST_F(YieldSolveTest, DrivingPricesFromEachType) {
  struct Case {
    const char *name;
    int drivingType;
    double value;
    double clean;
  };
  // 5 % coupon, accrued 1.25, 1620 days of 30E/360 to maturity.
  const Case cases[] = {
      {"simple", PT_SIMPLE_YIELD, 5.0, 100.0},
      {"current", PT_CURRENT_YIELD, 6.25, 80.0},
      {"money-market current", PT_MMKT_CURRENT_YIELD, 6.25, 80.0 - 1.25},
      {"clean", PT_CLEAN_PRICE, 97.5, 97.5},
      {"dirty", PT_DIRTY_PRICE, 97.5, 97.5 - 1.25},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    arg.PT_DrivingValueType = c.drivingType;
    *BondResultSlot(res, c.drivingType) = c.value;
    ASSERT_EQ(PricesFromDrivingValue(State(), Kernel()), 0);
    EXPECT_NEAR(res.dCleanPrice, c.clean, 1e-12);
    EXPECT_NEAR(res.dDirtyPrice, res.dCleanPrice + 1.25, 1e-12);
  }
}

TEST_F(YieldSolveTest, DiscountYieldDrivesOnlyAZeroCouponBond) {
  arg.dCoupon = 0.0;
  arg.AT_TypeOfAccrual = 2;
  arg.DT_ValueDate = MakeDate(1, 1, 2001);
  arg.DT_MaturityDate = MakeDate(30, 6, 2001);
  State().dAccruedInterest = 0.0;
  arg.PT_DrivingValueType = PT_DISCOUNT_YIELD;
  res.dDiscountYield = 4.0;
  ASSERT_EQ(PricesFromDrivingValue(State(), Kernel()), 0);
  EXPECT_NEAR(res.dDirtyPrice, 98.0, 1e-12);
  EXPECT_EQ(res.dCleanPrice, res.dDirtyPrice);
  EXPECT_EQ(res.dDiscountYield, 4.0);

  arg.dCoupon = 5.0;
  EXPECT_EQ(PricesFromDrivingValue(State(), Kernel()), 1);
  EXPECT_EQ(LastStatus(), kNoCoupon);
}

TEST_F(YieldSolveTest, NegativeDerivedPriceFailsWithAStatus) {
  arg.PT_DrivingValueType = PT_CURRENT_YIELD;
  res.dCurrentYield = -5.0;
  SetStatus("OK;0");
  EXPECT_EQ(PricesFromDrivingValue(State(), Kernel()), 1);
  EXPECT_EQ(LastStatus(), kCannotPrice);
}

TEST_F(YieldSolveTest, MoneyMarketCallQuadraticWithoutRootFails) {
  arg.PT_DrivingValueType = PT_MMKT_YIELD;
  res.iCouponsLeft = 1;
  State().dMMKTPeriodsToNext = 0.5;
  State().dMMKTCallFraction = 0.3;
  res.dMMKTYield = -300.0;  // below any yield the entry lets through: no real root
  EXPECT_EQ(PricesFromDrivingValue(State(), Kernel()), 1);
  EXPECT_EQ(LastStatus(), kBadData);
}

TEST_F(YieldSolveTest, OtherDrivingTypesAreRejected) {
  const int types[] = {PT_AIBD_YIELD, PT_SEMI_ANNUAL_YIELD, 9, -1};
  for (int type : types) {
    SCOPED_TRACE(type);
    arg.PT_DrivingValueType = type;
    EXPECT_EQ(PricesFromDrivingValue(State(), Kernel()), 1);
    EXPECT_EQ(LastStatus(), kBadData);
  }
}

// The plain bond's solve gives up wherever the safeguarded one would leave
// Newton's path, and the safeguarded one then runs from the start: the two
// give the same bits either way. The general kernel (lean paths off) prices
// bit for bit as the lean one does, so a run on each compares the solves.
// Prices from far below to far above par reach the restarts, the steps on
// ln P and the bisections as well as the plain Newton path.
using PlainSolveTest = KernelFixture;

TEST_F(PlainSolveTest, SameYieldsAsTheSafeguardedSolve) {
  struct Bond {
    int m;
    int N;
    double f;
    double coupon;
  };
  const Bond kBonds[] = {{2, 10, 0.5, 5.0},  {2, 20, 0.97, 4.0}, {1, 2, 0.0, 7.0},
                         {4, 120, 0.3, 3.0}, {12, 600, 0.2, 6.0}, {2, 100, 0.8, 0.0},
                         {1, 30, 1.0, 12.0}};
  const double kDirtyPrices[] = {1e-6, 0.01, 0.5, 5.0, 20.0, 45.0, 70.0, 90.0, 99.0, 100.0,
                                 100.3, 104.0, 120.0, 160.0, 250.0, 600.0, 3e3, 1e5, 1e9};
  auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
  // A floating-rate note solves its AIBD yield on the lean path too (its
  // start is not restarted); its money-market solve is the margin's.
  for (int type : {IT_PLAIN, IT_FRN}) {
    for (const Bond &b : kBonds) {
      for (double dirty : kDirtyPrices) {
        SCOPED_TRACE(::testing::Message() << "type " << type << ", m " << b.m << ", N " << b.N
                                          << ", dirty " << dirty);
        BondResults after[2];
        double solved[2], slope[2];
        int failed[2][2];
        StatusCode status[2][2];
        for (int general = 0; general < 2; ++general) {
          SetUp();
          arg.IT_TypeOfInstrument = type;
          arg.dFRNShortRate = 4.0;
          arg.dFRNLongRate = 4.5;
          arg.iCouponsPerAnnum = b.m;
          arg.dCoupon = b.coupon;
          res.iCouponsLeft = b.N;
          State().dPeriodsToNext = b.f;
          State().dAnnualCoupon = b.coupon;
          res.dDirtyPrice = dirty;
          res.dCleanPrice = dirty;
          PricingKernel k = Kernel();
          ASSERT_TRUE(k.plainAibd && k.plainMoneyMarket == (type == IT_PLAIN));
          if (general == 1) k.plainAibd = k.plainMoneyMarket = false;
          SetStatusCode(kStatusOK);
          failed[general][0] = YieldFromPrice(State(), k, YT_AIBD);
          status[general][0] = LastStatus();
          solved[general] = State().dSolvedPrice;
          slope[general] = State().dPriceDerivative;
          // The money-market solve steps first with the AIBD slope.
          SetStatusCode(kStatusOK);
          failed[general][1] = YieldFromPrice(State(), k, YT_MMKT);
          status[general][1] = LastStatus();
          after[general] = res;
        }
        for (int stage = 0; stage < 2; ++stage) {
          EXPECT_EQ(failed[0][stage], failed[1][stage]);
          EXPECT_EQ(status[0][stage], status[1][stage]);
        }
        EXPECT_EQ(bits(solved[0]), bits(solved[1]));
        EXPECT_EQ(bits(slope[0]), bits(slope[1]));
        const BondResults &l = after[0], &g = after[1];
        for (double BondResults::*field :
             {&BondResults::dAIBDYield, &BondResults::dSemiAnnualYield, &BondResults::dMMKTYield,
              &BondResults::dModifiedDuration, &BondResults::dConvexity,
              &BondResults::dConvexityGainSA}) {
          EXPECT_EQ(bits(l.*field), bits(g.*field));
        }
      }
    }
  }
}

}  // namespace

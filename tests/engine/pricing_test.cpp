// The pricing kernel on bonds placed directly in the engine's records.
#include "engine/pricing.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernel_fixture.h"
#include "status/status.h"

namespace {

constexpr StatusCode kCannotPrice = kStatusCannotPrice;  // "C;2"

using PriceFromYieldTest = KernelFixture;

// Independent oracle: every cash flow of the bond discounted one by one.
// Coupon j (1..N) pays Ca / m on the principal still outstanding before it,
// the first one A more; the principal R + Ac is repaid in K equal parts on
// the last K coupon dates and carries the call-period discount dc.
double SumOfDiscountedFlows(const EngineState &st, int N, int m, double b, double d, double dc) {
  const int K = static_cast<int>(st.dRedemptionInstalments);
  double value = st.dCouponAdjustment;
  for (int j = 1; j <= N; ++j) {
    const int repaidBefore = j - 1 - (N - K);
    const double outstanding = repaidBefore > 0 ? double(K - repaidBefore) / K : 1.0;
    double flow = st.dAnnualCoupon / m * outstanding;
    if (j > N - K) flow += (st.dRedemptionAmount + st.dCallAccrued) / K * dc;
    value += std::pow(b, j - 1) * flow;
  }
  return d * value;
}

TEST_F(PriceFromYieldTest, WholePeriodAtCouponYieldPricesAtPar) {
  struct Case {
    int m;
    double coupon;
    int couponsLeft;
  };
  const Case cases[] = {{1, 5.0, 1}, {2, 5.0, 10}, {4, 7.25, 37}, {12, 3.0, 120}, {2, 0.5, 400}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "m " << c.m << " coupon " << c.coupon);
    arg.iCouponsPerAnnum = c.m;
    arg.dCoupon = c.coupon;
    State().dAnnualCoupon = c.coupon;
    res.iCouponsLeft = c.couponsLeft;
    State().dPeriodsToNext = 1.0;
    EXPECT_NEAR(PriceFromYield(State(), Kernel(), c.coupon, YT_AIBD), 100.0, 1e-9);
    // Part of a period to go: the par value grown back by the remaining time.
    State().dPeriodsToNext = 0.5;
    EXPECT_NEAR(PriceFromYield(State(), Kernel(), c.coupon, YT_AIBD),
                100.0 * std::pow(1.0 + c.coupon / (100.0 * c.m), 0.5), 1e-9);
  }
}

TEST_F(PriceFromYieldTest, ClosedFormMatchesEveryCashFlowDiscounted) {
  struct Case {
    const char *name;
    int N;
    double K;
    double A;
    double Ac;
    double h;
    double R;
  };
  const Case cases[] = {
      {"bullet", 10, 1, 0, 0, 0, 100},
      {"odd first coupon", 10, 1, -0.8, 0, 0, 100},
      {"call between coupon dates", 6, 1, 0, 0.64, 0.26, 101},
      {"instalments", 8, 8, 0, 0, 0, 100},
      {"instalments with odd coupon", 5, 5, 1.1, 0, 0, 100},
      {"annuity", 7, 1, 0, 0, 0, 0},
      {"one coupon left", 1, 1, 0.3, 0, 0, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    res.iCouponsLeft = c.N;
    State().dRedemptionInstalments = c.K;
    State().dCouponAdjustment = c.A;
    State().dCallAccrued = c.Ac;
    State().dCallFraction = c.h;
    State().dRedemptionAmount = c.R;
    State().dPeriodsToNext = 0.3;
    const double y = 6.5;
    const double b = 1.0 / (1.0 + y / 200.0);
    const double expected =
        SumOfDiscountedFlows(State(), c.N, 2, b, std::pow(b, 0.3), std::pow(b, c.h));
    EXPECT_NEAR(PriceFromYield(State(), Kernel(), y, YT_AIBD), expected, 1e-9);
  }
}

TEST_F(PriceFromYieldTest, EqualInstalmentsWithOneCouponLeft) {
  res.iCouponsLeft = 1;
  State().dRedemptionInstalments = 1.0;
  State().dCouponAdjustment = 0.4;
  State().dCallAccrued = 0.2;
  State().dCallFraction = 0.25;
  State().dPeriodsToNext = 0.7;
  const double y = 4.0;
  const double b = 1.0 / (1.0 + y / 200.0);
  const double d = std::pow(b, 0.7);
  const double dc = std::pow(b, 0.25);
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), y, YT_AIBD), d * (5.0 / 2 + 0.4 + (100.0 + 0.2) * dc), 1e-10);
}

TEST_F(PriceFromYieldTest, CostDoesNotDependOnCouponsLeft) {
  // A closed form: a bond with a million coupons left prices like any other,
  // and a long bond at its coupon yield still prices at par.
  res.iCouponsLeft = 1000000;
  State().dPeriodsToNext = 1.0;
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), 5.0, YT_AIBD), 100.0, 1e-6);
}

TEST_F(PriceFromYieldTest, ZeroYieldPricesTheUndiscountedFlows) {
  // Undiscounted: ten coupons of 2.5 and the redemption, exactly (no
  // stand-in yield); the money-market method discounts its first period by
  // simple interest at 0 as well.
  EXPECT_EQ(PriceFromYield(State(), Kernel(), 0.0, YT_AIBD), 125.0);
  EXPECT_EQ(PriceFromYield(State(), Kernel(), 0.0, YT_MMKT), 125.0);
  // The current yields divide by the yield and still take 0 as 1e-7.
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), 0.0, YT_CURRENT), 5.0 / 1e-7 * 100.0, 1e-3);
  // Simple: R + CR x T, T = 1620 / 360 days of 30E/360 to maturity.
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), 0.0, YT_SIMPLE), 100.0 + 5.0 * 4.5, 1e-12);
}

TEST_F(PriceFromYieldTest, LowerBoundForEveryType) {
  const int types[] = {YT_SIMPLE, YT_CURRENT, YT_MMKT_CURRENT, YT_MMKT, YT_AIBD};
  arg.iCouponsPerAnnum = 2;
  for (int type : types) {
    SCOPED_TRACE(type);
    SetStatus("OK;0");
    EXPECT_NE(PriceFromYield(State(), Kernel(), -99.9, type), -0.01);
    EXPECT_EQ(LastStatus(), kStatusOK);
    EXPECT_EQ(PriceFromYield(State(), Kernel(), -99.9000001, type), -0.01);
    EXPECT_EQ(LastStatus(), kCannotPrice);
    SetStatus("OK;0");
    EXPECT_EQ(PriceFromYield(State(), Kernel(), std::nan(""), type), -0.01);
    EXPECT_EQ(LastStatus(), kCannotPrice);
  }
}

TEST_F(PriceFromYieldTest, MoneyMarketYieldNearTheBoundDoesNotPriceNegative) {
  // Annual coupons: the money-market factors 1 + y x 365.25 / 36000 and the
  // simple first discount over 368 days turn negative before -99.9.
  arg.iCouponsPerAnnum = 1;
  State().dMMKTPeriodsToNext = 368.0 / 360.0;
  res.iActualDaysToNextCoupon = 368;
  SetStatus("OK;0");
  EXPECT_EQ(PriceFromYield(State(), Kernel(), -99.0, YT_MMKT), -0.01);
  EXPECT_EQ(LastStatus(), kCannotPrice);
  EXPECT_GT(PriceFromYield(State(), Kernel(), -50.0, YT_MMKT), 0.0);
}

TEST_F(PriceFromYieldTest, FloatingRateNoteMarginChecks) {
  arg.IT_TypeOfInstrument = IT_FRN;
  arg.dFRNShortRate = 3.0;
  arg.dFRNLongRate = 4.0;
  SetStatus("OK;0");
  EXPECT_EQ(PriceFromYield(State(), Kernel(), -3.0, YT_MMKT), -0.01);  // margin + FS = 0
  EXPECT_EQ(LastStatus(), kCannotPrice);
  SetStatus("OK;0");
  EXPECT_GT(PriceFromYield(State(), Kernel(), -2.99, YT_MMKT), 0.0);
  arg.dFRNLongRate = 2.0;  // now margin + FL is the binding one
  EXPECT_EQ(PriceFromYield(State(), Kernel(), -1.9995, YT_MMKT), -0.01);
  EXPECT_EQ(LastStatus(), kCannotPrice);
  arg.dFRNLongRate = 4.0;
  SetStatus("OK;0");
  // Outside YT_MMKT the note is priced like any bond at that yield.
  EXPECT_GT(PriceFromYield(State(), Kernel(), -3.0, YT_AIBD), 0.0);
  EXPECT_EQ(LastStatus(), kStatusOK);
}

TEST_F(PriceFromYieldTest, MoneyMarketShortPeriodDiscountsBySimpleInterest) {
  res.iCouponsLeft = 1;
  res.iActualDaysToNextCoupon = 92;
  State().dMMKTPeriodsToNext = 92.0 / 180.0;
  const double y = 4.0;
  const double d = 1.0 / (1.0 + 92.0 * y / 100.0 / 360.0);
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), y, YT_MMKT), d * (2.5 + 100.0), 1e-10);

  // A floating-rate note discounts its current period at margin + FS.
  arg.IT_TypeOfInstrument = IT_FRN;
  arg.dFRNShortRate = 3.0;
  arg.dFRNLongRate = 4.5;
  const double dFrn = 1.0 / (1.0 + 92.0 * (0.25 + 3.0) / 100.0 / 360.0);
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), 0.25, YT_MMKT), dFrn * (2.5 + 100.0), 1e-10);
}

TEST_F(PriceFromYieldTest, MoneyMarketLongFirstDiscountCompoundsWholePeriods) {
  // 2.3 periods to the end of the current period on the money-market basis.
  res.iCouponsLeft = 4;
  State().dMMKTPeriodsToNext = 2.3;
  res.iActualDaysToNextCoupon = 414;
  const double y = 6.0;
  const double v = 1.0 / (1.0 + y / 200.0);
  const double d = v * v / (1.0 + 0.3 * y / 200.0);
  const double b = 1.0 / (1.0 + y * 3.6525 / 2.0 / 360.0);
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), y, YT_MMKT), SumOfDiscountedFlows(State(), 4, 2, b, d, 1.0), 1e-10);
}

TEST_F(PriceFromYieldTest, MoneyMarketFactorsForCallsNotesAndLastPeriods) {
  // Each case gives the bond; its first discount d, period discount b and
  // call-period discount dc follow from the money-market rule at the basis
  // of M days a year, and the cash flows are then summed one by one:
  //   d  = 1 / (1 + Dn t / (100 M)) over one simple-interest period (within
  //        368 / M periods, or the last coupon within 368 days), else
  //        (1 + t / 200)^-n / (1 + (g - n) t / 200) with n = trunc(g);
  //   b  = 1 / (1 + y 365.25 / M / 200), the money-market yield on an
  //        actual year compounded at the coupon frequency;
  //   dc = 1 / (1 + y hM / 200).
  // A note's current period runs at margin + FS (t), everything after it at
  // margin + FL (y); for a bond both are its yield.
  struct Case {
    const char *name;
    bool frn;
    int N;
    double K;  // equal instalments of the principal on the last K coupon dates
    double g;
    int Dn;
    double hM;
    double Ac;
    double R;
    double y;  // the yield, or for a note the discount margin
  };
  // The note: FS 3, FL 4.5, margin 0.25, so t = 3.25 and y = 4.75.
  const Case cases[] = {
      {"ten coupons, simple first discount", false, 10, 1, 92.0 / 180.0, 92, 0.0, 0.0, 100.0, 5.0},
      {"call between coupon dates", false, 3, 1, 92.0 / 180.0, 92, 0.3, 0.4, 101.0, 6.0},
      // More than 368 / M periods away, yet the last coupon within 368
      // days: still simple interest, not a compounded whole period.
      {"last coupon beyond a period", false, 1, 1, 200.0 / 180.0, 200, 0.0, 0.0, 100.0, 5.0},
      {"long first period", false, 4, 1, 2.3, 414, 0.0, 0.0, 100.0, 6.0},
      // Within 368 / 360 periods but not within 368 / 365: simple at the
      // 360 basis only.
      {"first period just over 368 / 365", false, 3, 1, 1.015, 185, 0.0, 0.0, 100.0, 6.0},
      {"instalments", false, 6, 6, 92.0 / 180.0, 92, 0.0, 0.0, 100.0, 5.5},
      {"two instalments, long first period", false, 5, 2, 1.6, 290, 0.0, 0.0, 100.0, 4.0},
      {"callable instalments", false, 4, 4, 92.0 / 180.0, 92, 0.3, 0.4, 101.0, 6.0},
      {"note, ten coupons", true, 10, 1, 92.0 / 180.0, 92, 0.0, 0.0, 100.0, 0.25},
      {"note, long first period", true, 4, 1, 2.3, 414, 0.0, 0.0, 100.0, 0.25},
      {"note, call between coupon dates", true, 3, 1, 92.0 / 180.0, 92, 0.3, 0.4, 101.0, 0.25},
  };
  for (int M : {360, 365, 366}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", basis " << M);
      arg.iMMKTDaysPerAnnum = M;
      arg.IT_TypeOfInstrument = c.frn ? IT_FRN : IT_PLAIN;
      arg.dFRNShortRate = 3.0;
      arg.dFRNLongRate = 4.5;
      res.iCouponsLeft = c.N;
      res.iActualDaysToNextCoupon = c.Dn;
      State().dRedemptionInstalments = c.K;
      State().dMMKTPeriodsToNext = c.g;
      State().dMMKTCallFraction = c.hM;
      State().dCallAccrued = c.Ac;
      State().dRedemptionAmount = c.R;
      const double t = c.frn ? c.y + 3.0 : c.y;
      const double y = c.frn ? c.y + 4.5 : c.y;
      const bool simple = c.g <= 368.0 / M || (c.N == 1 && c.Dn <= 368 && c.hM == 0.0);
      const double n = std::trunc(c.g);
      const double d = simple ? 1.0 / (1.0 + c.Dn * t / 100.0 / M)
                              : std::pow(1.0 + t / 200.0, -n) / (1.0 + (c.g - n) * t / 200.0);
      const double b = 1.0 / (1.0 + y * 365.25 / M / 200.0);
      const double dc = 1.0 / (1.0 + y * c.hM / 200.0);
      EXPECT_NEAR(PriceFromYield(State(), Kernel(), c.y, YT_MMKT), SumOfDiscountedFlows(State(), c.N, 2, b, d, dc),
                  1e-10);
    }
  }
}

TEST_F(PriceFromYieldTest, CurrentYieldMethods) {
  EXPECT_DOUBLE_EQ(PriceFromYield(State(), Kernel(), 6.25, YT_CURRENT), 80.0);
  res.iDaysPerAnnum = 365;
  EXPECT_DOUBLE_EQ(PriceFromYield(State(), Kernel(), 6.25 * 360.0 / 365.0, YT_MMKT_CURRENT), 80.0);
}

TEST_F(PriceFromYieldTest, SimpleYieldLeapDayAndTruncation) {
  // 1 Jan 2004 to 1 Jan 2005 holds 29 February 2004: 366 actual days.
  arg.DT_ValueDate = MakeDate(1, 1, 2004);
  arg.DT_MaturityDate = MakeDate(1, 1, 2005);
  arg.AT_TypeOfAccrual = 3;
  res.iDaysPerAnnum = 365;
  arg.iCouponsPerAnnum = 2;
  EXPECT_EQ(SimpleYieldDays(arg), 365);
  // (100 / 1 + 5) / (0.04 + 1) = 100.9615384..., cut to three decimals.
  EXPECT_DOUBLE_EQ(PriceFromYield(State(), Kernel(), 4.0, YT_SIMPLE), 100.961);

  // Annual coupons count the leap day and keep every decimal.
  arg.iCouponsPerAnnum = 1;
  EXPECT_EQ(SimpleYieldDays(arg), 366);
  const double T = 366.0 / 365.0;
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), 4.0, YT_SIMPLE), (100.0 / T + 5.0) / (0.04 + 1.0 / T), 1e-12);

  // A term that starts in February counts that year's 29th as well.
  arg.iCouponsPerAnnum = 2;
  arg.DT_ValueDate = MakeDate(10, 2, 2004);
  arg.DT_MaturityDate = MakeDate(10, 2, 2005);
  EXPECT_EQ(SimpleYieldDays(arg), 365);
}

TEST_F(PriceFromYieldTest, SimpleYieldRunsToTheCallDate) {
  arg.DT_CallDate = MakeDate(15, 3, 2002);  // two years of 30E/360
  State().dRedemptionAmount = 101.0;
  const double T = 2.0;
  EXPECT_NEAR(PriceFromYield(State(), Kernel(), 5.0, YT_SIMPLE), (101.0 / T + 5.0) / (0.05 + 1.0 / T), 1e-12);
}

TEST_F(PriceFromYieldTest, SimpleYieldOnTheEndDateIsTheRedemption) {
  // 30E/360 counts no day from the 30th to the 31st.
  arg.DT_ValueDate = MakeDate(30, 5, 2004);
  arg.DT_MaturityDate = MakeDate(31, 5, 2004);
  EXPECT_EQ(PriceFromYield(State(), Kernel(), 5.0, YT_SIMPLE), 100.0);
}

TEST_F(PriceFromYieldTest, UnknownYieldTypeFails) {
  EXPECT_EQ(PriceFromYield(State(), Kernel(), 5.0, 5), -0.01);
  EXPECT_EQ(LastStatus(), kStatusInvalidData);
}

TEST(CompoundingConversions, AreInverses) {
  const int frequencies[] = {1, 2, 3, 4, 6, 12};
  const double yields[] = {-99.0, -50.0, 0.0, 0.001, 5.0, 37.5, 400.0};
  for (int n : frequencies) {
    for (double y : yields) {
      SCOPED_TRACE(testing::Message() << "n " << n << " y " << y);
      EXPECT_NEAR(PeriodicToAnnual(AnnualToPeriodic(y, n), n), y, 1e-9 * (1.0 + std::fabs(y)));
    }
  }
  EXPECT_NEAR(AnnualToPeriodic(10.25, 2), 10.0, 1e-12);
  EXPECT_NEAR(PeriodicToAnnual(10.0, 2), 10.25, 1e-12);
  EXPECT_NEAR(AnnualToPeriodic(7.0, 1), 7.0, 1e-12);
  EXPECT_TRUE(std::isnan(AnnualToPeriodic(-150.0, 2)));
}

using FillDiscountYieldTest = KernelFixture;

TEST_F(FillDiscountYieldTest, ZeroCouponBondOnly) {
  arg.dCoupon = 0.0;
  arg.AT_TypeOfAccrual = 2;  // actual/360
  arg.DT_ValueDate = MakeDate(1, 1, 2001);
  arg.DT_MaturityDate = MakeDate(30, 6, 2001);  // 180 days later
  res.dDirtyPrice = 98.0;
  res.dDiscountYield = 7.0;
  EXPECT_EQ(FillDiscountYield(State()), 0);
  EXPECT_NEAR(res.dDiscountYield, 4.0, 1e-12);

  // 30E/360 counts no day from the 30th to the 31st: no rate over no term.
  arg.AT_TypeOfAccrual = 0;
  arg.DT_ValueDate = MakeDate(30, 5, 2001);
  arg.DT_MaturityDate = MakeDate(31, 5, 2001);
  EXPECT_EQ(FillDiscountYield(State()), 0);
  EXPECT_EQ(res.dDiscountYield, 0.0);
  arg.AT_TypeOfAccrual = 2;

  struct Case {
    const char *name;
    double coupon;
    double accrued;
    double redemption;
  };
  const Case others[] = {
      {"coupon", 5.0, 0.0, 100.0}, {"accrued", 0.0, 0.1, 100.0}, {"no redemption", 0.0, 0.0, 0.0}};
  for (const Case &c : others) {
    SCOPED_TRACE(c.name);
    arg.dCoupon = c.coupon;
    State().dAccruedInterest = c.accrued;
    arg.dRedemptionPrice = c.redemption;
    res.dDiscountYield = 7.0;
    EXPECT_EQ(FillDiscountYield(State()), 0);
    EXPECT_EQ(res.dDiscountYield, 0.0);
  }
}

TEST_F(FillDiscountYieldTest, RunsToMaturityAndNeedsDaysToTheNextCoupon) {
  arg.dCoupon = 0.0;
  arg.AT_TypeOfAccrual = 2;
  arg.DT_ValueDate = MakeDate(1, 1, 2001);
  arg.DT_MaturityDate = MakeDate(30, 6, 2001);
  res.dDirtyPrice = 98.0;
  // A call date does not shorten the discount term.
  arg.DT_CallDate = MakeDate(31, 3, 2001);
  EXPECT_EQ(FillDiscountYield(State()), 0);
  EXPECT_NEAR(res.dDiscountYield, 4.0, 1e-12);
  // Without days to the next coupon there is no discount yield.
  res.iDaysToNextCoupon = 0;
  res.dDiscountYield = 7.0;
  EXPECT_EQ(FillDiscountYield(State()), 0);
  EXPECT_EQ(res.dDiscountYield, 0.0);
}

using IsShortLastPeriodTest = KernelFixture;

TEST_F(IsShortLastPeriodTest, OneCouponWithin368DaysAndNoCall) {
  res.iCouponsLeft = 1;
  res.iActualDaysToNextCoupon = 368;
  EXPECT_TRUE(IsShortLastPeriod(State()));
  res.iActualDaysToNextCoupon = 369;
  EXPECT_FALSE(IsShortLastPeriod(State()));
  res.iActualDaysToNextCoupon = 90;
  State().dMMKTCallFraction = 0.2;
  EXPECT_FALSE(IsShortLastPeriod(State()));
  State().dMMKTCallFraction = 0.0;
  res.iCouponsLeft = 2;
  EXPECT_FALSE(IsShortLastPeriod(State()));
}


// The plain bullet bond (no call, no instalments, at least two coupons left)
// is priced by lean paths of their own. They must give the general paths'
// numbers bit for bit, and fail where those fail: the yield solve follows
// every last bit of its trials, and the convexities, second differences
// scaled by 1e8, would show any difference far above their tolerance.
using PlainPathTest = KernelFixture;

uint64_t Bits(double x) { return std::bit_cast<uint64_t>(x); }

TEST_F(PlainPathTest, LeanPathsMatchTheGeneralOnesBitForBit) {
  struct Case {
    const char *name;
    int m;         // coupons a year
    int N;         // coupons left
    double f;      // periods to the next coupon
    double A;      // coupon adjustment
    double coupon; // annual coupon
    double R;      // redemption amount
  };
  const Case kCases[] = {
      {"semi-annual, 10 coupons", 2, 10, 0.5, 0.0, 5.0, 100.0},
      {"annual, 2 coupons, on a coupon date", 1, 2, 0.0, 0.0, 7.0, 100.0},
      {"quarterly, 120 coupons, long first period", 4, 120, 1.7, 0.4, 3.0, 101.0},
      {"monthly zero coupon, 360 periods", 12, 360, 0.2, 0.0, 0.0, 100.0},
  };
  // From the kernel's lowest yield through 0 to beyond any market, where
  // the discounting underflows, and a sweep in between: a difference in the
  // last bit of an intermediate reaches the price only now and then.
  std::vector<double> yields = {-99.9, -99.0, -50.0, -1.0, -1e-9, -0.0, 0.0, 1e-300,
                                1e-9,  0.5,   5.0,   30.0, 1e4,   1e300};
  for (int i = 0; i < 400; ++i) yields.push_back(-99.9 + 0.31 * i + 1e-3 * (i % 7));
  // Every money-market basis: the lean path reads the basis on its own.
  for (int M : {360, 365, 366}) {
    for (const Case &c : kCases) {
      SCOPED_TRACE(testing::Message() << c.name << ", basis " << M);
      arg.iMMKTDaysPerAnnum = M;
      arg.iCouponsPerAnnum = c.m;
      res.iCouponsLeft = c.N;
      State().dPeriodsToNext = c.f;
      State().dCouponAdjustment = c.A;
      State().dAnnualCoupon = c.coupon;
      State().dRedemptionAmount = c.R;
      const PricingKernel lean = PricingKernelFor(State());
      ASSERT_TRUE(lean.plainAibd);
      ASSERT_TRUE(lean.plainMoneyMarket);
      PricingKernel general = lean;
      general.plainAibd = false;
      general.plainMoneyMarket = false;
      for (double y : yields) {
        SCOPED_TRACE(y);
        const KernelPrice p = KernelAibdPrice(lean, y);
        const KernelPrice gp = KernelAibdPrice(general, y);
        EXPECT_EQ(p.ok, gp.ok);
        EXPECT_EQ(Bits(p.P), Bits(gp.P));

        const KernelPriceAndSlope s = KernelAibdPriceAndSlope(lean, y);
        const KernelPriceAndSlope gs = KernelAibdPriceAndSlope(general, y);
        ASSERT_EQ(std::isfinite(s.P), std::isfinite(gs.P));
        if (std::isfinite(gs.P)) {
          EXPECT_EQ(Bits(s.P), Bits(gs.P));
          EXPECT_EQ(Bits(s.slope), Bits(gs.slope));
        }

        const KernelPrice q = KernelMoneyMarketPrice(lean, y);
        const KernelPrice gq = KernelMoneyMarketPrice(general, y);
        EXPECT_EQ(q.ok, gq.ok);
        EXPECT_EQ(Bits(q.P), Bits(gq.P));
      }
    }
  }
}

// What takes a bond off the lean paths: each of these needs the general
// arithmetic (a call period, instalments, the last coupon, a note's margin,
// compounded money-market discounting).
TEST_F(PlainPathTest, OnlyThePlainBulletBondTakesTheLeanPaths) {
  EXPECT_TRUE(PricingKernelFor(State()).plainAibd);
  State().dCallFraction = 0.3;
  EXPECT_FALSE(PricingKernelFor(State()).plainAibd);
  State().dCallFraction = 0.0;
  State().dRedemptionInstalments = 4.0;
  EXPECT_FALSE(PricingKernelFor(State()).plainAibd);
  State().dRedemptionInstalments = 1.0;
  res.iCouponsLeft = 1;
  EXPECT_FALSE(PricingKernelFor(State()).plainAibd);
  res.iCouponsLeft = 10;

  EXPECT_TRUE(PricingKernelFor(State()).plainMoneyMarket);
  State().dMMKTCallFraction = 0.3;
  EXPECT_FALSE(PricingKernelFor(State()).plainMoneyMarket);
  EXPECT_TRUE(PricingKernelFor(State()).plainAibd);
  State().dMMKTCallFraction = 0.0;
  arg.IT_TypeOfInstrument = IT_FRN;
  EXPECT_FALSE(PricingKernelFor(State()).plainMoneyMarket);
  arg.IT_TypeOfInstrument = IT_PLAIN;
  State().dMMKTPeriodsToNext = 1.5;  // beyond 368 days: compounded
  EXPECT_FALSE(PricingKernelFor(State()).plainMoneyMarket);
}

}  // namespace

// The analytic price derivative and the durations and convexities built on it.
#include "engine/sensitivities.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "engine/kernel_fixture.h"
#include "engine/pricing.h"

namespace {

using PriceDerivativeTest = KernelFixture;

TEST_F(PriceDerivativeTest, MatchesCentralDifferenceOfThePrice) {
  struct Case {
    const char *name;
    int m;
    int N;
    double K;
    double f;
    double A;
    double Ac;
    double h;
    double R;
    double y;
  };
  const Case cases[] = {
      {"bullet", 2, 10, 1, 0.5, 0, 0, 0, 100, 6.0},
      {"whole period", 1, 5, 1, 1.0, 0, 0, 0, 100, 3.0},
      {"odd first coupon", 4, 17, 1, 0.2, -0.7, 0, 0, 100, 8.0},
      {"long first coupon", 2, 10, 1, 1.6, 1.3, 0, 0, 100, 5.0},
      {"call between coupon dates", 2, 6, 1, 0.4, 0, 0.64, 0.26, 101, 4.5},
      {"two instalments", 2, 6, 2, 0.4, 0, 0, 0, 100, 7.0},
      {"instalments", 12, 30, 30, 0.9, 0.2, 0, 0, 100, 5.5},
      {"annuity", 2, 11, 1, 0.5, 0, 0, 0, 0, 6.0},
      {"one coupon left", 2, 1, 1, 0.3, 0, 0, 0, 100, 5.0},
      {"high yield", 2, 40, 1, 0.5, 0, 0, 0, 100, 45.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    arg.iCouponsPerAnnum = c.m;
    res.iCouponsLeft = c.N;
    State().dRedemptionInstalments = c.K;
    State().dPeriodsToNext = c.f;
    State().dCouponAdjustment = c.A;
    State().dCallAccrued = c.Ac;
    State().dCallFraction = c.h;
    State().dRedemptionAmount = c.R;
    State().dAnnualCoupon = c.R == 0 ? 13.4 : 5.0;
    const double step = 1e-5;
    const double slope =
        (PriceFromYield(State(), Kernel(), c.y - step, YT_AIBD) - PriceFromYield(State(), Kernel(), c.y + step, YT_AIBD)) / (2 * step);
    KernelAibdPriceWithSlope(Kernel(), c.y, State().dPriceDerivative);
    EXPECT_GT(State().dPriceDerivative, 0.0);
    EXPECT_NEAR(State().dPriceDerivative, slope, 1e-6 * (1.0 + slope));
  }
}

TEST_F(PriceDerivativeTest, LowAndNegativeYieldsTakeTheSlopeAtTheYieldItself) {
  // No floor: at and below 0.001 the slope is the price's own, which for a
  // bond of ten coupons falls with the yield (the flows grow by less when
  // discounted less), and matches the central difference there too.
  KernelAibdPriceWithSlope(Kernel(), 0.001, State().dPriceDerivative);
  const double atThousandth = State().dPriceDerivative;
  const double low[] = {0.0, 0.0005, -0.001, -3.3, -50.0, -99.0};
  for (double y : low) {
    SCOPED_TRACE(y);
    KernelAibdPriceWithSlope(Kernel(), y, State().dPriceDerivative);
    EXPECT_NE(State().dPriceDerivative, atThousandth);
    const double step = 1e-5;
    const double slope =
        (PriceFromYield(State(), Kernel(), y - step, YT_AIBD) - PriceFromYield(State(), Kernel(), y + step, YT_AIBD)) / (2 * step);
    EXPECT_NEAR(State().dPriceDerivative, slope, 1e-6 * slope);
  }
  // A yield the kernel cannot price has no slope: the solver then does not
  // move on it.
  for (double y : {std::nan(""), -99.95, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(y);
    KernelAibdPriceWithSlope(Kernel(), y, State().dPriceDerivative);
    EXPECT_EQ(State().dPriceDerivative, 0.0);
  }
}

class FillSensitivitiesTest : public KernelFixture {
 protected:
  // Puts the bond at the annual yield Y as the engine would, with the price
  // that a solve ending there leaves.
  void PriceAt(double Y) {
    const int m = arg.iCouponsPerAnnum;
    res.dAIBDYield = Y;
    res.dSemiAnnualYield = AnnualToPeriodic(Y, 2);
    const double y = AnnualToPeriodic(Y, m);
    res.dDirtyPrice = PriceFromYield(State(), Kernel(), y, YT_AIBD);
    State().dSolvedPrice = res.dDirtyPrice;
    KernelAibdPriceWithSlope(Kernel(), y, State().dPriceDerivative);
    FillSensitivities(State(), Kernel());
  }
};

TEST_F(FillSensitivitiesTest, ZeroCouponDurationIsTimeToRedemption) {
  const int frequencies[] = {1, 2, 4, 12};
  for (int m : frequencies) {
    SCOPED_TRACE(m);
    arg.iCouponsPerAnnum = m;
    arg.dCoupon = 0.0;
    State().dAnnualCoupon = 0.0;
    res.iCouponsLeft = 7;
    State().dPeriodsToNext = 0.35;
    PriceAt(6.0);
    const double yP = AnnualToPeriodic(6.0, m);
    EXPECT_NEAR(res.dDuration, (7 - 1 + 0.35) / m, 1e-9);
    EXPECT_NEAR(res.dModifiedDuration, res.dDuration / (1 + yP / m / 100), 1e-9);
  }
}

TEST_F(FillSensitivitiesTest, DollarDurationIsThePriceDerivative) {
  PriceAt(5.5);
  EXPECT_NEAR(res.dDollarDuration, State().dPriceDerivative, 1e-12);
  EXPECT_NEAR(res.dDollarDurationSA, res.dDirtyPrice * res.dModifiedDurationSA / 100, 1e-12);
}

TEST_F(FillSensitivitiesTest, SemiAnnualDurationByFrequency) {
  arg.iCouponsPerAnnum = 2;
  PriceAt(5.5);
  EXPECT_DOUBLE_EQ(res.dModifiedDurationSA, res.dModifiedDuration);

  arg.iCouponsPerAnnum = 1;
  PriceAt(5.5);
  EXPECT_NEAR(res.dModifiedDurationSA,
              res.dModifiedDuration * (1 + res.dSemiAnnualYield / 200), 1e-12);

  // Other frequencies: the chain rule from the yield at coupon frequency to
  // the semi-annual yield, and the Macaulay duration one period's growth up.
  const int frequencies[] = {3, 4, 6, 12};
  for (int m : frequencies) {
    SCOPED_TRACE(m);
    arg.iCouponsPerAnnum = m;
    PriceAt(5.5);
    const double yS = AnnualToPeriodic(5.5, 2);
    const double yP = AnnualToPeriodic(5.5, m);
    EXPECT_NEAR(res.dModifiedDurationSA,
                std::pow(1 + yS / 200, 2.0 / m - 1) * res.dModifiedDuration, 1e-12);
    EXPECT_NEAR(res.dDuration, (1 + yP / m / 100) * res.dModifiedDuration, 1e-12);
    EXPECT_NEAR(res.dModifiedDuration, State().dPriceDerivative / res.dDirtyPrice * 100, 1e-12);
  }
}

TEST_F(FillSensitivitiesTest, ConvexitiesFromShiftedPrices) {
  arg.iCouponsPerAnnum = 4;
  PriceAt(6.0);
  const double P = res.dDirtyPrice;
  const double yP = AnnualToPeriodic(6.0, 4);
  const double up = PriceFromYield(State(), Kernel(), yP + 0.01, YT_AIBD);
  const double down = PriceFromYield(State(), Kernel(), yP - 0.01, YT_AIBD);
  EXPECT_NEAR(res.dConvexity, (up + down - 2 * P) / P * 1e8, 1e-6);
  EXPECT_GT(res.dConvexity, 0.0);
  EXPECT_GT(res.dConvexitySA, 0.0);
  const double gain =
      (PriceFromYield(State(), Kernel(), yP + 1, YT_AIBD) + PriceFromYield(State(), Kernel(), yP - 1, YT_AIBD)) / 2 - P;
  EXPECT_NEAR(res.dConvexityGain, gain, 1e-12);
  EXPECT_GT(res.dConvexityGainSA, 0.0);

  // The semi-annual pair shifts the semi-annual yield and prices at the
  // yield at coupon frequency equivalent to it.
  const double yS = res.dSemiAnnualYield;
  auto priceAtSemiAnnual = [this](double z) {
    return PriceFromYield(State(), Kernel(), AnnualToPeriodic(PeriodicToAnnual(z, 2), 4), YT_AIBD);
  };
  EXPECT_NEAR(res.dConvexitySA,
              (priceAtSemiAnnual(yS + 0.01) + priceAtSemiAnnual(yS - 0.01) - 2 * P) / P * 1e8, 1e-6);
  EXPECT_NEAR(res.dConvexityGainSA,
              (priceAtSemiAnnual(yS + 1) + priceAtSemiAnnual(yS - 1)) / 2 - P, 1e-12);
  // A shift of the semi-annual yield is not a shift of the quarterly one.
  EXPECT_GT(std::fabs(res.dConvexityGainSA - res.dConvexityGain), 1e-4);
}

TEST_F(FillSensitivitiesTest, VeryNegativeYieldHasNoConvexityGain) {
  PriceAt(-99.5);  // yP about -185 for m = 2
  EXPECT_EQ(res.dConvexityGain, -999999.0);
  EXPECT_EQ(res.dConvexityGainSA, -999999.0);
  EXPECT_TRUE(std::isfinite(res.dConvexity));
  EXPECT_TRUE(std::isfinite(res.dConvexitySA));
}

TEST_F(FillSensitivitiesTest, SolvedYieldRunsUseTheRepricedBase) {
  res.dAIBDYield = 5.0;
  res.dSemiAnnualYield = AnnualToPeriodic(5.0, 2);
  const double y = AnnualToPeriodic(5.0, 2);
  const double exact = PriceFromYield(State(), Kernel(), y, YT_AIBD);
  KernelAibdPriceWithSlope(Kernel(), y, State().dPriceDerivative);
  arg.PT_DrivingValueType = PT_AIBD_YIELD;
  res.dDirtyPrice = exact;
  FillSensitivities(State(), Kernel());
  const double convexity = res.dConvexity;
  const double convexitySA = res.dConvexitySA;

  // Every run that solved its yield from a price: the price is only within
  // the solver's tolerance of the price at the solved yield, which the
  // solve leaves beside it.
  State().dSolvedPrice = exact;
  for (int type = PT_MMKT_YIELD; type <= PT_DIRTY_PRICE; ++type) {
    SCOPED_TRACE(type);
    arg.PT_DrivingValueType = type;
    res.dDirtyPrice = exact + 9e-7;
    FillSensitivities(State(), Kernel());
    EXPECT_NEAR(res.dConvexity, convexity, 1e-6);
    EXPECT_NEAR(res.dConvexitySA, convexitySA, 1e-6);
  }

  // A yield-driven run takes the dirty price itself as the base.
  arg.PT_DrivingValueType = PT_SEMI_ANNUAL_YIELD;
  res.dDirtyPrice = exact + 9e-7;
  FillSensitivities(State(), Kernel());
  EXPECT_GT(std::fabs(res.dConvexity - convexity), 1.0);
}

}  // namespace

// The pricing kernel and its slope against a slow reference: every cash flow
// of the bond discounted one by one in long double. Near a yield of 0 the
// closed forms divide by powers of 1 - b; written in their stable form they
// must keep the precision of the direct sum there, at 0 itself and below it.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "engine/direct_sum.h"
#include "engine/kernel_fixture.h"
#include "engine/pricing.h"
#include "engine/sensitivities.h"
#include "status/status.h"

namespace {

struct Bond {
  const char *name;
  int m;
  int N;
  double K;   // equal instalments of the principal, on the last K coupon dates
  double f;   // periods to the next coupon
  double h;   // call date within its period
  double A;   // added to the next coupon
  double Ac;  // accrued interest paid with the principal
  double R;
  double Ca;  // annual coupon
};

// The bond's flows, priced at the yield y (percent at coupon frequency).
DirectValue DirectSum(const Bond &b, double y) {
  const CashFlowBond flows{b.m, b.N, b.K, b.A, b.R, b.Ca, b.h, b.Ac};
  return CompoundedSum(flows, static_cast<long double>(y) / 100.0L / b.m, b.f);
}

class KernelReferenceTest : public KernelFixture {
 protected:
  void Place(const Bond &b) {
    arg.iCouponsPerAnnum = b.m;
    res.iCouponsLeft = b.N;
    State().dRedemptionInstalments = b.K;
    State().dPeriodsToNext = b.f;
    State().dCallFraction = b.h;
    State().dCouponAdjustment = b.A;
    State().dCallAccrued = b.Ac;
    State().dRedemptionAmount = b.R;
    State().dAnnualCoupon = b.Ca;
  }
};

// Bonds of each shape the set-up produces: bullets with odd first coupons and
// calls, zero coupons, instalments (K = N, and a few instalments at the end),
// an annuity's level payments without principal, long monthly bonds.
const Bond kBonds[] = {
    {"semi-annual bullet", 2, 10, 1, 0.5, 0, 0, 0, 100, 5},
    {"annual bullet on a coupon date", 1, 30, 1, 1.0, 0, 0, 0, 100, 1},
    {"monthly 50 years", 12, 600, 1, 0.3, 0, 0, 0, 100, 3},
    {"zero coupon 50 years", 2, 100, 1, 0.8, 0, 0, 0, 100, 0},
    {"odd first coupon", 4, 17, 1, 0.2, 0, -0.7, 0, 100, 8},
    {"call between coupon dates", 2, 6, 1, 0.4, 0.26, 0, 0.64, 101, 4.5},
    {"one coupon left", 2, 1, 1, 0.3, 0, 0, 0, 100, 5},
    {"instalments annual 30", 1, 30, 30, 1.0, 0, 0, 0, 100, 5},
    {"instalments quarterly 31", 4, 31, 31, 0.6, 0, 0, 0, 100, 20},
    {"instalments semi-annual 40", 2, 40, 40, 0.5, 0, 0.3, 0, 100, 3},
    {"two instalments", 2, 6, 2, 0.4, 0, 0, 0, 100, 7},
    {"callable instalments", 2, 8, 8, 0.7, 0.4, 0, 0.9, 101, 6},
    {"instalments monthly 600", 12, 600, 600, 0.1, 0, 0, 0, 100, 2},
    {"annuity", 12, 360, 1, 0.5, 0, 0, 0, 0, 8.4},
};

// Yields at coupon frequency, percent: through 0 from both sides, down to
// the deeply negative and up to the high.
const double kYields[] = {-60, -20, -5, -1, -0.01, -1e-6, -1e-9, -1e-13, 0, 1e-13, 1e-9,
                          1e-6, 0.001, 0.01, 0.5, 1, 3, 5, 10, 20, 45};

TEST_F(KernelReferenceTest, PriceAndSlopeMatchTheDirectSum) {
  for (const Bond &b : kBonds) {
    SCOPED_TRACE(b.name);
    Place(b);
    for (double y : kYields) {
      SCOPED_TRACE(y);
      const DirectValue ref = DirectSum(b, y);
      if (!(ref.price < 1e300L)) continue;  // beyond a double
      // Rounding grows with the number of flows: about N units in the last
      // place of the direct sum, far below the eps / (1 - b) of the
      // textbook forms near 0.
      const KernelPriceAndSlope p = KernelAibdPriceAndSlope(Kernel(), y);
      ASSERT_TRUE(std::isfinite(p.P));
      const double price = p.P, slope = p.slope;
      EXPECT_NEAR(price, static_cast<double>(ref.price), 1e-15 * b.N * static_cast<double>(ref.price));
      EXPECT_NEAR(slope, static_cast<double>(ref.slope), 1e-15 * b.N * static_cast<double>(ref.slope));
      // The kernel behind the price function and the slope function is the
      // same evaluation.
      EXPECT_EQ(PriceFromYield(State(), Kernel(), y, YT_AIBD), price);
      KernelAibdPriceWithSlope(Kernel(), y, State().dPriceDerivative);
      EXPECT_EQ(State().dPriceDerivative, slope);
    }
  }
}

// At b = 1 every sum is its count: the price is the sum of the cash flows.
TEST_F(KernelReferenceTest, PriceAtZeroIsTheSumOfTheCashFlows) {
  for (const Bond &b : kBonds) {
    SCOPED_TRACE(b.name);
    Place(b);
    // Coupons: N full ones less those the instalments take off,
    // F (K - 1) / 2 in all; the principal and the call accrued once.
    const double F = b.Ca / b.m;
    const double sum = b.A + F * (b.N - (b.K - 1) / 2.0) + b.R + b.Ac;
    EXPECT_NEAR(PriceFromYield(State(), Kernel(), 0.0, YT_AIBD), sum, 1e-13 * sum);
  }
}

}  // namespace

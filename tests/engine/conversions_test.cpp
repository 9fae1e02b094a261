// The compounding conversions against a reference in extended precision:
// accurate to a few units in the last place for every whole-number frequency,
// small yields included, where a difference from 1 would lose the digits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/pricing.h"

namespace {

long double ReferenceAnnualToPeriodic(long double y, int n) {
  return n * 100.0L * std::expm1(std::log1p(y / 100.0L) / n);
}

long double ReferencePeriodicToAnnual(long double y, int n) {
  return 100.0L * std::expm1(n * std::log1p(y / 100.0L / n));
}

// A few units in the last place of a double.
constexpr double kAllowance = 4e-15;

double RelativeError(double got, long double wanted) {
  return static_cast<double>(std::fabs((static_cast<long double>(got) - wanted) / wanted));
}

TEST(CompoundingConversions, AccurateForEveryFrequencyAndSize) {
  const int frequencies[] = {1, 2, 3, 4, 6, 12};
  const double yields[] = {1e-9, 1e-6, 0.001, 0.5, 2.0,  5.0,
                           37.5, 400.0, -0.001, -3.0, -50.0, -99.0};
  for (int n : frequencies) {
    for (double y : yields) {
      SCOPED_TRACE(testing::Message() << "n " << n << " y " << y);
      EXPECT_LE(RelativeError(AnnualToPeriodic(y, n), ReferenceAnnualToPeriodic(y, n)), kAllowance);
      // The periodic rate must stay above -100 n.
      EXPECT_LE(RelativeError(PeriodicToAnnual(y, n), ReferencePeriodicToAnnual(y, n)), kAllowance);
    }
  }
}

TEST(CompoundingConversions, BoundsAndValuesOutsideTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  for (int n : {1, 2, 3, 4, 6, 12}) {
    SCOPED_TRACE(testing::Message() << "n " << n);
    // Losing everything within the year is losing everything in each period.
    EXPECT_DOUBLE_EQ(AnnualToPeriodic(-100.0, n), -100.0 * n);
    EXPECT_DOUBLE_EQ(PeriodicToAnnual(-100.0 * n, n), -100.0);
    // No real rate below those (a cube root would give one).
    EXPECT_TRUE(std::isnan(AnnualToPeriodic(-150.0, n)));
    EXPECT_TRUE(std::isnan(PeriodicToAnnual(-150.0 * n, n)));
    EXPECT_TRUE(std::isnan(AnnualToPeriodic(std::nan(""), n)));
    EXPECT_EQ(AnnualToPeriodic(inf, n), inf);
    EXPECT_EQ(PeriodicToAnnual(inf, n), inf);
    // Growth beyond the range of a double is infinite, not a number.
    if (n == 1) {
      EXPECT_NEAR(PeriodicToAnnual(1e305, n), 1e305, 1e293);
    } else {
      EXPECT_EQ(PeriodicToAnnual(1e305, n), inf);
    }
    EXPECT_GT(AnnualToPeriodic(1e300, n), 0.0);
  }
}

}  // namespace

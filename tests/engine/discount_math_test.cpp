// The series for the discount factor's exp, expm1 and log1p: within one
// unit in the last place of a long double reference on their intervals, and
// exactly the maths library's results outside them.
#include "engine/discount_math.h"
#include "engine/geometric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Function {
  const char *name;
  double (*series)(double);
  long double (*reference)(long double);
  double (*library)(double);
  double bound;     // the series' interval is |x| <= bound (or < for expm1)
  bool openBound;   // the bound itself goes to the library
};

const Function kFunctions[] = {
    {"Log1p", discount_math::Log1p, [](long double x) { return log1pl(x); },
     [](double x) { return std::log1p(x); }, 0.125, false},
    {"Exp", discount_math::Exp, [](long double x) { return expl(x); },
     [](double x) { return std::exp(x); }, 0.125, false},
    {"Expm1", discount_math::Expm1, [](long double x) { return expm1l(x); },
     [](double x) { return std::expm1(x); }, 0.5, true},
};

// |got - ref| in units in the last place of the double nearest ref; the
// long double reference carries 11 bits more than a double.
double UlpError(double got, long double ref) {
  if (ref == 0.0L) return got == 0.0 ? 0.0 : std::numeric_limits<double>::infinity();
  int e = 0;
  std::frexp(static_cast<double>(ref), &e);  // |ref| in [2^(e-1), 2^e)
  const long double ulp = std::ldexp(1.0L, e - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

bool SameBits(double a, double b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Arguments across the interval: uniform over it, and log-uniform down to
// 2^-60 of the bound so that the small arguments of low yields and short
// stubs are dense too; both signs, the bound and its neighbours.
std::vector<double> ArgumentsWithin(const Function &fn) {
  std::mt19937_64 rng(20261221);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_real_distribution<double> octaves(0.0, 60.0);
  std::vector<double> xs;
  const double top = fn.openBound ? std::nextafter(fn.bound, 0.0) : fn.bound;
  for (int i = 0; i < 200000; ++i) {
    const double scale = i % 2 == 0 ? 1.0 : std::exp2(-octaves(rng));
    xs.push_back(top * unit(rng) * scale);
  }
  for (double x : {top, std::nextafter(top, 0.0), 1e-300, 4.9e-324, 1e-17, 1e-9}) {
    xs.push_back(x);
    xs.push_back(-x);
  }
  // Where a result lies just below a power of two the rounding of each
  // step weighs double: z^2 (1/2 + z T) for expm1 gave 1.01 ulp here, an
  // argument random sampling meets about once in 1e8.
  for (double x : {0x1.9be4705ebe373p-2}) {
    if (std::fabs(x) <= top) xs.push_back(x);
  }
  return xs;
}

TEST(DiscountMath, WithinOneUlpOnTheSeriesInterval) {
  for (const Function &fn : kFunctions) {
    SCOPED_TRACE(fn.name);
    double worst = 0.0;
    double worstAt = 0.0;
    for (double x : ArgumentsWithin(fn)) {
      const double err = UlpError(fn.series(x), fn.reference(x));
      if (err > worst) {
        worst = err;
        worstAt = x;
      }
    }
    // The library's own worst cases on these arguments are 0.51 (exp),
    // 0.58 (log1p) and 0.88 ulp (expm1).
    EXPECT_LT(worst, 1.0) << "at " << worstAt;
  }
}

TEST(DiscountMath, ExactWhereTheValueIsExact) {
  EXPECT_EQ(discount_math::Log1p(0.0), 0.0);
  EXPECT_TRUE(std::signbit(discount_math::Log1p(-0.0)));
  EXPECT_EQ(discount_math::Exp(0.0), 1.0);
  EXPECT_EQ(discount_math::Exp(-0.0), 1.0);
  EXPECT_EQ(discount_math::Expm1(0.0), 0.0);
}

TEST(DiscountMath, OutsideTheIntervalTheLibraryAnswers) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Function &fn : kFunctions) {
    SCOPED_TRACE(fn.name);
    const double beyond = fn.openBound ? fn.bound : std::nextafter(fn.bound, inf);
    for (double x : {beyond, -beyond, 0.75, -0.75, 1.0, -1.0, -0.999, 3.0, 40.0, 709.9, 710.0,
                     -745.2, -800.0, 1e300, -1e300, inf, -inf, nan}) {
      SCOPED_TRACE(x);
      EXPECT_TRUE(SameBits(fn.series(x), fn.library(x)));
    }
    // A bound set too wide keeps the series accurate a little beyond it and
    // mostly on the library's bit, so single points miss it: sweep the
    // band up to four times the bound on both sides.
    std::mt19937_64 rng(1221);
    std::uniform_real_distribution<double> band(fn.bound, 4.0 * fn.bound);
    int differing = 0;
    double firstAt = 0.0;
    for (int i = 0; i < 20000; ++i) {
      const double x = i % 2 == 0 ? band(rng) : -band(rng);
      if (!SameBits(fn.series(x), fn.library(x)) && ++differing == 1) firstAt = x;
    }
    EXPECT_EQ(differing, 0) << "first at " << firstAt;
  }
}

// The weighted sum S1 = sum_{i<n} i b^i of a bullet bond's slope from S and
// b^(n-1), where the phi form hands over to it ((n - 1) |L| = 1/8) and
// beyond, up to |L| = 1, both signs of the yield, against a long double sum: the
// difference S - n b^(n-1) loses digits as (n - 1) |L| falls, so its worst
// lies at the switch.
TEST(GeometricSums, WeightedSumFromTheValueWithin1e14) {
  double worst = 0.0;
  for (int n : {2, 3, 6, 10, 20, 60, 100, 360, 600}) {
    for (double a : {0.125, 0.13, 0.2, 0.5, 1.0, 3.0, 8.0}) {  // (n - 1) |L|
      if (a > n - 1) continue;
      for (double sign : {-1.0, 1.0}) {
        SCOPED_TRACE(::testing::Message() << "n " << n << ", (n - 1) L " << sign * a);
        // x the yield per period whose L = -log1p(x) is sign * a / (n - 1).
        const double x = std::expm1(-sign * a / (n - 1));
        const double L = -discount_math::Log1p(x);
        const double e1 = -x * (1.0 / (1.0 + x));
        const double z = n * L;
        const double en = std::fabs(z) < 0.5 ? discount_math::Expm1(z) : std::exp(z) - 1.0;
        const double pn = std::fabs(z) < 0.5 ? 1.0 + en : std::exp(z);
        const double S = geometric::Sum(n, L, e1, en);
        const double bn1 = pn / (1.0 + e1);
        const long double b = 1.0L / (1.0L + x);
        long double ref = 0.0L, p = 1.0L;
        for (int i = 0; i < n; ++i, p *= b) ref += i * p;
        if (!(ref < 1e300L)) continue;
        const double got = geometric::WeightedSum(n, L, e1, en, S, bn1);
        const double err = static_cast<double>(std::fabs((got - ref) / ref));
        EXPECT_LT(err, 1e-14);
        if (err > worst) worst = err;
      }
    }
  }
  // Below the switch the phi form answers, bit for bit.
  const double x = std::expm1(0.12 / 19.0);
  const double L = -discount_math::Log1p(x);
  const double e1 = -x * (1.0 / (1.0 + x));
  const double en = discount_math::Expm1(20.0 * L);
  EXPECT_TRUE(SameBits(geometric::WeightedSum(20.0, L, e1, en, en / e1, (1.0 + en) / (1.0 + e1)),
                       geometric::WeightedSum(20.0, L, e1, en)));
  RecordProperty("worst", std::to_string(worst));
}

}  // namespace

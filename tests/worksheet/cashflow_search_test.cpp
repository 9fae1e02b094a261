// Tests of the cash-flow yield search on streams where Newton's steps alone
// fail: mixed signs, long accounts, flows close together, yields from -95 %
// to thousands of percent, and amounts in any currency unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "belvane/belvane.h"
#include "status/status.h"
#include "worksheet/cashflow.h"

namespace {

constexpr StatusCode kOK = kStatusOK;

struct Stream {
  std::vector<double> t;  // years
  std::vector<double> a;  // amounts
};

// The annual-compounding present value, in long double: the reference the
// library's sum is held to.
long double ReferenceValue(const Stream &s, long double y) {
  const long double L = std::log1p(y / 100.0L);
  long double pv = 0.0L;
  for (std::size_t j = 0; j < s.t.size(); ++j) pv += s.a[j] * std::exp(-L * s.t[j]);
  return pv;
}

// The same with whole years compounded and the rest at simple interest.
long double ReferenceMoneyMarketValue(const Stream &s, long double y) {
  const long double L = std::log1p(y / 100.0L);
  long double pv = 0.0L;
  for (std::size_t j = 0; j < s.t.size(); ++j) {
    const long double k = std::trunc(static_cast<long double>(s.t[j]));
    pv += s.a[j] * std::exp(-L * k) / (1.0L + (s.t[j] - k) * y / 100.0L);
  }
  return pv;
}

FpArrayPtr Column(const std::vector<double> &v) {
  FpArrayPtr c = NewFpArray(static_cast<int>(v.size()), 1);
  for (std::size_t j = 0; j < v.size(); ++j) FpValues(c.get())[j] = v[j];
  return c;
}

struct Solved {
  bool ok;
  double y;
  StatusCode status;
};

Solved Solve(const Stream &s, double price, int yieldType, double aibdYield = 0.0) {
  const FpArrayPtr times = Column(s.t);
  const FpArrayPtr flows = Column(s.a);
  BondResults R{};
  R.dAIBDYield = aibdYield;
  double S = 0.0;
  // The MMKT search steps with the AIBD slope at the AIBD yield.
  if (yieldType == YT_MMKT) CashFlowPresentValue(aibdYield, &S, times.get(), flows.get(), YT_AIBD);
  SetStatus("OK;0");
  const bool ok = CashFlowSolveYield(price, &S, times.get(), flows.get(), &R, yieldType) == 1;
  return {ok, yieldType == YT_MMKT ? R.dMMKTYield : R.dAIBDYield, LastStatus()};
}

// The price test the search promises: 1e-6 of the price, or of a thousandth
// of the largest amount where the flows net out, plus the sum's own rounding.
double Tolerance(const Stream &s, double price, double y) {
  double size = 0.0;
  long double magnitude = std::fabs(price);
  const long double L = std::log1p(y / 100.0L);
  for (std::size_t j = 0; j < s.a.size(); ++j) {
    size = std::fmax(size, std::fabs(s.a[j]));
    magnitude += std::fabs(s.a[j]) * std::exp(-L * s.t[j]);
  }
  return 1e-6 * std::fmax(std::fabs(price), 1e-3 * size) +
         256.0 * 2.220446049250313e-16 * static_cast<double>(magnitude);
}

Stream Bond(int years, double coupon) {
  Stream s;
  for (int k = 1; k <= 2 * years; ++k) {
    s.t.push_back(0.5 * k);
    s.a.push_back(coupon / 2.0 + (k == 2 * years ? 100.0 : 0.0));
  }
  return s;
}

// Deposits of `deposit` every `step` years after the first (paid as the
// price), then one withdrawal that makes the account earn y.
Stream Account(int deposits, double step, double deposit, double y, double &price) {
  Stream s;
  for (int k = 1; k < deposits; ++k) {
    s.t.push_back(k * step);
    s.a.push_back(-deposit);
  }
  const double end = deposits * step;
  s.t.push_back(end);
  s.a.push_back(0.0);
  price = deposit;
  // The withdrawal W with price = PV(deposits) + W (1 + y)^-end.
  const double withdrawal =
      static_cast<double>((price - ReferenceValue(s, y)) * std::pow(1.0L + y / 100.0L, end));
  s.a.back() = withdrawal;
  return s;
}

TEST(CashFlowSearch, StreamsWhoseYieldNewtonAloneMisses) {
  struct Case {
    const char *name;
    Stream s;
    double y;  // the yield the price was made at, percent
  };
  std::vector<Case> cases;
  // Ordinary bonds at yields far above the start of 14 %: the steps from
  // below must not leap to a bracket end that no trial has seen.
  for (double y : {23.0, 36.0, 43.0, 100.0, 266.0, 1000.0, 5000.0}) {
    cases.push_back({"10-year 5 % bond", Bond(10, 5.0), y});
    cases.push_back({"30-year 5 % bond", Bond(30, 5.0), y});
  }
  // Deep negative yields.
  for (double y : {-50.0, -80.0, -95.0}) cases.push_back({"10-year 5 % bond", Bond(10, 5.0), y});
  // A few flows close together, at high yields.
  for (double y : {120.0, 5000.0}) {
    cases.push_back({"three flows within days", {{0.01, 0.012, 0.015}, {30.0, 30.0, 40.0}}, y});
    cases.push_back({"two flows within 0.3 years", {{0.1, 0.3}, {5.0, 105.0}}, y});
  }
  // Savings accounts: mixed signs, the yield found from far away.
  for (const auto &[name, deposits, step, y] :
       std::vector<std::tuple<const char *, int, double, double>>{
           {"12 monthly deposits, one withdrawal", 12, 1.0 / 12.0, -76.1},
           {"12 monthly deposits, one withdrawal", 12, 1.0 / 12.0, -91.5},
           {"67 deposits over 24 years", 67, 24.0 / 67.0, 2.29},
           {"40 quarterly deposits", 40, 0.25, 7.5}}) {
    double price = 0.0;
    Stream s = Account(deposits, step, 100.0, y, price);
    cases.push_back({name, s, y});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " at " << c.y << " %");
    // The price is the present value at the case's yield (an account's first
    // deposit is its price by construction, and equals that value).
    const double price = static_cast<double>(ReferenceValue(c.s, c.y));
    const Solved r = Solve(c.s, price, YT_AIBD);
    ASSERT_TRUE(r.ok) << "status " << r.status;
    EXPECT_EQ(r.status, kOK);
    EXPECT_NEAR(r.y, c.y, 1e-6 * std::fmax(1.0, std::fabs(c.y)));

    // The money-market yield of the same stream from its own present value.
    const double mmPrice = static_cast<double>(ReferenceMoneyMarketValue(c.s, c.y));
    const Solved m = Solve(c.s, mmPrice, YT_MMKT, r.y);
    ASSERT_TRUE(m.ok) << "status " << m.status;
    EXPECT_NEAR(m.y, c.y, 1e-6 * std::fmax(1.0, std::fabs(c.y)));
  }
}

TEST(CashFlowSearch, TheCurrencyUnitChangesNoYield) {
  // Powers of two scale every sum exactly, so the trials are the same bit
  // for bit; a factor of 1000 rounds each amount, so the yields agree to
  // the search's tolerance.
  double accountPrice = 0.0;
  const Stream streams[] = {Bond(10, 5.0), Account(12, 1.0 / 12.0, 100.0, -76.1, accountPrice),
                            {{0.01, 0.012, 0.015}, {30.0, 30.0, 40.0}}};
  for (const Stream &s : streams) {
    for (double y : {-60.0, 4.0, 43.0, 900.0}) {
      SCOPED_TRACE(testing::Message() << s.t.size() << " flows at " << y << " %");
      const double price = static_cast<double>(ReferenceValue(s, y));
      const Solved base = Solve(s, price, YT_AIBD);
      ASSERT_TRUE(base.ok);
      for (double scale : {1024.0, 1.0 / 1024.0, 1e3, 1e-3}) {
        Stream scaled = s;
        for (double &a : scaled.a) a *= scale;
        const Solved r = Solve(scaled, price * scale, YT_AIBD);
        ASSERT_TRUE(r.ok) << "scale " << scale;
        if (std::exp2(std::round(std::log2(scale))) == scale) {
          EXPECT_EQ(r.y, base.y) << "scale " << scale;
        } else {
          EXPECT_NEAR(r.y, base.y, 1e-6 * std::fmax(1.0, std::fabs(y))) << "scale " << scale;
        }
      }
    }
  }
}

TEST(CashFlowSearch, EveryRandomStreamWithASignChangeSolves) {
  // Random streams of both signs, each priced at a yield drawn uniformly in
  // ln(1 + y) over (-99 %, 10,000 %): the present value less the price then
  // changes sign there, so the search must find a yield (not necessarily
  // that one, where the stream has several) meeting its tolerance.
  std::mt19937_64 rng(20270102);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int solved = 0;
  for (int n = 0; n < 3000; ++n) {
    Stream s;
    const int flows = 1 + static_cast<int>(unit(rng) * 30);
    const double horizon = unit(rng) < 0.3 ? 1.0 : 40.0;
    const bool mixed = unit(rng) < 0.4;
    for (int j = 0; j < flows; ++j) {
      s.t.push_back(horizon * unit(rng));
      const double amount = 1.0 + 200.0 * unit(rng);
      s.a.push_back(mixed && unit(rng) < 0.5 ? -amount : amount);
    }
    const double y = 100.0 * std::expm1(std::log(0.01) + unit(rng) * (std::log(101.0) - std::log(0.01)));
    const double price = static_cast<double>(ReferenceValue(s, y));
    if (!std::isfinite(price)) continue;
    SCOPED_TRACE(testing::Message() << "stream " << n << ", " << flows << " flows, yield " << y);
    const Solved r = Solve(s, price, YT_AIBD);
    ASSERT_TRUE(r.ok) << "status " << r.status;
    const double residual = static_cast<double>(ReferenceValue(s, r.y)) - price;
    EXPECT_LE(std::fabs(residual), Tolerance(s, price, r.y));

    // The money-market present value at the same yield, from the AIBD
    // yield found.
    const double mmPrice = static_cast<double>(ReferenceMoneyMarketValue(s, y));
    if (std::isfinite(mmPrice)) {
      const Solved m = Solve(s, mmPrice, YT_MMKT, r.y);
      ASSERT_TRUE(m.ok) << "MMKT, status " << m.status;
      const double mmResidual = static_cast<double>(ReferenceMoneyMarketValue(s, m.y)) - mmPrice;
      EXPECT_LE(std::fabs(mmResidual), Tolerance(s, mmPrice, m.y));
    }
    ++solved;
  }
  EXPECT_GT(solved, 2500);
}

}  // namespace

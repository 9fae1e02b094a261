// Every call's status is its own: the exported functions give the same value
// and status whatever failed before them on the thread, and a failure never
// reports status 0. Then the solver cases that once failed although their
// answer exists, each with its sound result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/bond_test_support.h"

namespace {

constexpr StatusCode kOK = kStatusOK;
constexpr StatusCode kCannotPrice = kStatusCannotPrice;

double Serial(int year, int month, int day) { return CalDateToSerial(MakeDate(day, month, year)); }

struct Outcome {
  double value;
  StatusCode status;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A ten-year bond of 5 % paying twice a year, valued on a coupon date.
BondInputs TenYearBond() {
  return PlainBondInputs(Serial(2024, 1, 15), 2.0, 5.0, Serial(2034, 1, 15), 100.0, 4.0);
}

// The callable zero-coupon bond with a blank call price: priced to a call
// that repays nothing, no yield gives it a price of 99.
BondInputs CallableZeroWithBlankCallPrice() {
  BondInputs b = PlainBondInputs(Serial(2000, 3, 15), 1.0, 0.0, Serial(4228, 12, 15), 100.0, 4.0);
  b.INST_TYPE = 4.0;
  b.MMKT_DPA = 360.0;
  b.CALL_DATE = Serial(2101, 12, 30);
  return b;
}

// The true yield of the ten-year bond at an AIBD yield of 5 %, with `cpa`
// coupons a year (5 is no frequency), and its forward price `days` after
// the value date (3,700 is after maturity).
double TrueYieldOfTenYearBond(double cpa) {
  const BondInputs b = TenYearBond();
  return KVB_TRUE_YIELD(0, 5.0, b.VALUE_DATE, cpa, b.COUPON, b.MAT_DATE, b.REDEM_PRICE, b.ACC_TYPE,
                        4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
}

double ForwardPriceOfTenYearBond(double days) {
  const BondInputs b = TenYearBond();
  return KVB_FORWARD_PRICE(b.VALUE_DATE + days, 3.0, 0, 5.0, b.VALUE_DATE, b.CPA, b.COUPON,
                           b.MAT_DATE, b.REDEM_PRICE, b.ACC_TYPE, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, nullptr);
}

// Calls that leave each kind of failing status on the thread.
const std::vector<std::pair<const char *, std::function<void()>>> &EarlierFailures() {
  static const std::vector<std::pair<const char *, std::function<void()>>> calls = {
      {"a successful call", [] { Omnivar2(7, 0, 5.0, SemiAnnualBond()); }},
      {"no yield (C;0)", [] { Omnivar2(0, 7, -5.0, SemiAnnualBond()); }},
      {"no coupon left (C;1)",
       [] {
         BondInputs b = SemiAnnualBond();
         b.VALUE_DATE = b.MAT_DATE;
         Omnivar2(7, 0, 5.0, b);
       }},
      {"a yield below the kernel's (C;2)", [] { Omnivar2(7, 0, -99.9, SemiAnnualBond()); }},
      {"bad data (D;1)", [] { Omnivar2(0, 7, 0.0, SemiAnnualBond()); }},
      {"bad return type (D;2)", [] { Omnivar2(40, 0, 5.0, SemiAnnualBond()); }},
      {"bad driving type (D;3)", [] { Omnivar2(7, 12, 5.0, SemiAnnualBond()); }},
      {"bad frequency (D;6)",
       [] {
         BondInputs b = SemiAnnualBond();
         b.CPA = 5.0;
         Omnivar2(7, 0, 5.0, b);
       }},
      {"bad money-market basis (D;7)",
       [] {
         BondInputs b = SemiAnnualBond();
         b.MMKT_DPA = 300.0;
         Omnivar2(7, 0, 5.0, b);
       }},
      {"no maturity (D;9)",
       [] {
         BondInputs b = SemiAnnualBond();
         b.MAT_DATE = 0.0;
         Omnivar2(7, 0, 5.0, b);
       }},
      {"too few values in a range (IF;0)",
       [] {
         FpArrayPtr a = MakeRange(1, 3, {kValueDate, 2.0, 6.0});
         KVB_YC_OMNV_RANGE(0, 5.0, a.get());
       }},
      {"a cash-flow yield that does not exist (C;0)",
       [] {
         FpArrayPtr t = MakeRange(2, 1, {1.0, 2.0});
         FpArrayPtr a = MakeRange(2, 1, {5.0, 105.0});
         KVB_YC_CF_RANGE(7, -50.0, t.get(), a.get());
       }},
      {"a bill discount above the maximum", [] { KVB_EQ_BOND_YIELD(120.0, kValueDate, kValueDate + 90); }},
  };
  return calls;
}

// The exported functions, each on an input that succeeds and on one that
// fails, as (value, status) pairs.
const std::vector<std::pair<const char *, std::function<Outcome()>>> &Calls() {
  // The status as a C caller reads it.
  auto status = [](double v) { return Outcome{v, KVB_LAST_STATUS()}; };
  static const std::vector<std::pair<const char *, std::function<Outcome()>>> calls = {
      {"single value, price", [=] { return status(Omnivar2(7, 0, 5.0, SemiAnnualBond())); }},
      {"single value, status", [=] { return status(Omnivar2(27, 7, 99.0, TenYearBond())); }},
      {"single value, callable zero without call price",
       [=] { return status(Omnivar2(7, 7, 99.0, CallableZeroWithBlankCallPrice())); }},
      {"single value, return type 27 of the callable zero",
       [=] { return status(Omnivar2(27, 7, 99.0, CallableZeroWithBlankCallPrice())); }},
      {"straight, unreachable price",
       [=] {
         const BondInputs b = TenYearBond();
         return status(KVB_YC_STRAIGHT(0, 7, 1e30, b.VALUE_DATE, b.CPA, b.COUPON, b.MAT_DATE,
                                       b.REDEM_PRICE, b.ACC_TYPE));
       }},
      {"range, cell 27 of the callable zero",
       [] {
         const double *c = FpValues(Omn2Range(7, 99.0, CallableZeroWithBlankCallPrice()));
         return Outcome{c[7], static_cast<StatusCode>(c[27])};
       }},
      {"range, cell 27 of a bond",
       [] {
         const double *c = FpValues(Omn2Range(7, 101.0, TenYearBond()));
         return Outcome{c[0], static_cast<StatusCode>(c[27])};
       }},
      {"cash flows, no arrays",
       [] {
         const double *c = FpValues(KVB_YC_CF_RANGE(0, 5.0, nullptr, nullptr));
         return Outcome{c[7], LastStatus()};
       }},
      {"cash flows",
       [=] {
         FpArrayPtr f = MakeRange(2, 2, {kValueDate + 365, 5.0, kValueDate + 730, 105.0});
         return status(KVB_YC_CF(0, 7, 99.0, f.get(), kValueDate));
       }},
      {"true yield", [=] { return status(TrueYieldOfTenYearBond(2.0)); }},
      {"true yield of a bond that fails", [=] { return status(TrueYieldOfTenYearBond(5.0)); }},
      {"forward price", [=] { return status(ForwardPriceOfTenYearBond(30.0)); }},
      {"forward price after maturity", [=] { return status(ForwardPriceOfTenYearBond(3700.0)); }},
      {"bill yield", [=] { return status(KVB_EQ_BOND_YIELD(4.0, kValueDate, kValueDate + 91)); }},
      {"bill yield without value date", [=] { return status(KVB_EQ_BOND_YIELD(4.0, 0.0, kValueDate)); }},
  };
  return calls;
}

TEST(FailureStatus, EveryCallReportsItsOwnOutcomeWhateverCameBefore) {
  for (const auto &[name, call] : Calls()) {
    SCOPED_TRACE(name);
    SetStatus("OK;0");
    const Outcome alone = call();
    // A failure reports a failing status; a 0 with status 0 is an answer.
    if (alone.status == kOK) {
      EXPECT_TRUE(std::isfinite(alone.value));
    }
    for (const auto &[before, failing] : EarlierFailures()) {
      SCOPED_TRACE(testing::Message() << "after " << before);
      failing();
      const Outcome after = call();
      EXPECT_EQ(after.status, alone.status);
      EXPECT_TRUE(SameBits(after.value, alone.value)) << after.value << " against " << alone.value;
    }
  }
}

TEST(FailureStatus, CCallersReadTheStatusAndItsMessage) {
  SetStatus("D;7");
  EXPECT_EQ(KVB_LAST_STATUS(), kStatusBadMoneyMarketBasis);
  EXPECT_STREQ(KVB_STATUS_MESSAGE(519), "Bad MMKT DPA");
  EXPECT_STREQ(KVB_STATUS_MESSAGE(0), "OK");
  EXPECT_STREQ(KVB_STATUS_MESSAGE(-5), "Unknown Error");
  // The bill yield's failure is readable only so.
  EXPECT_EQ(KVB_EQ_BOND_YIELD(4.0, 0.0, kValueDate), 0.0);
  EXPECT_EQ(KVB_LAST_STATUS(), kStatusBadValueDate);
  EXPECT_EQ(KVB_EQ_BOND_YIELD(4.0, kValueDate, kValueDate + 91) != 0.0, true);
  EXPECT_EQ(KVB_LAST_STATUS(), 0);
}

TEST(FailureStatus, TheCallableZeroWithoutCallPriceFails) {
  SetStatus("OK;0");
  EXPECT_EQ(Omnivar2(7, 7, 99.0, CallableZeroWithBlankCallPrice()), 0.0);
  EXPECT_NE(LastStatus(), kOK);
}

TEST(FailureStatus, RandomBondsGiveTheSameRowAfterAnyFailure) {
  // Bonds of every kind with blanks where a sheet leaves them, driven by
  // prices and yields that may or may not have an answer: each row, status
  // included, is the same bit for bit whatever failed before it.
  std::mt19937_64 rng(24);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto &failures = EarlierFailures();
  for (int n = 0; n < 2000; ++n) {
    const double value = Serial(2000, 1, 1) + std::floor(unit(rng) * 9000);
    const double years = unit(rng) < 0.1 ? 200.0 * unit(rng) : 30.0 * unit(rng);
    BondInputs b = PlainBondInputs(value, std::vector<double>{1, 2, 4, 12}[n % 4],
                                   unit(rng) < 0.2 ? 0.0 : 10.0 * unit(rng),
                                   value + std::floor(1.0 + years * 365.25), 100.0,
                                   std::floor(unit(rng) * 8));
    b.INST_TYPE = std::floor(unit(rng) * 6);
    b.MMKT_DPA = std::vector<double>{360, 365, 366}[n % 3];
    if (unit(rng) < 0.3) b.CALL_DATE = value + std::floor(1.0 + unit(rng) * (b.MAT_DATE - value));
    if (b.CALL_DATE != 0.0 && unit(rng) < 0.5) b.CALL_PRICE = 100.0 + 5.0 * unit(rng);
    b.FRN_SHORT = 3.0;
    b.FRN_LONG = 3.5;
    const int16_t drive = static_cast<int16_t>(std::vector<int>{0, 2, 7, 8}[n % 4]);
    const double driving = drive == 7 || drive == 8 ? 300.0 * unit(rng) : 400.0 * unit(rng) - 50.0;
    SCOPED_TRACE(testing::Message() << "bond " << n);
    SetStatus("OK;0");
    const double *alone = FpValues(Omn2Range(drive, driving, b));
    const std::vector<double> expected(alone, alone + kRangeCells);
    if (expected[27] == 0.0) {
      for (double cell : expected) EXPECT_TRUE(std::isfinite(cell));
    }
    failures[n % failures.size()].second();
    const double *after = FpValues(Omn2Range(drive, driving, b));
    for (int k = 0; k < kRangeCells; ++k) {
      EXPECT_TRUE(SameBits(after[k], expected[k])) << "cell " << k;
    }
  }
}

// Yields that exist, found: each case was once a failure or a wrong number.
TEST(SolverReproductions, EveryYieldThatExistsIsFound) {
  const BondInputs ten = TenYearBond();

  // The money-market solve inside a run driven by a high yield: a coupon of
  // 0.01 % at 90 % is worth 0.176 per 100, and its money-market yield
  // prices back to it.
  {
    BondInputs b = ten;
    b.COUPON = 0.01;
    const double *c = FpValues(Omn2Range(0, 90.0, b));
    ASSERT_EQ(c[27], 0.0);
    EXPECT_NEAR(c[8], 0.176296, 1e-6);
    const double *back = FpValues(Omn2Range(2, c[2], b));
    ASSERT_EQ(back[27], 0.0);
    EXPECT_NEAR(back[8], c[8], 1e-8 * c[8]);
  }

  // Bills worth a fraction of their face: the simple yield is the closed
  // form (100 - P) / P x 360 / 62 x 100 on actual/360 over 62 days, so the
  // AIBD solve that comes first must succeed for every price.
  for (double price : {0.0914, 1.0, 7.1, 7.2, 7.3, 50.0, 99.9}) {
    SCOPED_TRACE(testing::Message() << "bill at " << price);
    SetStatus("OK;0");
    const double simple = KVB_YC_STRAIGHT(3, 7, price, Serial(1999, 3, 31), 1, 0.0,
                                          Serial(1999, 6, 1), 100.0, 2);
    EXPECT_EQ(LastStatus(), kOK);
    const double expected = (100.0 - price) / price * 360.0 / 62.0 * 100.0;
    EXPECT_NEAR(simple, expected, 1e-9 * expected);
  }

  // Cash-flow yields at high yields: the bond's flows re-solved from their
  // price (true yield), and a four-flow stream at 266 %.
  {
    SetStatus("OK;0");
    const double y = KVB_TRUE_YIELD(0, 35.0, Serial(2024, 1, 15), 2, 5.0, Serial(2044, 1, 15),
                                    100.0, 4, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(LastStatus(), kOK);
    EXPECT_NEAR(y, 32.3552, 1e-4);
    FpArrayPtr flows =
        MakeRange(4, 2, {42401, 3000, 42475, 5000, 42583, 1200, 42820, 4000});
    const double stream = KVB_YC_CF(0, 8, 7500.0, flows.get(), Serial(2016, 1, 1));
    EXPECT_EQ(KVB_YC_CF(27, 8, 7500.0, flows.get(), Serial(2016, 1, 1)), 0.0);
    EXPECT_NEAR(stream, 266.02, 0.01);
  }

  // A price that only a yield below -99.9 % would give: "C;2", as the
  // kernel's lowest yield says, not "C;0".
  SetStatus("OK;0");
  EXPECT_EQ(Omnivar2(0, 7, 1e30, ten), 0.0);
  EXPECT_EQ(LastStatus(), kCannotPrice);

  // Within 0.01 of the lowest yield the convexity cannot be formed: the
  // run fails rather than report a convexity of -1e8.
  {
    BondInputs b = ten;
    b.CPA = 1.0;
    b.MAT_DATE = Serial(2025, 1, 15);
    const double *c = FpValues(Omn2Range(0, -99.895, b));
    EXPECT_EQ(c[27], static_cast<double>(kCannotPrice));
  }
}

TEST(SolverReproductions, AnnuityPricesKeepTheirDigitsAtTinyCoupons) {
  // A 30-year monthly annuity valued on a coupon date at an AIBD yield of
  // 4 %: the price is L sum_k b^k over 360 payments of the level payment
  // L = 100 r q / (q - 1), in long double.
  for (double coupon : {1.0, 0.01, 1e-3, 1e-6, 1e-9}) {
    SCOPED_TRACE(coupon);
    BondInputs b = PlainBondInputs(Serial(2024, 1, 15), 12, coupon, Serial(2054, 1, 15), 100.0, 4);
    b.INST_TYPE = 2;
    b.MMKT_DPA = 360;
    SetStatus("OK;0");
    const double price = Omnivar2(8, 0, 4.0, b);
    ASSERT_EQ(LastStatus(), kOK);
    const long double r = coupon / 1200.0L;
    const long double level = 100.0L * r / -std::expm1(-360.0L * std::log1p(r));
    const long double ym = 12.0L * std::expm1(std::log(1.04L) / 12.0L);  // per period x 12
    const long double bk = 1.0L / (1.0L + ym / 12.0L);
    long double sum = 0.0L;
    long double power = 1.0L;
    for (int k = 1; k <= 360; ++k) {
      power *= bk;
      sum += power;
    }
    const double expected = static_cast<double>(level * sum);
    EXPECT_NEAR(price, expected, 1e-14 * expected);
  }
}

}  // namespace

namespace {

TEST(SolverReproductions, EveryPriceOfAYieldSolvesBack) {
  // Random bonds of every kind priced at AIBD yields drawn in ln(1 + y) over
  // (-99 %, 10,000 %): a run driven by the clean price that yield gave must
  // find a yield, every money-market yield included, and price back to it.
  std::mt19937_64 rng(2027);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int priced = 0;
  for (int n = 0; n < 4000; ++n) {
    const double value = Serial(2000, 1, 1) + std::floor(unit(rng) * 9000);
    const double years = unit(rng) < 0.1 ? 100.0 * unit(rng) : 30.0 * unit(rng);
    BondInputs b = PlainBondInputs(value, std::vector<double>{1, 2, 3, 4, 6, 12}[n % 6],
                                   unit(rng) < 0.2 ? 0.0 : 12.0 * unit(rng),
                                   value + std::floor(1.0 + years * 365.25), 100.0,
                                   std::floor(unit(rng) * 8));
    b.INST_TYPE = std::vector<double>{1, 2, 3, 4, 4, 5}[n % 6 == 0 ? 3 : (n / 6) % 6];
    b.MMKT_DPA = std::vector<double>{360, 365, 366}[n % 3];
    if (b.INST_TYPE == 5.0 || unit(rng) < 0.2) {
      b.CALL_DATE = value + std::floor(1.0 + unit(rng) * (b.MAT_DATE - value));
      b.CALL_PRICE = 100.0 + 5.0 * unit(rng);
    }
    const double y = 100.0 * std::expm1(std::log(0.01) + unit(rng) * (std::log(101.0) - std::log(0.01)));
    SCOPED_TRACE(testing::Message() << "bond " << n << " at " << y << " %, type " << b.INST_TYPE
                                    << ", CPA " << b.CPA << ", " << years << " years");
    const double *forward = FpValues(Omn2Range(0, y, b));
    // Beyond the kernel's range at this frequency, or a clean price the
    // accrued interest exceeds: no price to solve from.
    if (forward[27] != 0.0 || !(forward[7] > 0.0)) continue;
    const double clean = forward[7];
    const double dirty = forward[8];
    const double *back = FpValues(Omn2Range(7, clean, b));
    EXPECT_EQ(back[27], 0.0) << "clean " << clean;
    if (back[27] != 0.0) continue;
    // The solved yield prices to the dirty price within the solve's price
    // test, and its money-market yield prices back as well.
    const double *again = FpValues(Omn2Range(0, back[0], b));
    EXPECT_NEAR(again[8], dirty, 1e-8 * dirty + 1e-12);
    // (A money-market yield below -99.9 % is no driving value.)
    if (back[2] >= -99.9) {
      const double *money = FpValues(Omn2Range(2, back[2], b));
      EXPECT_EQ(money[27], 0.0);
      EXPECT_NEAR(money[8], dirty, 1e-7 * dirty + 1e-12);
    }
    ++priced;
  }
  EXPECT_GT(priced, 2000);
}

}  // namespace

// Tests of the payments behind the true yield and the forward price, checked
// against the engine's own price of each bond, and of the sorted holiday
// calendar against the scan of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/bond_test_support.h"
#include "worksheet/payment_schedule.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kYield = 5.0;  // the AIBD yield that drives every bond below
constexpr double kRepo = 4.0;

double Serial(int year, int month, int day) { return CalDateToSerial(MakeDate(day, month, year)); }

CalDate DateOf(double serial) {
  CalDate d = CalDateInvalid();
  CalDateFromSerial(d, serial);
  return d;
}

bool IsWeekend(int64_t day) { return day % 7 == 0 || day % 7 == 1; }

// ---- The schedule as this test derives it from the bond's terms ----

// The coupon date `monthsBack` months before the maturity M: M's day, or the
// last day of the month when M is at a month end, never past the month's end.
CalDate CouponDate(const CalDate &M, int monthsBack) {
  const int total = M.iYear * 12 + (M.iMonth - 1) - monthsBack;  // positive for these bonds
  const int year = total / 12;
  const int month = total % 12 + 1;
  const int last = DaysInMonth(month, year);
  const bool monthEnd = M.iDay >= DaysInMonth(M.iMonth, M.iYear);
  return MakeDate(monthEnd ? last : std::min(M.iDay, last), month, year);
}

// One payment: its date, its coupon part (paid f + period coupon periods
// after the value date in the engine's time) and its principal part (paid
// f + period + h periods after, h being the call period).
struct Payment {
  double date;
  double coupon;
  double principal;
  int period;
};

BondInputs At(BondInputs b, double valueDate) {
  b.VALUE_DATE = valueDate;
  return b;
}

// Accrued interest of the bond on `date`, as the engine measures it there.
double AccruedOn(BondInputs b, double date) {
  b.VALUE_DATE = date;
  b.CALL_DATE = 0.0;
  b.CALL_PRICE = 0.0;
  b.INST_TYPE = IT_PLAIN;
  return Omnivar2(RT_ACCRUED_INTEREST, PT_AIBD_YIELD, kYield, b);
}

// The payments of the bond by its terms: coupon dates back from the
// maturity (or the last one on or before a call the bond honours), equal
// instalments for instalment bonds, the level payment of an annuity, a
// floating-rate note's fixed current and projected later coupons, the
// principal at the call date with the interest accrued to it. Only the odd
// first coupon and the engine's day counts are read from the engine.
std::vector<Payment> PaymentsByTerms(const BondInputs &b) {
  const double *cells = FpValues(Omn2Range(PT_AIBD_YIELD, kYield, b));
  const double Da = cells[RT_ACCRUED_DAYS];
  const double Dn = cells[RT_DAYS_TO_NEXT_COUPON];
  const double Y = cells[RT_DAYS_PER_ANNUM];
  const double A = cells[RT_COUPON_ADJUSTMENT];
  const int type = static_cast<int>(b.INST_TYPE);
  // A zero-coupon bond's CPA 0 runs semi-annual in the engine.
  const int m = static_cast<int>(b.CPA) == 0 ? 2 : static_cast<int>(b.CPA);
  const CalDate M = DateOf(b.MAT_DATE);

  // Coupon dates after the value date, up to the maturity.
  std::vector<double> dates;
  for (int back = 0;; back += 12 / m) {
    const double d = CalDateToSerial(CouponDate(M, back));
    if (d <= b.VALUE_DATE) break;
    dates.insert(dates.begin(), d);
  }
  const bool callable = b.CALL_DATE >= 1.0 && type != IT_INSTALMENT && type != IT_ANNUITY;
  const bool callInPeriod = callable && b.CALL_DATE <= dates.front();
  if (callable) {
    while (!dates.empty() && dates.back() > b.CALL_DATE) dates.pop_back();
  }

  // The regular coupon and the first one.
  const int N = callInPeriod ? 1 : static_cast<int>(dates.size());
  double coupon = b.COUPON / m;
  if (type == IT_ANNUITY) {
    const double r = b.COUPON / m / 100.0;
    const double q = std::pow(1.0 + r, N);
    coupon = b.REDEM_PRICE * q * r / (q - 1.0);
  } else if (type == IT_FRN) {
    coupon = (b.FRN_LONG + b.FRN_MARGIN) * 365.25 / Y / m;
  } else if (type == IT_MMKT_COUPON) {
    coupon = b.COUPON * 365.25 / Y / m;
  }
  const bool exactFirst = type == IT_FRN || type == IT_MMKT_COUPON;
  const double firstCoupon = exactFirst ? (Da + Dn) * b.COUPON / Y : coupon + A;

  if (callInPeriod) {
    // One payment at the call: the interest accrued to it and the price.
    const double interest = b.CALL_DATE == dates.front() ? firstCoupon : AccruedOn(b, b.CALL_DATE);
    return {{b.CALL_DATE, interest, b.CALL_PRICE, 0}};
  }

  // A call on a coupon date is redeemed on it with no interest past it (the
  // accrual types that count the start day show one accrued day there).
  const bool separateCall = callable && b.CALL_DATE != dates.back();
  const double R = callable ? b.CALL_PRICE + (separateCall ? AccruedOn(b, b.CALL_DATE) : 0.0)
                            : (type == IT_ANNUITY ? 0.0 : b.REDEM_PRICE);
  const int K = type == IT_INSTALMENT || type == IT_CALLABLE_INSTALMENT ? N : 1;
  std::vector<Payment> out;
  for (int j = 0; j < N; ++j) {
    const int outstanding = N - j;  // instalments not yet repaid
    Payment p{dates[j], (j == 0 ? firstCoupon - coupon : 0.0) + coupon * std::min(1.0, double(outstanding) / K),
              0.0, j};
    if (!separateCall && outstanding <= K) p.principal = R / K;
    out.push_back(p);
  }
  if (N == 1 && b.END_DATE >= 1.0 && !callable) out[0].date = b.END_DATE;
  if (separateCall) out.push_back({b.CALL_DATE, 0.0, R, N - 1});
  return out;
}

// The dated flows (payment day, amount) as a worksheet range, each date
// rolled past weekends and the listed days when `listed` is given.
FpArrayPtr DatedFlows(const std::vector<Payment> &payments, const std::vector<double> *listed) {
  FpArrayPtr flows = NewFpArray(static_cast<int>(payments.size()), 2);
  double *cell = FpValues(flows.get());
  for (const Payment &p : payments) {
    double day = p.date;
    if (listed != nullptr) {
      auto isListed = [&](double d) {
        return std::find(listed->begin(), listed->end(), d) != listed->end();
      };
      while (IsWeekend(static_cast<int64_t>(day)) || isListed(day)) day += 1.0;
    }
    *cell++ = day;
    *cell++ = p.coupon + p.principal;
  }
  return flows;
}

double TrueYield(const BondInputs &b, FpArray *hols) {
  return KVB_TRUE_YIELD(PT_AIBD_YIELD, kYield, b.VALUE_DATE, b.CPA, b.COUPON, b.MAT_DATE,
                        b.REDEM_PRICE, b.ACC_TYPE, b.INST_TYPE, b.MMKT_DPA, b.CALL_DATE,
                        b.CALL_PRICE, b.INT_ST_DATE, b.TYPE_INT_ST, b.INT_END_DATE, b.END_DATE,
                        b.TRADE_DATE, b.FRN_SHORT, b.FRN_LONG, b.FRN_MARGIN, hols);
}

double ForwardPrice(double forward, const BondInputs &b, FpArray *hols) {
  return KVB_FORWARD_PRICE(forward, kRepo, PT_AIBD_YIELD, kYield, b.VALUE_DATE, b.CPA, b.COUPON,
                           b.MAT_DATE, b.REDEM_PRICE, b.ACC_TYPE, b.INST_TYPE, b.MMKT_DPA,
                           b.CALL_DATE, b.CALL_PRICE, b.INT_ST_DATE, b.TYPE_INT_ST,
                           b.INT_END_DATE, b.END_DATE, b.TRADE_DATE, b.FRN_SHORT, b.FRN_LONG,
                           b.FRN_MARGIN, hols);
}

// ---- The bonds ----

struct Case {
  std::string name;
  BondInputs bond;
};

// Valued on Friday 15 March 2024; a 5 % semi-annual bond to 15 June 2030
// unless the case says otherwise.
BondInputs Bond(double INST_TYPE = IT_PLAIN, double ACC_TYPE = 0.0) {
  BondInputs b = PlainBondInputs(Serial(2024, 3, 15), 2.0, 5.0, Serial(2030, 6, 15), 100.0, ACC_TYPE);
  b.INST_TYPE = INST_TYPE;
  if (ACC_TYPE == 5.0) b.TRADE_DATE = Serial(2024, 3, 12);
  return b;
}

BondInputs Called(BondInputs b, double date, double price = 101.0) {
  b.CALL_DATE = date;
  b.CALL_PRICE = price;
  return b;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Zero-coupon bonds with CPA 0 and 1 to 30 years left, under three
  // accrual types; the engine steps them half-yearly.
  for (int years = 1; years <= 30; ++years) {
    BondInputs z = Bond(IT_PLAIN, years % 3 == 0 ? 0.0 : (years % 3 == 1 ? 3.0 : 4.0));
    z.CPA = 0.0;
    z.COUPON = 0.0;
    z.MAT_DATE = Serial(2024 + years, years % 2 == 0 ? 3 : 12, 15);
    cases.push_back({"zero coupon, CPA 0, " + std::to_string(years) + " years", z});
  }
  BondInputs fractional = cases[9].bond;
  fractional.CPA = 0.5;
  cases.push_back({"zero coupon, CPA 0.5", fractional});

  // A plain bond under every accrual type.
  for (int at = -1; at <= 13; ++at) {
    cases.push_back({"plain, accrual type " + std::to_string(at), Bond(IT_PLAIN, at)});
  }
  BondInputs monthly = Bond(IT_PLAIN, 6.0);
  monthly.CPA = 12.0;
  monthly.MAT_DATE = Serial(2027, 8, 28);
  cases.push_back({"monthly, accrual type 6", monthly});
  BondInputs quarterly = Bond(IT_PLAIN, 3.0);
  quarterly.CPA = 4.0;
  quarterly.MAT_DATE = Serial(2026, 10, 31);
  cases.push_back({"quarterly, month-end maturity", quarterly});
  BondInputs thirtieth = Bond(IT_PLAIN, 1.0);
  thirtieth.MAT_DATE = Serial(2030, 8, 30);
  cases.push_back({"maturity on the 30th: the coupon after February is on the 30th again", thirtieth});
  BondInputs annual = Bond(IT_PLAIN, 4.0);
  annual.CPA = 1.0;
  annual.MAT_DATE = Serial(2031, 2, 28);
  cases.push_back({"annual, maturity at the end of February", annual});
  BondInputs shortFirst = Bond(IT_PLAIN, 4.0);
  shortFirst.INT_ST_DATE = Serial(2024, 2, 1);
  shortFirst.TYPE_INT_ST = 2.0;
  cases.push_back({"short first coupon", shortFirst});
  BondInputs last = Bond();
  last.VALUE_DATE = Serial(2030, 4, 2);
  cases.push_back({"last coupon period", last});
  BondInputs endDate = last;
  endDate.END_DATE = Serial(2030, 6, 18);
  cases.push_back({"last coupon period paid on END_DATE", endDate});

  // Instalment bonds and annuities; types 1 and 2 ignore a call.
  const double sep2027 = Serial(2027, 9, 1);
  const double jun2027 = Serial(2027, 6, 15);
  const double may2024 = Serial(2024, 5, 1);
  cases.push_back({"instalment bond", Bond(IT_INSTALMENT)});
  cases.push_back({"instalment bond ignores its call", Called(Bond(IT_INSTALMENT), sep2027)});
  cases.push_back({"callable instalment bond, not called", Bond(IT_CALLABLE_INSTALMENT, 4.0)});
  cases.push_back({"callable instalment bond called on a coupon date",
                   Called(Bond(IT_CALLABLE_INSTALMENT), jun2027)});
  cases.push_back({"callable instalment bond called in the current period",
                   Called(Bond(IT_CALLABLE_INSTALMENT), may2024)});
  cases.push_back({"annuity", Bond(IT_ANNUITY)});
  cases.push_back({"annuity ignores its call", Called(Bond(IT_ANNUITY, 2.0), sep2027)});
  BondInputs annualAnnuity = Bond(IT_ANNUITY, 3.0);
  annualAnnuity.CPA = 1.0;
  annualAnnuity.COUPON = 4.0;
  annualAnnuity.MAT_DATE = Serial(2034, 1, 10);
  cases.push_back({"annual annuity", annualAnnuity});

  // Calls on and between coupon dates, beyond and in the current period.
  cases.push_back({"call on a coupon date", Called(Bond(), jun2027)});
  cases.push_back({"call between coupon dates", Called(Bond(), sep2027)});
  cases.push_back({"call between coupon dates, actual/actual", Called(Bond(IT_PLAIN, 4.0), sep2027)});
  cases.push_back({"call on a coupon date under type 7, which counts the start day",
                   Called(Bond(IT_PLAIN, 7.0), jun2027)});
  cases.push_back({"call on the next coupon date", Called(Bond(), Serial(2024, 6, 15))});
  cases.push_back({"call in the current period", Called(Bond(), may2024, 100.5)});
  cases.push_back({"call in the next period", Called(Bond(), Serial(2024, 9, 2))});

  // Floating-rate note and money-market coupons.
  BondInputs frn = Bond(IT_FRN, 2.0);
  frn.CPA = 4.0;
  frn.COUPON = 4.5;
  frn.MAT_DATE = Serial(2029, 9, 20);
  frn.FRN_SHORT = 4.4;
  frn.FRN_LONG = 5.0;
  frn.FRN_MARGIN = 0.25;
  cases.push_back({"floating-rate note", frn});
  cases.push_back({"money-market coupons", Bond(IT_MMKT_COUPON, 2.0)});
  return cases;
}

// ---- The checks ----

TEST(PaymentSchedule, EveryBondTheEnginePricesAsTheEnginePricesIt) {
  for (const Case &c : Cases()) {
    SCOPED_TRACE(c.name);
    const BondInputs &b = c.bond;
    const std::vector<Payment> payments = PaymentsByTerms(b);

    // 1. The payments are the engine's: discounted over the engine's own
    // periods (f to the first coupon, one per coupon after it, the call
    // period h on the principal) they give its dirty price.
    const double *cells = FpValues(Omn2Range(PT_AIBD_YIELD, kYield, b));
    ASSERT_EQ(cells[RT_STATUS], 0.0);
    const int m = ModuleBondArguments().iCouponsPerAnnum;
    const double f = ModuleEngineState().dPeriodsToNext;
    const double h = ModuleEngineState().dCallFraction;
    const double P = cells[PT_DIRTY_PRICE];
    EXPECT_EQ(cells[RT_COUPONS_LEFT], payments.back().period + 1);
    double pv = 0.0;
    for (const Payment &p : payments) {
      pv += p.coupon * std::pow(1.0 + kYield / 100.0, -(f + p.period) / m);
      pv += p.principal * std::pow(1.0 + kYield / 100.0, -(f + p.period + h) / m);
    }
    EXPECT_NEAR(pv, P, 1e-10 * P);

    // 2. With rolling switched off the true yield is the yield of exactly
    // these payments on their dates.
    const int16_t ret = b.CPA == 2.0 ? PT_SEMI_ANNUAL_YIELD : PT_AIBD_YIELD;
    FpArrayPtr off = MakeRange(1, 1, {-1.0});
    FpArrayPtr unrolled = DatedFlows(payments, nullptr);
    const double dated = KVB_YC_CF(ret, PT_DIRTY_PRICE, P, unrolled.get(), b.VALUE_DATE);
    ASSERT_NE(dated, 0.0);
    EXPECT_NEAR(TrueYield(b, off.get()), dated, 1e-9);
    EXPECT_EQ(LastStatus(), kStatusOK);

    // 3. With rolling on it differs only by the rolled dates: the first two
    // payment days listed, weekends moved.
    std::vector<double> listed = {payments.front().date, payments[payments.size() > 1 ? 1 : 0].date};
    FpArrayPtr hols = MakeRange(1, 2, {listed[0], listed[1] + 0.25});
    FpArrayPtr rolledFlows = DatedFlows(payments, &listed);
    EXPECT_NE(FpValues(rolledFlows.get())[0], payments.front().date);
    const double rolled = KVB_YC_CF(ret, PT_DIRTY_PRICE, P, rolledFlows.get(), b.VALUE_DATE);
    EXPECT_NEAR(TrueYield(b, hols.get()), rolled, 1e-9);

    // 4. The forward price carries today's dirty price and takes off each
    // payment due by the forward date, carried from its rolled day; the rest
    // is priced on the forward date per 100 of the principal outstanding.
    const int type = static_cast<int>(b.INST_TYPE);
    const double end = b.CALL_DATE >= 1.0 && type != IT_INSTALMENT && type != IT_ANNUITY
                           ? b.CALL_DATE
                           : b.MAT_DATE;
    for (double days : {200.0, 365.0}) {
      const double forward = b.VALUE_DATE + days;
      if (forward >= end) continue;
      SCOPED_TRACE(days);
      auto carry = [&](double t) {
        return t >= 0.0 ? 1.0 + kRepo / 100.0 * t / 360.0 : 1.0 / (1.0 + kRepo / 100.0 * -t / 360.0);
      };
      double F = P * carry(days);
      int paid = 0;
      int instalmentsPaid = 0;
      for (std::size_t k = 0; k < payments.size(); ++k) {
        if (payments[k].date > forward) break;
        F -= FpValues(rolledFlows.get())[2 * k + 1] * carry(forward - FpValues(rolledFlows.get())[2 * k]);
        ++paid;
        if (payments[k].principal != 0.0) ++instalmentsPaid;
      }
      const int N = payments.back().period + 1;
      double outstanding = 1.0;
      if (type == IT_INSTALMENT || type == IT_CALLABLE_INSTALMENT) {
        outstanding = double(N - instalmentsPaid) / N;
      } else if (type == IT_ANNUITY) {
        const double q = 1.0 + b.COUPON / m / 100.0;
        outstanding = (std::pow(q, N) - std::pow(q, paid)) / (std::pow(q, N) - 1.0);
      }
      BondInputs later = At(b, forward);
      if (later.CPA < 1.0) later.CPA = 1.0;  // the forward run takes CPA 0 as 1
      const double expected = Omnivar2(PT_CLEAN_PRICE, PT_DIRTY_PRICE, F / outstanding, later);
      // Under accrual type 5 the trade date must lie in the forward date's
      // coupon period, which it does not here: both sides fail.
      const bool tradeDateRule = b.ACC_TYPE == 5.0;
      if (!tradeDateRule) {
        ASSERT_NE(expected, 0.0);
      }
      EXPECT_NEAR(ForwardPrice(forward, b, hols.get()), expected, 1e-9);
      if (!tradeDateRule) {
        EXPECT_EQ(LastStatus(), kStatusOK);
      }
    }
  }
}

TEST(PaymentSchedule, TrueYieldIsTheEngineYieldWhereTheTimeBasesAgree) {
  // Annual bonds on the actual/365 basis from 1 March 2025 to 1 February
  // 2028: no 29 February inside any period, so every payment lies as many
  // years after the value date on the true yield's actual/365 basis as the
  // engine counts in coupon periods (337 / 365 to the first). With rolling
  // off the yield that drove the engine then solves the true yield's
  // equation: on the true yield's own dated payments it gives the dirty
  // price to rounding. The true yield itself is found to the cash-flow
  // search's tolerance, a present value within 1e-6 of the price (about
  // 4e-5 of yield on these bonds).
  BondInputs b = PlainBondInputs(Serial(2025, 3, 1), 1.0, 5.0, Serial(2028, 2, 1), 100.0, 3.0);
  const double between = Serial(2027, 6, 1);
  const double onCoupon = Serial(2027, 2, 1);
  struct Agreeing {
    const char *name;
    double INST_TYPE, CALL_DATE;
  };
  const Agreeing cases[] = {
      {"plain", IT_PLAIN, 0.0},
      {"instalment bond", IT_INSTALMENT, 0.0},
      {"annuity", IT_ANNUITY, 0.0},
      {"callable instalment bond called on a coupon date", IT_CALLABLE_INSTALMENT, onCoupon},
      {"call on a coupon date", IT_PLAIN, onCoupon},
      {"call between coupon dates", IT_PLAIN, between},
      {"call in the current period", IT_PLAIN, Serial(2025, 11, 3)},
  };
  FpArrayPtr off = MakeRange(1, 1, {-1.0});
  for (const Agreeing &c : cases) {
    SCOPED_TRACE(c.name);
    b.INST_TYPE = c.INST_TYPE;
    b.CALL_DATE = c.CALL_DATE;
    b.CALL_PRICE = c.CALL_DATE > 0.0 ? 101.0 : 0.0;
    const double P = Omn2Range(PT_AIBD_YIELD, kYield, b)->array[PT_DIRTY_PRICE];
    const double y = TrueYield(b, off.get());
    auto pv = [&](double yield) {
      double sum = 0.0;
      for (const Payment &p : PaymentsByTerms(b)) {
        sum += (p.coupon + p.principal) * std::pow(1.0 + yield / 100.0, -(p.date - b.VALUE_DATE) / 365.0);
      }
      return sum;
    };
    EXPECT_NEAR(pv(kYield), P, 1e-12 * P);
    EXPECT_NEAR(pv(y), P, 1e-6 * P);
    EXPECT_NEAR(y, kYield, 1e-4);
  }
}

TEST(PaymentSchedule, ZeroCouponBondOfCpaZeroPaysOnceAtMaturity) {
  // The zero-coupon bond valued 15 March 2024 to Friday 15 December 2028 at
  // an AIBD yield of 4, CPA 0 on the actual/365 basis: one payment of 100,
  // 1736 days on, so the true yield is (100 / P)^(365 / 1736) - 1.
  BondInputs zero = PlainBondInputs(Serial(2024, 3, 15), 0.0, 0.0, Serial(2028, 12, 15), 100.0, 3.0);
  zero.MMKT_DPA = 365.0;
  const double P = Omn2Range(PT_AIBD_YIELD, 4.0, zero)->array[PT_DIRTY_PRICE];
  const double y = KVB_TRUE_YIELD(PT_AIBD_YIELD, 4.0, zero.VALUE_DATE, 0.0, 0.0, zero.MAT_DATE, 100.0,
                                  3.0, IT_PLAIN, 365.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_NEAR(y, (std::pow(100.0 / P, 365.0 / 1736.0) - 1.0) * 100.0, 1e-6);
}

TEST(PaymentSchedule, FlowsNoDatedPaymentCanCarry) {
  // Each instalment of a callable instalment bond called between coupon
  // dates is discounted by the engine over the call period as well.
  BondInputs b = Called(Bond(IT_CALLABLE_INSTALMENT), Serial(2027, 9, 1));
  EXPECT_EQ(TrueYield(b, nullptr), 0.0);
  EXPECT_EQ(LastStatus(), kStatusInvalidData);
  EXPECT_EQ(ForwardPrice(b.VALUE_DATE + 30.0, b, nullptr), 0.0);
  EXPECT_EQ(LastStatus(), kStatusInvalidData);
  // The engine itself prices it.
  EXPECT_EQ(Omn2Range(PT_AIBD_YIELD, kYield, b)->array[RT_STATUS], 0.0);
}

TEST(PaymentSchedule, ForwardPriceFailuresAreRecorded) {
  struct Case {
    const char *name;
    double forward, repo;
    StatusCode status;
  };
  const BondInputs b = Bond();
  const Case cases[] = {
      {"forward date before the value date", b.VALUE_DATE - 1.0, kRepo, kStatusInvalidData},
      {"forward date on the maturity date", b.MAT_DATE, kRepo, kStatusInvalidData},
      {"forward date not a number", kNaN, kRepo, kStatusInvalidData},
      {"carry factor 0", b.VALUE_DATE + 90.0, -400.0, kStatusCannotPrice},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetStatus("OK;0");
    EXPECT_EQ(KVB_FORWARD_PRICE(c.forward, c.repo, PT_AIBD_YIELD, kYield, b.VALUE_DATE, b.CPA,
                                b.COUPON, b.MAT_DATE, b.REDEM_PRICE, b.ACC_TYPE, b.INST_TYPE,
                                b.MMKT_DPA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr),
              0.0);
    EXPECT_EQ(LastStatus(), c.status);
  }
}

// ---- The sorted calendar against the scan of the list ----

TEST(HolidayCalendar, RollsToTheSameDayAsTheScan) {
  constexpr int32_t kSaturday = 36526;  // 1 January 2000
  constexpr double kTop = 2147483647.0;
  std::vector<double> businessDays;  // a column of every weekday for two years
  for (int d = kSaturday; d < kSaturday + 730; ++d) {
    if (!IsWeekend(d)) businessDays.push_back(d);
  }
  std::vector<double> block;  // consecutive days, weekends included
  for (int d = kSaturday + 100; d < kSaturday + 400; ++d) block.push_back(d);
  std::mt19937 rng(19);
  std::vector<double> scattered;
  for (int k = 0; k < 300; ++k) {
    scattered.push_back(kSaturday + std::uniform_int_distribution<int>(0, 900)(rng) +
                        std::uniform_int_distribution<int>(0, 3)(rng) * 0.3);
  }
  struct List {
    const char *name;
    std::vector<double> cells;
    int64_t from, to;  // the days rolled
  };
  const List lists[] = {
      {"none", {}, kSaturday - 10, kSaturday + 30},
      {"fractions, duplicates, unsorted",
       {kSaturday + 9.9, kSaturday + 3.0, kSaturday + 3.5, kSaturday + 6.0, kSaturday + 2.0},
       kSaturday - 3, kSaturday + 20},
      {"Friday and Monday around a weekend", {kSaturday + 6.0, kSaturday + 9.0, kSaturday + 10.0},
       kSaturday, kSaturday + 20},
      {"every weekday for two years", businessDays, kSaturday - 5, kSaturday + 760},
      {"a block of consecutive days", block, kSaturday + 90, kSaturday + 410},
      {"scattered", scattered, kSaturday, kSaturday + 920},
      {"not numbers and far away", {kNaN, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                                    kSaturday + 4.0},
       kSaturday, kSaturday + 10},
      {"around day 0", {-2.5, -1.0, -0.5, 0.0, 0.9, 2.0, 3.0, -7.0}, -12, 12},
      // Runs are merged only across a weekend: far apart days are never
      // walked between.
      {"far apart", {-2.0e9, kSaturday + 3.0, 2.0e9, 2.0e9 + 3.0}, kSaturday, kSaturday + 10},
      {"at the top of the serial range", {kTop - 3.0, kTop - 2.0, kTop - 1.0, kTop}, 2147483630,
       2147483647},
  };
  for (const List &l : lists) {
    SCOPED_TRACE(l.name);
    FpArrayPtr cells = NewFpArray(static_cast<int>(l.cells.size()), 1);
    std::copy(l.cells.begin(), l.cells.end(), FpValues(cells.get()));
    HolidayCalendar calendar;
    ASSERT_TRUE(MakeHolidayCalendar(cells.get(), l.from, std::numeric_limits<int32_t>::max(), calendar));
    for (int64_t day = l.from; day <= l.to; ++day) {
      ASSERT_EQ(RollInCalendar(day, calendar), RollPastNonBusinessDays(day, cells.get())) << day;
    }
  }
  // Past the 32-bit serial range nothing is tested or moved.
  HolidayCalendar empty;
  ASSERT_TRUE(MakeHolidayCalendar(nullptr, 0, 0, empty));
  EXPECT_EQ(RollInCalendar(int64_t{1} << 40, empty), int64_t{1} << 40);
}

TEST(HolidayCalendar, AWindowRollsAsTheWholeList) {
  // Windows that end before, inside and after runs of listed days: every roll
  // from the first day on gives the whole list's day, the rolls that run past
  // the window's end included (they remake the calendar over the whole list).
  constexpr int64_t kSaturday = 45003;  // a Saturday
  std::vector<double> cells;
  for (int d = 0; d < 40; ++d) cells.push_back(kSaturday + 20 + d);  // a block of 40 days
  std::mt19937 rng(31);
  for (int k = 0; k < 200; ++k) cells.push_back(kSaturday + std::uniform_int_distribution<int>(0, 400)(rng));
  std::shuffle(cells.begin(), cells.end(), rng);
  FpArrayPtr list = NewFpArray(static_cast<int>(cells.size()), 1);
  std::copy(cells.begin(), cells.end(), FpValues(list.get()));
  for (const int64_t lastDay : {kSaturday - 1, kSaturday + 2, kSaturday + 25, kSaturday + 59,
                                kSaturday + 60, kSaturday + 300, int64_t{2147483647}}) {
    SCOPED_TRACE(lastDay);
    HolidayCalendar calendar;
    ASSERT_TRUE(MakeHolidayCalendar(list.get(), kSaturday, lastDay, calendar));
    for (int64_t day = kSaturday; day <= kSaturday + 420; ++day) {
      int64_t rolled = day;
      ASSERT_TRUE(RollInWindow(rolled, calendar));
      ASSERT_EQ(rolled, RollPastNonBusinessDays(day, list.get())) << day;
    }
  }
}

TEST(HolidayCalendar, UnsortedLongListsGiveTheSortedListsResults) {
  // 100,000 cells in no order, most of them outside the bond's payments,
  // some on its payment days: the true yield and the forward price are
  // those of the same cells sorted, and of the in-window cells alone.
  std::vector<double> cells;
  for (int i = 0; i < 100000; ++i) cells.push_back(Serial(2031, 1, 1) + i);
  for (const double d : {Serial(2024, 6, 14), Serial(2024, 6, 17), Serial(2026, 12, 15),
                         Serial(2028, 6, 15), Serial(2030, 6, 17)}) {
    cells.push_back(d);
  }
  for (int i = 0; i < 999; ++i) cells.push_back(Serial(2000, 1, 1) + i);
  std::vector<double> sorted = cells;
  std::sort(sorted.begin(), sorted.end());
  std::mt19937 rng(7);
  std::shuffle(cells.begin(), cells.end(), rng);
  const std::vector<double> inside = {Serial(2024, 6, 14), Serial(2024, 6, 17),
                                      Serial(2026, 12, 15), Serial(2028, 6, 15),
                                      Serial(2030, 6, 17), Serial(2030, 6, 17)};
  // Two columns: more cells than one column of the host's array holds.
  auto array = [](const std::vector<double> &v) {
    FpArrayPtr a = NewFpArray(static_cast<int>(v.size() / 2), 2);
    std::copy(v.begin(), v.end(), FpValues(a.get()));
    return a;
  };
  const FpArrayPtr shuffledList = array(cells);
  const FpArrayPtr sortedList = array(sorted);
  const FpArrayPtr insideList = array(inside);
  const BondInputs b = Bond();
  const double y = TrueYield(b, shuffledList.get());
  ASSERT_NE(y, 0.0);
  EXPECT_EQ(y, TrueYield(b, sortedList.get()));
  EXPECT_EQ(y, TrueYield(b, insideList.get()));
  EXPECT_NE(y, TrueYield(b, nullptr));  // the listed days do move payments
  const double forward = Serial(2027, 1, 4);
  const double f = ForwardPrice(forward, b, shuffledList.get());
  ASSERT_NE(f, 0.0);
  EXPECT_EQ(f, ForwardPrice(forward, b, sortedList.get()));
  EXPECT_EQ(f, ForwardPrice(forward, b, insideList.get()));
  // The final payment (15 June 2030, a Saturday) held past its week by a
  // block of listed days fails as the whole list makes it fail.
  std::vector<double> held = cells;
  for (int i = 0; i < 20; ++i) held.push_back(Serial(2030, 6, 15) + i);
  std::shuffle(held.begin(), held.end(), rng);
  EXPECT_EQ(TrueYield(b, array(held).get()), 0.0);
  EXPECT_EQ(LastStatus(), 513);
}

TEST(HolidayCalendar, LongListsRollLikeShortOnes) {
  // A date column picked by mistake: 100,000 consecutive days from 1 January
  // 2000 hold every payment of the bond past the 7-day window, as a scan
  // would; a list that ends before the bond's payments changes nothing.
  FpArrayPtr column = NewFpArray(50000, 2);
  for (int i = 0; i < 100000; ++i) FpValues(column.get())[i] = 36526.0 + i;
  EXPECT_EQ(TrueYield(Bond(), column.get()), 0.0);
  EXPECT_EQ(LastStatus(), kStatusInvalidData);
  FpArrayPtr early = NewFpArray(50000, 2);
  for (int i = 0; i < 100000; ++i) FpValues(early.get())[i] = 36526.0 - 100000.0 + i;
  EXPECT_EQ(TrueYield(Bond(), early.get()), TrueYield(Bond(), nullptr));
}

}  // namespace

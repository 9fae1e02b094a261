// Tests of the true yield and of the weekend-and-holiday test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "belvane/belvane.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/bond_test_support.h"

// The next nothrow allocations can be made to fail, to reach the path on
// which the working array cannot be obtained. Disarmed it behaves as the
// standard one.
namespace {
int gNothrowAllocationsBeforeFailure = -1;  // -1: never fail
}  // namespace

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  if (gNothrowAllocationsBeforeFailure == 0) return nullptr;
  if (gNothrowAllocationsBeforeFailure > 0) --gNothrowAllocationsBeforeFailure;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int32_t kSaturday = 36526;  // 1 January 2000
constexpr double kFriday15Dec2000 = 36875.0;

// The dirty price drives every case, so the expected yields depend only on
// the payment dates: each is the yield that discounts the 11 flows (3, and
// 103 at the end) on an actual/365 basis to 101.5, restated semi-annually.
constexpr double kDirty = 101.5;

double TrueYield(const BondInputs &b, FpArray *hols, int16_t driveType = PT_DIRTY_PRICE,
                 double driveValue = kDirty) {
  return KVB_TRUE_YIELD(driveType, driveValue, b.VALUE_DATE, b.CPA, b.COUPON, b.MAT_DATE,
                        b.REDEM_PRICE, b.ACC_TYPE, b.INST_TYPE, b.MMKT_DPA, b.CALL_DATE,
                        b.CALL_PRICE, b.INT_ST_DATE, b.TYPE_INT_ST, b.INT_END_DATE, b.END_DATE,
                        b.TRADE_DATE, b.FRN_SHORT, b.FRN_LONG, b.FRN_MARGIN, hols);
}

// Consecutive serial days first..last as a one-column list.
FpArrayPtr DayList(double first, double last) {
  const int n = static_cast<int>(last - first) + 1;
  FpArrayPtr list = NewFpArray(n, 1);
  for (int i = 0; i < n; ++i) FpValues(list.get())[i] = first + i;
  return list;
}

TEST(IsNonBusinessDay, WeekendsAndListedDays) {
  FpArrayPtr hols = MakeRange(2, 2, {36000.0, 36529.7, kNaN, 1e300});
  struct Case {
    const char *name;
    int32_t day;
    const FpArray *list;
    int expected;
  };
  const Case cases[] = {
      {"Saturday", kSaturday, nullptr, 1},
      {"Sunday", kSaturday + 1, nullptr, 1},
      {"Monday", kSaturday + 2, nullptr, 0},
      {"Friday", kSaturday + 6, nullptr, 0},
      {"listed Tuesday, fraction of a day", kSaturday + 3, hols.get(), 1},
      {"first listed cell", 36000, hols.get(), 1},
      {"Wednesday not listed", kSaturday + 4, hols.get(), 0},
      {"negative day, remainder 0", -7, nullptr, 1},
      {"negative day, remainder -1", -1, nullptr, 0},
      {"a Thursday near the top of the range", 2147483644, hols.get(), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsNonBusinessDay(c.day, c.list), c.expected);
  }
}

TEST(IsNonBusinessDay, RollingSwitchAndRoll) {
  FpArrayPtr minusOne = MakeRange(1, 1, {-1.0});
  FpArrayPtr minusHalf = MakeRange(1, 1, {-0.5});
  FpArrayPtr zero = MakeRange(1, 1, {0.0});
  FpArrayPtr twoNegative = MakeRange(1, 2, {-1.0, -1.0});
  FpArrayPtr empty = NewFpArray(0, 0);
  EXPECT_TRUE(HolidayRollingOn(nullptr));
  EXPECT_TRUE(HolidayRollingOn(empty.get()));
  EXPECT_FALSE(HolidayRollingOn(minusOne.get()));
  EXPECT_FALSE(HolidayRollingOn(minusHalf.get()));
  EXPECT_TRUE(HolidayRollingOn(zero.get()));
  EXPECT_TRUE(HolidayRollingOn(twoNegative.get()));

  // Saturday on to Monday; a listed Monday on to Tuesday.
  FpArrayPtr monday = MakeRange(1, 1, {kSaturday + 2.0});
  EXPECT_EQ(RollPastNonBusinessDays(kSaturday, nullptr), kSaturday + 2);
  EXPECT_EQ(RollPastNonBusinessDays(kSaturday, monday.get()), kSaturday + 3);
  EXPECT_EQ(RollPastNonBusinessDays(kSaturday + 4, monday.get()), kSaturday + 4);
  // Past the 32-bit serial range nothing is tested or moved.
  const int64_t beyond = int64_t{std::numeric_limits<int32_t>::max()} + 10;
  EXPECT_EQ(RollPastNonBusinessDays(beyond, nullptr), beyond);
}

TEST(ScheduleCouponsPerAnnum, BelowOneStepsYearly) {
  struct Case {
    double cpa;
    int32_t expected;
  };
  const Case cases[] = {{0.0, 1}, {0.5, 1}, {-0.5, 1}, {-3.0, 1}, {kNaN, 1},
                        {1.0, 1}, {2.0, 2}, {2.9, 2}, {12.0, 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cpa);
    EXPECT_EQ(ScheduleCouponsPerAnnum(c.cpa), c.expected);
  }
}

TEST(TrueYield, RolledScheduleOfTheSemiAnnualBond) {
  // Coupons of the bond that fall on weekends: Saturday 15 December 2001 and
  // 15 June 2002 (paid on the 17th), Sunday 15 December 2002 and 15 June
  // 2003 (paid on the 16th). 15 December 2000 is a Friday.
  FpArrayPtr off = MakeRange(1, 1, {-1.0});
  FpArrayPtr empty = NewFpArray(0, 0);
  FpArrayPtr friday = MakeRange(1, 1, {kFriday15Dec2000});
  FpArrayPtr fridayFraction = MakeRange(1, 1, {kFriday15Dec2000 + 0.7});
  FpArrayPtr fridayAmongOthers = MakeRange(2, 2, {36000.0, kFriday15Dec2000, 40000.0, 0.0});
  FpArrayPtr week = DayList(kMaturity, kMaturity + 6);    // last payment 22 June 2005
  FpArrayPtr eightDays = DayList(kMaturity, kMaturity + 7);  // 23 June 2005
  struct Case {
    const char *name;
    FpArray *hols;
    double expected;
  };
  const Case cases[] = {
      {"rolling off: no date moves", off.get(), 5.991596308132241},
      {"no list: weekends roll", nullptr, 5.991026708697689},
      {"empty list", empty.get(), 5.991026708697689},
      {"listed Friday moves to Monday", friday.get(), 5.990714254587326},
      {"a listed fraction counts for its day", fridayFraction.get(), 5.990714254587326},
      {"any list shape", fridayAmongOthers.get(), 5.990714254587326},
      {"last payment 7 days after maturity", week.get(), 5.971893044860099},
      {"last payment 8 days after maturity", eightDays.get(), 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const double y = TrueYield(SemiAnnualBond(), c.hols);
    if (c.expected == 0.0) {
      EXPECT_EQ(y, 0.0);
    } else {
      EXPECT_NEAR(y, c.expected, 5e-5);
    }
  }
}

TEST(TrueYield, OddFirstCouponAdjustsTheFirstAmount) {
  // On the actual/actual basis a long first coupon from 1 October 1999 pays
  // 75 / 366 x 6 more than a regular one, a short first coupon from
  // 1 February 2000 only 135 / 366 x 6 in all.
  struct Case {
    const char *name;
    double intStart;
    double typeIntStart;
    double expected;
  };
  const Case cases[] = {
      {"long first coupon", 36434.0, 1.0, 6.264770306898981},
      {"short first coupon", 36557.0, 2.0, 5.817712714074608},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BondInputs bond = SemiAnnualBond();
    bond.ACC_TYPE = 4.0;
    bond.INT_ST_DATE = c.intStart;
    bond.TYPE_INT_ST = c.typeIntStart;
    EXPECT_NEAR(TrueYield(bond, nullptr), c.expected, 5e-5);
  }
}

TEST(TrueYield, SaturdayMaturityRollsWithinTheWindow) {
  BondInputs bond = SemiAnnualBond();
  bond.MAT_DATE = 37422.0;  // Saturday 15 June 2002, paid Monday the 17th
  EXPECT_NEAR(TrueYield(bond, nullptr), 5.974122441804974, 5e-5);
}

TEST(TrueYield, AnnualYieldUnlessTheCpaIsExactlyTwo) {
  // CPA 2.9 runs as two coupons of 3 a year but reports the annual yield.
  BondInputs bond = SemiAnnualBond();
  bond.CPA = 2.9;
  EXPECT_NEAR(TrueYield(bond, nullptr), 6.080757711258499, 5e-5);
}

TEST(TrueYield, ZeroCouponBondWithAFractionalCpaDividesByNothing) {
  // In its final period: one payment of 100 on Wednesday 15 June 2005,
  // 92 days after the value date; (100 / 98.5)^(365 / 92) - 1.
  BondInputs zero = SemiAnnualBond();
  zero.VALUE_DATE = 38426.0;
  zero.COUPON = 0.0;
  for (double cpa : {0.0, 0.5}) {
    SCOPED_TRACE(cpa);
    zero.CPA = cpa;
    EXPECT_NEAR(TrueYield(zero, nullptr, PT_DIRTY_PRICE, 98.5), 6.17958951498837, 5e-5);
  }
}

TEST(TrueYield, Failures) {
  BondInputs cpa5 = SemiAnnualBond();
  cpa5.CPA = 5.0;
  EXPECT_EQ(TrueYield(cpa5, nullptr), 0.0);
  EXPECT_EQ(LastStatus(), kStatusBadCouponsPerAnnum);

  // A callable instalment bond called on 1 August 2002, between coupon
  // dates: the engine discounts each of its instalments over the call
  // period, which no dated payment expresses.
  BondInputs instalments = SemiAnnualBond();
  instalments.INST_TYPE = 5.0;
  instalments.CALL_DATE = 37469.0;
  instalments.CALL_PRICE = 101.0;
  EXPECT_EQ(TrueYield(instalments, nullptr), 0.0);
  EXPECT_EQ(LastStatus(), kStatusInvalidData);

  // A holiday list that holds the final payment more than a week.
  FpArrayPtr eightDays = DayList(kMaturity, kMaturity + 7);
  EXPECT_EQ(TrueYield(SemiAnnualBond(), eightDays.get()), 0.0);
  EXPECT_EQ(LastStatus(), kStatusInvalidData);

  // Working memory cannot be obtained: the schedule (first nothrow
  // allocation), the sorted holiday list (the second), or the cash-flow
  // columns of the yield solve (the third and fourth).
  FpArrayPtr hols = DayList(kNextCoupon, kNextCoupon + 2);
  for (int before : {0, 1, 2, 3}) {
    SCOPED_TRACE(before);
    gNothrowAllocationsBeforeFailure = before;
    const double y = TrueYield(SemiAnnualBond(), hols.get());
    gNothrowAllocationsBeforeFailure = -1;
    EXPECT_EQ(y, 0.0);
    EXPECT_EQ(LastStatus(), kStatusNullPointer);
  }
}

TEST(TrueYield, CallDateBelowOneIsNoCall) {
  // The engine reads a call serial below 1 as no call; so does the final
  // date, and the bond redeems at maturity.
  BondInputs bond = SemiAnnualBond();
  bond.CALL_DATE = 0.5;
  bond.CALL_PRICE = 250.0;
  EXPECT_NEAR(TrueYield(bond, nullptr), 5.991026708697689, 5e-5);
}

}  // namespace

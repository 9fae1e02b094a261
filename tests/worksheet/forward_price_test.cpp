// Tests of the forward price and the money-market carry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "belvane/belvane.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/bond_test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The bond is driven by its dirty price on 15 March 2000, so every expected
// value below is plain carry arithmetic: 101.5 x (1 + r t / 360) less each
// coupon of 3 carried from its payment day, less the accrued interest on the
// 30E/360 basis at the forward date.
constexpr double kDirty = 101.5;
constexpr double kSep15 = 36784.0;  // 15 September 2000, 184 days on
constexpr double kDec15 = 36875.0;  // Friday 15 December 2000, a coupon date

double ForwardPrice(double forward, double repo, const BondInputs &b, FpArray *hols = nullptr,
                    double dirty = kDirty) {
  return KVB_FORWARD_PRICE(forward, repo, PT_DIRTY_PRICE, dirty, b.VALUE_DATE, b.CPA, b.COUPON,
                           b.MAT_DATE, b.REDEM_PRICE, b.ACC_TYPE, b.INST_TYPE, b.MMKT_DPA,
                           b.CALL_DATE, b.CALL_PRICE, b.INT_ST_DATE, b.TYPE_INT_ST,
                           b.INT_END_DATE, b.END_DATE, b.TRADE_DATE, b.FRN_SHORT, b.FRN_LONG,
                           b.FRN_MARGIN, hols);
}

TEST(MoneyMarketDiscount, SimpleUpTo370DaysThenWholeYearsCompounded) {
  struct Case {
    const char *name;
    double amount, days, rate, basis;
    double expected;
  };
  const Case cases[] = {
      {"no days", 100.0, 0.0, 5.0, 360.0, 100.0},
      {"no basis", 100.0, 90.0, 5.0, 0.5, 100.0},
      {"basis not a number", 100.0, 90.0, 5.0, kNaN, 100.0},
      {"90 days", 100.0, 90.0, 4.0, 360.0, 100.0 / 1.01},
      {"90 days back", 100.0, -90.0, 4.0, 360.0, 101.0},
      {"370 days simple", 1.0, 370.0, 5.0, 365.0, 1.0 / (1.0 + 0.05 * 370.0 / 365.0)},
      {"371 days compound", 1.0, 371.0, 5.0, 365.0, 1.0 / (1.05 * (1.0 + 0.05 * 6.0 / 365.0))},
      {"731 days back", 1.0, -731.0, 5.0, 360.0,
       std::pow(1.0 + 0.05 * 365.0 / 360.0, 2.0) * (1.0 + 0.05 / 360.0)},
      {"factor 0", 100.0, 90.0, -400.0, 360.0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(MoneyMarketDiscount(c.amount, c.days, c.rate, c.basis), c.expected, 1e-13);
  }
}

TEST(ForwardPrice, CarriesPriceAndCouponsToTheForwardDate) {
  const double c1 = kNextCoupon;  // Thursday 15 June 2000
  struct Case {
    const char *name;
    double forward, repo, expected;
  };
  const Case cases[] = {
      // No carry and no coupon: the bond's own clean price today.
      {"on the value date", kValueDate, 5.0, kDirty - 1.5},
      {"repo 0 across a coupon", kSep15, 0.0, kDirty - 3.0 - 1.5},
      {"repo 5 across a coupon", kSep15, 5.0,
       kDirty * (1.0 + 0.05 * 184.0 / 360.0) - 3.0 * (1.0 + 0.05 * 92.0 / 360.0) - 1.5},
      // A coupon on the forward date itself is taken off; a day earlier the
      // bond still carries it, with 179 days accrued.
      {"coupon on the forward date", c1, 5.0, kDirty * (1.0 + 0.05 * 92.0 / 360.0) - 3.0},
      {"the day before the coupon", c1 - 1.0, 5.0,
       kDirty * (1.0 + 0.05 * 91.0 / 360.0) - 179.0 * 6.0 / 360.0},
      // 370 days still carry at simple interest, 371 compound one year.
      {"370 days", 36970.0, 5.0,
       kDirty * (1.0 + 0.05 * 370.0 / 360.0) - 3.0 * (1.0 + 0.05 * 278.0 / 360.0) -
           3.0 * (1.0 + 0.05 * 95.0 / 360.0) - 95.0 * 6.0 / 360.0},
      {"371 days", 36971.0, 5.0,
       kDirty * (1.0 + 0.05 * 365.0 / 360.0) * (1.0 + 6.0 / 365.0 * 0.05 * 365.0 / 360.0) -
           3.0 * (1.0 + 0.05 * 279.0 / 360.0) - 3.0 * (1.0 + 0.05 * 96.0 / 360.0) -
           96.0 * 6.0 / 360.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(ForwardPrice(c.forward, c.repo, SemiAnnualBond()), c.expected, 1e-9);
    EXPECT_EQ(LastStatus(), kStatusOK);
  }
}

TEST(ForwardPrice, MoneyMarketBasisZeroIsThreeHundredSixty) {
  BondInputs b365 = SemiAnnualBond();
  b365.MMKT_DPA = 365.0;
  BondInputs b0 = SemiAnnualBond();
  b0.MMKT_DPA = 0.0;
  EXPECT_EQ(ForwardPrice(kSep15, 5.0, b0), ForwardPrice(kSep15, 5.0, SemiAnnualBond()));
  EXPECT_NEAR(ForwardPrice(kSep15, 5.0, b365),
              kDirty * (1.0 + 0.05 * 184.0 / 365.0) - 3.0 * (1.0 + 0.05 * 92.0 / 365.0) - 1.5,
              1e-9);
}

TEST(ForwardPrice, CouponRolledPastTheForwardDateIsDiscountedBack) {
  // 15 June 2000 listed as a holiday: paid on Friday the 16th, one day after
  // the forward date, and discounted back over that day.
  FpArrayPtr hols = MakeRange(1, 1, {kNextCoupon});
  EXPECT_NEAR(ForwardPrice(kNextCoupon, 5.0, SemiAnnualBond(), hols.get()),
              kDirty * (1.0 + 0.05 * 92.0 / 360.0) - 3.0 / (1.0 + 0.05 / 360.0), 1e-9);
  // Rolling off, or a list without that day, leaves the coupon on its date.
  FpArrayPtr off = MakeRange(1, 1, {-1.0});
  EXPECT_NEAR(ForwardPrice(kNextCoupon, 5.0, SemiAnnualBond(), off.get()),
              kDirty * (1.0 + 0.05 * 92.0 / 360.0) - 3.0, 1e-9);
  // A Friday coupon listed as a holiday is paid on Monday 18 December, three
  // days nearer the forward date of 15 March 2001.
  FpArrayPtr friday = MakeRange(1, 1, {kDec15});
  const double forward = 36965.0;  // 15 March 2001
  EXPECT_NEAR(ForwardPrice(forward, 5.0, SemiAnnualBond(), friday.get()),
              kDirty * (1.0 + 0.05 * 365.0 / 360.0) - 3.0 * (1.0 + 0.05 * 273.0 / 360.0) -
                  3.0 * (1.0 + 0.05 * 87.0 / 360.0) - 1.5,
              1e-9);
}

TEST(ForwardPrice, ZeroCouponBondWithAFractionalCpa) {
  BondInputs zero = SemiAnnualBond();
  zero.COUPON = 0.0;
  for (double cpa : {0.0, 0.5}) {
    SCOPED_TRACE(cpa);
    zero.CPA = cpa;
    EXPECT_NEAR(ForwardPrice(kSep15, 5.0, zero, nullptr, 80.0), 80.0 * (1.0 + 0.05 * 184.0 / 360.0),
                1e-9);
  }
}

TEST(ForwardPrice, NeedsNoResultItDoesNotRead) {
  // 30 to 31 May on 30E/360 is a term of no days: the simple yield has no
  // value, but the carry reads only the prices and the payments, so the
  // forward price on the value date is today's clean price.
  const BondInputs b = PlainBondInputs(45442.0, 2.0, 6.0, 45443.0, 100.0, 0.0);  // 30, 31 May 2024
  SetStatus("OK;0");
  EXPECT_EQ(ForwardPrice(b.VALUE_DATE, 3.0, b, nullptr, 103.0), 100.0);
  EXPECT_EQ(LastStatus(), kStatusOK);
}

TEST(ForwardPrice, Failures) {
  struct Case {
    const char *name;
    double forward, repo;
    BondInputs bond;
  };
  BondInputs cpa5 = SemiAnnualBond();
  cpa5.CPA = 5.0;
  const Case cases[] = {
      {"forward on the maturity date", kMaturity, 5.0, SemiAnnualBond()},
      {"forward after maturity", kMaturity + 1.0, 5.0, SemiAnnualBond()},
      {"forward before the value date", kValueDate - 1.0, 5.0, SemiAnnualBond()},
      {"forward not a number", kNaN, 5.0, SemiAnnualBond()},
      {"bond calculation fails", kSep15, 5.0, cpa5},
      {"carry factor 0", kValueDate + 90.0, -400.0, SemiAnnualBond()},
      // So steep a negative carry leaves a dirty price below -99.9, which the
      // clean-price run rejects.
      {"forward dirty price out of range", kSep15, -1000.0, SemiAnnualBond()},
      {"repo not a number", kSep15, kNaN, SemiAnnualBond()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ForwardPrice(c.forward, c.repo, c.bond), 0.0);
  }
  ForwardPrice(kSep15, -1000.0, SemiAnnualBond());
  EXPECT_EQ(LastStatus(), kStatusBadDrivingType);
}

}  // namespace

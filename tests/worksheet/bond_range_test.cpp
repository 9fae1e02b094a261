// Tests of the range bond functions against the single-value results.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "belvane/belvane.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/bond_test_support.h"

namespace {

std::vector<double> Cells(const FpArray *a) {
  const double *v = FpValues(a);
  return std::vector<double>(v, v + FpCellCount(a));
}

// One row of 31 with every cell 0 but the status.
void ExpectFailureRow(const FpArray *a, StatusCode status) {
  ASSERT_EQ(a->rows, 1);
  ASSERT_EQ(a->columns, 31);
  const std::vector<double> cells = Cells(a);
  for (int k = 0; k < 31; ++k) {
    if (k == 27) {
      EXPECT_EQ(cells[k], static_cast<double>(status));
    } else {
      EXPECT_EQ(cells[k], 0.0) << "column " << k;
    }
  }
}

struct BondCase {
  const char *name;
  int16_t driveType;
  double driveValue;
  BondInputs bond;
};

// Bonds that between them reach every kind of column: yield- and
// price-driven, priced to a call beyond the current period, redeeming in the
// current period, a zero coupon, and an annual bond.
std::vector<BondCase> Bonds() {
  std::vector<BondCase> cases;
  cases.push_back({"semi-annual at 6 %", PT_SEMI_ANNUAL_YIELD, 6.0, SemiAnnualBond()});
  cases.push_back({"semi-annual at clean 97", PT_CLEAN_PRICE, 97.0, SemiAnnualBond()});
  BondInputs called = SemiAnnualBond();
  called.CALL_DATE = 37469.0;  // 1 August 2002
  called.CALL_PRICE = 101.0;
  cases.push_back({"callable", PT_AIBD_YIELD, 5.5, called});
  BondInputs last = SemiAnnualBond();
  last.VALUE_DATE = 38426.0;  // 15 March 2005, in the final period
  cases.push_back({"final period", PT_MMKT_YIELD, 4.0, last});
  BondInputs zero = SemiAnnualBond();
  zero.COUPON = 0.0;
  zero.CPA = 0.0;
  cases.push_back({"zero coupon", PT_DIRTY_PRICE, 78.0, zero});
  BondInputs annual = SemiAnnualBond();
  annual.CPA = 1.0;
  annual.ACC_TYPE = 3.0;
  annual.MMKT_DPA = 365.0;
  cases.push_back({"annual actual/365", PT_SIMPLE_YIELD, 5.0, annual});
  return cases;
}

TEST(BondRange, OneRowOfThirtyOneWithStatusAndAccruedInterest) {
  const FpArray *r = Omn2Range(PT_SEMI_ANNUAL_YIELD, 6.0, SemiAnnualBond());
  ASSERT_EQ(r->rows, 1);
  ASSERT_EQ(r->columns, 31);
  const std::vector<double> c = Cells(r);
  EXPECT_EQ(c[27], 0.0);
  EXPECT_EQ(c[30], c[8] - c[7]);
  EXPECT_NEAR(c[8], 103.0 / std::sqrt(1.03), 1e-9);
  EXPECT_NEAR(c[30], 1.5, 1e-12);
  EXPECT_EQ(c[25], 11.0);
  EXPECT_EQ(c[26], kMaturity);
  EXPECT_EQ(r, RangeResultAsFpArray());
}

TEST(BondRange, EveryColumnEqualsTheSingleValueOfItsReturnType) {
  for (const BondCase &b : Bonds()) {
    SCOPED_TRACE(b.name);
    const std::vector<double> row = Cells(Omn2Range(b.driveType, b.driveValue, b.bond));
    ASSERT_EQ(row.size(), 31u);
    ASSERT_EQ(row[27], 0.0);
    for (int k = 0; k < 31; ++k) {
      if (k == 27) continue;
      SCOPED_TRACE(testing::Message() << "column " << k);
      EXPECT_EQ(row[k], Omnivar2(static_cast<int16_t>(k), b.driveType, b.driveValue, b.bond));
    }
  }
}

TEST(BondRange, ThreeEntryPointsAgree) {
  const std::vector<double> full = Cells(Omn2Range(PT_SEMI_ANNUAL_YIELD, 6.0, SemiAnnualBond()));
  EXPECT_EQ(Cells(KVB_YC_STR_RANGE(PT_SEMI_ANNUAL_YIELD, 6.0, kValueDate, 2.0, 6.0, kMaturity,
                                   100.0, 0.0)),
            full);
  BondInputs callable = SemiAnnualBond();
  callable.CALL_DATE = 37469.0;
  callable.CALL_PRICE = 101.0;
  const std::vector<double> called = Cells(Omn2Range(PT_AIBD_YIELD, 5.5, callable));
  for (int rows : {1, 3, 18}) {
    SCOPED_TRACE(rows);
    FpArrayPtr range = BondRange(rows, rows == 1 ? 18 : (rows == 3 ? 6 : 1), callable);
    EXPECT_EQ(Cells(KVB_YC_OMNV_RANGE(PT_AIBD_YIELD, 5.5, range.get())), called);
  }
}

// In the last coupon period the money-market yield is the simple return of
// the final payment, coupon and principal, over the actual days to it, on
// the bond's money-market year; driven back by that yield the price returns.
TEST(BondRange, LastPeriodMoneyMarketYieldIsTheSimpleReturnOnEachBasis) {
  // 4 % twice a year, maturing on Friday 14 June 2024, valued on Monday
  // 1 April 2024 on actual/365: 74 days to the final payment of 102.
  const double valueDate = 45383.0;  // 1 April 2024
  const double maturity = 45457.0;   // 14 June 2024
  const double dirty = 101.0;
  for (double basis : {360.0, 365.0, 366.0}) {
    SCOPED_TRACE(testing::Message() << "basis " << basis);
    BondInputs b = PlainBondInputs(valueDate, 2, 4.0, maturity, 100.0, 3);
    b.MMKT_DPA = basis;
    const std::vector<double> r = Cells(Omn2Range(PT_DIRTY_PRICE, dirty, b));
    ASSERT_EQ(r[RT_STATUS], 0.0);
    ASSERT_EQ(r[RT_COUPONS_LEFT], 1.0);
    ASSERT_EQ(r[RT_ACTUAL_DAYS_TO_NEXT_COUPON], 74.0);
    const double expected = (102.0 - dirty) / dirty * 100.0 * basis / 74.0;
    EXPECT_NEAR(r[PT_MMKT_YIELD], expected, 1e-12 * expected);
    const std::vector<double> back = Cells(Omn2Range(PT_MMKT_YIELD, r[PT_MMKT_YIELD], b));
    ASSERT_EQ(back[RT_STATUS], 0.0);
    EXPECT_NEAR(back[PT_DIRTY_PRICE], dirty, 1e-12 * dirty);
  }
}

TEST(BondRange, FailureRows) {
  BondInputs cpa5 = SemiAnnualBond();
  cpa5.CPA = 5.0;
  ExpectFailureRow(Omn2Range(PT_SEMI_ANNUAL_YIELD, 6.0, cpa5), 518);
  EXPECT_EQ(LastStatus(), kStatusBadCouponsPerAnnum);

  FpArrayPtr fifteen = BondRange(3, 5, SemiAnnualBond());
  ExpectFailureRow(KVB_YC_OMNV_RANGE(PT_SEMI_ANNUAL_YIELD, 6.0, fifteen.get()), 1280);
  FpArrayPtr seventeen = BondRange(1, 17, SemiAnnualBond());
  ExpectFailureRow(KVB_YC_OMNV_RANGE(PT_SEMI_ANNUAL_YIELD, 6.0, seventeen.get()), 1280);
  ExpectFailureRow(KVB_YC_OMNV_RANGE(PT_SEMI_ANNUAL_YIELD, 6.0, nullptr), 1280);
  EXPECT_EQ(LastStatus(), kStatusNotEnoughInRange);

  ExpectFailureRow(KVB_YC_STR_RANGE(PT_SEMI_ANNUAL_YIELD, 6.0, 0.0, 2.0, 6.0, kMaturity, 100.0, 0.0),
                   520);
}

TEST(BondRange, FailureAfterSuccessLeavesNoEarlierResult) {
  ASSERT_EQ(Cells(Omn2Range(PT_SEMI_ANNUAL_YIELD, 6.0, SemiAnnualBond()))[27], 0.0);
  BondInputs noBasis = SemiAnnualBond();
  noBasis.MMKT_DPA = 364.0;
  ExpectFailureRow(Omn2Range(PT_SEMI_ANNUAL_YIELD, 6.0, noBasis), 519);
}

TEST(BondRange, HorizontalAgainAfterAVerticalCashFlowResult) {
  FpArrayPtr flows = MakeRange(1, 2, {36965.0, 105.0});
  FpArrayPtr valueDate = MakeRange(1, 1, {-36600.0});
  const FpArray *vertical = KVB_YC_CF_RANGE(0, 5.0, flows.get(), valueDate.get());
  ASSERT_EQ(vertical->rows, 31);
  ASSERT_EQ(vertical->columns, 1);
  const FpArray *r = Omn2Range(PT_SEMI_ANNUAL_YIELD, 6.0, SemiAnnualBond());
  EXPECT_EQ(r->rows, 1);
  EXPECT_EQ(r->columns, 31);

  // The short-array failure restores the shape as well.
  KVB_YC_CF_RANGE(0, 5.0, flows.get(), valueDate.get());
  FpArrayPtr fifteen = BondRange(3, 5, SemiAnnualBond());
  ExpectFailureRow(KVB_YC_OMNV_RANGE(PT_SEMI_ANNUAL_YIELD, 6.0, fifteen.get()), 1280);
}

}  // namespace

// The safety net: the simple yield over a term of no days (30 to 31 May on
// 30E/360) has no finite value (here, at a clean price equal to the
// redemption, it is not a number). The engine run goes on, so a single value
// that is finite is still given; the other, and the range that would hold
// it, fail with "FP;0" and zeros instead of reaching the sheet.
TEST(BondRange, AResultThatIsNotFiniteFailsWithZeros) {
  constexpr StatusCode kInvalidOperation = 4 * 256 + 0;  // "FP;0"
  const BondInputs b = PlainBondInputs(38137.0, 2.0, 6.0, 38138.0, 100.0, 0.0);  // 2004-05-30, -31
  EXPECT_EQ(Omnivar2(8, 0, 5.0, b), 103.0);
  EXPECT_EQ(LastStatus(), kStatusOK);
  EXPECT_EQ(Omnivar2(3, 0, 5.0, b), 0.0);
  EXPECT_EQ(LastStatus(), kInvalidOperation);
  EXPECT_EQ(Omnivar2(27, 0, 5.0, b), 0.0);  // the run itself succeeded
  const FpArray *r = Omn2Range(0, 5.0, b);
  const double *cells = FpValues(r);
  EXPECT_EQ(cells[RT_STATUS], kInvalidOperation);
  for (int k = 0; k < kRangeCells; ++k) {
    if (k != RT_STATUS) {
      EXPECT_EQ(cells[k], 0.0) << "cell " << k;
    }
  }
}

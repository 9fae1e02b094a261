// The engine entry end to end: its checks in order, the driving slot, and
// round trips of every driving type over a table of bonds.
#include "engine/engine.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "dates/caldate.h"
#include "engine/pricing.h"
#include "engine/records.h"
#include "status/status.h"

namespace {

constexpr StatusCode kMissingRecord = kStatusNullPointer;  // "D;0"
constexpr StatusCode kBadData = kStatusInvalidData;        // "D;1"
constexpr StatusCode kBadDriving = kStatusBadDrivingType;     // "D;3"
constexpr StatusCode kBadFrequency = kStatusBadCouponsPerAnnum;   // "D;6"
constexpr StatusCode kBadMmktBasis = kStatusBadMoneyMarketBasis;   // "D;7"
constexpr StatusCode kNoValueDate = kStatusBadValueDate;    // "D;8"
constexpr StatusCode kNoMaturity = kStatusBadMaturityDate;     // "D;9"

// Six years of semi-annual 6 % coupons, valued between coupon dates.
BondArguments PlainBond() {
  BondArguments a{};
  a.DT_ValueDate = MakeDate(15, 3, 2000);
  a.iCouponsPerAnnum = 2;
  a.dCoupon = 6.0;
  a.DT_MaturityDate = MakeDate(15, 6, 2005);
  a.dRedemptionPrice = 100.0;
  a.AT_TypeOfAccrual = 0;
  a.IT_TypeOfInstrument = IT_PLAIN;
  a.iMMKTDaysPerAnnum = 360;
  a.dDrivingValue = 5.0;
  a.PT_DrivingValueType = PT_AIBD_YIELD;
  a.DT_CallDate = CalDateInvalid();
  a.dCallPrice = 0.0;
  a.DT_IntStartDate = CalDateInvalid();
  a.iTypeOfIntStart = 0;
  a.DT_IntEndDate = CalDateInvalid();
  a.DT_EndDate = CalDateInvalid();
  a.DT_TradeDate = CalDateInvalid();
  return a;
}

void Drive(BondArguments &a, int type, double value) {
  a.PT_DrivingValueType = type;
  a.dDrivingValue = value;
}

TEST(CalculateBondChecks, MissingRecords) {
  BondArguments a = PlainBond();
  BondResults r{};
  EXPECT_EQ(CalculateBond(nullptr, &r), 0);
  EXPECT_EQ(LastStatus(), kMissingRecord);
  EXPECT_EQ(CalculateBond(&a, nullptr), 0);
  EXPECT_EQ(LastStatus(), kMissingRecord);
}

TEST(CalculateBondChecks, FirstFailingCheckIsReported) {
  struct Case {
    const char *name;
    void (*spoil)(BondArguments &);
    StatusCode status;
  };
  const Case cases[] = {
      {"coupons per annum before the money-market basis",
       [](BondArguments &a) { a.iCouponsPerAnnum = 5; a.iMMKTDaysPerAnnum = 364; }, kBadFrequency},
      {"a zero frequency needs a zero coupon",
       [](BondArguments &a) { a.iCouponsPerAnnum = 0; }, kBadFrequency},
      {"money-market basis", [](BondArguments &a) { a.iMMKTDaysPerAnnum = 364; }, kBadMmktBasis},
      {"value date before maturity date",
       [](BondArguments &a) {
         a.DT_ValueDate = CalDateInvalid();
         a.DT_MaturityDate = CalDateInvalid();
       },
       kNoValueDate},
      {"maturity date", [](BondArguments &a) { a.DT_MaturityDate = CalDateInvalid(); }, kNoMaturity},
      {"driving value below -99.9",
       [](BondArguments &a) { Drive(a, PT_CLEAN_PRICE, -99.9000001); }, kBadDriving},
      {"driving value not a number",
       [](BondArguments &a) { Drive(a, PT_CLEAN_PRICE, std::nan("")); }, kBadDriving},
      {"driving value before driving type",
       [](BondArguments &a) { Drive(a, 9, -100.0); }, kBadDriving},
      {"driving type 9", [](BondArguments &a) { Drive(a, 9, 5.0); }, kBadDriving},
      {"driving type -1", [](BondArguments &a) { Drive(a, -1, 5.0); }, kBadDriving},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BondArguments a = PlainBond();
    c.spoil(a);
    BondResults r{};
    r.dCouponAdjustment = 42.0;
    EXPECT_EQ(CalculateBond(&a, &r), 0);
    EXPECT_EQ(LastStatus(), c.status);
    // No stage ran: nothing was written.
    EXPECT_EQ(r.dCleanPrice, 0.0);
    EXPECT_EQ(r.dCouponAdjustment, 42.0);
  }
}

TEST(CalculateBondChecks, DrivingValueOfExactlyMinus999PassesTheEntry) {
  BondArguments a = PlainBond();
  Drive(a, PT_CLEAN_PRICE, -99.9);
  BondResults r{};
  EXPECT_EQ(CalculateBond(&a, &r), 0);
  // The slot took the value; the yield stage then rejects the price.
  EXPECT_EQ(r.dCleanPrice, -99.9);
  EXPECT_EQ(LastStatus(), kBadData);
}

TEST(CalculateBondChecks, ZeroCouponWithoutFrequencyRunsSemiAnnual) {
  BondArguments a = PlainBond();
  a.iCouponsPerAnnum = 0;
  a.dCoupon = 0.0;
  BondResults r{};
  EXPECT_EQ(CalculateBond(&a, &r), 1);
  EXPECT_EQ(a.iCouponsPerAnnum, 2);
  EXPECT_EQ(LastStatus(), 0);
}

TEST(CalculateBondChecks, UnpriceableYieldFailsAtTheFirstAlternativeYield) {
  BondArguments a = PlainBond();
  Drive(a, PT_AIBD_YIELD, -99.9);  // about -194 at coupon frequency
  BondResults r{};
  EXPECT_EQ(CalculateBond(&a, &r), 0);
  EXPECT_EQ(r.dDirtyPrice, -0.01);
  EXPECT_EQ(LastStatus(), kBadData);
}

TEST(CalculateBondChecks, CouponAdjustmentIsCopiedOnAFailedRun) {
  BondArguments a = PlainBond();
  a.iTypeOfIntStart = 1;  // long first coupon from 1 October 1999
  a.DT_IntStartDate = MakeDate(1, 10, 1999);
  Drive(a, PT_CLEAN_PRICE, 0.0);
  BondResults r{};
  EXPECT_EQ(CalculateBond(&a, &r), 0);
  EXPECT_EQ(LastStatus(), kBadData);
  EXPECT_NE(r.dCouponAdjustment, 0.0);
  EXPECT_EQ(r.dCouponAdjustment, ModuleEngineState().dCouponAdjustment);
}

TEST(CalculateBondChecks, AFailedRunCarriesNothingOfThePreviousRun) {
  // A run with a coupon adjustment, then on the same thread one that fails
  // before its schedule (accrual at the trade date without a trade date):
  // the failed run's record shows an empty schedule, not the last run's.
  BondArguments first = PlainBond();
  first.iTypeOfIntStart = 2;  // short first coupon from 1 February 2000
  first.DT_IntStartDate = MakeDate(1, 2, 2000);
  BondResults r{};
  ASSERT_EQ(CalculateBond(&first, &r), 1);
  ASSERT_NE(r.dCouponAdjustment, 0.0);

  BondArguments second = PlainBond();
  second.AT_TypeOfAccrual = 5;
  BondResults r2{};
  r2.dCouponAdjustment = 42.0;
  EXPECT_EQ(CalculateBond(&second, &r2), 0);
  EXPECT_EQ(LastStatus(), kBadData);
  EXPECT_EQ(r2.dCouponAdjustment, 0.0);
  EXPECT_EQ(r2.iCouponsLeft, 0);
  EXPECT_TRUE(CalDateIsInvalid(r2.DT_NextCouponDate));
}

TEST(CalculateBondChecks, CouponAdjustmentIsCopiedWhenTheSetUpFails) {
  // An annuity without a coupon fails in the set-up, after its schedule; the
  // result record still takes the working state's adjustment.
  BondArguments a = PlainBond();
  a.IT_TypeOfInstrument = IT_ANNUITY;
  a.dCoupon = 0.0;
  BondResults r{};
  r.dCouponAdjustment = 42.0;
  EXPECT_EQ(CalculateBond(&a, &r), 0);
  EXPECT_EQ(LastStatus(), kBadData);
  EXPECT_NE(r.dCouponAdjustment, 42.0);
  EXPECT_EQ(r.dCouponAdjustment, ModuleEngineState().dCouponAdjustment);
}

TEST(CalculateBond, DrivingSlotKeepsItsValue) {
  BondArguments a = PlainBond();
  Drive(a, PT_SIMPLE_YIELD, 4.0);
  BondResults r{};
  r.dSimpleYield = 77.0;
  ASSERT_EQ(CalculateBond(&a, &r), 1);
  EXPECT_EQ(LastStatus(), 0);
  EXPECT_EQ(r.dSimpleYield, 4.0);
  EXPECT_GT(r.dMMKTYield, 0.0);
  EXPECT_GT(r.dCurrentYield, 0.0);
  EXPECT_GT(r.dMMKTCurrentYield, 0.0);

  Drive(a, PT_CLEAN_PRICE, 97.25);
  ASSERT_EQ(CalculateBond(&a, &r), 1);
  EXPECT_EQ(r.dCleanPrice, 97.25);
  EXPECT_DOUBLE_EQ(r.dDirtyPrice - r.dCleanPrice, ModuleEngineState().dAccruedInterest);
  EXPECT_GT(ModuleEngineState().dAccruedInterest, 0.0);
}

TEST(CalculateBond, WholePeriodAtTheCouponYieldIsPar) {
  BondArguments a = PlainBond();
  a.DT_ValueDate = MakeDate(15, 12, 1999);  // a coupon date
  Drive(a, PT_SEMI_ANNUAL_YIELD, 6.0);
  BondResults r{};
  ASSERT_EQ(CalculateBond(&a, &r), 1);
  EXPECT_NEAR(r.dDirtyPrice, 100.0, 1e-9);
  EXPECT_NEAR(r.dCleanPrice, 100.0, 1e-9);
  EXPECT_NEAR(r.dAIBDYield, 6.09, 1e-12);
  EXPECT_DOUBLE_EQ(r.dDollarDuration, ModuleEngineState().dPriceDerivative);
}

TEST(CalculateBond, ZeroCouponDurationIsYearsToMaturity) {
  struct Case {
    double aibdYield;
    double years;
    int maturityYear;
  };
  // At every yield, 0 and negative ones included: the slope is taken at the
  // yield itself. The 50-year bonds at 3 % and 5 % are also solved back
  // from prices of 22.6 and 8.6.
  const Case cases[] = {{5.0, 5.5, 2005},   {0.5, 5.5, 2005},   {3.3, 24.5, 2024},
                        {12.0, 24.5, 2024}, {0.0, 5.5, 2005},   {1e-9, 24.5, 2024},
                        {-0.5, 24.5, 2024}, {-3.0, 5.5, 2005},  {3.0, 49.5, 2049},
                        {5.0, 49.5, 2049},  {3.0, 39.5, 2039}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.aibdYield << " over " << c.years);
    BondArguments a = PlainBond();
    a.dCoupon = 0.0;
    a.DT_ValueDate = MakeDate(15, 12, 1999);  // whole periods to go
    a.DT_MaturityDate = MakeDate(15, 6, c.maturityYear);
    Drive(a, PT_AIBD_YIELD, c.aibdYield);
    BondResults byYield{};
    ASSERT_EQ(CalculateBond(&a, &byYield), 1);
    EXPECT_NEAR(byYield.dDuration, c.years, 1e-6);
    Drive(a, PT_CLEAN_PRICE, byYield.dCleanPrice);
    BondResults byPrice{};
    ASSERT_EQ(CalculateBond(&a, &byPrice), 1) << LastStatus();
    EXPECT_NEAR(byPrice.dAIBDYield, c.aibdYield, 1e-6);
    // The duration divides the slope at the solved yield by the price asked
    // for, which the solve meets to 1e-6.
    EXPECT_NEAR(byPrice.dDuration, c.years, 1e-6 + c.years * 1e-6 / byYield.dDirtyPrice);
  }
}

TEST(CalculateBond, ExtremeDrivingValuesEndTheRun) {
  // Whatever the outcome, each of these must come back, and a failure must
  // leave a failure status.
  const double values[] = {1e12, std::numeric_limits<double>::infinity(), 1e-300};
  for (int type = 0; type <= 8; ++type) {
    for (double v : values) {
      SCOPED_TRACE(testing::Message() << "type " << type << " value " << v);
      BondArguments a = PlainBond();
      Drive(a, type, v);
      BondResults r{};
      SetStatus("OK;0");
      const int ok = CalculateBond(&a, &r);
      if (ok == 0) {
        EXPECT_NE(LastStatus(), 0);
      }
    }
  }
}

// One bond of the round-trip table.
struct BondCase {
  const char *name;
  BondArguments args;
  bool zeroCoupon;  // driven by its discount yield, but not by a current yield of 0
};

bool CanDrive(const BondCase &bond, int type) {
  if (type == PT_DISCOUNT_YIELD) return bond.zeroCoupon;
  if (type == PT_CURRENT_YIELD || type == PT_MMKT_CURRENT_YIELD) return !bond.zeroCoupon;
  return true;
}

BondCase Make(const char *name, void (*shape)(BondArguments &), bool zeroCoupon = false) {
  BondArguments a = PlainBond();
  shape(a);
  return BondCase{name, a, zeroCoupon};
}

std::vector<BondCase> RoundTripBonds() {
  return {
      Make("plain", [](BondArguments &) {}),
      Make("zero coupon",
           [](BondArguments &a) {
             a.dCoupon = 0.0;
             a.iCouponsPerAnnum = 0;
             a.AT_TypeOfAccrual = 2;
           },
           true),
      Make("callable",
           [](BondArguments &a) {
             a.DT_CallDate = MakeDate(1, 8, 2002);
             a.dCallPrice = 101.0;
           }),
      Make("callable in the next period",
           [](BondArguments &a) {
             a.DT_CallDate = MakeDate(1, 8, 2000);
             a.dCallPrice = 100.5;
           }),
      Make("floating-rate note",
           [](BondArguments &a) {
             a.IT_TypeOfInstrument = IT_FRN;
             a.dCoupon = 4.5;
             a.dFRNShortRate = 4.2;
             a.dFRNLongRate = 4.8;
             a.dFRNMargin = 0.3;
           }),
      // In its last period a note is priced at margin + FS but quotes its
      // margin over FL: the money-market slot drives back only when FS = FL.
      Make("floating-rate note, one coupon left",
           [](BondArguments &a) {
             a.IT_TypeOfInstrument = IT_FRN;
             a.DT_ValueDate = MakeDate(15, 3, 2005);
             a.dCoupon = 4.5;
             a.dFRNShortRate = 4.8;
             a.dFRNLongRate = 4.8;
             a.dFRNMargin = 0.3;
           }),
      Make("annuity", [](BondArguments &a) { a.IT_TypeOfInstrument = IT_ANNUITY; }),
      Make("instalment", [](BondArguments &a) { a.IT_TypeOfInstrument = IT_INSTALMENT; }),
      Make("money-market coupon", [](BondArguments &a) { a.IT_TypeOfInstrument = IT_MMKT_COUPON; }),
      Make("long first coupon",
           [](BondArguments &a) {
             a.AT_TypeOfAccrual = 4;
             a.iTypeOfIntStart = 1;
             a.DT_IntStartDate = MakeDate(1, 10, 1999);
           }),
      Make("ex-dividend",
           [](BondArguments &a) {
             a.AT_TypeOfAccrual = 4;
             a.iTypeOfIntStart = 3;
             a.DT_IntStartDate = MakeDate(7, 6, 2000);
             a.DT_ValueDate = MakeDate(10, 6, 2000);
           }),
      Make("one coupon left", [](BondArguments &a) { a.DT_ValueDate = MakeDate(15, 3, 2005); }),
      Make("annual, actual/365",
           [](BondArguments &a) {
             a.iCouponsPerAnnum = 1;
             a.AT_TypeOfAccrual = 3;
             a.iMMKTDaysPerAnnum = 365;
           }),
  };
}

// Driving a bond by any slot its run produced gives back that run.
TEST(CalculateBondRoundTrip, EveryDrivingTypeRecoversTheFirstRun) {
  for (const BondCase &bond : RoundTripBonds()) {
    for (int first = 0; first <= 8; ++first) {
      if (!CanDrive(bond, first)) continue;
      // Step 1: a first run from the AIBD yield gives a value for `first`.
      BondArguments a = bond.args;
      Drive(a, PT_AIBD_YIELD, 5.0);
      BondResults seed{};
      ASSERT_EQ(CalculateBond(&a, &seed), 1) << bond.name << " status " << LastStatus();
      // Step 2: drive by that value.
      Drive(a, first, *BondResultSlot(seed, first));
      BondResults base{};
      ASSERT_EQ(CalculateBond(&a, &base), 1) << bond.name << " by " << first;
      // Step 3: drive again by each other slot of that run.
      for (int again = 0; again <= 8; ++again) {
        if (!CanDrive(bond, again)) continue;
        SCOPED_TRACE(testing::Message() << bond.name << ": by " << first << ", again by " << again);
        Drive(a, again, *BondResultSlot(base, again));
        BondResults r{};
        ASSERT_EQ(CalculateBond(&a, &r), 1) << "status " << LastStatus();
        for (int slot = 0; slot < kResultSlots; ++slot) {
          SCOPED_TRACE(testing::Message() << "slot " << slot);
          const double want = *BondResultSlot(base, slot);
          // Yields and prices to the solvers' accuracy; convexities are
          // second differences of prices and carry more of the residual.
          const double tolerance = slot >= 14 ? 1e-3 : 2e-5;
          EXPECT_NEAR(*BondResultSlot(r, slot), want, tolerance * (1.0 + std::fabs(want)));
        }
        EXPECT_EQ(r.iCouponsLeft, base.iCouponsLeft);
        EXPECT_EQ(r.dCouponAdjustment, base.dCouponAdjustment);
      }
    }
  }
}

}  // namespace

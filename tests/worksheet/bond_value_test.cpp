// Tests of the single-value bond functions and their argument conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "engine/engine.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/bond_test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

void ExpectDate(const CalDate &d, int day, int month, int year, double timeOfDay) {
  EXPECT_EQ(d.iDay, day);
  EXPECT_EQ(d.iMonth, month);
  EXPECT_EQ(d.iYear, year);
  EXPECT_EQ(d.dTimeOfDay, timeOfDay);
}

TEST(TruncateToInt32, TowardZeroAndSaturatingOutsideTheRange) {
  struct Case {
    double v;
    int32_t expected;
  };
  const Case cases[] = {
      {2.9, 2},         {-2.9, -2},        {0.5, 0},          {-0.5, 0},
      {360.0, 360},     {2147483647.9, kMax32}, {2147483648.0, kMax32},
      {1e300, kMax32},  {kInf, kMax32},    {-2147483648.9, kMin32}, {-2147483649.0, kMin32},
      {-1e300, kMin32}, {-kInf, kMin32},   {kNaN, kMin32},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(TruncateToInt32(c.v), c.expected);
  }
}

TEST(FillBondArguments, EveryArgumentReachesItsField) {
  // Distinct values, so that two swapped arguments cannot pass.
  const BondInputs in{36600.0, 2.9,  6.25, 38518.0, 101.0,   3.7,  5.2,   365.9,   37469.0,
                      102.0,   36500.0, 4.6, 36800.0, 38000.0, 36590.0, 4.1, 4.2, 0.35};
  FillBondArguments(-1, 99.5, in);
  const BondArguments &a = ModuleBondArguments();
  ExpectDate(a.DT_ValueDate, 15, 3, 2000, 0.0);
  EXPECT_EQ(a.iCouponsPerAnnum, 2);
  EXPECT_EQ(a.dCoupon, 6.25);
  ExpectDate(a.DT_MaturityDate, 15, 6, 2005, 0.0);
  EXPECT_EQ(a.dRedemptionPrice, 101.0);
  EXPECT_EQ(a.AT_TypeOfAccrual, 3);
  EXPECT_EQ(a.IT_TypeOfInstrument, 5);
  EXPECT_EQ(a.iMMKTDaysPerAnnum, 365);
  EXPECT_EQ(a.dDrivingValue, 99.5);
  EXPECT_EQ(a.PT_DrivingValueType, -1);
  ExpectDate(a.DT_CallDate, 1, 8, 2002, 0.0);
  EXPECT_EQ(a.dCallPrice, 102.0);
  ExpectDate(a.DT_IntStartDate, 6, 12, 1999, 0.0);
  EXPECT_EQ(a.iTypeOfIntStart, 4);
  ExpectDate(a.DT_IntEndDate, 1, 10, 2000, 0.0);
  ExpectDate(a.DT_EndDate, 14, 1, 2004, 0.0);
  ExpectDate(a.DT_TradeDate, 5, 3, 2000, 0.0);
  EXPECT_EQ(a.dFRNShortRate, 4.1);
  EXPECT_EQ(a.dFRNLongRate, 4.2);
  EXPECT_EQ(a.dFRNMargin, 0.35);
}

TEST(FillBondArguments, SerialsBelowOneAndUnusableSerialsAreTheNullDate) {
  const double nullSerials[] = {0.0, 0.99, -5.0, kNaN, -kInf, kInf, 1e300};
  for (double s : nullSerials) {
    SCOPED_TRACE(s);
    BondInputs in = SemiAnnualBond();
    in.CALL_DATE = s;
    FillBondArguments(0, 5.0, in);
    EXPECT_TRUE(CalDateIsInvalid(ModuleBondArguments().DT_CallDate));
  }
  BondInputs in = SemiAnnualBond();
  in.CALL_DATE = 1.0;
  in.MAT_DATE = 38518.75;
  FillBondArguments(0, 5.0, in);
  ExpectDate(ModuleBondArguments().DT_CallDate, 1, 1, 1900, 0.0);
  ExpectDate(ModuleBondArguments().DT_MaturityDate, 15, 6, 2005, 0.75);
}

TEST(FillBondArguments, MoneyMarketBasisZeroIsThreeHundredSixty) {
  struct Case {
    double mmktDpa;
    int32_t expected;
  };
  // Only an exact 0 is replaced; a fraction below 1 truncates to a 0 that
  // the engine rejects.
  const Case cases[] = {{0.0, 360}, {365.0, 365}, {364.7, 364}, {0.5, 0}, {kNaN, kMin32}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mmktDpa);
    BondInputs in = SemiAnnualBond();
    in.MMKT_DPA = c.mmktDpa;
    FillBondArguments(0, 5.0, in);
    EXPECT_EQ(ModuleBondArguments().iMMKTDaysPerAnnum, c.expected);
  }
}

TEST(FillBondArguments, NothingCarriesOverFromTheCallBefore) {
  BondInputs callable = SemiAnnualBond();
  callable.CALL_DATE = 37469.0;
  callable.TRADE_DATE = 36590.0;
  callable.FRN_MARGIN = 0.5;
  FillBondArguments(0, 5.0, callable);
  FillBondArguments(0, 5.0, SemiAnnualBond());
  const BondArguments &a = ModuleBondArguments();
  EXPECT_TRUE(CalDateIsInvalid(a.DT_CallDate));
  EXPECT_TRUE(CalDateIsInvalid(a.DT_TradeDate));
  EXPECT_EQ(a.dFRNMargin, 0.0);
  EXPECT_EQ(a.IT_TypeOfInstrument, IT_PLAIN);
  EXPECT_EQ(a.iMMKTDaysPerAnnum, 360);
}

TEST(BondInputsFromArray, FirstEighteenValuesInStorageOrderWhateverTheShape) {
  BondInputs bond = SemiAnnualBond();
  bond.CALL_DATE = 37469.0;
  bond.CALL_PRICE = 101.0;
  bond.FRN_MARGIN = 0.25;
  struct Shape {
    int rows, columns;
  };
  const Shape shapes[] = {{1, 18}, {18, 1}, {2, 9}, {3, 6}, {3, 7}, {20, 20}};
  for (const Shape &s : shapes) {
    SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns);
    FpArrayPtr range = BondRange(s.rows, s.columns, bond);
    BondInputs read{};
    ASSERT_TRUE(BondInputsFromArray(range.get(), read));
    EXPECT_EQ(read.VALUE_DATE, bond.VALUE_DATE);
    EXPECT_EQ(read.CALL_DATE, bond.CALL_DATE);
    EXPECT_EQ(read.CALL_PRICE, bond.CALL_PRICE);
    EXPECT_EQ(read.FRN_MARGIN, bond.FRN_MARGIN);
  }
  const Shape shortShapes[] = {{1, 17}, {17, 1}, {3, 5}, {0, 0}, {0, 65535}};
  for (const Shape &s : shortShapes) {
    SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns);
    FpArrayPtr range = BondRange(s.rows, s.columns, bond);
    BondInputs read{};
    read.VALUE_DATE = -1.0;
    EXPECT_FALSE(BondInputsFromArray(range.get(), read));
    EXPECT_EQ(read.VALUE_DATE, -1.0);
  }
  BondInputs read{};
  EXPECT_FALSE(BondInputsFromArray(nullptr, read));
}

// Every return type of the 6 % bond at a semi-annual yield of 6 %. With the
// yield equal to the coupon the bond is worth par on the next coupon date,
// so the dirty price is 103 / 1.03^0.5 (half a period away); the other
// values follow from the textbook formulas applied to its 11 flows.
TEST(BondValue, EveryReturnTypeOfTheSemiAnnualBondAtSixPercent) {
  const double dirty = 103.0 / std::sqrt(1.03);  // 101.48891565092221
  const double clean = dirty - 1.5;
  struct Case {
    int16_t ret;
    double expected;
    double tolerance;
  };
  const Case cases[] = {
      {0, 6.09, 1e-10},                     // (1.03^2 - 1) x 100
      {1, 6.0, 0.0},                        // the driving value
      {2, 5.996091721823715, 1e-5},         // money-market price solved
      {3, 6.002776673307076, 1e-9},         // ((100 - clean) / 1890 x 360 + 6) / clean
      {4, 6.000665134670516, 1e-9},         // 6 / clean x 100
      {5, 5.911975668985758, 1e-9},         // 600 / dirty
      {6, 0.0, 0.0},                        // a coupon bond has no discount yield
      {7, clean, 1e-9},
      {8, dirty, 1e-9},
      {9, 4.515101418387913, 1e-8},         // sum of t x PV / price, in years
      {10, 4.383593610085352, 1e-8},        // Macaulay / 1.03
      {11, 4.4488616214187395, 1e-8},       // -dP/dy per point
      {12, 4.383593610085352, 1e-8},        // two coupons a year: as slot 10
      {13, 4.4488616214187395, 1e-8},
      {14, 23.319396429660916, 1e-4},       // second difference over +-0.01
      {15, 0.11837073826175981, 1e-8},      // mean price at 5 % and 7 % less the price
      {16, 23.31939662569411, 1e-4},
      {17, 0.1183707382618735, 1e-8},
      {18, kPrevCoupon, 0.0},
      {19, kNextCoupon, 0.0},
      {20, 90.0, 0.0},                      // 30E/360 from 15 December
      {21, 90.0, 0.0},
      {22, 360.0, 0.0},
      {23, 91.0, 0.0},                      // actual days, 29 February included
      {24, 92.0, 0.0},
      {25, 11.0, 0.0},
      {26, kMaturity, 0.0},                 // no redemption in the current period
      {27, 0.0, 0.0},                       // the status of this call
      {28, 0.26696128820621196, 1e-9},      // 6 x dollar duration / clean
      {29, 0.0, 0.0},
      {30, 1.5, 1e-12},                     // 90 / 360 x 6
      {31, 5.9981582090493415, 1e-5},       // same dirty price, 92 of 183 days to go
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "return type " << c.ret);
    const double v = Omnivar2(c.ret, PT_SEMI_ANNUAL_YIELD, 6.0, SemiAnnualBond());
    if (c.tolerance == 0.0) {
      EXPECT_EQ(v, c.expected);
    } else {
      EXPECT_NEAR(v, c.expected, c.tolerance);
    }
    EXPECT_EQ(LastStatus(), kStatusOK);
  }
}

TEST(BondValue, CleanPriceDrivesTheRunExactly) {
  const BondInputs bond = SemiAnnualBond();
  EXPECT_EQ(Omnivar2(7, PT_CLEAN_PRICE, 99.25, bond), 99.25);
  EXPECT_NEAR(Omnivar2(8, PT_CLEAN_PRICE, 99.25, bond), 100.75, 1e-12);
  EXPECT_NEAR(Omnivar2(30, PT_CLEAN_PRICE, 99.25, bond), 1.5, 1e-12);
  // Driving by the dirty price found at 6 % gives that yield back.
  EXPECT_NEAR(Omnivar2(1, PT_DIRTY_PRICE, 103.0 / std::sqrt(1.03), bond), 6.0, 1e-5);
}

TEST(BondValue, RedemptionDateIsTheArgumentAsPassedWhenBeyondThePeriod) {
  // Fraction of a day included: the value is the argument, not the date.
  BondInputs bond = SemiAnnualBond();
  bond.MAT_DATE = kMaturity + 0.75;
  EXPECT_EQ(Omnivar2(26, PT_SEMI_ANNUAL_YIELD, 6.0, bond), kMaturity + 0.75);

  // A call on 1 August 2002 lies beyond the current period: the call date.
  bond = SemiAnnualBond();
  bond.CALL_DATE = 37469.0 + 0.5;
  bond.CALL_PRICE = 101.0;
  EXPECT_EQ(Omnivar2(26, PT_SEMI_ANNUAL_YIELD, 6.0, bond), 37469.5);
  EXPECT_EQ(LastStatus(), kStatusOK);

  // In its last period the bond redeems on the period end.
  bond = SemiAnnualBond();
  bond.VALUE_DATE = 38426.0;  // 15 March 2005
  EXPECT_EQ(Omnivar2(25, PT_SEMI_ANNUAL_YIELD, 6.0, bond), 1.0);
  EXPECT_EQ(Omnivar2(26, PT_SEMI_ANNUAL_YIELD, 6.0, bond), kMaturity);
}

TEST(BondValue, FailureTable) {
  struct Case {
    const char *name;
    int16_t ret;
    int16_t driveType;
    double driveValue;
    double cpa;
    double coupon;
    double mmktDpa;
    double valueDate;
    double maturity;
    StatusCode status;       // LastStatus after the call
    StatusCode statusOf27;   // what the same bond reports for return type 27
  };
  const Case cases[] = {
      {"CPA 5", 7, 1, 6.0, 5.0, 6.0, 360.0, kValueDate, kMaturity, kStatusBadCouponsPerAnnum,
       kStatusBadCouponsPerAnnum},
      {"CPA checked before the basis", 7, 1, 6.0, 5.0, 6.0, 364.0, kValueDate, kMaturity,
       kStatusBadCouponsPerAnnum, kStatusBadCouponsPerAnnum},
      {"CPA 0.5 with a coupon", 7, 1, 6.0, 0.5, 6.0, 360.0, kValueDate, kMaturity,
       kStatusBadCouponsPerAnnum, kStatusBadCouponsPerAnnum},
      {"CPA not a number", 7, 1, 6.0, kNaN, 0.0, 360.0, kValueDate, kMaturity,
       kStatusBadCouponsPerAnnum, kStatusBadCouponsPerAnnum},
      {"CPA beyond 32 bits", 7, 1, 6.0, 1e12, 6.0, 360.0, kValueDate, kMaturity,
       kStatusBadCouponsPerAnnum, kStatusBadCouponsPerAnnum},
      {"basis 364", 7, 1, 6.0, 2.0, 6.0, 364.0, kValueDate, kMaturity, kStatusBadMoneyMarketBasis,
       kStatusBadMoneyMarketBasis},
      {"basis not a number", 7, 1, 6.0, 2.0, 6.0, kNaN, kValueDate, kMaturity,
       kStatusBadMoneyMarketBasis, kStatusBadMoneyMarketBasis},
      {"no value date", 7, 1, 6.0, 2.0, 6.0, 360.0, 0.0, kMaturity, kStatusBadValueDate,
       kStatusBadValueDate},
      {"no dates at all", 7, 1, 6.0, 2.0, 6.0, 360.0, 0.0, 0.0, kStatusBadValueDate,
       kStatusBadValueDate},
      {"no maturity date", 7, 1, 6.0, 2.0, 6.0, 360.0, kValueDate, 0.0, kStatusBadMaturityDate,
       kStatusBadMaturityDate},
      {"driving value below -99.9", 7, 1, -99.91, 2.0, 6.0, 360.0, kValueDate, kMaturity,
       kStatusBadDrivingType, kStatusBadDrivingType},
      {"driving type 9", 7, 9, 6.0, 2.0, 6.0, 360.0, kValueDate, kMaturity, kStatusBadDrivingType,
       kStatusBadDrivingType},
      {"driving type -1", 7, -1, 6.0, 2.0, 6.0, 360.0, kValueDate, kMaturity, kStatusBadDrivingType,
       kStatusBadDrivingType},
      // A bad return type is found only after a successful run; the next
      // call with return type 27 runs the engine again and succeeds.
      {"return type 32", 32, 1, 6.0, 2.0, 6.0, 360.0, kValueDate, kMaturity, kStatusBadReturnType,
       kStatusOK},
      {"return type -1", -1, 1, 6.0, 2.0, 6.0, 360.0, kValueDate, kMaturity, kStatusBadReturnType,
       kStatusOK},
      {"return type 40 on a failing bond", 40, 1, 6.0, 5.0, 6.0, 360.0, kValueDate, kMaturity,
       kStatusBadCouponsPerAnnum, kStatusBadCouponsPerAnnum},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BondInputs bond = SemiAnnualBond();
    bond.CPA = c.cpa;
    bond.COUPON = c.coupon;
    bond.MMKT_DPA = c.mmktDpa;
    bond.VALUE_DATE = c.valueDate;
    bond.MAT_DATE = c.maturity;
    EXPECT_EQ(Omnivar2(c.ret, c.driveType, c.driveValue, bond), 0.0);
    EXPECT_EQ(LastStatus(), c.status);
    EXPECT_EQ(Omnivar2(27, c.driveType, c.driveValue, bond), static_cast<double>(c.statusOf27));
  }
}

TEST(BondValue, ZeroCouponBondWithAFractionalCpa) {
  BondInputs zero = SemiAnnualBond();
  zero.COUPON = 0.0;
  zero.CPA = 0.5;
  // Run as two coupons a year, like CPA 0.
  EXPECT_EQ(Omnivar2(27, PT_DIRTY_PRICE, 80.0, zero), 0.0);
  const double aibd = Omnivar2(0, PT_DIRTY_PRICE, 80.0, zero);
  const double dollar = Omnivar2(11, PT_DIRTY_PRICE, 80.0, zero);
  const double clean = Omnivar2(7, PT_DIRTY_PRICE, 80.0, zero);
  EXPECT_EQ(clean, 80.0);
  // The elasticity keeps the annual yield: the CPA argument is not above 1.
  EXPECT_DOUBLE_EQ(Omnivar2(28, PT_DIRTY_PRICE, 80.0, zero), aibd * dollar / clean);
  BondInputs cpaZero = zero;
  cpaZero.CPA = 0.0;
  for (int16_t ret = 0; ret <= 31; ++ret) {
    SCOPED_TRACE(ret);
    EXPECT_EQ(Omnivar2(ret, PT_DIRTY_PRICE, 80.0, zero), Omnivar2(ret, PT_DIRTY_PRICE, 80.0, cpaZero));
  }
}

TEST(BondValue, ElasticityUsesTheYieldAtCouponFrequencyOnlyAboveOneCoupon) {
  // An annual bond: the annual yield itself.
  BondInputs annual = SemiAnnualBond();
  annual.CPA = 1.0;
  const double y = Omnivar2(0, PT_AIBD_YIELD, 6.0, annual);
  EXPECT_EQ(y, 6.0);
  EXPECT_DOUBLE_EQ(Omnivar2(28, PT_AIBD_YIELD, 6.0, annual),
                   6.0 * Omnivar2(11, PT_AIBD_YIELD, 6.0, annual) /
                       Omnivar2(7, PT_AIBD_YIELD, 6.0, annual));
  // CPA 2.9 runs as 2 and restates the yield twice a year.
  BondInputs fractional = SemiAnnualBond();
  fractional.CPA = 2.9;
  EXPECT_NEAR(Omnivar2(28, PT_SEMI_ANNUAL_YIELD, 6.0, fractional), 0.26696128820621196, 1e-9);
}

TEST(BondValue, StraightIsThePlainBondOfOmnivar2) {
  // Instrument type 4, basis 360, nothing else given.
  for (int16_t ret = 0; ret <= 31; ++ret) {
    SCOPED_TRACE(ret);
    const double straight = KVB_YC_STRAIGHT(ret, PT_SEMI_ANNUAL_YIELD, 6.0, kValueDate, 2.0, 6.0,
                                            kMaturity, 100.0, 0.0);
    EXPECT_EQ(straight, Omnivar2(ret, PT_SEMI_ANNUAL_YIELD, 6.0, SemiAnnualBond()));
  }
}

TEST(BondValue, OmnivarTakesTheBondFromItsArray) {
  BondInputs callable = SemiAnnualBond();
  callable.CALL_DATE = 37469.0;  // 1 August 2002
  callable.CALL_PRICE = 101.0;
  struct Shape {
    int rows, columns;
  };
  const Shape shapes[] = {{1, 18}, {18, 1}, {2, 9}, {3, 6}, {4, 5}};
  for (const Shape &s : shapes) {
    FpArrayPtr range = BondRange(s.rows, s.columns, callable);
    for (int16_t ret : {0, 7, 8, 25, 26, 27, 28, 31}) {
      SCOPED_TRACE(testing::Message() << s.rows << " x " << s.columns << ", return type " << ret);
      EXPECT_EQ(KVB_YC_OMNIVAR(ret, PT_SEMI_ANNUAL_YIELD, 6.0, range.get()),
                Omnivar2(ret, PT_SEMI_ANNUAL_YIELD, 6.0, callable));
    }
  }
}

TEST(BondValue, OmnivarWithTooFewValuesOrNoArray) {
  FpArrayPtr shortRange = BondRange(1, 17, SemiAnnualBond());
  EXPECT_EQ(KVB_YC_OMNIVAR(7, PT_SEMI_ANNUAL_YIELD, 6.0, shortRange.get()), 0.0);
  EXPECT_EQ(LastStatus(), kStatusNotEnoughInRange);
  EXPECT_EQ(KVB_YC_OMNIVAR(27, PT_SEMI_ANNUAL_YIELD, 6.0, shortRange.get()),
            double(kStatusNotEnoughInRange));
  EXPECT_EQ(KVB_YC_OMNIVAR(7, PT_SEMI_ANNUAL_YIELD, 6.0, nullptr), 0.0);
  EXPECT_EQ(LastStatus(), kStatusNotEnoughInRange);
  EXPECT_EQ(KVB_YC_OMNIVAR(27, PT_SEMI_ANNUAL_YIELD, 6.0, nullptr),
            double(kStatusNotEnoughInRange));
}

}  // namespace

// A single value is computed by a run that leaves out the stages its return
// type does not read; the outcome must be the full run's for every input,
// failures included: the runs below reach failing repricings inside the
// sensitivities (very negative yields), failing money-market solves and
// failing prices, and the simple yield over a term of no days.
TEST(BondValue, RunsForOneReturnTypeKeepTheFullRunsOutcome) {
  BondInputs annual = SemiAnnualBond();
  annual.CPA = 1.0;
  BondInputs quarterly = SemiAnnualBond();
  quarterly.CPA = 4.0;
  quarterly.ACC_TYPE = 3.0;
  BondInputs callable = SemiAnnualBond();
  callable.CALL_DATE = 37469.0;  // 1 August 2002
  callable.CALL_PRICE = 101.0;
  // 30E/360 counts no day from 30 to 31 May 2004.
  const BondInputs noDays = PlainBondInputs(38137.0, 2.0, 6.0, 38138.0, 100.0, 0.0);
  const BondInputs bonds[] = {SemiAnnualBond(), annual, quarterly, callable, noDays};
  struct Drive {
    int16_t type;
    double value;
  };
  const Drive drives[] = {
      {PT_AIBD_YIELD, -99.5}, {PT_AIBD_YIELD, -75.0},       {PT_AIBD_YIELD, 0.0},
      {PT_AIBD_YIELD, 6.0},   {PT_SEMI_ANNUAL_YIELD, -99.0}, {PT_SEMI_ANNUAL_YIELD, 250.0},
      {PT_CLEAN_PRICE, 0.5},  {PT_CLEAN_PRICE, 97.0},        {PT_CLEAN_PRICE, 400.0},
      {PT_MMKT_YIELD, 5.0},   {PT_SIMPLE_YIELD, -90.0},      {PT_DIRTY_PRICE, 1e-3},
  };
  int failures = 0;
  for (const BondInputs &bond : bonds) {
    for (const Drive &d : drives) {
      SCOPED_TRACE(testing::Message() << "CPA " << bond.CPA << " call " << bond.CALL_DATE
                                      << " drive " << d.type << " at " << d.value);
      FillBondArguments(d.type, d.value, bond);
      const int fullOutcome = CalculateBond(&ModuleBondArguments(), &ModuleBondResults());
      const StatusCode fullStatus = LastStatus();
      const BondResults full = ModuleBondResults();
      if (fullOutcome == 0) ++failures;
      for (int ret = 0; ret <= RT_ACCRUED_INTEREST; ++ret) {
        if (ret == RT_STATUS) continue;
        SCOPED_TRACE(testing::Message() << "return type " << ret);
        FillBondArguments(d.type, d.value, bond);
        const unsigned reads = EngineReadsOf(ret);
        EXPECT_EQ(CalculateBondFor(&ModuleBondArguments(), &ModuleBondResults(), reads), fullOutcome);
        EXPECT_EQ(LastStatus(), fullStatus);
        if (fullOutcome == 0) continue;
        const double value = BondResultValue(ret, bond, ModuleBondResults());
        const double wanted = BondResultValue(ret, bond, full);
        // The simple yield over no days is not a number in both runs.
        if (!(std::isnan(value) && std::isnan(wanted))) {
          EXPECT_EQ(value, wanted);
        }
      }
    }
  }
  // Both outcomes are reached.
  EXPECT_GT(failures, 0);
  EXPECT_LT(failures, 60);
}

namespace {

// A run for a value that is not the money-market yield leaves the
// money-market solve out where its success is known; its outcome and
// status are then those of the full run that solves it. `skipped` counts
// the runs that left it out (their dMMKTYield is 0), `failed` the full runs
// that failed.
struct MoneyMarketSkipCount {
  int skipped = 0;
  int failed = 0;
};

void ExpectTheFullRunsOutcome(int16_t driveType, double driveValue, const BondInputs &bond,
                              MoneyMarketSkipCount &count) {
  SCOPED_TRACE(testing::Message() << "CPA " << bond.CPA << " coupon " << bond.COUPON << " mat "
                                  << bond.MAT_DATE << " redemption " << bond.REDEM_PRICE
                                  << " acc " << bond.ACC_TYPE << " inst " << bond.INST_TYPE
                                  << " value " << bond.VALUE_DATE << " basis " << bond.MMKT_DPA
                                  << " FRN " << bond.FRN_SHORT << " " << bond.FRN_LONG << " "
                                  << bond.FRN_MARGIN << " drive " << driveType << " at "
                                  << driveValue);
  FillBondArguments(driveType, driveValue, bond);
  const int fullOutcome = CalculateBond(&ModuleBondArguments(), &ModuleBondResults());
  const StatusCode fullStatus = LastStatus();
  const BondResults full = ModuleBondResults();
  if (fullOutcome == 0) ++count.failed;
  SCOPED_TRACE(testing::Message() << "full status " << fullStatus);
  FillBondArguments(driveType, driveValue, bond);
  ASSERT_EQ(CalculateBondFor(&ModuleBondArguments(), &ModuleBondResults(), ER_NONE), fullOutcome);
  ASSERT_EQ(LastStatus(), fullStatus);
  if (fullOutcome == 0) return;
  const BondResults &r = ModuleBondResults();
  EXPECT_EQ(r.dAIBDYield, full.dAIBDYield);
  EXPECT_EQ(r.dSemiAnnualYield, full.dSemiAnnualYield);
  EXPECT_EQ(r.dCleanPrice, full.dCleanPrice);
  EXPECT_EQ(r.dDirtyPrice, full.dDirtyPrice);
  EXPECT_EQ(r.dDiscountYield, full.dDiscountYield);
  if (r.dMMKTYield != full.dMMKTYield) {
    EXPECT_EQ(r.dMMKTYield, 0.0);
    ++count.skipped;
  }
}

}  // namespace

TEST(BondValue, FailuresOfTheMoneyMarketSolveAreKeptWhereItIsLeftOut) {
  // Bonds whose full run fails, at the money-market solve or before it:
  // flows of both signs, prices no money-market yield gives, yields at the
  // kernel's floor, prices near 0 and beyond any market.
  BondInputs negativeCoupon = SemiAnnualBond();
  negativeCoupon.COUPON = -30.0;
  BondInputs negativeRedemption = SemiAnnualBond();
  negativeRedemption.REDEM_PRICE = -50.0;
  negativeRedemption.COUPON = 40.0;
  BondInputs monthly = SemiAnnualBond();
  monthly.CPA = 12.0;
  const BondInputs longZero =
      PlainBondInputs(kValueDate, 1.0, 0.0, kValueDate + 365.25 * 60, 100.0, 1.0);
  struct Case {
    const char *what;
    BondInputs bond;
    int16_t type;
    double value;
  };
  // A note that pays nothing now and nothing at maturity, only the projected
  // coupons in between: its first coupon cancels the later ones in the
  // price, and the convexities' sign test fails at 3,047 %.
  BondInputs noteOfCouponsOnly = PlainBondInputs(44430.0, 1.0, 0.0, 44482.0, 0.0, 6.0);
  noteOfCouponsOnly.INST_TYPE = IT_FRN;
  noteOfCouponsOnly.FRN_SHORT = 5.7818981256463218;
  noteOfCouponsOnly.FRN_LONG = 3.241704136475501;
  noteOfCouponsOnly.FRN_MARGIN = 0.036186153257329101;
  const Case cases[] = {
      {"a note of coupons only", noteOfCouponsOnly, PT_AIBD_YIELD, 3046.9053774666968},
      {"negative coupons", negativeCoupon, PT_AIBD_YIELD, 5.0},
      {"negative coupons at a low yield", negativeCoupon, PT_AIBD_YIELD, -40.0},
      {"negative coupons from a price", negativeCoupon, PT_CLEAN_PRICE, 20.0},
      {"negative redemption", negativeRedemption, PT_AIBD_YIELD, 5.0},
      {"negative redemption from a price", negativeRedemption, PT_CLEAN_PRICE, 150.0},
      {"at the floor", SemiAnnualBond(), PT_AIBD_YIELD, -99.9},
      {"near the floor", SemiAnnualBond(), PT_AIBD_YIELD, -99.0},
      {"monthly near the floor", monthly, PT_AIBD_YIELD, -98.0},
      {"just below the band", monthly, PT_AIBD_YIELD, -60.0000001},
      {"just above the band", longZero, PT_AIBD_YIELD, 10000.0000001},
      {"a price beyond any yield", SemiAnnualBond(), PT_CLEAN_PRICE, 1e9},
      {"a price of almost nothing", longZero, PT_CLEAN_PRICE, 1e-250},
      {"a long zero at a huge yield", longZero, PT_AIBD_YIELD, 9999.0},
      {"a long zero at a yield beyond the band", longZero, PT_AIBD_YIELD, 1e6},
  };
  MoneyMarketSkipCount count;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ExpectTheFullRunsOutcome(c.type, c.value, c.bond, count);
  }
  EXPECT_GE(count.failed, 6);
}

TEST(BondValue, LeavingTheMoneyMarketSolveOutKeepsEveryStatusOfARandomSweep) {
  // Random bonds, at yields and prices from the kernel's floor to far beyond
  // any market, against the full run.
  std::mt19937 rng(2027);
  auto uniform = [&rng](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(rng);
  };
  auto pick = [&rng](std::initializer_list<double> v) {
    const int last = static_cast<int>(v.size()) - 1;
    return *(v.begin() + std::uniform_int_distribution<int>(0, last)(rng));
  };
  MoneyMarketSkipCount count;
  for (int i = 0; i < 30000; ++i) {
    const double value = std::floor(uniform(36526.0, 47482.0));  // 2000 to 2029
    const double maturity =
        value + std::floor(pick({uniform(1.0, 400.0), uniform(1.0, 3650.0), uniform(3650.0, 21900.0)}));
    BondInputs b = PlainBondInputs(value, pick({0.0, 1.0, 2.0, 3.0, 4.0, 6.0, 12.0}),
                                   pick({0.0, uniform(0.0, 15.0), uniform(0.0, 15.0), -2.0}),
                                   maturity, pick({100.0, 100.0, uniform(0.0, 200.0), 0.0}),
                                   pick({0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0}));
    b.INST_TYPE = pick({4.0, 4.0, 4.0, 1.0, 2.0, 3.0, 0.0});
    b.MMKT_DPA = pick({360.0, 365.0, 366.0});
    if (b.ACC_TYPE == 5.0) b.TRADE_DATE = value - 2.0;
    if (b.INST_TYPE == 0.0) {
      b.FRN_SHORT = uniform(0.0, 8.0);
      b.FRN_LONG = uniform(0.0, 8.0);
      b.FRN_MARGIN = uniform(-1.0, 2.0);
    }
    const bool byYield = std::uniform_int_distribution<int>(0, 2)(rng) != 0;
    const double drive =
        byYield ? pick({uniform(-99.9, -55.0), uniform(-65.0, -55.0), uniform(-5.0, 30.0),
                        uniform(-5.0, 30.0), uniform(500.0, 2e4)})
                : pick({uniform(0.001, 1.0), uniform(1.0, 300.0), uniform(300.0, 1e5)});
    ExpectTheFullRunsOutcome(byYield ? PT_AIBD_YIELD : PT_CLEAN_PRICE, drive, b, count);
    if (HasFailure()) return;
  }
  // Both outcomes are reached, and most successful runs leave the solve out.
  EXPECT_GT(count.failed, 500);
  EXPECT_GT(count.skipped, 5000);
}

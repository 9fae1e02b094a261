// Invariants of the engine over a few thousand random bonds: every run either
// fails with a catalogued status or leaves results that hang together.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "dates/caldate.h"
#include "engine/engine.h"
#include "engine/pricing.h"
#include "engine/records.h"
#include "status/status.h"

namespace {

// Value and maturity dates stay inside these bounds. Call, interest, end and trade dates are
// offset from them and may fall outside.
constexpr double kFirstSerial = 61;      // 1 March 1900
constexpr double kLastSerial = 73050;    // 31 December 2099

CalDate DateOf(double serial) {
  CalDate d = CalDateInvalid();
  CalDateFromSerial(d, serial);
  return d;
}

// A random bond description of any instrument, accrual, frequency and
// first-coupon type, with dates across the two centuries the sheet covers.
struct RandomBonds {
  // One generator feeds every draw in sequence, so adding, removing or reordering a draw in Next()
  // changes all later bonds of a seeded run.
  std::mt19937_64 rng;

  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  bool Chance(double p) { return Uniform(0, 1) < p; }

  BondArguments Next() {
    // Repeated entries act as weights: three of the nine make a third of the bonds semi-annual.
    // Pick() includes both ends, so its bounds must follow the array sizes.
    static const int kCpa[] = {0, 1, 2, 2, 2, 3, 4, 6, 12};
    static const int kMmktDpa[] = {360, 360, 365, 366};
    BondArguments a{};
    // Stopping 400 days early keeps the cap on the next line from pulling maturity back to the
    // value date; maturity is at least one day later.
    const double value = std::floor(Uniform(kFirstSerial, kLastSerial - 400));
    const double maturity = std::min(kLastSerial, value + std::floor(Uniform(1, 40 * 365.25)));
    a.DT_ValueDate = DateOf(value);
    a.DT_MaturityDate = DateOf(maturity);
    a.iCouponsPerAnnum = kCpa[Pick(0, 8)];
    // Coupons fall on eighths: a draw of 4.3 gives 34.4, rounds to 34 and becomes 4.25. Without
    // coupon dates the rate must be 0.
    a.dCoupon = a.iCouponsPerAnnum == 0 ? 0.0 : (Chance(0.1) ? 0.0 : std::round(Uniform(0, 15) * 8) / 8);
    a.dRedemptionPrice = Chance(0.8) ? 100.0 : Uniform(50, 150);
    a.AT_TypeOfAccrual = Pick(-1, 13);
    a.IT_TypeOfInstrument = Chance(0.5) ? IT_PLAIN : Pick(0, 5);
    a.iMMKTDaysPerAnnum = kMmktDpa[Pick(0, 3)];
    a.DT_CallDate = CalDateInvalid();
    a.DT_IntStartDate = CalDateInvalid();
    a.DT_IntEndDate = CalDateInvalid();
    a.DT_EndDate = CalDateInvalid();
    a.DT_TradeDate = CalDateInvalid();
    if (Chance(0.15)) {
      // The call may fall up to 30 days before the value date or up to 29 days after maturity, so
      // calls outside the bond's remaining life are tried too.
      a.DT_CallDate = DateOf(value + std::floor(Uniform(-30, maturity - value + 30)));
      a.dCallPrice = Uniform(99, 104);
    }
    if (Chance(0.3)) {
      a.iTypeOfIntStart = Pick(1, 4);
      // The two offsets are drawn independently, so the interest start can come after the interest
      // end.
      a.DT_IntStartDate = DateOf(value - std::floor(Uniform(-20, 500)));
      a.DT_IntEndDate = DateOf(value + std::floor(Uniform(-20, 500)));
    }
    if (Chance(0.05)) a.DT_EndDate = DateOf(maturity + Pick(0, 4));
    if (a.AT_TypeOfAccrual == 5 || Chance(0.05)) a.DT_TradeDate = DateOf(value - Pick(-2, 10));
    if (a.IT_TypeOfInstrument == IT_FRN) {
      a.dFRNShortRate = Uniform(0, 10);
      a.dFRNLongRate = Uniform(0, 10);
      a.dFRNMargin = Uniform(-1, 2);
    }
    a.PT_DrivingValueType = Pick(0, 8);
    switch (a.PT_DrivingValueType) {
      case PT_CLEAN_PRICE:
      case PT_DIRTY_PRICE:
        a.dDrivingValue = Uniform(60, 140);
        break;
      case PT_DISCOUNT_YIELD:
        a.dDrivingValue = Uniform(0, 10);
        break;
      default:
        a.dDrivingValue = Uniform(-1, 15);
        break;
    }
    return a;
  }
};

double Slot(BondResults &r, int slot) { return *BondResultSlot(r, slot); }

// Each bond is priced up to three times: from its random driving value, from the resulting clean
// price, and, if plain, from a yield half a point higher. The later runs copy the arguments and
// change only what drives them.
TEST(EngineInvariants, RandomBondsHangTogether) {
  RandomBonds bonds{std::mt19937_64{20261221}};
  int succeeded = 0, plainRoundTrips = 0;
  for (int n = 0; n < 4000; ++n) {
    BondArguments args = bonds.Next();
    SCOPED_TRACE(testing::Message() << "bond " << n << " value " << CalDateToSerial(args.DT_ValueDate)
                                    << " maturity " << CalDateToSerial(args.DT_MaturityDate) << " cpa "
                                    << args.iCouponsPerAnnum << " at " << args.AT_TypeOfAccrual << " it "
                                    << args.IT_TypeOfInstrument << " pt " << args.PT_DrivingValueType);
    BondResults res{};
    if (!CalculateBond(&args, &res)) {
      EXPECT_TRUE(StatusIsCatalogued(LastStatus())) << LastStatus();
      EXPECT_NE(LastStatus(), 0);
      continue;
    }
    ++succeeded;
    EXPECT_EQ(LastStatus(), 0);
    // The accrued interest lives in the module's state, so it is read before the next
    // CalculateBond() call can replace it.
    const double accrued = ModuleEngineState().dAccruedInterest;
    EXPECT_NEAR(res.dDirtyPrice - res.dCleanPrice, accrued, 1e-9 * (1 + std::fabs(res.dDirtyPrice)));
    // Exact equality is intended: the driving value must come back unchanged, not recomputed
    // through a solve. This relies on the driving types doubling as result slot numbers.
    EXPECT_EQ(Slot(res, args.PT_DrivingValueType), args.dDrivingValue);
    EXPECT_GE(res.iCouponsLeft, 1);
    if (args.PT_DrivingValueType == PT_SEMI_ANNUAL_YIELD) {
      // Both branches check the same relation from opposite sides: 10 % semi-annual is 10.25 %
      // annual, as 1.05 squared is 1.1025.
      EXPECT_NEAR(AnnualToPeriodic(res.dAIBDYield, 2), res.dSemiAnnualYield, 1e-9 * (1 + std::fabs(res.dAIBDYield)));
    } else {
      EXPECT_NEAR(PeriodicToAnnual(res.dSemiAnnualYield, 2), res.dAIBDYield, 1e-9 * (1 + std::fabs(res.dAIBDYield)));
    }

    // Driving again by the clean price recovers the yield, within what the
    // solver's price tolerance of 1e-6 allows at this price sensitivity.
    const BondResults first = res;
    // These limits keep out optional features and extreme or nearly flat prices. Only bonds that
    // pass must solve again; for others a failed second run is accepted.
    const bool plain = args.IT_TypeOfInstrument == IT_PLAIN && CalDateIsInvalid(args.DT_CallDate) &&
                       args.iTypeOfIntStart == 0 && first.dCleanPrice > 1 && first.dAIBDYield > -50 &&
                       first.dAIBDYield < 30 && first.dDollarDuration > 1e-3;
    BondArguments again = args;
    again.PT_DrivingValueType = PT_CLEAN_PRICE;
    again.dDrivingValue = first.dCleanPrice;
    BondResults second{};
    const bool ok = CalculateBond(&again, &second);
    if (plain) {
      EXPECT_TRUE(ok) << "status " << LastStatus();
      ++plainRoundTrips;
    }
    if (ok && first.dDollarDuration > 1e-3) {
      // A price error turns into a yield error divided by the slope: a dollar duration of 0.05
      // gives 1e-5 x 20 = 2e-4. The guard above keeps the tolerance below 0.01.
      const double tolerance = 1e-5 * std::max(1.0, 1.0 / first.dDollarDuration);
      EXPECT_NEAR(second.dAIBDYield, first.dAIBDYield, tolerance);
      EXPECT_NEAR(second.dDirtyPrice, first.dDirtyPrice, 1e-5);
    }

    // For a plain bond the price falls as the yield rises.
    if (plain) {
      BondArguments up = args;
      up.PT_DrivingValueType = PT_AIBD_YIELD;
      up.dDrivingValue = first.dAIBDYield + 0.5;
      BondResults higher{};
      // A failure here ends the whole test, since the price comparison needs a completed run.
      ASSERT_TRUE(CalculateBond(&up, &higher)) << "status " << LastStatus();
      EXPECT_LT(higher.dDirtyPrice, first.dDirtyPrice);
    }
  }
  // The generator must keep reaching the engine's successful paths.
  EXPECT_GT(succeeded, 1000);
  // Guards against a generator or filter change that leaves the plain-bond checks with almost
  // nothing to test.
  EXPECT_GT(plainRoundTrips, 200);
}

}  // namespace

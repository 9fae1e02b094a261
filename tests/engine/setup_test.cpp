// Instrument set-up: pricing to the call, the trade-date rule and the values of each instrument type.
#include "engine/setup.h"

#include <cmath>

#include <gtest/gtest.h>

#include "engine/worked_bond.h"

namespace {

// The worked bond on a 30E/360 basis.
class InstrumentSetUp : public WorkedBond {
 protected:
  void SetUp() override { SetUpWorkedBond(0); }

  // Runs the set-up and, on failure, returns the recorded status.
  StatusCode Fails() {
    SetStatus("OK;0");
    if (SetUpInstrument() == 0) return 0;
    return LastStatus();
  }
};

TEST_F(InstrumentSetUp, PlainBondWithoutCall) {
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, 1.5);
  EXPECT_EQ(State().dAnnualCoupon, 6.0);
  EXPECT_EQ(State().dRedemptionAmount, 100.0);
  EXPECT_EQ(State().dRedemptionInstalments, 1.0);
  EXPECT_EQ(State().dCouponAdjustment, 0.0);
  EXPECT_EQ(State().dCallFraction, 0.0);
  EXPECT_EQ(State().dCallAccrued, 0.0);
}

TEST_F(InstrumentSetUp, CallBeyondTheCurrentPeriodEndsTheBondAtTheCall) {
  arg_.DT_CallDate = MakeDate(1, 8, 2002);
  ASSERT_EQ(SetUpInstrument(), 0);
  // The call schedule has 6 coupons left, 46 accrual and 47 actual days
  // from 15 June 2002.
  EXPECT_EQ(res_.iCouponsLeft, 5);
  EXPECT_DOUBLE_EQ(State().dCallAccrued, 46 * 6.0 / 360);
  EXPECT_DOUBLE_EQ(State().dCallFraction, 46 / 180.0);
  EXPECT_DOUBLE_EQ(State().dMMKTCallFraction, 47 / 180.0);
  EXPECT_EQ(State().dRedemptionAmount, 101.0);
  EXPECT_TRUE(CalDateIsInvalid(res_.DT_RedemptionDate));
  // The value-date picture is otherwise the regular one.
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, 1.5);
  EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 0.5);
}

struct CallInPeriodCase {
  const char *name;
  CalDate call;
  double adjustment;
  int An;
  int Dn;
};

TEST_F(InstrumentSetUp, CallInTheCurrentPeriodIsTheFinalPayment) {
  const CallInPeriodCase cases[] = {
      // The final payment carries only the interest to the call (a Monday).
      {"inside the period", MakeDate(1, 5, 2000), 136 * 6.0 / 360 - 3, 47, 46},
      // On the next coupon date the call accrues nothing: a full coupon.
      {"on the next coupon date", MakeDate(15, 6, 2000), 0.0, 92, 90},
  };
  for (const CallInPeriodCase &c : cases) {
    SCOPED_TRACE(c.name);
    arg_.DT_CallDate = c.call;
    ASSERT_EQ(SetUpInstrument(), 0);
    EXPECT_EQ(res_.iCouponsLeft, 1);
    EXPECT_DOUBLE_EQ(State().dCouponAdjustment, c.adjustment);
    ExpectDate(res_.DT_RedemptionDate, c.call.iDay, c.call.iMonth, c.call.iYear);
    EXPECT_EQ(res_.iActualDaysToNextCoupon, c.An);
    EXPECT_EQ(res_.iDaysToNextCoupon, c.Dn);
    EXPECT_DOUBLE_EQ(State().dPeriodsToNext, c.Dn / 180.0);
    EXPECT_DOUBLE_EQ(State().dMMKTPeriodsToNext, c.An / 180.0);
    EXPECT_EQ(State().dRedemptionAmount, 101.0);
    EXPECT_EQ(State().dCallFraction, 0.0);
  }
}

struct CallBeyondCase {
  const char *name;
  CalDate call;
  int N;
  int Dac;
  int Aac;
};

TEST_F(InstrumentSetUp, CallJustBeyondTheCurrentPeriod) {
  // On a 365-day money-market basis the two call fractions differ.
  arg_.iMMKTDaysPerAnnum = 365;
  const CallBeyondCase cases[] = {
      // A day into the following period: the bond ends at the call, whose
      // last coupon date before it is the next coupon date.
      {"inside the following period", MakeDate(1, 7, 2000), 1, 16, 16},
      {"on the coupon date after next", MakeDate(15, 12, 2000), 2, 0, 0},
  };
  for (const CallBeyondCase &c : cases) {
    SCOPED_TRACE(c.name);
    arg_.DT_CallDate = c.call;
    ASSERT_EQ(SetUpInstrument(), 0);
    EXPECT_EQ(res_.iCouponsLeft, c.N);
    EXPECT_DOUBLE_EQ(State().dCallAccrued, c.Dac * 6.0 / 360);
    EXPECT_DOUBLE_EQ(State().dCallFraction, c.Dac / 180.0);
    EXPECT_DOUBLE_EQ(State().dMMKTCallFraction, c.Aac / 182.5);
    EXPECT_EQ(State().dCouponAdjustment, 0.0);
    EXPECT_TRUE(CalDateIsInvalid(res_.DT_RedemptionDate));
    // The current period keeps its own end.
    EXPECT_EQ(res_.iActualDaysToNextCoupon, 92);
    EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 0.5);
    EXPECT_DOUBLE_EQ(State().dMMKTPeriodsToNext, 92 / 182.5);
  }
}

TEST_F(InstrumentSetUp, CallInTheCurrentPeriodPaysOnTheEndDateWhenGiven) {
  arg_.DT_CallDate = MakeDate(1, 5, 2000);
  arg_.DT_EndDate = MakeDate(3, 5, 2000);
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 1);
  ExpectDate(res_.DT_RedemptionDate, 3, 5, 2000);
  EXPECT_EQ(res_.iActualDaysToNextCoupon, 49);
  EXPECT_EQ(res_.iDaysToNextCoupon, 48);
  EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 48 / 180.0);
  EXPECT_DOUBLE_EQ(State().dMMKTPeriodsToNext, 49 / 180.0);
  // The interest paid still runs to the call date.
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 136 * 6.0 / 360 - 3);
}

TEST_F(InstrumentSetUp, CallOnTheNextCouponDateKeepsTheCouponWhenTheStartDayCounts) {
  // Under type 10 the call date accrues one day of the following period.
  arg_.AT_TypeOfAccrual = 10;
  arg_.DT_CallDate = MakeDate(15, 6, 2000);
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 1);
  EXPECT_EQ(State().dCouponAdjustment, 0.0);

  // Inside the period the extra day is part of the interest paid.
  arg_.DT_CallDate = MakeDate(1, 5, 2000);
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 139 * 6.0 / 366 - 3);
}

TEST_F(InstrumentSetUp, CallOnALaterCouponDateCarriesNoAccruedWhenTheStartDayCounts) {
  // A call on 15 June 2002, a coupon date beyond the current period: the
  // bond ends there with the call price and no interest past the coupon,
  // under the types that count the start day as under the others (where
  // the call schedule shows no accrued day at all).
  for (int type : {0, 4, 6, 7, 10}) {
    SCOPED_TRACE(type);
    SetUpWorkedBond(type);
    arg_.DT_CallDate = MakeDate(15, 6, 2002);
    ASSERT_EQ(SetUpInstrument(), 0);
    EXPECT_EQ(res_.iCouponsLeft, 5);
    EXPECT_EQ(State().dCallAccrued, 0.0);
    EXPECT_EQ(State().dCallFraction, 0.0);
    EXPECT_EQ(State().dMMKTCallFraction, 0.0);
    EXPECT_EQ(State().dRedemptionAmount, 101.0);
  }
}

TEST_F(InstrumentSetUp, CallInTheCurrentPeriodUnderType6CountsTheAccrualBasis) {
  // The call replaces the period's end, and its time fraction is measured on
  // the accrual basis, 30E/360 days over a 360-day year.
  arg_.AT_TypeOfAccrual = 6;
  arg_.DT_CallDate = MakeDate(1, 5, 2000);
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iDaysToNextCoupon, 46);
  EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 46 / 180.0);
}

TEST_F(InstrumentSetUp, CallInTheCurrentPeriodRollsToABusinessDay) {
  arg_.DT_CallDate = MakeDate(29, 4, 2000);  // a Saturday
  ASSERT_EQ(SetUpInstrument(), 0);
  ExpectDate(res_.DT_RedemptionDate, 1, 5, 2000);
  EXPECT_EQ(res_.DT_RedemptionDate.iWeekday, 2);
  EXPECT_EQ(res_.iActualDaysToNextCoupon, 47);
  // The accrued interest paid is still that of the call date itself.
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 134 * 6.0 / 360 - 3);
}

TEST_F(InstrumentSetUp, CallWithEndDateOnOrBeforeValueDateFails) {
  // The end date replaces the call date as the final payment date.
  arg_.DT_CallDate = MakeDate(1, 5, 2000);
  arg_.DT_EndDate = MakeDate(15, 3, 2000);
  EXPECT_EQ(Fails(), kInvalidData);
}

TEST_F(InstrumentSetUp, CallOnMaturityIsARegularBondRedeemedAtTheCallPrice) {
  arg_.DT_CallDate = MakeDate(15, 6, 2005);
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_EQ(State().dCallAccrued, 0.0);
  EXPECT_EQ(State().dCallFraction, 0.0);
  EXPECT_EQ(State().dRedemptionAmount, 101.0);
}

struct RejectedCallCase {
  const char *name;
  CalDate call;
};

TEST_F(InstrumentSetUp, RejectedCallDates) {
  const RejectedCallCase cases[] = {
      {"on the value date", MakeDate(15, 3, 2000)},
      {"earlier in the current period", MakeDate(1, 1, 2000)},
      {"in an earlier period", MakeDate(1, 1, 1999)},
      {"just after maturity", MakeDate(20, 6, 2005)},
      {"a period after maturity", MakeDate(15, 1, 2006)},
  };
  for (const RejectedCallCase &c : cases) {
    SCOPED_TRACE(c.name);
    arg_.DT_CallDate = c.call;
    EXPECT_EQ(Fails(), kInvalidData);
  }
}

TEST_F(InstrumentSetUp, InstalmentBondAndAnnuityIgnoreTheCall) {
  arg_.DT_CallDate = MakeDate(1, 8, 2002);  // would fail if honoured
  arg_.DT_EndDate = CalDateInvalid();

  arg_.IT_TypeOfInstrument = 1;
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_EQ(State().dRedemptionAmount, 100.0);
  EXPECT_EQ(State().dRedemptionInstalments, 11.0);
  EXPECT_EQ(State().dCallAccrued, 0.0);

  arg_.IT_TypeOfInstrument = 2;
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_EQ(State().dRedemptionAmount, 0.0);
  EXPECT_EQ(State().dRedemptionInstalments, 1.0);
}

TEST_F(InstrumentSetUp, CallableInstalmentBondRepaysUpToTheCall) {
  arg_.IT_TypeOfInstrument = 5;
  arg_.DT_CallDate = MakeDate(1, 8, 2002);
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 5);
  EXPECT_EQ(State().dRedemptionInstalments, 5.0);
  EXPECT_EQ(State().dRedemptionAmount, 101.0);
}

TEST_F(InstrumentSetUp, AnnuityLevelPayment) {
  arg_.IT_TypeOfInstrument = 2;
  ASSERT_EQ(SetUpInstrument(), 0);
  const double q = std::pow(1.03, 11);
  EXPECT_DOUBLE_EQ(State().dAnnualCoupon, 100 * q * 0.03 / (q - 1) * 2);
  EXPECT_EQ(State().dRedemptionAmount, 0.0);
}

TEST_F(InstrumentSetUp, AnnuityLevelPaymentKeepsItsDigitsAtLowCoupons) {
  // The level payment R r q / (q - 1) in long double, for coupons down to
  // where r is far below the rounding of 1 + r in double; 11 periods left.
  arg_.IT_TypeOfInstrument = 2;
  for (double coupon : {6.0, 0.01, 1e-3, 1e-6, 1e-9, 1e-15}) {
    SCOPED_TRACE(coupon);
    arg_.dCoupon = coupon;
    ASSERT_EQ(SetUpInstrument(), 0);
    const long double r = coupon / 2.0L / 100.0L;
    const long double q = std::exp(11.0L * std::log1p(r));
    const long double level = 100.0L * r * q / std::expm1(11.0L * std::log1p(r));
    EXPECT_NEAR(State().dAnnualCoupon, static_cast<double>(2.0L * level),
                1e-15 * static_cast<double>(2.0L * level));
  }
}

TEST_F(InstrumentSetUp, AnnuityRejectsAGrowthFactorNotAboveOne) {
  arg_.IT_TypeOfInstrument = 2;
  // A coupon of -200 % a year makes 1 + r zero: no logarithm to take.
  for (double coupon : {0.0, -1.0, -200.0, -500.0}) {
    SCOPED_TRACE(coupon);
    arg_.dCoupon = coupon;
    EXPECT_EQ(Fails(), kInvalidData);
  }
  // No period left: q is 1, reported before the coupon count.
  arg_.dCoupon = 6.0;
  arg_.DT_ValueDate = MakeDate(15, 6, 2005);
  EXPECT_EQ(Fails(), kInvalidData);
}

TEST_F(InstrumentSetUp, AnnuityWhoseGrowthOverflowsPaysTheInterest) {
  // q = (1 + r) to the power 11 is beyond the double range; the level
  // payment tends to the interest on the redemption price.
  arg_.IT_TypeOfInstrument = 2;
  arg_.dCoupon = 1e300;
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_TRUE(std::isfinite(State().dAnnualCoupon));
  EXPECT_DOUBLE_EQ(State().dAnnualCoupon, 100 * (1e300 / 2 / 100) * 2);
}

TEST_F(InstrumentSetUp, FloatingRateNoteAndMoneyMarketCouponAverageTheYear) {
  arg_.dFRNLongRate = 5.0;
  arg_.dFRNMargin = 0.5;

  arg_.IT_TypeOfInstrument = 0;
  ASSERT_EQ(SetUpInstrument(), 0);
  const double frnAnnual = 5.5 * 365.25 / 360;
  EXPECT_DOUBLE_EQ(State().dAnnualCoupon, frnAnnual);
  // The current coupon: 180 days at 6 % on the 360-day basis.
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 180 * 6.0 / 360 - frnAnnual / 2);
  EXPECT_EQ(State().dRedemptionInstalments, 1.0);

  arg_.IT_TypeOfInstrument = 3;
  arg_.AT_TypeOfAccrual = 4;
  ASSERT_EQ(SetUpInstrument(), 0);
  const double mmktAnnual = 6.0 * 365.25 / 366;
  EXPECT_DOUBLE_EQ(State().dAnnualCoupon, mmktAnnual);
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 183 * 6.0 / 366 - mmktAnnual / 2);
}

TEST_F(InstrumentSetUp, MoneyMarketCouponReplacesTheCallAdjustment) {
  arg_.IT_TypeOfInstrument = 3;
  arg_.DT_CallDate = MakeDate(1, 5, 2000);
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_EQ(res_.iCouponsLeft, 1);
  // Da 90 to the value date, Dn 46 to the call.
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 136 * 6.0 / 360 - 6.0 * 365.25 / 360 / 2);
}

TEST_F(InstrumentSetUp, UnknownInstrumentTypesFail) {
  for (int type : {6, -1, 100}) {
    SCOPED_TRACE(type);
    arg_.IT_TypeOfInstrument = type;
    EXPECT_EQ(Fails(), kInvalidData);
  }
  // The type is checked before the coupon count.
  arg_.IT_TypeOfInstrument = 6;
  arg_.DT_ValueDate = MakeDate(15, 6, 2005);
  EXPECT_EQ(Fails(), kInvalidData);
}

TEST_F(InstrumentSetUp, AccruedAtTheTradeDate) {
  arg_.AT_TypeOfAccrual = 5;
  arg_.DT_TradeDate = MakeDate(10, 3, 2000);
  ASSERT_EQ(SetUpInstrument(), 0);
  // 86 x 6 / 366 = 1.40983..., rounded to three decimals.
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, 1.41);
  EXPECT_EQ(res_.iAccruedDays, 86);
  EXPECT_EQ(res_.iDaysToNextCoupon, 97);
  // The rest is the value date's.
  EXPECT_EQ(res_.iActualAccruedDays, 91);
  EXPECT_EQ(res_.iActualDaysToNextCoupon, 92);
  EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 92 / 183.0);

  arg_.DT_TradeDate = arg_.DT_ValueDate;
  ASSERT_EQ(SetUpInstrument(), 0);
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, 1.492);
}

TEST_F(InstrumentSetUp, AccruedAtTheTradeDateRejections) {
  arg_.AT_TypeOfAccrual = 5;
  const CalDate trades[] = {
      MakeDate(20, 3, 2000),   // after the value date
      MakeDate(10, 12, 1999),  // in the period before
      CalDateInvalid(),        // not given
  };
  for (const CalDate &trade : trades) {
    SCOPED_TRACE(trade.iDay);
    arg_.DT_TradeDate = trade;
    EXPECT_EQ(Fails(), kInvalidData);
  }
  // A day later with a coupon of 0.1 the accrued interest, rounded to three
  // decimals, does not change (0.025 either way); the dates still say the
  // trade is after the value date.
  arg_.dCoupon = 0.1;
  arg_.DT_TradeDate = MakeDate(16, 3, 2000);
  EXPECT_EQ(Fails(), kInvalidData);
  arg_.DT_TradeDate = MakeDate(14, 3, 2000);
  EXPECT_EQ(Fails(), 0);
}

TEST_F(InstrumentSetUp, NoCouponLeftAtOrAfterMaturity) {
  for (const CalDate &value : {MakeDate(15, 6, 2005), MakeDate(1, 7, 2005), MakeDate(1, 1, 2006)}) {
    SCOPED_TRACE(value.iMonth);
    arg_.DT_ValueDate = value;
    EXPECT_EQ(Fails(), kNoCouponsLeft);
  }
}

TEST_F(InstrumentSetUp, ScheduleFailuresPassThrough) {
  arg_.iTypeOfIntStart = 2;
  arg_.DT_IntStartDate = MakeDate(1, 4, 2000);  // after the value date
  EXPECT_EQ(Fails(), kInvalidData);
}

}  // namespace

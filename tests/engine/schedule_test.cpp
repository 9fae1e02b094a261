// The coupon schedule around one date: periods, counts, accrued interest and irregular coupons.
#include "engine/schedule.h"

#include <gtest/gtest.h>

#include "engine/worked_bond.h"

namespace {

// The worked bond on an actual/actual basis (period days x coupons per annum).
class CouponSchedule : public WorkedBond {
 protected:
  void SetUp() override { SetUpWorkedBond(4); }

  // Finds the period of `date` and makes it the run's schedule, as the
  // set-up does with the value date's.
  int Build(const CalDate &date, int bUseRedemptionDate = 1) {
    CouponPeriod period{};
    const int failed = BuildCouponSchedule(arg_, date, bUseRedemptionDate != 0, period);
    ApplyCouponPeriod(ModuleEngineState(), period);
    return failed;
  }
  int Build() { return Build(arg_.DT_ValueDate); }
};

struct AccrualCase {
  int accrualType;
  int Da;
  int Dn;
  int Y;
  double accrued;
  double periodsToNext;
};

TEST_F(CouponSchedule, WorkedBondUnderEachAccrualType) {
  const AccrualCase cases[] = {
      {0, 90, 90, 360, 1.5, 0.5},
      {4, 91, 92, 366, 91 * 6.0 / 366, 92 / 183.0},
      // 91 x 6 / 366 = 1.49180..., rounded to three decimals.
      {5, 91, 92, 366, 1.492, 92 / 183.0},
      // 30E/360 days, one extra accrued day, periods on an actual/365 basis.
      {6, 91, 90, 360, 91 * 6.0 / 360, 92 / 365.0 * 2},
      {10, 92, 92, 366, 92 * 6.0 / 366, 92 / 183.0},
  };
  for (const AccrualCase &c : cases) {
    SCOPED_TRACE(c.accrualType);
    arg_.AT_TypeOfAccrual = c.accrualType;
    ASSERT_EQ(Build(), 0);
    ExpectDate(res_.DT_PrevCouponDate, 15, 12, 1999);
    ExpectDate(res_.DT_NextCouponDate, 15, 6, 2000);
    EXPECT_EQ(res_.iCouponsLeft, 11);
    EXPECT_EQ(res_.iAccruedDays, c.Da);
    EXPECT_EQ(res_.iDaysToNextCoupon, c.Dn);
    EXPECT_EQ(res_.iDaysPerAnnum, c.Y);
    EXPECT_EQ(res_.iActualAccruedDays, 91);
    EXPECT_EQ(res_.iActualDaysToNextCoupon, 92);
    EXPECT_DOUBLE_EQ(State().dAccruedInterest, c.accrued);
    EXPECT_DOUBLE_EQ(State().dPeriodsToNext, c.periodsToNext);
    EXPECT_DOUBLE_EQ(State().dMMKTPeriodsToNext, 92 / 180.0);
    EXPECT_EQ(State().dCouponAdjustment, 0.0);
    EXPECT_TRUE(CalDateIsInvalid(res_.DT_RedemptionDate));  // more than one coupon left
  }
}

TEST_F(CouponSchedule, ValueDateOnCouponDateStartsThePeriod) {
  ASSERT_EQ(Build(MakeDate(15, 12, 1999)), 0);
  ExpectDate(res_.DT_PrevCouponDate, 15, 12, 1999);
  ExpectDate(res_.DT_NextCouponDate, 15, 6, 2000);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_EQ(res_.iAccruedDays, 0);
  EXPECT_EQ(State().dAccruedInterest, 0.0);
  EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 1.0);
}

TEST_F(CouponSchedule, ValueDateAtOrAfterMaturityLeavesNoCoupon) {
  for (const CalDate &date : {MakeDate(15, 6, 2005), MakeDate(20, 6, 2005)}) {
    SCOPED_TRACE(date.iDay);
    ASSERT_EQ(Build(date), 0);
    EXPECT_EQ(res_.iCouponsLeft, 0);
  }
}

// Coupon dates follow the maturity's month end; the stepped date can land
// after the value date and the period is then taken one step earlier.
struct MonthEndCase {
  CalDate maturity;
  int couponsPerAnnum;
  CalDate value;
  CalDate prev;
  CalDate next;
  int N;
};

TEST_F(CouponSchedule, MonthEndMaturities) {
  const MonthEndCase cases[] = {
      // 30 March is before the 31 March coupon date.
      {MakeDate(30, 9, 2005), 2, MakeDate(30, 3, 2001), MakeDate(30, 9, 2000),
       MakeDate(31, 3, 2001), 10},
      {MakeDate(31, 8, 2005), 2, MakeDate(28, 2, 2001), MakeDate(28, 2, 2001),
       MakeDate(31, 8, 2001), 9},
      // An annual bond maturing on 29 February pays on 28 February in
      // common years: that day is a coupon date.
      {MakeDate(29, 2, 2008), 1, MakeDate(28, 2, 2001), MakeDate(28, 2, 2001),
       MakeDate(28, 2, 2002), 7},
  };
  for (const MonthEndCase &c : cases) {
    SCOPED_TRACE(c.value.iDay * 1000000 + c.value.iMonth * 10000 + c.value.iYear);
    arg_.DT_MaturityDate = c.maturity;
    arg_.iCouponsPerAnnum = c.couponsPerAnnum;
    ASSERT_EQ(Build(c.value), 0);
    ExpectDate(res_.DT_PrevCouponDate, c.prev.iDay, c.prev.iMonth, c.prev.iYear);
    ExpectDate(res_.DT_NextCouponDate, c.next.iDay, c.next.iMonth, c.next.iYear);
    EXPECT_EQ(res_.iCouponsLeft, c.N);
    EXPECT_GT(res_.iActualDaysToNextCoupon, 0);
    EXPECT_GE(res_.iActualAccruedDays, 0);
  }
}

TEST_F(CouponSchedule, ExDividendMovesToTheFollowingPeriod) {
  arg_.iTypeOfIntStart = 3;
  arg_.DT_IntStartDate = MakeDate(7, 6, 2000);

  // Cum-dividend before the ex-date: the regular period.
  ASSERT_EQ(Build(MakeDate(5, 6, 2000)), 0);
  ExpectDate(res_.DT_PrevCouponDate, 15, 12, 1999);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, 173 * 6.0 / 366);

  // On and after the ex-date the buyer pays back the interest to 15 June.
  const int exDays[] = {7, 10};
  for (int day : exDays) {
    SCOPED_TRACE(day);
    ASSERT_EQ(Build(MakeDate(day, 6, 2000)), 0);
    const int toCoupon = 15 - day;
    ExpectDate(res_.DT_PrevCouponDate, 15, 6, 2000);
    ExpectDate(res_.DT_NextCouponDate, 15, 12, 2000);
    EXPECT_EQ(res_.iCouponsLeft, 10);
    EXPECT_EQ(res_.iAccruedDays, -toCoupon);
    EXPECT_EQ(res_.iActualAccruedDays, -toCoupon);
    EXPECT_EQ(res_.iDaysToNextCoupon, 183 + toCoupon);
    EXPECT_EQ(res_.iDaysPerAnnum, 366);  // the basis of the period holding the value date
    EXPECT_DOUBLE_EQ(State().dAccruedInterest, -toCoupon * 6.0 / 366);
    EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 1 + toCoupon / 183.0);
    EXPECT_DOUBLE_EQ(State().dMMKTPeriodsToNext, 1 + toCoupon / 180.0);
  }
}

TEST_F(CouponSchedule, ExDividendInTheLastPeriodIsIgnored) {
  // The final coupon is paid with the redemption: there is no later period.
  arg_.iTypeOfIntStart = 3;
  arg_.DT_IntStartDate = MakeDate(7, 6, 2005);
  ASSERT_EQ(Build(MakeDate(10, 6, 2005)), 0);
  ExpectDate(res_.DT_PrevCouponDate, 15, 12, 2004);
  EXPECT_EQ(res_.iCouponsLeft, 1);
  EXPECT_EQ(res_.iAccruedDays, 177);
  EXPECT_EQ(res_.iActualDaysToNextCoupon, 5);
}

TEST_F(CouponSchedule, ExDividendRoundsNegativeAccruedUnderType5) {
  arg_.AT_TypeOfAccrual = 5;
  arg_.iTypeOfIntStart = 3;
  arg_.DT_IntStartDate = MakeDate(7, 6, 2000);
  ASSERT_EQ(Build(MakeDate(10, 6, 2000)), 0);
  // -5 x 6 / 366 = -0.08196...
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, -0.082);
}

struct ExDividendCase {
  const char *name;
  CalDate exDate;
  CalDate value;
  bool ex;
  int Da;
  int Dn;
};

TEST_F(CouponSchedule, ExDividendBoundaries) {
  const ExDividendCase cases[] = {
      // An ex-date on the period start itself belongs to no coupon.
      {"ex-date on the previous coupon date", MakeDate(15, 12, 1999), MakeDate(15, 3, 2000), false,
       91, 92},
      {"ex-date a day after the previous coupon date", MakeDate(16, 12, 1999),
       MakeDate(15, 3, 2000), true, -92, 275},
      {"value date a day before the ex-date", MakeDate(7, 6, 2000), MakeDate(6, 6, 2000), false, 174,
       9},
      {"value date on the ex-date", MakeDate(7, 6, 2000), MakeDate(7, 6, 2000), true, -8, 191},
  };
  arg_.iTypeOfIntStart = 3;
  for (const ExDividendCase &c : cases) {
    SCOPED_TRACE(c.name);
    arg_.DT_IntStartDate = c.exDate;
    ASSERT_EQ(Build(c.value), 0);
    EXPECT_EQ(res_.iCouponsLeft, c.ex ? 10 : 11);
    if (c.ex) {
      ExpectDate(res_.DT_PrevCouponDate, 15, 6, 2000);
      ExpectDate(res_.DT_NextCouponDate, 15, 12, 2000);
      // One whole period plus the days back to the coupon the seller keeps.
      EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 1 - c.Da / 183.0);
      EXPECT_DOUBLE_EQ(State().dMMKTPeriodsToNext, 1 - c.Da / 180.0);
    } else {
      ExpectDate(res_.DT_PrevCouponDate, 15, 12, 1999);
      ExpectDate(res_.DT_NextCouponDate, 15, 6, 2000);
      EXPECT_DOUBLE_EQ(State().dPeriodsToNext, c.Dn / 183.0);
    }
    EXPECT_EQ(res_.iAccruedDays, c.Da);
    EXPECT_EQ(res_.iDaysToNextCoupon, c.Dn);
    // The basis stays that of 15 December 1999 to 15 June 2000.
    EXPECT_EQ(res_.iDaysPerAnnum, 366);
    EXPECT_DOUBLE_EQ(State().dAccruedInterest, c.Da * 6.0 / 366);
  }
}

struct LastOfFebruaryCase {
  int accrualType;
  CalDate value;
  int Da;
  int An;
};

TEST_F(CouponSchedule, Type6CountsTheLastDayOfFebruaryTwice) {
  const LastOfFebruaryCase cases[] = {
      // 30E/360 from 15 December: 74 days, one for the start day, one more
      // for the last day of February.
      {6, MakeDate(29, 2, 2000), 76, 107},
      // 28 February of a leap year is not the month's last day.
      {6, MakeDate(28, 2, 2000), 74, 108},
      {6, MakeDate(28, 2, 2001), 75, 107},
      // Type 7 adds the start day only.
      {7, MakeDate(29, 2, 2000), 75, 107},
      {7, MakeDate(28, 2, 2001), 74, 107},
  };
  for (const LastOfFebruaryCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.accrualType << ", " << c.value.iDay << "/"
                                    << c.value.iYear);
    arg_.AT_TypeOfAccrual = c.accrualType;
    ASSERT_EQ(Build(c.value), 0);
    EXPECT_EQ(res_.iAccruedDays, c.Da);
    EXPECT_EQ(res_.iDaysPerAnnum, 360);
    EXPECT_EQ(res_.iActualDaysToNextCoupon, c.An);
    EXPECT_DOUBLE_EQ(State().dAccruedInterest, c.Da * 6.0 / 360);
    // Only type 6 measures the time to the coupon on actual days over 365.
    EXPECT_DOUBLE_EQ(State().dPeriodsToNext, c.accrualType == 6
                                                 ? c.An / 365.0 * 2
                                                 : res_.iDaysToNextCoupon / 180.0);
  }
}

TEST_F(CouponSchedule, ShortFirstCoupon) {
  arg_.iTypeOfIntStart = 2;
  arg_.DT_IntStartDate = MakeDate(1, 2, 2000);
  ASSERT_EQ(Build(), 0);
  ExpectDate(res_.DT_PrevCouponDate, 1, 2, 2000);
  ExpectDate(res_.DT_NextCouponDate, 15, 6, 2000);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_EQ(res_.iAccruedDays, 43);
  EXPECT_EQ(res_.iActualAccruedDays, 43);
  EXPECT_EQ(res_.iDaysPerAnnum, 366);  // the regular period's basis
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, 43 * 6.0 / 366);
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 135 * 6.0 / 366 - 3);
}

TEST_F(CouponSchedule, ShortFirstCouponStartingOnOrBeforePeriodStartIsRegular) {
  arg_.iTypeOfIntStart = 2;
  for (const CalDate &start : {MakeDate(15, 12, 1999), MakeDate(1, 10, 1999)}) {
    SCOPED_TRACE(start.iMonth);
    arg_.DT_IntStartDate = start;
    ASSERT_EQ(Build(), 0);
    ExpectDate(res_.DT_PrevCouponDate, 15, 12, 1999);
    EXPECT_EQ(res_.iAccruedDays, 91);
    EXPECT_DOUBLE_EQ(State().dAccruedInterest, 91 * 6.0 / 366);
    EXPECT_EQ(State().dCouponAdjustment, 0.0);
  }
}

struct LongCouponCase {
  const char *name;
  CalDate intStart;
  CalDate prev;
  CalDate next;
  int N;
  int Da;
  int Dn;
  double adjustment;
  double accrued;
};

TEST_F(CouponSchedule, LongFirstCoupon) {
  const LongCouponCase cases[] = {
      // Value date in the first part of the long period: the coupon of
      // 15 June 2000 is skipped.
      {"start inside the current period", MakeDate(1, 2, 2000), MakeDate(1, 2, 2000),
       MakeDate(15, 12, 2000), 10, 43, 275, 135 * 6.0 / 366, 43 * 6.0 / 366},
      // Starting on a coupon date the long period covers two full periods.
      {"start on the period start", MakeDate(15, 12, 1999), MakeDate(15, 12, 1999),
       MakeDate(15, 12, 2000), 10, 91, 275, 3.0, 91 * 6.0 / 366},
      // Value date in the second part: the interest from 1 October to
      // 15 December 1999 (basis 183 x 2) is paid on top at 15 June 2000.
      {"start in the period before", MakeDate(1, 10, 1999), MakeDate(1, 10, 1999),
       MakeDate(15, 6, 2000), 11, 166, 92, 75 * 6.0 / 366, 91 * 6.0 / 366 + 75 * 6.0 / 366},
      {"start more than a period before", MakeDate(1, 3, 1999), MakeDate(15, 12, 1999),
       MakeDate(15, 6, 2000), 11, 91, 92, 0.0, 91 * 6.0 / 366},
      // Exactly one period before prev the start still opens the long
      // period: the whole earlier period is paid on top at next.
      {"start one full period before", MakeDate(15, 6, 1999), MakeDate(15, 6, 1999),
       MakeDate(15, 6, 2000), 11, 274, 92, 3.0, 91 * 6.0 / 366 + 3.0},
      {"start a day more than a period before", MakeDate(14, 6, 1999), MakeDate(15, 12, 1999),
       MakeDate(15, 6, 2000), 11, 91, 92, 0.0, 91 * 6.0 / 366},
  };
  arg_.iTypeOfIntStart = 1;
  for (const LongCouponCase &c : cases) {
    SCOPED_TRACE(c.name);
    arg_.DT_IntStartDate = c.intStart;
    ASSERT_EQ(Build(), 0);
    ExpectDate(res_.DT_PrevCouponDate, c.prev.iDay, c.prev.iMonth, c.prev.iYear);
    ExpectDate(res_.DT_NextCouponDate, c.next.iDay, c.next.iMonth, c.next.iYear);
    EXPECT_EQ(res_.iCouponsLeft, c.N);
    EXPECT_EQ(res_.iAccruedDays, c.Da);
    EXPECT_EQ(res_.iDaysToNextCoupon, c.Dn);
    EXPECT_EQ(res_.iActualDaysToNextCoupon, c.Dn);  // actual days under type 4
    EXPECT_EQ(res_.iDaysPerAnnum, 366);
    EXPECT_DOUBLE_EQ(State().dCouponAdjustment, c.adjustment);
    EXPECT_DOUBLE_EQ(State().dAccruedInterest, c.accrued);
    EXPECT_DOUBLE_EQ(State().dPeriodsToNext, c.Dn / 183.0);
  }
}

TEST_F(CouponSchedule, FirstCouponRejectsValueDateBeforeInterestStart) {
  for (int type : {1, 2}) {
    SCOPED_TRACE(type);
    arg_.iTypeOfIntStart = type;
    arg_.DT_IntStartDate = MakeDate(16, 3, 2000);
    EXPECT_EQ(Build(), 1);
    EXPECT_EQ(LastStatus(), kInvalidData);
  }
}

TEST_F(CouponSchedule, ExplicitPeriodAbsorbsRegularCouponDates) {
  arg_.iTypeOfIntStart = 4;
  arg_.DT_IntStartDate = MakeDate(1, 2, 2000);
  arg_.DT_IntEndDate = MakeDate(15, 12, 2000);
  ASSERT_EQ(Build(), 0);
  ExpectDate(res_.DT_PrevCouponDate, 1, 2, 2000);
  ExpectDate(res_.DT_NextCouponDate, 15, 12, 2000);
  EXPECT_EQ(res_.iCouponsLeft, 10);
  EXPECT_EQ(res_.iDaysToNextCoupon, 275);
  EXPECT_EQ(res_.iAccruedDays, 43);
  EXPECT_EQ(res_.iDaysPerAnnum, 366);
  EXPECT_DOUBLE_EQ(State().dAccruedInterest, 43 * 6.0 / 366);
  EXPECT_DOUBLE_EQ(State().dCouponAdjustment, 318 * 6.0 / 366 - 3);
}

TEST_F(CouponSchedule, ExplicitPeriodEndingBeforeNextCouponKeepsTheCount) {
  arg_.iTypeOfIntStart = 4;
  arg_.DT_IntStartDate = MakeDate(1, 2, 2000);
  arg_.DT_IntEndDate = MakeDate(1, 4, 2000);
  ASSERT_EQ(Build(), 0);
  ExpectDate(res_.DT_NextCouponDate, 1, 4, 2000);
  EXPECT_EQ(res_.iCouponsLeft, 11);
  EXPECT_EQ(res_.iDaysToNextCoupon, 17);
  EXPECT_EQ(res_.iActualDaysToNextCoupon, 17);
}

struct AbsorbedCase {
  CalDate intEnd;
  int Dn;
  int N;
};

TEST_F(CouponSchedule, ExplicitPeriodAbsorbsCouponDatesToTheNearestPeriod) {
  // 92 days to 15 June 2000 in a 183-day period: the extra days beyond it
  // count as whole periods from half a period on.
  const AbsorbedCase cases[] = {
      {MakeDate(14, 9, 2000), 183, 11},  // 91 extra days, just under half
      {MakeDate(15, 9, 2000), 184, 10},  // 92 extra days, just over half
      {MakeDate(16, 3, 2001), 366, 10},  // 274 extra days, just under one and a half
      {MakeDate(17, 3, 2001), 367, 9},
  };
  arg_.iTypeOfIntStart = 4;
  arg_.DT_IntStartDate = MakeDate(1, 2, 2000);
  for (const AbsorbedCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.intEnd.iDay << "/" << c.intEnd.iMonth << "/"
                                    << c.intEnd.iYear);
    arg_.DT_IntEndDate = c.intEnd;
    ASSERT_EQ(Build(), 0);
    ExpectDate(res_.DT_NextCouponDate, c.intEnd.iDay, c.intEnd.iMonth, c.intEnd.iYear);
    EXPECT_EQ(res_.iDaysToNextCoupon, c.Dn);
    EXPECT_EQ(res_.iCouponsLeft, c.N);
  }
}

TEST_F(CouponSchedule, ExplicitPeriodThatIsOverIsIgnored) {
  arg_.iTypeOfIntStart = 4;
  arg_.DT_IntStartDate = MakeDate(1, 6, 1999);
  for (const CalDate &end : {MakeDate(1, 12, 1999), MakeDate(15, 12, 1999)}) {
    SCOPED_TRACE(end.iDay);
    arg_.DT_IntEndDate = end;
    ASSERT_EQ(Build(), 0);
    ExpectDate(res_.DT_PrevCouponDate, 15, 12, 1999);
    ExpectDate(res_.DT_NextCouponDate, 15, 6, 2000);
    EXPECT_EQ(res_.iCouponsLeft, 11);
    EXPECT_EQ(State().dCouponAdjustment, 0.0);
  }
}

struct RejectedPeriodCase {
  const char *name;
  CalDate intStart;
  CalDate intEnd;
};

TEST_F(CouponSchedule, ExplicitPeriodRejections) {
  const RejectedPeriodCase cases[] = {
      {"end equal to start", MakeDate(1, 2, 2000), MakeDate(1, 2, 2000)},
      {"end before start", MakeDate(1, 2, 2000), MakeDate(1, 1, 2000)},
      {"value date before start", MakeDate(1, 4, 2000), MakeDate(15, 12, 2000)},
      {"end inside the period before the value date", MakeDate(1, 1, 2000), MakeDate(1, 3, 2000)},
      {"end on the value date", MakeDate(1, 1, 2000), MakeDate(15, 3, 2000)},
  };
  arg_.iTypeOfIntStart = 4;
  for (const RejectedPeriodCase &c : cases) {
    SCOPED_TRACE(c.name);
    arg_.DT_IntStartDate = c.intStart;
    arg_.DT_IntEndDate = c.intEnd;
    EXPECT_EQ(Build(), 1);
    EXPECT_EQ(LastStatus(), kInvalidData);
  }
}

TEST_F(CouponSchedule, InterestStartTypesRequireTheirDates) {
  for (int type : {1, 2, 3, 4}) {
    SCOPED_TRACE(type);
    arg_.iTypeOfIntStart = type;
    arg_.DT_IntStartDate = CalDateInvalid();
    arg_.DT_IntEndDate = MakeDate(15, 12, 2000);
    SetStatus("OK;0");
    EXPECT_EQ(Build(), 1);
    EXPECT_EQ(LastStatus(), kInvalidData);
  }
  arg_.iTypeOfIntStart = 4;
  arg_.DT_IntStartDate = MakeDate(1, 2, 2000);
  arg_.DT_IntEndDate = CalDateInvalid();
  SetStatus("OK;0");
  EXPECT_EQ(Build(), 1);
  EXPECT_EQ(LastStatus(), kInvalidData);

  // Other types ignore both dates.
  for (int type : {0, 5, -1}) {
    SCOPED_TRACE(type);
    arg_.iTypeOfIntStart = type;
    arg_.DT_IntStartDate = CalDateInvalid();
    EXPECT_EQ(Build(), 0);
  }
}

struct FinalPeriodCase {
  const char *name;
  CalDate maturity;
  CalDate endDate;
  int bUseRedemptionDate;
  CalDate redemption;  // null when none is expected
  int redemptionWeekday;
  int An;
};

TEST_F(CouponSchedule, FinalPeriodEndsAtTheRedemptionDate) {
  const CalDate none = CalDateInvalid();
  const FinalPeriodCase cases[] = {
      {"maturity on a Wednesday", MakeDate(15, 6, 2005), none, 1, MakeDate(15, 6, 2005), 4, 92},
      {"maturity on a Saturday rolls to Monday", MakeDate(18, 6, 2005), none, 1,
       MakeDate(20, 6, 2005), 2, 97},
      {"end date given", MakeDate(18, 6, 2005), MakeDate(17, 6, 2005), 1, MakeDate(17, 6, 2005),
       -1, 94},
      {"without the redemption date the period end counts", MakeDate(18, 6, 2005), none, 0, none,
       -1, 95},
  };
  for (const FinalPeriodCase &c : cases) {
    SCOPED_TRACE(c.name);
    arg_.DT_MaturityDate = c.maturity;
    arg_.DT_EndDate = c.endDate;
    ASSERT_EQ(Build(MakeDate(15, 3, 2005), c.bUseRedemptionDate), 0);
    EXPECT_EQ(res_.iCouponsLeft, 1);
    ExpectDate(res_.DT_NextCouponDate, c.maturity.iDay, 6, 2005);
    ExpectDate(res_.DT_RedemptionDate, c.redemption.iDay, c.redemption.iMonth, c.redemption.iYear);
    if (c.redemptionWeekday >= 0) {
      EXPECT_EQ(res_.DT_RedemptionDate.iWeekday, c.redemptionWeekday);
    }
    EXPECT_EQ(res_.iActualDaysToNextCoupon, c.An);
    EXPECT_EQ(res_.iDaysToNextCoupon, c.An);  // actual days under type 4
    EXPECT_DOUBLE_EQ(State().dPeriodsToNext, c.An / 182.0);  // the regular period: 182 x 2 days a year
    EXPECT_DOUBLE_EQ(State().dMMKTPeriodsToNext, c.An / 180.0);
  }
}

TEST_F(CouponSchedule, FinalPeriodUnder30E360CountsToTheRolledDate) {
  arg_.AT_TypeOfAccrual = 0;
  arg_.DT_MaturityDate = MakeDate(18, 6, 2005);
  ASSERT_EQ(Build(MakeDate(15, 3, 2005)), 0);
  EXPECT_EQ(res_.iActualDaysToNextCoupon, 97);
  EXPECT_EQ(res_.iDaysToNextCoupon, 95);  // 15 March to 20 June, 30E/360
  EXPECT_DOUBLE_EQ(State().dPeriodsToNext, 95 / 180.0);
}

TEST_F(CouponSchedule, EndDateOnlyAppliesToTheFinalPeriod) {
  arg_.DT_EndDate = MakeDate(17, 6, 2005);
  ASSERT_EQ(Build(arg_.DT_ValueDate, 1), 0);
  EXPECT_TRUE(CalDateIsInvalid(res_.DT_RedemptionDate));
  // Without the flag the copy of the end date stays, unused.
  ASSERT_EQ(Build(arg_.DT_ValueDate, 0), 0);
  ExpectDate(res_.DT_RedemptionDate, 17, 6, 2005);
  EXPECT_EQ(res_.iActualDaysToNextCoupon, 92);
}

TEST_F(CouponSchedule, EndDateNotAfterValueDateFails) {
  for (const CalDate &end : {MakeDate(15, 3, 2005), MakeDate(10, 3, 2005)}) {
    SCOPED_TRACE(end.iDay);
    arg_.DT_EndDate = end;
    EXPECT_EQ(Build(MakeDate(15, 3, 2005)), 1);
    EXPECT_EQ(LastStatus(), kInvalidData);
  }
}

TEST_F(CouponSchedule, EachRunStartsFromAReset) {
  EngineState &st = ModuleEngineState();
  st.dAnnualCoupon = 7.0;
  st.dRedemptionAmount = 101.0;
  st.dCallAccrued = 1.0;
  st.dPriceDerivative = 2.0;
  res_.dDuration = 4.0;
  res_.dConvexityGainSA = 5.0;
  res_.dCleanPrice = 99.0;

  arg_.iTypeOfIntStart = 2;
  arg_.DT_IntStartDate = MakeDate(1, 2, 2000);
  ASSERT_EQ(Build(), 0);
  ASSERT_NE(st.dCouponAdjustment, 0.0);
  arg_.iTypeOfIntStart = 0;
  ASSERT_EQ(Build(), 0);

  EXPECT_EQ(st.dCouponAdjustment, 0.0);
  ExpectDate(res_.DT_PrevCouponDate, 15, 12, 1999);
  EXPECT_EQ(st.dCallAccrued, 0.0);
  EXPECT_EQ(st.dPriceDerivative, 0.0);
  EXPECT_EQ(res_.dDuration, 0.0);
  EXPECT_EQ(res_.dConvexityGainSA, 0.0);
  // Kept: the set-up writes these after its last schedule, and slots 0 to 8
  // belong to the engine entry.
  EXPECT_EQ(st.dAnnualCoupon, 7.0);
  EXPECT_EQ(st.dRedemptionAmount, 101.0);
  EXPECT_EQ(res_.dCleanPrice, 99.0);
}

}  // namespace

// Day counts by accrual type, year bases, month stepping under the month-end
// rule, holidays and the business-day roll.
#include "dates/day_count.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "status/status.h"

namespace {

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

testing::Message Describe(const CalDate &d) {
  return testing::Message() << d.iDay << "/" << d.iMonth << "/" << d.iYear;
}

void ExpectDate(const CalDate &date, const CalDate &expected) {
  EXPECT_EQ(date.iDay, expected.iDay);
  EXPECT_EQ(date.iMonth, expected.iMonth);
  EXPECT_EQ(date.iYear, expected.iYear);
}

// Types counted as 30E/360, as 30/360 and as actual days. 6 and 7 fold onto
// 0 and 1; 12 and above, and every negative type, count actual days.
const std::vector<int> kEurobondTypes = {0, 6};
const std::vector<int> kBondBasisTypes = {1, 7};
const std::vector<int> kActualTypes = {2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 100, kIntMax, -1, -6, kIntMin};

TEST(DayCount, EveryAccrualType) {
  struct Case {
    CalDate start, end;
    int eurobond, bondBasis, actual;
  };
  const Case cases[] = {
      // Both 31sts become the 30th under either 30/360 variant.
      {MakeDate(31, 1, 2001), MakeDate(31, 3, 2001), 60, 60, 59},
      // Start on the 30th: the end's 31st becomes the 30th under both.
      {MakeDate(30, 1, 2001), MakeDate(31, 3, 2001), 60, 60, 60},
      // Start on the 29th: only 30E/360 moves the end's 31st.
      {MakeDate(29, 1, 2001), MakeDate(31, 3, 2001), 61, 62, 61},
      {MakeDate(15, 1, 2001), MakeDate(31, 1, 2001), 15, 16, 16},
      // No February rule: 28 February counts as the 28th.
      {MakeDate(28, 2, 2001), MakeDate(31, 3, 2001), 32, 33, 31},
      {MakeDate(28, 2, 2000), MakeDate(1, 3, 2000), 3, 3, 2},
      {MakeDate(30, 4, 2001), MakeDate(31, 5, 2001), 30, 30, 31},
      {MakeDate(15, 6, 2000), MakeDate(15, 12, 2001), 540, 540, 548},
      // End before start, and equal dates.
      {MakeDate(31, 3, 2001), MakeDate(31, 1, 2001), -60, -60, -59},
      {MakeDate(31, 3, 2001), MakeDate(29, 1, 2001), -61, -61, -61},
      {MakeDate(15, 6, 2000), MakeDate(15, 6, 2000), 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.start) << " to " << Describe(c.end));
    // Weekday and time of day play no part.
    CalDate start = c.start;
    start.iWeekday = 3;
    start.dTimeOfDay = 0.75;
    for (int t : kEurobondTypes) {
      SCOPED_TRACE(t);
      EXPECT_EQ(DayCount(start, c.end, t), c.eurobond);
    }
    for (int t : kBondBasisTypes) {
      SCOPED_TRACE(t);
      EXPECT_EQ(DayCount(start, c.end, t), c.bondBasis);
    }
    for (int t : kActualTypes) {
      SCOPED_TRACE(t);
      EXPECT_EQ(DayCount(start, c.end, t), c.actual);
    }
  }
}

TEST(DayCount, ExtremeFieldsSaturate) {
  const CalDate low = MakeDate(1, 1, kIntMin);
  const CalDate high = MakeDate(1, 1, kIntMax);
  EXPECT_EQ(DayCount(low, high, 0), kIntMax);
  EXPECT_EQ(DayCount(high, low, 1), kIntMin);
  EXPECT_EQ(DayCount(low, high, 3), kIntMax);
}

TEST(DaysPerAnnum, BasisByTypeAndZeroFallback) {
  struct Case {
    int periodDays, couponsPerAnnum, type;
    int expected;
    bool recordsZeroBasis;
  };
  const Case cases[] = {
      {182, 2, 4, 364, false}, {184, 2, 5, 368, false}, {0, 2, 4, 1, true},
      {182, 0, 4, 1, true},    {182, 2, 2, 360, false}, {0, 2, 2, 360, false},
      {0, 0, 0, 360, false},   {182, 2, 1, 360, false}, {181, 2, 3, 365, false},
      {0, 2, 3, 365, false},   {180, 2, 6, 360, false}, {0, 4, 6, 1, true},
      {91, 4, 7, 364, false},  {91, 4, 12, 364, false}, {0, 2, 12, 1, true},
      {182, 2, -1, 360, false}, {0, 2, -1, 360, false},
      // The product saturates instead of overflowing.
      {kIntMax, 12, 4, kIntMax, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.periodDays << " x " << c.couponsPerAnnum << ", type "
                                    << c.type);
    SetStatus("OK;0");
    EXPECT_EQ(DaysPerAnnum(c.periodDays, c.couponsPerAnnum, c.type), c.expected);
    EXPECT_EQ(LastStatus(), c.recordsZeroBasis ? 259 : 0);
  }
}

TEST(MonthStepping, MonthEndRuleFollowsTheMaturity) {
  const CalDate monthEndMaturity = MakeDate(31, 3, 2001);
  const CalDate midMonthMaturity = MakeDate(15, 6, 2001);
  struct Case {
    CalDate src;
    int k;
    bool forward;
    CalDate maturity;
    CalDate expected;
  };
  const Case cases[] = {
      // A maturity at a month end puts every stepped date at its month end.
      {MakeDate(31, 3, 2001), 1, false, monthEndMaturity, MakeDate(28, 2, 2001)},
      {MakeDate(31, 3, 2000), 1, false, monthEndMaturity, MakeDate(29, 2, 2000)},
      {MakeDate(30, 6, 2001), 6, false, monthEndMaturity, MakeDate(31, 12, 2000)},
      {MakeDate(28, 2, 2001), 6, true, monthEndMaturity, MakeDate(31, 8, 2001)},
      {MakeDate(30, 9, 2001), 3, true, monthEndMaturity, MakeDate(31, 12, 2001)},
      {MakeDate(31, 3, 2001), 12, false, monthEndMaturity, MakeDate(31, 3, 2000)},
      // 28 February of a common year is a month end; of a leap year it is not.
      {MakeDate(28, 2, 2001), 6, false, MakeDate(28, 2, 2001), MakeDate(31, 8, 2000)},
      {MakeDate(28, 2, 2000), 6, false, MakeDate(28, 2, 2000), MakeDate(28, 8, 1999)},
      // Otherwise the day is kept, and clamped only beyond the month's end.
      {MakeDate(15, 12, 2000), 6, true, midMonthMaturity, MakeDate(15, 6, 2001)},
      {MakeDate(15, 1, 2001), 1, false, midMonthMaturity, MakeDate(15, 12, 2000)},
      {MakeDate(15, 1, 2001), 12, false, midMonthMaturity, MakeDate(15, 1, 2000)},
      {MakeDate(30, 1, 2001), 12, true, midMonthMaturity, MakeDate(30, 1, 2002)},
      {MakeDate(30, 4, 2001), 1, false, midMonthMaturity, MakeDate(30, 3, 2001)},
      {MakeDate(31, 1, 2001), 1, true, midMonthMaturity, MakeDate(28, 2, 2001)},
      {MakeDate(31, 1, 2000), 1, true, midMonthMaturity, MakeDate(29, 2, 2000)},
      {MakeDate(31, 3, 2001), 1, false, midMonthMaturity, MakeDate(28, 2, 2001)},
      // A missing maturity is never a month end.
      {MakeDate(31, 1, 2001), 1, true, CalDateInvalid(), MakeDate(28, 2, 2001)},
      {MakeDate(30, 4, 2001), 1, false, CalDateInvalid(), MakeDate(30, 3, 2001)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.src) << (c.forward ? " + " : " - ") << c.k << ", maturity "
                                 << Describe(c.maturity));
    CalDate dst = MakeDate(0, 0, 0);
    dst.iWeekday = 5;
    dst.dTimeOfDay = 0.25;
    if (c.forward) {
      CalDateAddMonths(c.src, c.k, dst, c.maturity);
    } else {
      CalDateSubtractMonths(c.src, c.k, dst, c.maturity);
    }
    ExpectDate(dst, c.expected);
    EXPECT_EQ(dst.iWeekday, 5);  // the destination keeps these fields
    EXPECT_EQ(dst.dTimeOfDay, 0.25);

    // Source and destination may be the same record.
    CalDate inPlace = c.src;
    if (c.forward) {
      CalDateAddMonths(inPlace, c.k, inPlace, c.maturity);
    } else {
      CalDateSubtractMonths(inPlace, c.k, inPlace, c.maturity);
    }
    ExpectDate(inPlace, c.expected);
  }
}

TEST(MonthStepping, ClampedDayCarriesIntoTheNextStep) {
  // Maturity on the 30th, not a month end: the 30th is clamped in February
  // and the clamped 28th is what the next step starts from.
  const CalDate maturity = MakeDate(30, 8, 2001);
  CalDate date = maturity;
  CalDateSubtractMonths(date, 6, date, maturity);
  ExpectDate(date, MakeDate(28, 2, 2001));
  CalDateSubtractMonths(date, 6, date, maturity);
  ExpectDate(date, MakeDate(28, 8, 2000));
}

TEST(MonthStepping, ExtremeFieldsSaturate) {
  const CalDate maturity = MakeDate(15, 6, 2001);
  CalDate date = MakeDate(1, 0, 0);
  CalDateSubtractMonths(MakeDate(1, kIntMin, kIntMin), 1, date, maturity);
  EXPECT_EQ(date.iMonth, kIntMin + 11);
  EXPECT_EQ(date.iYear, kIntMin);
  CalDateAddMonths(MakeDate(1, kIntMax, kIntMax), 12, date, maturity);
  EXPECT_EQ(date.iMonth, kIntMax);
  EXPECT_EQ(date.iYear, kIntMax);
  CalDateSubtractMonths(MakeDate(1, 6, 2001), kIntMin, date, maturity);
  EXPECT_EQ(date.iMonth, kIntMax);
  CalDateAddMonths(MakeDate(1, 6, 2001), kIntMin, date, maturity);
  EXPECT_EQ(date.iMonth, kIntMin + 6);
  EXPECT_EQ(date.iYear, 2001);
}

TEST(IsHoliday, BuiltInDaysOfAnyYear) {
  struct Case {
    CalDate date;
    bool holiday;
  };
  const Case cases[] = {
      {MakeDate(25, 12, 1999), true}, {MakeDate(26, 12, 2005), true},
      {MakeDate(1, 1, 2000), true},   {MakeDate(1, 1, 1), true},
      {MakeDate(24, 12, 1999), false}, {MakeDate(27, 12, 1999), false},
      {MakeDate(31, 12, 1999), false}, {MakeDate(2, 1, 2000), false},
      {MakeDate(25, 1, 2000), false}, {MakeDate(1, 12, 2000), false},
      {MakeDate(26, 1, 2000), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.date));
    EXPECT_EQ(IsHoliday(c.date), c.holiday);
  }
}

TEST(RollToBusinessDay, SkipsWeekendsAndHolidays) {
  struct Case {
    CalDate src;
    CalDate expected;
    int weekday;
  };
  const Case cases[] = {
      {MakeDate(25, 12, 1999), MakeDate(27, 12, 1999), 2},  // Saturday holiday
      {MakeDate(25, 12, 2005), MakeDate(27, 12, 2005), 3},  // Sunday, then 26th
      {MakeDate(1, 1, 2000), MakeDate(3, 1, 2000), 2},      // Saturday holiday
      {MakeDate(15, 3, 2000), MakeDate(15, 3, 2000), 4},    // plain Wednesday
      {MakeDate(31, 12, 1999), MakeDate(31, 12, 1999), 6},  // plain Friday
      {MakeDate(25, 12, 2009), MakeDate(28, 12, 2009), 2},  // Friday, then weekend 26th
      {MakeDate(24, 12, 2011), MakeDate(27, 12, 2011), 3},  // weekend onto the 26th
      {MakeDate(31, 12, 2005), MakeDate(2, 1, 2006), 2},    // weekend across the year end
      {MakeDate(1, 1, 2001), MakeDate(2, 1, 2001), 3},      // Monday holiday
      {MakeDate(15, 6, 2024), MakeDate(17, 6, 2024), 2},    // plain Saturday
      {MakeDate(16, 6, 2024), MakeDate(17, 6, 2024), 2},    // plain Sunday
      {MakeDate(31, 12, 2023), MakeDate(2, 1, 2024), 3},    // Sunday, then New Year
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Describe(c.src));
    CalDate src = c.src;
    src.dTimeOfDay = 0.5;
    CalDate dst = MakeDate(0, 0, 0);
    RollToBusinessDay(src, dst);
    ExpectDate(dst, c.expected);
    EXPECT_EQ(dst.iWeekday, c.weekday);
    EXPECT_EQ(dst.iWeekday, CalDateWeekday(dst));
    // A date that stays keeps its time of day; a moved one starts at 0.
    const bool moved = c.src.iDay != c.expected.iDay;
    EXPECT_EQ(dst.dTimeOfDay, moved ? 0.0 : 0.5);

    RollToBusinessDay(src, src);
    ExpectDate(src, c.expected);
    EXPECT_EQ(src.iWeekday, c.weekday);
  }
}

}  // namespace

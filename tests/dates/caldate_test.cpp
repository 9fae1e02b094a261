// Calendar dates: serial conversions, Julian day numbers, weekdays and day
// arithmetic, including the edges where the two calendars part.
#include "dates/caldate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();

// The last serial of 2199, so that the sweep crosses the false leap day of
// 2100 and runs a century beyond it.
constexpr int kLastSerial2199 = 109575;

// The largest serial whose date still has a 32-bit Julian day number.
constexpr double kLastSerialWithJulian = 2145112674.0;

void ExpectDate(const CalDate &date, int day, int month, int year) {
  EXPECT_EQ(date.iDay, day);
  EXPECT_EQ(date.iMonth, month);
  EXPECT_EQ(date.iYear, year);
}

CalDate FromSerial(double serial) {
  CalDate date = MakeDate(0, 0, 0);
  CalDateFromSerial(date, serial);
  return date;
}

TEST(CalDateSerial, EverySerialTo2199RoundTripsAndCountsDays) {
  CalDate previous = FromSerial(1.0);
  int invalidMonthDays = 0;
  for (int serial = 2; serial <= kLastSerial2199; ++serial) {
    const CalDate date = FromSerial(serial);
    ASSERT_EQ(CalDateToSerial(date), serial) << "serial " << serial;
    ASSERT_GE(date.iDay, 1) << "serial " << serial;
    ASSERT_GE(date.iMonth, 1) << "serial " << serial;
    ASSERT_LE(date.iMonth, 12) << "serial " << serial;
    // The false leap days 29 February 1900 (serial 60) and 2100 (serial
    // 73110) share their Julian day with the 1 March that follows; every
    // other step is one day.
    const int expectedStep = (serial == 61 || serial == 73111) ? 0 : 1;
    ASSERT_EQ(CalDateDiffDays(date, previous), expectedStep) << "serial " << serial;
    ASSERT_EQ(CalDateWeekday(date), (CalDateWeekday(previous) + expectedStep) % 7)
        << "serial " << serial;
    if (!CalDateIsValid(date)) ++invalidMonthDays;
    previous = date;
  }
  // Only the two false leap days, 29 February 1900 and 2100, lie beyond the
  // Gregorian month length.
  EXPECT_EQ(invalidMonthDays, 2);
}

// The conversion as first written: a search for the year, then a scan of
// the month table, and the 64-bit Julian day number with truncating
// divisions throughout. The library's closed forms must agree with it on
// every input.
int64_t SearchJulian(const CalDate &date) {
  const int64_t mp = date.iMonth > 2 ? date.iMonth - 3 : date.iMonth + 9;
  const int64_t yp = date.iMonth > 2 ? int64_t{date.iYear} : int64_t{date.iYear} - 1;
  const int64_t q = yp / 100;
  const int64_t ya = yp - 100 * q;
  return (146097 * q) / 4 + date.iDay + (1461 * ya) / 4 + (153 * mp + 2) / 5 + 1721119;
}

CalDate SearchFromSerial(double serial) {
  if (!(serial >= 1.0) || serial > kMaxSerial) return CalDateInvalid();
  int64_t n = static_cast<int64_t>(serial);
  const double timeOfDay = serial - static_cast<double>(n);
  int64_t y = n / 365;
  int64_t k = 0;
  for (;;) {
    k = y * 365 + (y + 3) / 4;
    if (k >= n) {
      --y;
    } else {
      break;
    }
  }
  n -= k;
  const int64_t year = y + 1900;
  static constexpr int kCommon[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  static constexpr int kLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
  const int *table = (year % 4 == 0) ? kLeap : kCommon;
  int m = 11;
  while (m > 0 && n <= table[m]) --m;
  CalDate result = MakeDate(static_cast<int>(n - table[m]), m + 1, static_cast<int>(year));
  result.dTimeOfDay = timeOfDay;
  if (SearchJulian(result) > kInt32Max) return CalDateInvalid();
  return result;
}

// Compares the closed form with the search on one serial; the weekday field
// is the caller's and must be left alone.
::testing::AssertionResult SameAsSearch(double serial) {
  const CalDate expected = SearchFromSerial(serial);
  CalDate got = MakeDate(0, 0, 0);
  got.iWeekday = 4;
  CalDateFromSerial(got, serial);
  const int expectedWeekday = CalDateIsInvalid(expected) ? -1 : 4;
  if (got.iDay == expected.iDay && got.iMonth == expected.iMonth && got.iYear == expected.iYear &&
      got.dTimeOfDay == expected.dTimeOfDay && got.iWeekday == expectedWeekday)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "serial " << serial << ": " << got.iDay << "/" << got.iMonth << "/" << got.iYear
         << " instead of " << expected.iDay << "/" << expected.iMonth << "/" << expected.iYear;
}

// Every serial to 31 December 9999, the last day of the spreadsheet's own
// calendar; both ends of the top of the range, where the Julian day number
// leaves 32 bits; and a sample of the whole range that meets every position
// in the 4-year cycle (the search takes thousands of passes up there, so not
// every serial).
TEST(CalDateSerial, ClosedFormAgreesWithTheYearSearch) {
  constexpr int kLastSerial9999 = 2958465;
  for (int serial = 1; serial <= kLastSerial9999; ++serial) ASSERT_TRUE(SameAsSearch(serial));
  for (double serial = kLastSerialWithJulian - 2000; serial <= kLastSerialWithJulian + 2000; ++serial)
    ASSERT_TRUE(SameAsSearch(serial));
  for (double serial = kMaxSerial - 2000; serial <= kMaxSerial; ++serial)
    ASSERT_TRUE(SameAsSearch(serial));
  for (double serial = 1; serial <= kMaxSerial; serial += 65537) ASSERT_TRUE(SameAsSearch(serial));
  const double fractional[] = {1.0, 1.5, 59.999, 60.25, 60.999999, 61.0, 36526.75, 73110.5,
                               kLastSerialWithJulian + 0.5, kMaxSerial - 0.25, 0.5, 1e12};
  for (double serial : fractional) EXPECT_TRUE(SameAsSearch(serial));
}

// The Julian day number has a fast path for dates with a nonnegative
// March-based year; every field value, inside it or not, must give what the
// general truncating formula gives.
TEST(CalDateJulian, AgreesWithTheGeneralFormulaForAnyFields) {
  const int years[] = {kInt32Min, -1000001, -401, -400, -101, -100, -5, -1, 0, 1, 2, 99, 100,
                       399, 400, 1582, 1899, 1900, 1904, 1999, 2000, 2024, 2098, 2099, 2100,
                       5874897, 5874898,
                       kInt32Max - 1, kInt32Max};
  for (int year : years) {
    for (int month = -14; month <= 15; ++month) {
      for (int day : {kInt32Min, -40, -1, 0, 1, 15, 28, 29, 30, 31, 32, 400, kInt32Max}) {
        const CalDate date = MakeDate(day, month, year);
        const int64_t expected = SearchJulian(date);
        const int32_t saturated = expected > kInt32Max   ? kInt32Max
                                  : expected < kInt32Min ? kInt32Min
                                                         : static_cast<int32_t>(expected);
        ASSERT_EQ(CalDateToJulian(date), saturated) << day << "/" << month << "/" << year;
        ASSERT_EQ(CalDateJulian64(date), expected) << day << "/" << month << "/" << year;
      }
    }
  }
  for (int month : {kInt32Min, kInt32Min + 1, kInt32Max - 1, kInt32Max}) {
    const CalDate date = MakeDate(1, month, 2000);
    const int64_t expected = SearchJulian(date);
    EXPECT_EQ(int64_t{CalDateToJulian(date)},
              std::clamp<int64_t>(expected, kInt32Min, kInt32Max)) << month;
  }
}

TEST(CalDateSerial, PinnedSerials) {
  struct Case {
    double serial;
    int day, month, year;
    int32_t julian;
    int weekday;
  };
  const Case cases[] = {
      {1, 1, 1, 1900, 2415021, 2},        // Monday
      {59, 28, 2, 1900, 2415079, 4},
      {60, 29, 2, 1900, 2415080, 5},      // the false leap day
      {61, 1, 3, 1900, 2415080, 5},       // same Julian day as serial 60
      {366, 31, 12, 1900, 2415385, 2},
      {367, 1, 1, 1901, 2415386, 3},
      {36526, 1, 1, 2000, 2451545, 0},    // the spreadsheet's own serial, a Saturday
      {73109, 28, 2, 2100, 2488128, 1},
      {73110, 29, 2, 2100, 2488129, 2},   // the count runs ahead from here
      {73111, 1, 3, 2100, 2488129, 2},
      {kLastSerialWithJulian, 3, 6, 5874898, kInt32Max, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.serial);
    const CalDate date = FromSerial(c.serial);
    ExpectDate(date, c.day, c.month, c.year);
    EXPECT_EQ(date.dTimeOfDay, 0.0);
    EXPECT_EQ(CalDateToJulian(date), c.julian);
    EXPECT_EQ(CalDateWeekday(date), c.weekday);
    EXPECT_EQ(CalDateToSerial(date), c.serial);
  }
  EXPECT_EQ(CalDateDiffDays(FromSerial(61), FromSerial(59)), 1);
  EXPECT_EQ(CalDateDiffDays(MakeDate(1, 3, 2100), MakeDate(28, 2, 2100)), 1);
}

TEST(CalDateSerial, OutOfRangeGivesTheInvalidDate) {
  const double cases[] = {
      0.0, 0.999999, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      // Accepted by the range check, but the Julian day number of the date
      // would leave 32 bits.
      kLastSerialWithJulian + 1.0, kMaxSerial,
      // Beyond the range check.
      kMaxSerial + 0.5, kMaxSerial + 1.0, 1e300,
  };
  for (double serial : cases) {
    SCOPED_TRACE(serial);
    CalDate date = MakeDate(15, 6, 2000);
    date.iWeekday = 4;
    date.dTimeOfDay = 0.5;
    CalDateFromSerial(date, serial);
    EXPECT_TRUE(CalDateIsInvalid(date));
    EXPECT_EQ(date.iWeekday, -1);
    EXPECT_EQ(date.dTimeOfDay, 0.0);
    EXPECT_EQ(CalDateToSerial(date), 0.0);
  }
}

TEST(CalDateSerial, TimeOfDayAndWeekdayField) {
  CalDate date = MakeDate(0, 0, 0);
  date.iWeekday = 6;
  CalDateFromSerial(date, 36526.75);
  ExpectDate(date, 1, 1, 2000);
  EXPECT_EQ(date.dTimeOfDay, 0.75);
  EXPECT_EQ(date.iWeekday, 6);  // conversion leaves the weekday field alone
  EXPECT_EQ(CalDateToSerial(date), 36526.75);
  EXPECT_FALSE(CalDateIsValid(date));  // a time of day makes it not valid
}

TEST(CalDateInvalid, NullDateIsJudgedOnDayMonthYear) {
  CalDate date = MakeDate(1, 1, 2000);
  CalDateSetInvalid(date);
  EXPECT_TRUE(CalDateIsInvalid(date));
  EXPECT_EQ(date.iWeekday, -1);
  EXPECT_EQ(date.dTimeOfDay, 0.0);
  date.iWeekday = 3;
  date.dTimeOfDay = 0.5;
  EXPECT_TRUE(CalDateIsInvalid(date));
  EXPECT_FALSE(CalDateIsInvalid(MakeDate(-1, -1, 2000)));
  EXPECT_FALSE(CalDateIsValid(CalDateInvalid()));
}

TEST(CalDateValid, MonthLengthsAndFields) {
  struct Case {
    CalDate date;
    bool valid;
  };
  const Case cases[] = {
      {MakeDate(29, 2, 1900), false}, {MakeDate(28, 2, 1900), true},
      {MakeDate(29, 2, 2000), true},  {MakeDate(29, 2, 2100), false},
      {MakeDate(31, 4, 2001), false}, {MakeDate(30, 4, 2001), true},
      {MakeDate(31, 12, 2001), true}, {MakeDate(0, 1, 2001), false},
      {MakeDate(1, 0, 2001), false},  {MakeDate(1, 13, 2001), false},
      {MakeDate(1, 1, -7), true},     // the year is not examined
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.date.iDay << "/" << c.date.iMonth << "/" << c.date.iYear);
    EXPECT_EQ(CalDateIsValid(c.date), c.valid);
  }
}

TEST(DaysInMonth, GregorianLengths) {
  struct Case {
    int month, year, days;
  };
  const Case cases[] = {
      {2, 2000, 29}, {2, 1900, 28}, {2, 2100, 28}, {2, 2024, 29}, {2, 2001, 28},
      {1, 2001, 31}, {4, 2001, 30}, {6, 2001, 30}, {9, 2001, 30}, {11, 2001, 30},
      {12, 2001, 31}, {13, 2001, 0}, {0, 2001, 0}, {-1, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.year);
    EXPECT_EQ(DaysInMonth(c.month, c.year), c.days);
    CalDate date = MakeDate(1, c.month, c.year);
    EXPECT_EQ(CalDateDaysInMonth(date), c.days);
  }
}

// The month-end test skips the month length for early days of real months;
// it must answer as the length itself does for every field value.
TEST(CalDateAtMonthEnd, AgreesWithTheMonthLength) {
  for (int year : {1900, 2000, 2023, 2024, 2100, -4, kInt32Max}) {
    for (int month = -1; month <= 14; ++month) {
      for (int day : {kInt32Min, -1, 0, 1, 27, 28, 29, 30, 31, 32, kInt32Max}) {
        const CalDate date = MakeDate(day, month, year);
        ASSERT_EQ(CalDateAtMonthEnd(date), day >= CalDateDaysInMonth(date))
            << day << "/" << month << "/" << year;
      }
    }
  }
}

TEST(CalDateJulian, FromJulianSetsFieldsAndKeepsWeekday) {
  CalDate date = MakeDate(9, 9, 9);
  date.iWeekday = 5;
  date.dTimeOfDay = 0.25;
  CalDateFromJulian(date, 2451545);
  ExpectDate(date, 1, 1, 2000);
  EXPECT_EQ(date.dTimeOfDay, 0.0);
  EXPECT_EQ(date.iWeekday, 5);
  CalDateFromJulian(date, 2488129);
  ExpectDate(date, 1, 3, 2100);
}

TEST(CalDateAddDays, CrossesYearEndAndLeapDay) {
  struct Case {
    CalDate from;
    int n;
    CalDate to;
  };
  const Case cases[] = {
      {MakeDate(31, 12, 1999), 1, MakeDate(1, 1, 2000)},
      {MakeDate(28, 2, 2000), 1, MakeDate(29, 2, 2000)},
      {MakeDate(29, 2, 2000), 1, MakeDate(1, 3, 2000)},
      {MakeDate(28, 2, 2001), 1, MakeDate(1, 3, 2001)},
      {MakeDate(1, 1, 2000), -1, MakeDate(31, 12, 1999)},
      {MakeDate(1, 1, 2000), 366, MakeDate(1, 1, 2001)},
      {MakeDate(15, 6, 2000), 0, MakeDate(15, 6, 2000)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.from.iDay << "/" << c.from.iMonth << "/" << c.from.iYear
                                    << " + " << c.n);
    CalDate src = c.from;
    src.dTimeOfDay = 0.5;
    src.iWeekday = 6;
    CalDate dst = MakeDate(0, 0, 0);
    dst.iWeekday = 3;
    CalDateAddDays(src, c.n, dst);
    ExpectDate(dst, c.to.iDay, c.to.iMonth, c.to.iYear);
    EXPECT_EQ(dst.dTimeOfDay, 0.0);
    EXPECT_EQ(dst.iWeekday, 3);  // the destination's weekday is not touched

    CalDate back = MakeDate(0, 0, 0);
    CalDateSubtractDays(dst, c.n, back);
    ExpectDate(back, c.from.iDay, c.from.iMonth, c.from.iYear);
    EXPECT_EQ(CalDateDiffDays(dst, c.from), c.n);

    // Source and destination may be the same record.
    CalDateAddDays(src, c.n, src);
    ExpectDate(src, c.to.iDay, c.to.iMonth, c.to.iYear);
  }
}

TEST(CalDateWeekday, KnownDays) {
  EXPECT_EQ(CalDateWeekday(MakeDate(1, 1, 2000)), 0);    // Saturday
  EXPECT_EQ(CalDateWeekday(MakeDate(2, 1, 2000)), 1);    // Sunday
  EXPECT_EQ(CalDateWeekday(MakeDate(1, 1, 1900)), 2);    // Monday
  EXPECT_EQ(CalDateWeekday(MakeDate(15, 3, 2000)), 4);   // Wednesday
  EXPECT_EQ(CalDateWeekday(MakeDate(25, 12, 2009)), 6);  // Friday
  CalDate date = MakeDate(1, 1, 2000);
  CalDateWeekday(date);
  EXPECT_EQ(date.iWeekday, -1);  // not stored
}

// Field values no date conversion produces must still give defined results:
// these run clean under the undefined-behaviour sanitizer.
TEST(CalDateArithmetic, ExtremeFieldsSaturateWithoutOverflow) {
  const CalDate huge = MakeDate(kInt32Max, kInt32Max, kInt32Max);
  const CalDate tiny = MakeDate(kInt32Min, kInt32Min, kInt32Min);
  EXPECT_EQ(CalDateToJulian(huge), kInt32Max);
  EXPECT_EQ(CalDateToJulian(tiny), kInt32Min);
  EXPECT_EQ(CalDateDiffDays(huge, tiny), kInt32Max);
  EXPECT_EQ(CalDateDiffDays(tiny, huge), kInt32Min);
  const int weekday = CalDateWeekday(tiny);
  EXPECT_GE(weekday, 0);
  EXPECT_LT(weekday, 7);

  CalDate date = MakeDate(0, 0, 0);
  CalDateAddDays(huge, kInt32Max, date);
  EXPECT_EQ(date.iYear, kInt32Max);
  CalDateSubtractDays(tiny, kInt32Min, date);
  CalDateSubtractDays(tiny, kInt32Max, date);
  EXPECT_EQ(date.iYear, kInt32Min);
  EXPECT_GT(CalDateToSerial(MakeDate(kInt32Max, 12, kInt32Max)), 0.0);
  EXPECT_LT(CalDateToSerial(MakeDate(kInt32Min, 1, kInt32Min)), 0.0);
  EXPECT_EQ(CalDateToSerial(huge), 0.0);  // no month to look up

  // The largest Julian day number still converts back to its date.
  CalDateFromJulian(date, kInt32Max);
  ExpectDate(date, 3, 6, 5874898);
  CalDateAddDays(date, kInt32Max, date);
  EXPECT_GT(date.iYear, 5874898);
}

}  // namespace

// Serial numbers are counted in closed form from March 1897 and by the
// general count before it; both must give the count's value on either side
// of the switch and for day fields outside the month, which the month
// stepping of the schedule can hand over.
TEST(CalDateSerial, ClosedFormAgreesWithTheGeneralCount) {
  const auto generalCount = [](const CalDate &d) {
    constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const int64_t year = d.iYear;
    int64_t v = (year - 1900) * 365 + (year - 1897) / 4 + before[d.iMonth - 1] + d.iDay;
    if (d.iMonth > 2 && year % 4 == 0) v += 1;
    return static_cast<double>(v);
  };
  for (int year : {1, 1895, 1896, 1897, 1898, 1899, 1900, 1901, 2000, 2100, 2400, 9999, kInt32Max}) {
    for (int month = 1; month <= 12; ++month) {
      for (int day : {kInt32Min, -1, 0, 1, 28, 29, 31, 40, kInt32Max}) {
        const CalDate date = MakeDate(day, month, year);
        ASSERT_EQ(CalDateToSerial(date), generalCount(date)) << day << "." << month << "." << year;
      }
    }
  }
}

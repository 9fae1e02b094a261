// Calendar dates: the CalDate record, spreadsheet serial numbers and day
// arithmetic through Julian day numbers.
//
// Two calendars meet here. Serial numbers follow the spreadsheet's 1900 date
// system, in which every year divisible by 4 is a leap year (1900 and 2100
// included: serial 60 is 29 February 1900). Month lengths, Julian day numbers
// and so all day differences are Gregorian. From 1 March 1900 (serial 61) to
// 28 February 2100 the two agree exactly.
#pragma once

#include <cstdint>
#include <limits>

struct CalDate {
  int32_t iWeekday;   // 0 Saturday, 1 Sunday, 2 Monday .. 6 Friday; -1 unknown
  int32_t iDay;       // [1, 31]
  int32_t iMonth;     // [1, 12]
  int32_t iYear;      // full year
  double dTimeOfDay;  // [0, 1), the fraction of the serial number
};

// v clamped to the 32-bit range, for day numbers and counts worked out in
// 64 bits.
constexpr int32_t Saturate32(int64_t v) {
  // One test in the usual case: the value fits when truncating it to 32
  // bits (modular since C++20) gives it back.
  if (static_cast<int32_t>(v) == v) return static_cast<int32_t>(v);
  return v > 0 ? INT32_MAX : INT32_MIN;
}

// The largest serial number accepted by CalDateFromSerial before the range
// check on the resulting day number.
inline constexpr double kMaxSerial = 2147483640.0;

// The null date, standing for a date not given: day, month, year and weekday
// all -1, time of day 0. (Inline, with the two below: every engine run asks
// them a few dozen times.)
constexpr CalDate CalDateInvalid() { return CalDate{-1, -1, -1, -1, 0.0}; }
constexpr void CalDateSetInvalid(CalDate &date) { date = CalDateInvalid(); }

// True when day, month and year are all -1 (the other fields do not matter).
constexpr bool CalDateIsInvalid(const CalDate &date) {
  return date.iDay == -1 && date.iMonth == -1 && date.iYear == -1;
}

// True when 1 <= month <= 12, 1 <= day <= DaysInMonth and the time of day is
// exactly 0; the year is not examined.
bool CalDateIsValid(const CalDate &date);

// True for a Gregorian leap year: divisible by 4, and by 400 when divisible
// by 100. Defined for every int.
constexpr bool IsGregorianLeapYear(int year) {
  // Given divisibility by 4, divisibility by 100 is divisibility by 25 and
  // divisibility by 400 is divisibility by 16; the remainders' sign does not
  // matter to a test against 0.
  return (year & 3) == 0 && (year % 25 != 0 || (year & 15) == 0);
}

namespace caldate_detail {
// At namespace scope: a table local to the function below would be built on
// the stack at every call.
inline constexpr int kDaysInMonthCommon[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}  // namespace caldate_detail

// Days in the month under the Gregorian rule; 0 for a month outside 1..12.
constexpr int DaysInMonth(int month, int year) {
  // One unsigned test rejects months below 1 and above 12.
  if (static_cast<unsigned>(month) - 1u >= 12u) return 0;
  return caldate_detail::kDaysInMonthCommon[month - 1] +
         (month == 2 && IsGregorianLeapYear(year) ? 1 : 0);
}
constexpr int CalDateDaysInMonth(const CalDate &date) {
  return DaysInMonth(date.iMonth, date.iYear);
}

// date.iDay >= CalDateDaysInMonth(date): on or past the last day of its
// month, and always for a month outside 1..12 (whose length is 0).
constexpr bool CalDateAtMonthEnd(const CalDate &date) {
  // Every month has at least 28 days: an earlier day of a real month needs
  // no month length (most dates are such days).
  if (date.iDay < 28 && static_cast<unsigned>(date.iMonth) - 1u < 12u) return false;
  return date.iDay >= CalDateDaysInMonth(date);
}

// Fills day, month, year and time of day from a serial number; leaves
// iWeekday untouched. Serials below 1, above kMaxSerial, not a number, or so
// large that the date's Julian day number would not fit 32 bits give the
// invalid date (whose iWeekday is then -1). Inline (defined below): the
// bond functions convert the dates of every call.
inline void CalDateFromSerial(CalDate &date, double serial);

namespace caldate_detail {
// Days from 1 March to the first of each month (index 0 = January, which
// with February belongs to the March-based year before).
inline constexpr int kDaysFromMarchToMonth[12] = {306, 337, 0,   31,  61,  92,
                                                  122, 153, 184, 214, 245, 275};

// The serial count of CalDateToSerial for a date whose March-based year is
// before 1897: calendar year, month 0..11 (January = 0) and day; time of day
// not included.
int64_t SerialBefore1897(int64_t year, int m, int day);
}  // namespace caldate_detail

// The serial calendar: serial 1 is 1 January 1900, and every year divisible
// by four is a leap year, 1900 included (its 29 February is serial 60). The
// library's dates and the command-line tool's date cells both convert here.

// The serial number of a day given by year, month (1..12) and day, without
// a time of day and without checks of the day. Inline: every range result
// and payment schedule writes its dates back as serials.
inline int64_t SerialFromDay(int year, int month, int day) {
  const int m = month - 1;
  // From March 1897 (March-based year 1897) on, the closed form of
  // DayFromSerial backwards: 1461-day cycles of the serials' leap rule
  // counted from 1 March 1896, serial -1400, with nothing negative. Earlier
  // dates take the general count, out of line.
  const int64_t yp = int64_t{year} - (m < 2 ? 1 : 0);
  int64_t v;
  if (yp >= 1897) {
    const uint64_t cycles = static_cast<uint64_t>(yp - 1896);
    v = static_cast<int64_t>((1461 * cycles) / 4) + caldate_detail::kDaysFromMarchToMonth[m] + day -
        1401;
  } else {
    v = caldate_detail::SerialBefore1897(year, m, day);
  }
  return v;
}

// The serial number of the date plus its time of day; 0.0 for the invalid
// date or a month outside 1..12.
inline double CalDateToSerial(const CalDate &date) {
  // The invalid date's month is -1: the month test rejects it too (the rare
  // case, laid out of the way of the conversion).
  if (static_cast<unsigned>(date.iMonth) - 1u >= 12u) [[unlikely]] return 0.0;
  const int64_t v = SerialFromDay(date.iYear, date.iMonth, date.iDay);
  return static_cast<double>(v) + date.dTimeOfDay;
}

// The astronomical Julian day number whose noon falls on the date. Values
// beyond the 32-bit range saturate.
int32_t CalDateToJulian(const CalDate &date);

namespace caldate_detail {
inline constexpr int64_t kJulianOfMarchYear0 = 1721119;  // Julian day of 1 March, year 0
inline constexpr int64_t kJulianOfMarch1900 = 2415080;
// Days from 1 March to the first of each month of a March-based year
// (index 0 = March), the values (153 x m' + 2) / 5: kDaysFromMarchToMonth
// in the other order, for the conversions that have the March-based month
// at hand (indexing the other table would cost them a step each).
inline constexpr int kDaysFromMarch[12] = {0, 31, 61, 92, 122, 153, 184, 214, 245, 275, 306, 337};
// 1 March 1896 is serial -1400.
inline constexpr uint64_t kSerialOfMarch1896 = 1400;
}  // namespace caldate_detail

// A day of the serial calendar.
struct SerialDay {
  int32_t year;
  int32_t month;  // 1..12
  int32_t day;    // 1..31
};

// The day of a whole serial number in [1, kMaxSerial]. Serial numbers make
// every fourth year a leap year, so their calendar repeats every 1461 days.
// Counted from 1 March 1896 (serial -1400), each 4-year cycle ends on its
// leap day and the months of a March-based year follow the 153-day
// five-month pattern: the day comes in closed form. Every quantity is
// nonnegative, so unsigned divisions are exact.
constexpr SerialDay DayFromSerial(int64_t serial) {
  const uint64_t e = static_cast<uint64_t>(serial) + caldate_detail::kSerialOfMarch1896;
  const uint64_t yp = (4 * e + 3) / 1461;          // March-based years since 1896
  const uint64_t doy = e - (1461 * yp) / 4;        // [0, 365], 0 = 1 March
  const uint64_t mp = (5 * doy + 2) / 153;         // [0, 11], 0 = March
  SerialDay d{};
  d.day = static_cast<int32_t>(doy - caldate_detail::kDaysFromMarch[mp] + 1);
  d.month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  // At most about 5.9 million.
  d.year = static_cast<int32_t>(1896 + yp + (mp < 10 ? 0 : 1));
  return d;
}

// The same number in 64 bits, defined for any field values and never
// saturated: CalDateDiffDays(a, b) is CalDateJulian64(a) - CalDateJulian64(b)
// saturated to 32 bits, so a caller that compares one date with several can
// take its number once. Inline: the schedule counts actual days with it.
//
// Gregorian day number with 146097-day quadricentennia, 1461-day quadrennia
// and the 153-day five-month cycle, counted from March so that the leap day
// falls at the end of the year. Computed in 64 bits for any field values.
constexpr int64_t CalDateJulian64(const CalDate &date) {
  const unsigned m = static_cast<unsigned>(date.iMonth) - 1u;  // [0, 11] for a real month
  if (m < 12u) {
    // From 1 March 1900 to 28 February 2099 every fourth year is a leap
    // year: a 1461-day cycle per four March-based years, no century rule.
    // March-based years since 1900 (January and February end the year before).
    const int64_t x = int64_t{date.iYear} - (m < 2u ? 1 : 0) - 1900;
    if (static_cast<uint64_t>(x) < 199u) {
      return static_cast<int64_t>((1461 * static_cast<uint64_t>(x)) / 4) +
             caldate_detail::kDaysFromMarchToMonth[m] + date.iDay +
             (caldate_detail::kJulianOfMarch1900 - 1);
    }
  }
  const int64_t yr = date.iYear;
  const int64_t mp = date.iMonth > 2 ? date.iMonth - 3 : date.iMonth + 9;  // [0, 11] in 1..12
  const int64_t yp = date.iMonth > 2 ? yr : yr - 1;                        // March-based year
  if (yp >= 0 && mp >= 0 && mp < 12) {
    // Every date a calculation meets: with nothing negative the truncating
    // divisions below are unsigned ones, which cost less, and the
    // five-month term is a table.
    const uint64_t uyp = static_cast<uint64_t>(yp);
    const uint64_t q = uyp / 100;
    const uint64_t ya = uyp - 100 * q;
    return static_cast<int64_t>((146097 * q) / 4 + (1461 * ya) / 4) +
           caldate_detail::kDaysFromMarch[mp] + date.iDay + caldate_detail::kJulianOfMarchYear0;
  }
  const int64_t q = yp / 100;       // centuries
  const int64_t ya = yp - 100 * q;  // [-99, 99]
  return (146097 * q) / 4 + date.iDay + (1461 * ya) / 4 + (153 * mp + 2) / 5 +
         caldate_detail::kJulianOfMarchYear0;
}

namespace caldate_detail {
// The Julian day number of 31 December 1899, serial 0.
inline constexpr int64_t kJulianOfSerial0 = 2415020;
}  // namespace caldate_detail

inline void CalDateFromSerial(CalDate &date, double serial) {
  // NOTE: written so that a NaN fails the first test.
  if (!(serial >= 1.0) || serial > kMaxSerial) {
    CalDateSetInvalid(date);
    return;
  }
  const int64_t n = static_cast<int64_t>(serial);  // [1, kMaxSerial]
  const double timeOfDay = serial - static_cast<double>(n);

  const SerialDay d = DayFromSerial(n);
  date.iDay = d.day;
  date.iMonth = d.month;
  date.iYear = d.year;
  date.dTimeOfDay = timeOfDay;

  // Near the top of the accepted range the Julian day number leaves 32 bits;
  // such a serial has no date here. Serials count every Gregorian day and
  // some more (the false leap days), so a date's Julian day number is at
  // most its serial + kJulianOfSerial0 + 1, and below the bound the test
  // cannot fail.
  if (n > std::numeric_limits<int32_t>::max() - caldate_detail::kJulianOfSerial0 - 1 &&
      CalDateJulian64(date) > std::numeric_limits<int32_t>::max()) {
    CalDateSetInvalid(date);
  }
}

// Sets day, month and year from a Julian day number and the time of day to
// 0; leaves iWeekday untouched. Returns the date.
CalDate &CalDateFromJulian(CalDate &date, int32_t julian);

// dst = src moved by n days (time of day 0). src and dst may be the same
// record; iWeekday of dst is left as it was.
CalDate &CalDateAddDays(const CalDate &src, int n, CalDate &dst);
CalDate &CalDateSubtractDays(const CalDate &src, int n, CalDate &dst);

// Julian(a) - Julian(b) in days, saturated to the 32-bit range.
int CalDateDiffDays(const CalDate &a, const CalDate &b);

// The day of the week in the iWeekday numbering (0 Saturday); not stored.
int CalDateWeekday(const CalDate &date);

// Convenience for building dates in code and tests: weekday -1, time 0.
constexpr CalDate MakeDate(int day, int month, int year) {
  return CalDate{-1, day, month, year, 0.0};
}

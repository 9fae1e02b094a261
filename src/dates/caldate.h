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

struct CalDate {
  int32_t iWeekday;   // 0 Saturday, 1 Sunday, 2 Monday .. 6 Friday; -1 unknown
  int32_t iDay;       // [1, 31]
  int32_t iMonth;     // [1, 12]
  int32_t iYear;      // full year
  double dTimeOfDay;  // [0, 1), the fraction of the serial number
};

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

// Fills day, month, year and time of day from a serial number; leaves
// iWeekday untouched. Serials below 1, above kMaxSerial, not a number, or so
// large that the date's Julian day number would not fit 32 bits give the
// invalid date (whose iWeekday is then -1).
void CalDateFromSerial(CalDate &date, double serial);

// The serial number of the date plus its time of day; 0.0 for the invalid
// date or a month outside 1..12.
double CalDateToSerial(const CalDate &date);

// The astronomical Julian day number whose noon falls on the date. Values
// beyond the 32-bit range saturate.
int32_t CalDateToJulian(const CalDate &date);

// The same number in 64 bits, defined for any field values and never
// saturated: CalDateDiffDays(a, b) is CalDateJulian64(a) - CalDateJulian64(b)
// saturated to 32 bits, so a caller that compares one date with several can
// take its number once.
int64_t CalDateJulian64(const CalDate &date);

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

// Calendar dates, serial numbers and Julian day numbers.
#include "dates/caldate.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Days in the year before the first of each month (index 0 = January).
constexpr int kDaysBeforeMonthCommon[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kDaysBeforeMonthLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

constexpr int64_t kJulianOffset = 1721119;  // Julian day of 1 March, year 0

int32_t Saturate32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

bool IsGregorianLeap(int64_t year) {
  return (year % 100 != 0) ? (year % 4 == 0) : (year % 400 == 0);
}

// Gregorian day number with 146097-day quadricentennia, 1461-day quadrennia
// and the 153-day five-month cycle, counted from March so that the leap day
// falls at the end of the year. Computed in 64 bits for any field values.
int64_t JulianOf(const CalDate &date) {
  const int64_t yr = date.iYear;
  const int64_t mp = date.iMonth > 2 ? date.iMonth - 3 : date.iMonth + 9;  // [0, 11]
  const int64_t yp = date.iMonth > 2 ? yr : yr - 1;                        // March-based year
  const int64_t q = yp / 100;                                              // centuries
  const int64_t ya = yp - 100 * q;                                         // [0, 99]
  return (146097 * q) / 4 + date.iDay + (1461 * ya) / 4 + (153 * mp + 2) / 5 + kJulianOffset;
}

void SetFromJulian(CalDate &date, int64_t julian) {
  const int64_t jp = julian - kJulianOffset;
  const int64_t q = (4 * jp - 1) / 146097;                  // centuries
  int64_t d = ((4 * jp - 1) - 146097 * q) / 4;              // day within the century
  const int64_t yp = (4 * d + 3) / 1461;                    // year within the century
  d = ((4 * d + 3) - 1461 * yp + 4) / 4;                    // day within the year, March-based
  const int64_t mp = (5 * d - 3) / 153;                     // [0, 11], March = 0
  const int64_t day = ((5 * d - 3) - 153 * mp + 5) / 5;     // [1, 31]
  int64_t year = 100 * q + yp;
  int64_t month;
  if (mp < 10) {
    month = mp + 3;
  } else {
    month = mp - 9;
    year += 1;
  }
  date.iDay = static_cast<int32_t>(day);
  date.iMonth = static_cast<int32_t>(month);
  date.iYear = Saturate32(year);
  date.dTimeOfDay = 0.0;
}

}  // namespace

CalDate CalDateInvalid() { return CalDate{-1, -1, -1, -1, 0.0}; }

void CalDateSetInvalid(CalDate &date) { date = CalDateInvalid(); }

bool CalDateIsInvalid(const CalDate &date) {
  return date.iDay == -1 && date.iMonth == -1 && date.iYear == -1;
}

bool CalDateIsValid(const CalDate &date) {
  return date.iMonth >= 1 && date.iMonth <= 12 && date.iDay >= 1 &&
         date.iDay <= DaysInMonth(date.iMonth, date.iYear) && date.dTimeOfDay == 0.0;
}

int DaysInMonth(int month, int year) {
  switch (month) {
    case 2:
      return IsGregorianLeap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 1:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 12:
      return 31;
    default:
      return 0;
  }
}

int CalDateDaysInMonth(const CalDate &date) { return DaysInMonth(date.iMonth, date.iYear); }

void CalDateFromSerial(CalDate &date, double serial) {
  // NOTE: written so that a NaN fails the first test.
  if (!(serial >= 1.0) || serial > kMaxSerial) {
    CalDateSetInvalid(date);
    return;
  }
  int64_t n = static_cast<int64_t>(serial);  // [1, kMaxSerial]
  const double timeOfDay = serial - static_cast<double>(n);

  // The largest year offset y with y * 365 + (y + 3) / 4 < n: every fourth
  // year from 1900 on is a leap year in serial numbers.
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
  n -= k;  // day of the year, [1, 366]
  const int64_t year = y + 1900;

  const int *table = (year % 4 == 0) ? kDaysBeforeMonthLeap : kDaysBeforeMonthCommon;
  int m = 11;
  while (m > 0 && n <= table[m]) --m;

  CalDate result = date;
  result.iDay = static_cast<int32_t>(n - table[m]);
  result.iMonth = m + 1;
  result.iYear = static_cast<int32_t>(year);  // at most about 5.9 million
  result.dTimeOfDay = timeOfDay;

  // Near the top of the accepted range the Julian day number leaves 32 bits;
  // such a serial has no date here.
  if (JulianOf(result) > std::numeric_limits<int32_t>::max()) {
    CalDateSetInvalid(date);
    return;
  }
  date = result;
}

double CalDateToSerial(const CalDate &date) {
  if (CalDateIsInvalid(date) || date.iMonth < 1 || date.iMonth > 12) return 0.0;
  const int64_t year = date.iYear;
  int64_t v = (year - 1900) * 365 + (year - 1897) / 4 + kDaysBeforeMonthCommon[date.iMonth - 1] +
              date.iDay;
  if (date.iMonth > 2 && year % 4 == 0) v += 1;
  return static_cast<double>(v) + date.dTimeOfDay;
}

int32_t CalDateToJulian(const CalDate &date) { return Saturate32(JulianOf(date)); }

CalDate &CalDateFromJulian(CalDate &date, int32_t julian) {
  SetFromJulian(date, julian);
  return date;
}

CalDate &CalDateAddDays(const CalDate &src, int n, CalDate &dst) {
  const int64_t julian = JulianOf(src) + n;
  SetFromJulian(dst, julian);
  return dst;
}

CalDate &CalDateSubtractDays(const CalDate &src, int n, CalDate &dst) {
  const int64_t julian = JulianOf(src) - static_cast<int64_t>(n);
  SetFromJulian(dst, julian);
  return dst;
}

int CalDateDiffDays(const CalDate &a, const CalDate &b) { return Saturate32(JulianOf(a) - JulianOf(b)); }

int CalDateWeekday(const CalDate &date) {
  // Julian day 5 (mod 7) is a Saturday.
  const int64_t t = JulianOf(date) - 5;
  return static_cast<int>(((t % 7) + 7) % 7);
}

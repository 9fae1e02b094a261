// Calendar dates, serial numbers and Julian day numbers.
#include "dates/caldate.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

void SetFromJulian(CalDate &date, int64_t julian) {
  const int64_t jp = julian - caldate_detail::kJulianOfMarchYear0;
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

namespace caldate_detail {

// Days in a common year before the first of each month (index 0 = January).
constexpr int kDaysBeforeMonthCommon[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int64_t SerialBefore1897(int64_t year, int m, int day) {
  // The count before the serials' 1461-day cycles start; its truncating
  // division gives the values that sheets have always seen for these dates.
  int64_t v = (year - 1900) * 365 + (year - 1897) / 4 + kDaysBeforeMonthCommon[m] + day;
  if (m > 1 && year % 4 == 0) v += 1;
  return v;
}

}  // namespace caldate_detail

bool CalDateIsValid(const CalDate &date) {
  return date.iMonth >= 1 && date.iMonth <= 12 && date.iDay >= 1 &&
         date.iDay <= DaysInMonth(date.iMonth, date.iYear) && date.dTimeOfDay == 0.0;
}

int32_t CalDateToJulian(const CalDate &date) { return Saturate32(CalDateJulian64(date)); }

CalDate &CalDateFromJulian(CalDate &date, int32_t julian) {
  SetFromJulian(date, julian);
  return date;
}

CalDate &CalDateAddDays(const CalDate &src, int n, CalDate &dst) {
  const int64_t julian = CalDateJulian64(src) + n;
  SetFromJulian(dst, julian);
  return dst;
}

CalDate &CalDateSubtractDays(const CalDate &src, int n, CalDate &dst) {
  const int64_t julian = CalDateJulian64(src) - static_cast<int64_t>(n);
  SetFromJulian(dst, julian);
  return dst;
}

int CalDateDiffDays(const CalDate &a, const CalDate &b) {
  return Saturate32(CalDateJulian64(a) - CalDateJulian64(b));
}

int CalDateWeekday(const CalDate &date) {
  // Julian day 5 (mod 7) is a Saturday.
  const int64_t t = CalDateJulian64(date) - 5;
  return static_cast<int>(((t % 7) + 7) % 7);
}

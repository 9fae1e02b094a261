// Day counts, year bases, month stepping and the business-day roll.
#include "dates/day_count.h"

#include <cstdint>
#include <limits>

#include "status/status.h"

namespace {

int Saturate32(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace

int DayCount(CalDate start, CalDate end, int iAccrualType) {
  // Types 6..11 count days as 0..5 (their extra rules live in the schedule).
  int t = iAccrualType;
  if (t > 5) t -= 6;

  if (t == 0 || t == 1) {
    int d1 = start.iDay;
    int d2 = end.iDay;
    if (d1 == 31) d1 = 30;
    // NOTE: the end-of-month test uses the start day after its own change.
    if (d2 == 31 && (d1 == 30 || t == 0)) d2 = 30;
    // No February rule: 28 February counts as the 28th.
    const int64_t days = (int64_t{end.iYear} - start.iYear) * 360 +
                         (int64_t{end.iMonth} - start.iMonth) * 30 + (int64_t{d2} - d1);
    return Saturate32(days);
  }
  return CalDateDiffDays(end, start);
}

int DaysPerAnnum(int iPeriodDays, int iCouponsPerAnnum, int iAccrualType) {
  int64_t basis;
  if (iAccrualType < 3) {
    basis = 360;
  } else if (iAccrualType == 3) {
    basis = 365;
  } else {
    basis = int64_t{iPeriodDays} * iCouponsPerAnnum;
  }
  if (basis == 0) {
    SetStatus("C;3");
    return 1;
  }
  return Saturate32(basis);
}

void ApplyMonthEndRule(CalDate &date, const CalDate &maturity) {
  const int lastDay = CalDateDaysInMonth(date);
  if (maturity.iDay >= CalDateDaysInMonth(maturity)) {
    date.iDay = lastDay;
  } else if (date.iDay > lastDay) {
    date.iDay = lastDay;
  }
}

// Month and year are stepped in 64 bits so that no field value overflows; a
// step outside 1..12 is not meaningful but stays defined.
void CalDateSubtractMonths(const CalDate &src, int k, CalDate &dst, const CalDate &maturity) {
  const CalDate from = src;  // src and dst may be the same record
  int64_t month = int64_t{from.iMonth} - k;
  int64_t year = from.iYear;
  if (month < 1) {
    month += 12;
    year -= 1;
  }
  dst.iDay = from.iDay;
  dst.iMonth = Saturate32(month);
  dst.iYear = Saturate32(year);
  ApplyMonthEndRule(dst, maturity);
}

void CalDateAddMonths(const CalDate &src, int k, CalDate &dst, const CalDate &maturity) {
  const CalDate from = src;
  int64_t month = int64_t{from.iMonth} + k;
  int64_t year = from.iYear;
  if (month > 12) {
    month -= 12;
    year += 1;
  }
  dst.iDay = from.iDay;
  dst.iMonth = Saturate32(month);
  dst.iYear = Saturate32(year);
  ApplyMonthEndRule(dst, maturity);
}

bool IsHoliday(const CalDate &date) {
  return (date.iMonth == 12 && date.iDay == 25) || (date.iMonth == 1 && date.iDay == 1) ||
         (date.iMonth == 12 && date.iDay == 26);
}

void RollToBusinessDay(const CalDate &src, CalDate &dst) {
  dst = src;
  // Each pass moves at least one day or stops; a weekend and the three
  // holidays can hold the date for at most a handful of passes.
  bool changed = true;
  while (changed) {
    changed = false;
    const int w = CalDateWeekday(dst);
    dst.iWeekday = w;
    if (w == 0 || w == 1) {  // Saturday or Sunday: on to Monday
      CalDateAddDays(dst, 2 - w, dst);
      dst.iWeekday = 2;
      changed = true;
    }
    if (IsHoliday(dst)) {
      CalDateAddDays(dst, 1, dst);
      changed = true;
    }
  }
  dst.iWeekday = CalDateWeekday(dst);
}

// Market day counts, year bases, coupon-date stepping with the month-end rule,
// and the business-day roll.
//
// Accrual types (AT_TypeOfAccrual); every integer has a defined behaviour:
//   0      30E/360 (Eurobond basis): a 31st at either end counts as the 30th
//   1      30/360 (bond basis): a 31st at the start counts as the 30th, a 31st
//          at the end only when the start is then the 30th
//   2      actual/360          3  actual/365
//   4, 5   actual/actual: period days x coupons per annum
//   6, 7   as 0 and 1 in the day count, year basis period days x coupons
//   8..11  actual, 12 and above actual, negative actual/360
// The coupon schedule adds its own finishing rules for types 5 and above.
#pragma once

#include <cstdint>

#include "dates/caldate.h"

// True for the accrual types that count days as 30/360 (0, 1, 6, 7).
constexpr bool CountsThirtyDayMonths(int iAccrualType) {
  const int t = iAccrualType > 5 ? iAccrualType - 6 : iAccrualType;
  return t == 0 || t == 1;
}

// Signed number of days from start to end (positive when the end is later)
// under the accrual type. Weekday and time of day are ignored. Inline: the
// schedule and the kernel count days several times per run.
inline int DayCount(const CalDate &start, const CalDate &end, int iAccrualType) {
  // Types 6..11 count days as 0..5 (their extra rules live in the schedule).
  if (CountsThirtyDayMonths(iAccrualType)) {
    const bool eurobond = iAccrualType == 0 || iAccrualType == 6;
    int d1 = start.iDay;
    int d2 = end.iDay;
    if (d1 == 31) d1 = 30;
    // NOTE: the end-of-month test uses the start day after its own change.
    if (d2 == 31 && (d1 == 30 || eurobond)) d2 = 30;
    // No February rule: 28 February counts as the 28th.
    const int64_t days = (int64_t{end.iYear} - start.iYear) * 360 +
                         (int64_t{end.iMonth} - start.iMonth) * 30 + (int64_t{d2} - d1);
    return Saturate32(days);
  }
  return CalDateDiffDays(end, start);
}

namespace day_count_detail {
// Records "C;3" and returns 1: the basis of DaysPerAnnum would be 0.
int ZeroDaysPerAnnum();
}  // namespace day_count_detail

// Returns the year basis in days for the accrual type: 360 below 3, 365 for
// 3, otherwise period days x coupons per annum. Never 0: records "C;3" and
// returns 1 when the basis would be 0. Inline: every schedule run asks.
inline int DaysPerAnnum(int iPeriodDays, int iCouponsPerAnnum, int iAccrualType) {
  if (iAccrualType < 3) return 360;
  if (iAccrualType == 3) return 365;
  const int64_t basis = int64_t{iPeriodDays} * iCouponsPerAnnum;
  if (basis == 0) return day_count_detail::ZeroDaysPerAnnum();
  return Saturate32(basis);
}

// Coupon dates are anchored on the maturity date: when the maturity falls on
// the last day of its month (CalDateAtMonthEnd, `toMonthEnd`), every stepped
// date is moved to the last day of its month; otherwise a day beyond the
// month's end is clamped to it.
inline void ApplyMonthEndRule(CalDate &date, bool toMonthEnd) {
  // A day before the 29th of a real month is never beyond its end.
  if (!toMonthEnd && date.iDay <= 28 && static_cast<unsigned>(date.iMonth) - 1u < 12u) return;
  const int lastDay = CalDateDaysInMonth(date);
  if (toMonthEnd || date.iDay > lastDay) date.iDay = lastDay;
}
inline void ApplyMonthEndRule(CalDate &date, const CalDate &maturity) {
  ApplyMonthEndRule(date, CalDateAtMonthEnd(maturity));
}

// dst = src moved back (or forward) k months, k in 1..12, then the month-end
// rule of `maturity` (or its CalDateAtMonthEnd, taken once by a caller that
// steps several times). src and dst may be the same record; dst's weekday
// and time of day are left as they were. Month and year are stepped in 64
// bits so that no field value overflows; a step outside 1..12 is not
// meaningful but stays defined.
inline void CalDateSubtractMonths(const CalDate &src, int k, CalDate &dst, bool toMonthEnd) {
  const int day = src.iDay;  // src and dst may be the same record
  int64_t month = int64_t{src.iMonth} - k;
  int64_t year = src.iYear;
  if (month < 1) {
    month += 12;
    year -= 1;
  }
  dst.iDay = day;
  dst.iMonth = Saturate32(month);
  dst.iYear = Saturate32(year);
  ApplyMonthEndRule(dst, toMonthEnd);
}
inline void CalDateAddMonths(const CalDate &src, int k, CalDate &dst, bool toMonthEnd) {
  const int day = src.iDay;
  int64_t month = int64_t{src.iMonth} + k;
  int64_t year = src.iYear;
  if (month > 12) {
    month -= 12;
    year += 1;
  }
  dst.iDay = day;
  dst.iMonth = Saturate32(month);
  dst.iYear = Saturate32(year);
  ApplyMonthEndRule(dst, toMonthEnd);
}
inline void CalDateSubtractMonths(const CalDate &src, int k, CalDate &dst,
                                  const CalDate &maturity) {
  CalDateSubtractMonths(src, k, dst, CalDateAtMonthEnd(maturity));
}
inline void CalDateAddMonths(const CalDate &src, int k, CalDate &dst, const CalDate &maturity) {
  CalDateAddMonths(src, k, dst, CalDateAtMonthEnd(maturity));
}

// True for the built-in holidays 25 and 26 December and 1 January, any year.
bool IsHoliday(const CalDate &date);

// dst = the first date on or after src that is neither a Saturday, a Sunday
// nor a built-in holiday, with iWeekday filled. src and dst may be the same.
void RollToBusinessDay(const CalDate &src, CalDate &dst);

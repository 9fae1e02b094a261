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

#include "dates/caldate.h"

// Signed number of days from start to end (positive when the end is later)
// under the accrual type. Weekday and time of day are ignored.
int DayCount(CalDate start, CalDate end, int iAccrualType);

// Returns the year basis in days for the accrual type: 360 below 3, 365 for
// 3, otherwise period days x coupons per annum. Never 0: records "C;3" and
// returns 1 when the basis would be 0.
int DaysPerAnnum(int iPeriodDays, int iCouponsPerAnnum, int iAccrualType);

// Coupon dates are anchored on the maturity date: when the maturity falls on
// the last day of its month, every stepped date is moved to the last day of
// its month; otherwise a day beyond the month's end is clamped to it.
void ApplyMonthEndRule(CalDate &date, const CalDate &maturity);

// dst = src moved back (or forward) k months, k in 1..12, then the month-end
// rule of `maturity`. src and dst may be the same record; dst's weekday and
// time of day are left as they were.
void CalDateSubtractMonths(const CalDate &src, int k, CalDate &dst, const CalDate &maturity);
void CalDateAddMonths(const CalDate &src, int k, CalDate &dst, const CalDate &maturity);

// True for the built-in holidays 25 and 26 December and 1 January, any year.
bool IsHoliday(const CalDate &date);

// dst = the first date on or after src that is neither a Saturday, a Sunday
// nor a built-in holiday, with iWeekday filled. src and dst may be the same.
void RollToBusinessDay(const CalDate &src, CalDate &dst);

// The dated payments of a bond as the engine prices it, and the sorted
// holiday calendar that the true yield and the forward price roll with.
#include "worksheet/payment_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "dates/caldate.h"
#include "dates/day_count.h"
#include "status/status.h"

namespace {

constexpr int64_t kFirstSerialDay = std::numeric_limits<int32_t>::min();
constexpr int64_t kLastSerialDay = std::numeric_limits<int32_t>::max();

// The host's array format counts rows in 16 bits.
constexpr int64_t kMaxRows = 65535;

// The weekend test of IsNonBusinessDay: remainder 0 (Saturday) or 1 (Sunday)
// with the sign of the day.
bool IsWeekendSerial(int64_t day) {
  const int64_t r = day % 7;
  return r == 0 || r == 1;
}

WorkingDays NewWorkingDays(int64_t count) {
  if (count < 1) count = 1;
  const uint64_t bytes = uint64_t(count) * sizeof(int32_t);
  if (bytes > uint64_t(std::numeric_limits<std::size_t>::max())) return WorkingDays();
  void *raw = ::operator new(static_cast<std::size_t>(bytes), std::nothrow);
  return WorkingDays(static_cast<int32_t *>(raw));
}

// A listed cell as the serial day it stands for: truncated toward zero, as
// the list is compared. Cells that are not numbers, or whose day no 32-bit
// serial can equal, stand for none.
bool ListedDay(double cell, int64_t firstDay, int64_t lastDay, int32_t &day) {
  if (!(cell > -2147483649.0 && cell < 2147483648.0)) return false;
  const int64_t d = static_cast<int64_t>(cell);  // truncation toward zero
  if (d < firstDay || d > lastDay) return false;
  day = static_cast<int32_t>(d);
  return true;
}

// True when every day strictly between a and b (a < b) is a weekend day:
// b then continues the run of non-business days that ends at a. No more
// than two weekend days follow one another, so a wider gap never qualifies.
bool OnlyWeekendBetween(int64_t a, int64_t b) {
  if (b - a > 3) return false;
  for (int64_t d = a + 1; d < b; ++d) {
    if (!IsWeekendSerial(d)) return false;
  }
  return true;
}

// The coupon date `monthsBack` months before the maturity M: M's day in that
// month, under the month-end rule, as the engine places every coupon date.
// Placing each date from M (not stepping from the previous one) keeps the day
// of a maturity on the 29th or 30th after a February.
CalDate CouponDateBefore(const CalDate &M, int64_t monthsBack) {
  const int64_t total = int64_t{M.iYear} * 12 + (M.iMonth - 1) - monthsBack;  // months since year 0
  int64_t year = total / 12;
  int64_t month0 = total % 12;  // [-11, 11]
  if (month0 < 0) {
    month0 += 12;
    --year;
  }
  CalDate date = MakeDate(M.iDay, static_cast<int>(month0) + 1, static_cast<int>(year));
  ApplyMonthEndRule(date, M);
  return date;
}

// Julian(a) - Julian(b): later dates compare greater.
int64_t DaysBetween(const CalDate &later, const CalDate &earlier) {
  return int64_t{CalDateToJulian(later)} - int64_t{CalDateToJulian(earlier)};
}

// Months back from M of the last coupon date on or before `date` (date <= M).
int64_t MonthsBackOfCouponOnOrBefore(const CalDate &M, const CalDate &date, int step) {
  int64_t mb = (int64_t{M.iYear} - date.iYear) * 12 + (int64_t{M.iMonth} - date.iMonth);
  if (mb < 0) mb = 0;
  mb = (mb + step - 1) / step * step;
  while (DaysBetween(CouponDateBefore(M, mb), date) > 0) mb += step;
  while (mb >= step && DaysBetween(CouponDateBefore(M, mb - step), date) <= 0) mb -= step;
  return mb;
}

bool Unrepresentable(const char *why) {
  SetStatus("D;1;%s", why);
  return false;
}

// The day, month and year of a date, without weekday or time of day.
CalDate Day(const CalDate &date) { return MakeDate(date.iDay, date.iMonth, date.iYear); }

}  // namespace

void WorkingMemoryRelease::operator()(int32_t *p) const noexcept {
  ::operator delete(static_cast<void *>(p));
}

bool MakeHolidayCalendar(const FpArray *holidays, int64_t firstDay, int64_t lastDay,
                         HolidayCalendar &calendar) {
  calendar = HolidayCalendar{};
  calendar.source = holidays;
  calendar.firstDay = firstDay;
  calendar.lastDay = lastDay;
  const double *cells = holidays == nullptr ? nullptr : FpValues(holidays);
  const int64_t h = FpCellCount(holidays);

  // Step 1: the listed days inside the window, in the first half of one
  // working array; the second half takes the ends of the runs.
  int64_t count = 0;
  int32_t day = 0;
  for (int64_t i = 0; i < h; ++i) count += ListedDay(cells[i], firstDay, lastDay, day) ? 1 : 0;
  if (count == 0) return true;
  WorkingDays store = NewWorkingDays(2 * count);
  if (!store) {
    SetStatus("D;0;%s", "holiday working array");
    return false;
  }
  int32_t *days = store.get();
  int64_t k = 0;
  for (int64_t i = 0; i < h; ++i) {
    if (ListedDay(cells[i], firstDay, lastDay, day)) days[k++] = day;
  }

  // Step 2: sorted (a date column usually is already), each day once.
  if (!std::is_sorted(days, days + count)) std::sort(days, days + count);
  const int64_t unique = std::unique(days, days + count) - days;

  // Step 3: runs. A listed day joins the run before it when only weekend
  // days lie between them, so that one step crosses a whole stretch of
  // holidays and weekends. Run r starts at days[r] (written over the days
  // already read: r never passes i) and ends at ends[r].
  int32_t *ends = store.get() + count;
  int64_t r = 0;
  int32_t previous = days[0];
  ends[0] = days[0];
  for (int64_t i = 1; i < unique; ++i) {
    const int32_t d = days[i];
    if (OnlyWeekendBetween(previous, d)) {
      ends[r] = d;
    } else {
      ++r;
      days[r] = d;
      ends[r] = d;
    }
    previous = d;
  }
  calendar.runStart = days;
  calendar.runEnd = ends;
  calendar.runs = r + 1;
  calendar.store = std::move(store);
  return true;
}

int64_t RollInCalendar(int64_t day, const HolidayCalendar &calendar) {
  const int32_t *starts = calendar.runStart;
  const int32_t *ends = calendar.runEnd;
  // Each pass moves past a weekend day or a whole run; after a run at most
  // two weekend days can follow before a day that is neither (a listed day
  // after them would have joined the run).
  while (day >= kFirstSerialDay && day < kLastSerialDay) {
    if (IsWeekendSerial(day)) {
      ++day;
      continue;
    }
    if (calendar.runs > 0) {
      // The last run that starts on or before the day.
      const int32_t *after = std::upper_bound(starts, starts + calendar.runs, day);
      if (after != starts) {
        const int64_t i = (after - starts) - 1;
        if (ends[i] >= day) {
          day = std::min<int64_t>(int64_t{ends[i]} + 1, kLastSerialDay);
          continue;
        }
      }
    }
    break;
  }
  return day;
}

bool RollInWindow(int64_t &day, HolidayCalendar &calendar) {
  const int64_t rolled = RollInCalendar(day, calendar);
  // Within the window every day is tested as the whole list would test it,
  // so a roll that ends there is the whole list's.
  if (rolled <= calendar.lastDay) {
    day = rolled;
    return true;
  }
  if (calendar.lastDay < kLastSerialDay) {
    const FpArray *source = calendar.source;
    if (!MakeHolidayCalendar(source, calendar.firstDay, kLastSerialDay, calendar)) return false;
  }
  day = RollInCalendar(day, calendar);
  return true;
}

bool MakePaymentPlan(const BondArguments &arg, const BondResults &res,
                     const BondCashFlowTerms &terms, PaymentPlan &plan) {
  plan = PaymentPlan{};

  // Step 1: the engine's frequency (a zero-coupon bond's CPA 0 ran as 2) and
  // the coupons it counted.
  const int m = terms.m;
  if (!IsAllowedCouponFrequency(m)) return Unrepresentable("pArg->iCouponsPerAnnum");
  const int64_t N = terms.N;
  if (N < 1) {
    SetStatus("C;1");
    return false;
  }
  if (CalDateIsInvalid(res.DT_NextCouponDate)) return Unrepresentable("pRes->DT_NextCouponDate");
  plan.maturity = arg.DT_MaturityDate;
  plan.step = 12 / m;
  plan.N = N;
  plan.rows = N;
  plan.first = Day(res.DT_NextCouponDate);

  // Step 2: the amounts. K equal instalments with the last K coupons (K is
  // 1 or N); the interest accrued to a call beyond the current period is
  // paid with the principal.
  plan.K = terms.K;
  if (!(plan.K >= 1.0 && plan.K <= static_cast<double>(N) && plan.K == std::trunc(plan.K))) {
    return Unrepresentable("EngineState.dRedemptionInstalments");
  }
  plan.coupon = terms.coupon;
  plan.principal = terms.principal;
  plan.A = terms.A;
  plan.annuityRate = terms.annuityRate;

  // Step 3: where the principal goes. A call the engine honours falls either
  // in the current period (the engine then keeps its payment date in
  // DT_RedemptionDate) or beyond it.
  const bool toCall = terms.pricedToCall;
  const bool callInPeriod = toCall && !CalDateIsInvalid(res.DT_RedemptionDate);
  const bool callBeyond = toCall && !callInPeriod;
  if (N == 1 && !callBeyond) {
    // The final payment in the current period, on the date the engine
    // measures it to: END_DATE when given, else the call date or the coupon
    // date.
    if (!CalDateIsInvalid(arg.DT_EndDate)) {
      plan.first = Day(arg.DT_EndDate);
    } else if (callInPeriod) {
      plan.first = Day(arg.DT_CallDate);
    }
    return true;
  }
  if (callBeyond) {
    // Coupons up to the last coupon date on or before the call; a call
    // between coupon dates is one more payment. The engine discounts each
    // instalment over the call period too, which no dated payments express
    // when there are several.
    plan.monthsBackOfLast = MonthsBackOfCouponOnOrBefore(plan.maturity, arg.DT_CallDate, plan.step);
    const CalDate last = CouponDateBefore(plan.maturity, plan.monthsBackOfLast);
    if (DaysBetween(arg.DT_CallDate, last) != 0) {
      if (plan.K > 1.0) return Unrepresentable("pArg->DT_CallDate");
      plan.separateCall = true;
      plan.call = Day(arg.DT_CallDate);
      plan.rows = N + 1;
    }
  }

  // Step 4: the coupon dates after the first are counted back from the last
  // one and must follow the first.
  if (N >= 2) {
    const CalDate second = CouponDateBefore(plan.maturity, plan.monthsBackOfLast + (N - 2) * plan.step);
    if (DaysBetween(second, plan.first) <= 0) return Unrepresentable("pRes->DT_NextCouponDate");
  }
  return true;
}

void PaymentAt(const PaymentPlan &plan, int64_t i, double &date, double &amount) {
  // The separate payment of a call between coupon dates.
  if (plan.separateCall && i == plan.N) {
    date = CalDateToSerial(plan.call);
    amount = plan.principal;
    return;
  }
  // Coupon j = i + 1 is paid on the principal outstanding before that date's
  // instalment, min(1, (N - j + 1) / K); an instalment of (R + Ac) / K goes
  // with each of the last K coupons.
  const int64_t j = i + 1;
  const CalDate day =
      i == 0 ? plan.first : CouponDateBefore(plan.maturity, plan.monthsBackOfLast + (plan.N - j) * plan.step);
  date = CalDateToSerial(day);
  const int64_t outstanding = plan.N - j + 1;  // instalments not yet repaid when K = N
  amount = static_cast<double>(outstanding) >= plan.K
               ? plan.coupon
               : plan.coupon * static_cast<double>(outstanding) / plan.K;
  if (!plan.separateCall && static_cast<double>(outstanding) <= plan.K) amount += plan.principal / plan.K;
  if (i == 0) amount += plan.A;
}

FpArrayPtr PaymentArray(const PaymentPlan &plan) {
  if (plan.rows > kMaxRows) {
    SetStatus("D;1;%s", "pRes->iCouponsLeft");
    return FpArrayPtr();
  }
  FpArrayPtr rows = NewFpArray(static_cast<int>(plan.rows), 2);
  if (!rows) {
    SetStatus("D;0;%s", "schedule working array");
    return rows;
  }
  double *row = FpValues(rows.get());
  for (int64_t i = 0; i < plan.rows; ++i) {
    PaymentAt(plan, i, row[2 * i + kScheduleDate], row[2 * i + kScheduleAmount]);
  }
  return rows;
}

double PrincipalOutstandingAfter(int64_t paid, const PaymentPlan &plan) {
  const int64_t N = plan.N;
  if (paid <= 0 || N < 1) return 1.0;
  if (paid >= N) return 0.0;
  if (plan.annuityRate != 0.0) {
    // Level payments at the rate r a period: the balance after j of N
    // payments, relative to the start, is (1 - v^(N - j)) / (1 - v^N) with
    // v = 1 / (1 + r), written in v so that long annuities do not overflow.
    const double r = plan.annuityRate;
    const double lnv = -std::log1p(r);
    const double left = -std::expm1(static_cast<double>(N - paid) * lnv);
    const double all = -std::expm1(static_cast<double>(N) * lnv);
    return all == 0.0 ? 1.0 : left / all;
  }
  const double repaid = static_cast<double>(paid) - (static_cast<double>(N) - plan.K);
  if (plan.K <= 1.0 || repaid <= 0.0) return 1.0;
  return (plan.K - repaid) / plan.K;
}

// The coupon schedule around one date, accrued interest, and how a period found enters the working state.
#include "engine/schedule.h"

#include <cmath>
#include <cstdint>

#include "dates/caldate.h"
#include "dates/day_count.h"
#include "status/status.h"

namespace {

// The accrual type that counts actual calendar days.
constexpr int kActualDays = 3;

// Interest-start types.
constexpr int kLongFirstCoupon = 1;
constexpr int kShortFirstCoupon = 2;
constexpr int kExDividend = 3;
constexpr int kExplicitPeriod = 4;

// Coupon dates take day, month and year only: their weekday stays unknown
// and their time of day 0, whatever the source carries.
void CopyDayMonthYear(const CalDate &src, CalDate &dst) {
  dst.iDay = src.iDay;
  dst.iMonth = src.iMonth;
  dst.iYear = src.iYear;
}

// Days from S to `date` and from `date` to S: DayCount with S at one end,
// S's Julian day number jS taken once for the several counts that start or
// end at S.
inline int DaysFromS(const CalDate &S, int64_t jS, const CalDate &date, int t) {
  if (CountsThirtyDayMonths(t)) return DayCount(S, date, t);
  return Saturate32(CalDateJulian64(date) - jS);
}
inline int DaysToS(const CalDate &date, const CalDate &S, int64_t jS, int t) {
  if (CountsThirtyDayMonths(t)) return DayCount(date, S, t);
  return Saturate32(jS - CalDateJulian64(date));
}

bool IsAllowedFrequency(int n) {
  return n == 1 || n == 2 || n == 3 || n == 4 || n == 6 || n == 12;
}

// A failure before the period is placed: the empty period, and 1.
int NothingFound(const BondArguments &arg, CouponPeriod &period) {
  period = EmptyCouponPeriod(arg);
  return 1;
}

}  // namespace

CouponPeriod EmptyCouponPeriod(const BondArguments &arg) {
  CouponPeriod p{};
  p.prev = CalDateInvalid();
  p.next = CalDateInvalid();
  p.redemption = arg.DT_EndDate;
  return p;
}

PeriodFractions PeriodsToNext(const BondArguments &arg, int An, int Aa, int Dn, int Da, int Y) {
  const double n = arg.iCouponsPerAnnum;
  const double mmktPeriod = arg.iMMKTDaysPerAnnum / n;
  const double accrualPeriod = Y / n;
  PeriodFractions f{};
  f.mmkt = Aa >= 0 ? An / mmktPeriod : 1.0 - Aa / mmktPeriod;
  f.accrual = Da >= 0 ? Dn / accrualPeriod : 1.0 - Da / accrualPeriod;
  return f;
}

int BuildCouponSchedule(const BondArguments &arg, const CalDate &valueDate, bool useRedemptionDate,
                        CouponPeriod &period) {
  // The redemption date starts as the end date; every other field is
  // written on the way, or by the empty period of a failure.
  period.redemption = arg.DT_EndDate;
  const int n = arg.iCouponsPerAnnum;
  // The engine entry rejects other frequencies; the step below divides by n.
  if (!IsAllowedFrequency(n)) {
    SetStatus("D;6;%d", n);
    return NothingFound(arg, period);
  }

  // S is copied, so that no write through `period` can alias it.
  const CalDate S = valueDate;
  const int64_t jS = CalDateJulian64(S);
  const CalDate &M = arg.DT_MaturityDate;
  const CalDate &IS = arg.DT_IntStartDate;
  const CalDate &IE = arg.DT_IntEndDate;
  const int t = arg.AT_TypeOfAccrual;
  const int intStart = arg.iTypeOfIntStart;
  const double Cpn = arg.dCoupon;
  const int step = 12 / n;

  // Step 1: an interest-start type needs its dates; without them the day
  // counts would run on the null date's fields.
  if (intStart >= kLongFirstCoupon && intStart <= kExplicitPeriod && CalDateIsInvalid(IS)) {
    SetStatus("D;1;%s", "pArg->DT_IntStartDate");
    return NothingFound(arg, period);
  }
  if (intStart == kExplicitPeriod && CalDateIsInvalid(IE)) {
    SetStatus("D;1;%s", "pArg->DT_IntEndDate");
    return NothingFound(arg, period);
  }

  // Step 2: the regular period around S, counted back from the maturity,
  // whose month-end rule every stepped date follows.
  const bool toMonthEnd = CalDateAtMonthEnd(M);
  CalDate next = CalDateInvalid();
  CalDate prev = CalDateInvalid();
  next.iDay = M.iDay;
  // S on or past its month's coupon day: a day beyond the month's end is
  // clamped to its last day, so the last day of the month is always past it.
  const bool pastCouponDay = S.iDay >= M.iDay || CalDateAtMonthEnd(S);
  int64_t months = int64_t{M.iMonth} - S.iMonth;
  if (pastCouponDay) months -= 1;
  int64_t N;
  if (months < 1) {
    months += 12;
    N = (int64_t{M.iYear} - S.iYear - 1) * n + months / step + 1;
  } else {
    N = (int64_t{M.iYear} - S.iYear) * n + months / step + 1;
  }
  int64_t nextMonth = int64_t{M.iMonth} - step * (months / step);
  if (nextMonth < 1) nextMonth += 12;
  next.iMonth = Saturate32(nextMonth);
  // The year test uses the same "past the coupon day" as the month count:
  // an annual bond maturing on 29 February, placed on 28 February of a
  // common year, is on its coupon date and looks to the next year.
  const bool nextInNextYear = nextMonth < S.iMonth || (nextMonth == S.iMonth && pastCouponDay);
  next.iYear = Saturate32(int64_t{S.iYear} + (nextInNextYear ? 1 : 0));
  ApplyMonthEndRule(next, toMonthEnd);
  CalDateSubtractMonths(next, step, prev, toMonthEnd);
  // The actual days from prev to S, kept for step 7 with the date they
  // belong to (most runs end with this prev).
  const CalDate prevCounted = prev;
  const int AaCounted = DaysToS(prev, S, jS, kActualDays);
  // The month-end rule can move prev past S (a 30th before a 31st).
  if (AaCounted <= -1) {
    N += 1;
    CopyDayMonthYear(prev, next);
    CalDateSubtractMonths(next, step, prev, toMonthEnd);
  }

  // Step 3: ex-dividend. On or after the ex-date the coming coupon belongs
  // to the seller, so the buyer's period is the following one.
  int Yx = 0;
  bool exDividend = false;
  if (intStart == kExDividend && DayCount(IS, S, t) >= 0 && DayCount(prev, IS, t) >= 1 && N > 1) {
    N -= 1;
    Yx = DaysPerAnnum(DayCount(prev, next, t), n, t);
    CalDateAddMonths(next, step, next, toMonthEnd);
    CalDateSubtractMonths(next, step, prev, toMonthEnd);
    exDividend = true;
  }

  // Step 4: day counts and accrued interest of the regular period.
  int Dn = DaysFromS(S, jS, next, t);
  int Da = DaysToS(prev, S, jS, t);
  // Ex-dividend, Da is negative and the basis is that of the period that
  // holds S.
  const int Y = (Da >= 0 || !exDividend) ? DaysPerAnnum(Saturate32(int64_t{Da} + Dn), n, t) : Yx;
  double accrued = Da * Cpn / Y;
  double adjustment = 0.0;

  // Step 5: long and short first coupons, interest running from IS.
  if (intStart == kLongFirstCoupon || intStart == kShortFirstCoupon) {
    // The regular period's dates, before this step moves them.
    const CalDate next0 = next;
    const CalDate prev0 = prev;
    if (DayCount(S, IS, t) > 0) {
      SetStatus("D;1;%s", "pArg->DT_ValueDate < pArg->DT_IntStartDate");
      return NothingFound(arg, period);
    }
    const int b = DayCount(prev, IS, t);
    if (intStart == kShortFirstCoupon) {
      if (b > 0) {
        // The short coupon paid at next0 minus a regular one (negative).
        Da = DayCount(IS, S, t);
        adjustment = DayCount(IS, next0, t) * Cpn / Y - Cpn / n;
        accrued = Da * Cpn / Y;
        CopyDayMonthYear(IS, prev);
      }
    } else if (b < 0) {
      CalDate before = CalDateInvalid();
      CalDateSubtractMonths(prev, step, before, toMonthEnd);
      if (DayCount(before, IS, t) >= 0) {
        // S is in the second part of the long period: the interest from IS
        // to prev0, on the earlier period's basis, is paid on top at next.
        Da = Saturate32(int64_t{Da} - b);
        const int Yp = DaysPerAnnum(DayCount(before, prev0, t), n, t);
        adjustment = -static_cast<double>(b) * Cpn / Yp;
        accrued += adjustment;
        CopyDayMonthYear(IS, prev);
      }
      // IS more than a period before prev: the bond is regular here.
    } else {
      // S is in the first part of the long period: the coupon at next0 is
      // not paid, and its interest comes with the one after it.
      N -= 1;
      CalDateAddMonths(next, step, next, toMonthEnd);
      Da = DayCount(IS, S, t);
      Dn = Saturate32(int64_t{Dn} + DayCount(next0, next, t));
      adjustment = DayCount(IS, next0, t) * Cpn / Y;
      accrued = Da * Cpn / Y;
      CopyDayMonthYear(IS, prev);
    }
  }

  // Step 6: an interest period given explicitly from IS to IE.
  if (intStart == kExplicitPeriod) {
    if (DayCount(IS, IE, t) <= 0) {
      SetStatus("D;1;%s", "pArg->DT_IntStartDate >= pArg->DT_IntEndDate");
      return NothingFound(arg, period);
    }
    const int b = DayCount(S, IE, t);
    const int64_t minusDa = -int64_t{Da};
    if (DayCount(S, IS, t) > 0 || (minusDa < b && b <= 0)) {
      SetStatus("D;1;%s", "Interest Start/End Dates Incorrect");
      return NothingFound(arg, period);
    }
    // IE on or before prev: the explicit period is over and is ignored.
    if (b > minusDa) {
      CopyDayMonthYear(IS, prev);
      CopyDayMonthYear(IE, next);
      const int Dn0 = Dn;
      Dn = b;
      // Regular coupon dates between the regular period end and IE are absorbed,
      // rounded to whole periods; Y stays the regular period's basis.
      const double absorbed = (static_cast<double>(Dn) - Dn0) / Y * n + 0.5;
      N -= static_cast<int64_t>(std::trunc(absorbed));
      Da = DayCount(IS, S, t);
      accrued = Da * Cpn / Y;
      adjustment = DayCount(IS, IE, t) * Cpn / Y - Cpn / n;
    }
  }

  // Step 7: the final period ends at the redemption date, which is the end
  // date when given, otherwise the period end moved to a business day.
  CalDate &redemption = period.redemption;
  int An;
  if (N > 1) {
    if (useRedemptionDate) CalDateSetInvalid(redemption);
    An = DaysFromS(S, jS, next, kActualDays);
  } else if (!useRedemptionDate) {
    An = DaysFromS(S, jS, next, kActualDays);
    Dn = DaysFromS(S, jS, next, t);
  } else {
    if (CalDateIsInvalid(redemption)) RollToBusinessDay(next, redemption);
    An = DaysFromS(S, jS, redemption, kActualDays);
    Dn = DaysFromS(S, jS, redemption, t);
  }
  const bool prevCountedAlready = prev.iDay == prevCounted.iDay &&
                                  prev.iMonth == prevCounted.iMonth &&
                                  prev.iYear == prevCounted.iYear;
  const int Aa = prevCountedAlready ? AaCounted : DaysToS(prev, S, jS, kActualDays);

  period.prev = prev;
  period.next = next;
  period.N = Saturate32(N);
  period.Y = Y;
  period.Aa = Aa;
  period.An = An;
  period.Dn = Dn;
  period.Da = Da;
  if (An <= 0) {
    SetStatus("D;1;%s", "*pDT_ValueDate > pRes->DT_NextCouponDate");
    period.accrued = 0.0;
    period.adjustment = 0.0;
    period.periodsToNext = PeriodFractions{};
    return 1;
  }

  // Step 8: time to the end of the period, in coupon periods. Ex-dividend
  // (prev after S) it is one whole period plus the days from S to prev.
  period.periodsToNext = PeriodsToNext(arg, An, Aa, Dn, Da, Y);

  // Step 9: finishing rules of the accrual types.
  if (t == 5) accrued = std::floor(accrued * 1000.0 + 0.5) / 1000.0;
  if (t > 5) {
    // The start day counts as well.
    Da = Saturate32(int64_t{Da} + 1);
    accrued += Cpn / Y;
  }
  if (t == 6) {
    const bool lastOfFebruary = S.iDay >= 28 && S.iMonth == 2 && S.iDay == CalDateDaysInMonth(S);
    if (lastOfFebruary) {
      Da = Saturate32(int64_t{Da} + 1);
      accrued += Cpn / Y;
    }
    period.periodsToNext.accrual = An / 365.0 * n;
  }

  period.Da = Da;
  period.accrued = accrued;
  period.adjustment = adjustment;
  return 0;
}

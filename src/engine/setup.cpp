// Instrument set-up: pricing to the call, the call, trade and value-date periods combined, and the instrument-type values.
#include "engine/setup.h"

#include <cmath>
#include <cstdint>

#include "dates/caldate.h"
#include "dates/day_count.h"
#include "engine/schedule.h"
#include "status/status.h"

namespace {

// The accrual type that counts actual calendar days.
constexpr int kActualDays = 3;

// The accrual type whose accrued interest is taken at the trade date.
constexpr int kAccruedAtTradeDate = 5;

// The average year length that turns a rate on the accrual basis into an
// average coupon per year.
constexpr double kAverageYearDays = 365.25;

// Da + Dn, the days of the current period on the accrual basis, which the
// floating-rate and money-market coupons are paid for.
double CurrentPeriodDays(const BondResults &res) {
  return static_cast<double>(res.iAccruedDays) + res.iDaysToNextCoupon;
}

// The period of the value date; under accrual type 5 with the accrued
// interest and the accrual day counts of the trade date, which must lie in
// the same coupon period and not after the value date. Returns 0 on
// success, 1 on failure after recording a status, with `period` the last
// period found (an empty one when none was).
int ValueDatePeriod(const BondArguments &arg, bool useRedemptionDate, CouponPeriod &period) {
  if (arg.AT_TypeOfAccrual != kAccruedAtTradeDate) {
    return BuildCouponSchedule(arg, arg.DT_ValueDate, useRedemptionDate, period);
  }
  if (CalDateIsInvalid(arg.DT_TradeDate)) {
    period = EmptyCouponPeriod(arg);
    SetStatus("D;1;%s", "pArg->DT_TradeDate | pArg->DT_ValueDate");
    return 1;
  }
  CouponPeriod trade;
  if (BuildCouponSchedule(arg, arg.DT_TradeDate, useRedemptionDate, trade) != 0) {
    period = trade;
    return 1;
  }
  if (BuildCouponSchedule(arg, arg.DT_ValueDate, useRedemptionDate, period) != 0) return 1;
  // A trade after the value date, or in another coupon period. The dates are
  // compared themselves: the accrued interest of this type is rounded to
  // three decimals, so a trade a day after the value date can show the same
  // amount.
  const bool tradeAfterValue =
      CalDateToSerial(arg.DT_TradeDate) > CalDateToSerial(arg.DT_ValueDate);
  if (tradeAfterValue || period.accrued < trade.accrued || period.N != trade.N) {
    SetStatus("D;1;%s", "pArg->DT_TradeDate | pArg->DT_ValueDate");
    return 1;
  }
  // The time fractions stay the value date's.
  period.accrued = trade.accrued;
  period.Da = trade.Da;
  period.Dn = trade.Dn;
  return 0;
}

}  // namespace

int SetUpInstrument() {
  EngineState &st = ModuleEngineState();
  if (st.pArg == nullptr || st.pRes == nullptr) {
    SetStatus("D;0;%s", "pArg | pRes");
    return 1;
  }
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  const int n = arg.iCouponsPerAnnum;
  const double Cpn = arg.dCoupon;
  const int type = arg.IT_TypeOfInstrument;

  // Step 1: instalment bonds and annuities repay along the way and are never
  // priced to a call.
  const bool toCall =
      !CalDateIsInvalid(arg.DT_CallDate) && type != IT_INSTALMENT && type != IT_ANNUITY;
  st.bPricedToCall = toCall;

  // Step 2: place the call date in the schedule. A failed run shows the
  // period found last, here the call date's.
  CouponPeriod call;
  if (toCall) {
    if (BuildCouponSchedule(arg, arg.DT_CallDate, false, call) != 0) {
      ApplyCouponPeriod(st, call);
      return 1;
    }
    // A call on the maturity date itself has no days past it and passes.
    if (call.N < 0 || (call.N == 0 && call.Aa > 0)) {
      SetStatus("D;1;%s", "pArg->DT_CallDate > pArg->DT_MaturityDate");
      ApplyCouponPeriod(st, call);
      return 1;
    }
  }

  // Step 3: the value-date period becomes the run's schedule.
  CouponPeriod value;
  const int valueFailed = ValueDatePeriod(arg, !toCall, value);
  ApplyCouponPeriod(st, value);
  if (valueFailed != 0) return 1;

  // Step 4: the call rules, comparing the call date's place in the schedule
  // with the value date's.
  if (toCall) {
    const int N = value.N;
    const int An = value.An;
    if (call.N > N || (call.N == N && call.An >= An)) {
      SetStatus("D;1;%s", "pArg->DT_CallDate");
      return 1;
    }
    if (int64_t{call.N} <= int64_t{N} - 2 || (int64_t{call.N} == int64_t{N} - 1 && call.Aa > 0)) {
      // Beyond the current period: a regular bond ending at the call date,
      // whose last coupon date before the call carries the accrued interest
      // to the call with the call price.
      // A call on a coupon date is redeemed on it: under the accrual types
      // that count the start day its schedule shows one accrued day, which
      // is neither accrued interest nor time past the coupon date.
      const bool onCouponDate = call.Aa == 0;
      res.iCouponsLeft = N - call.N;
      st.dCallAccrued = onCouponDate ? 0.0 : call.accrued;
      st.dCallFraction = onCouponDate ? 0.0 : call.Da / (static_cast<double>(call.Y) / n);
      st.dMMKTCallFraction = call.Aa / (static_cast<double>(arg.iMMKTDaysPerAnnum) / n);
      CalDateSetInvalid(res.DT_RedemptionDate);
    } else {
      // In the current period or on its last day: the call is the next and
      // final cash flow, carrying only the interest accrued to it.
      // A call on the coupon date pays that coupon whole: under the accrual
      // types that count the start day its accrued interest is one day, not
      // 0, and must not replace the coupon.
      res.iCouponsLeft = 1;
      if (call.accrued != 0.0 && call.Aa != 0) st.dCouponAdjustment = call.accrued - Cpn / n;
      if (CalDateIsInvalid(res.DT_RedemptionDate)) {
        RollToBusinessDay(arg.DT_CallDate, res.DT_RedemptionDate);
      }
      const int AnCall = DayCount(arg.DT_ValueDate, res.DT_RedemptionDate, kActualDays);
      const int DnCall = DayCount(arg.DT_ValueDate, res.DT_RedemptionDate, arg.AT_TypeOfAccrual);
      res.iActualDaysToNextCoupon = AnCall;
      res.iDaysToNextCoupon = DnCall;
      if (AnCall <= 0) {
        SetStatus("D;1;%s", "pArg->DT_CallDate < pArg->DT_ValueDate");
        return 1;
      }
      const PeriodFractions f =
          PeriodsToNext(arg, AnCall, res.iActualAccruedDays, DnCall, res.iAccruedDays, res.iDaysPerAnnum);
      st.dMMKTPeriodsToNext = f.mmkt;
      st.dPeriodsToNext = f.accrual;
    }
  }

  // Step 5: the values of the instrument type.
  const int N = res.iCouponsLeft;
  const int Y = res.iDaysPerAnnum;
  st.dAnnualCoupon = Cpn;
  st.dRedemptionAmount = toCall ? arg.dCallPrice : arg.dRedemptionPrice;
  switch (type) {
    case IT_FRN:
      // The current coupon is fixed and paid for the period's days; later
      // ones are projected at the long rate plus the margin.
      st.dRedemptionInstalments = 1.0;
      st.dAnnualCoupon = (arg.dFRNLongRate + arg.dFRNMargin) * kAverageYearDays / Y;
      st.dCouponAdjustment = CurrentPeriodDays(res) * Cpn / Y - st.dAnnualCoupon / n;
      break;
    case IT_INSTALMENT:
    case IT_CALLABLE_INSTALMENT:
      st.dRedemptionInstalments = N;
      break;
    case IT_ANNUITY: {
      st.dRedemptionInstalments = 1.0;
      st.dRedemptionAmount = 0.0;
      // The level payment per period that repays the redemption price over
      // N periods at the rate r = Cpn / n / 100: R x q x r / (q - 1), with
      // q = (1 + r) to the power N. Written as R r (1 + 1 / (q - 1)) with
      // q - 1 = expm1(N log1p(r)), it keeps every digit as r goes to 0
      // (where it tends to R / N), and where q overflows it is the interest
      // alone, R r.
      const double r = Cpn / n / 100.0;
      const double growth = r > -1.0 ? std::expm1(N * std::log1p(r)) : 0.0;  // q - 1
      // Also false for a growth that is not a number.
      if (!(growth > 0.0)) {
        SetStatus("D;1;%s", "pArg->dCoupon");
        return 1;
      }
      const double level = arg.dRedemptionPrice * r * (1.0 + 1.0 / growth);
      st.dAnnualCoupon = level * n;
      break;
    }
    case IT_MMKT_COUPON:
      // Each coupon pays the rate for its period's days; later periods are
      // taken at an average length.
      st.dRedemptionInstalments = 1.0;
      st.dAnnualCoupon = Cpn * kAverageYearDays / Y;
      st.dCouponAdjustment = CurrentPeriodDays(res) * Cpn / Y - st.dAnnualCoupon / n;
      break;
    case IT_PLAIN:
      st.dRedemptionInstalments = 1.0;
      break;
    default:
      SetStatus("D;1;%s", "pArg->IT_TypeOfInstrument");
      return 1;
  }

  // Step 6: something must be left to pay.
  if (N < 1) {
    SetStatus("C;1");
    return 1;
  }
  return 0;
}

BondCashFlowTerms CashFlowTermsOf(const EngineState &st) {
  const BondArguments &arg = *st.pArg;
  const int m = arg.iCouponsPerAnnum;
  BondCashFlowTerms t{};
  t.m = m;
  t.N = st.pRes->iCouponsLeft;
  t.coupon = st.dAnnualCoupon / m;
  t.principal = st.dRedemptionAmount + st.dCallAccrued;
  t.K = st.dRedemptionInstalments;
  t.A = st.dCouponAdjustment;
  t.pricedToCall = st.bPricedToCall;
  t.annuityRate = arg.IT_TypeOfInstrument == IT_ANNUITY ? arg.dCoupon / m / 100.0 : 0.0;
  return t;
}

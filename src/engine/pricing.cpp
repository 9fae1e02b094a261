// The pricing kernel: price from yield for the five yield types, the
// compounding conversions and the discount yield of zero-coupon bonds.
#include "engine/pricing.h"

#include <cmath>
#include <cstdint>

#include "dates/day_count.h"
#include "status/status.h"

namespace {

constexpr double kFailedPrice = -0.01;
constexpr double kLowestYield = -99.9;

// b^z as exp(z ln b), so that fractional and zero exponents share one path.
double Power(double b, double z) { return std::exp(z * std::log(b)); }

// b^z from ln b, for the several powers of one discount factor that a price
// needs: the logarithm is taken once. A zero exponent gives exactly 1, as
// exp(0) does.
double PowerFromLog(double lnb, double z) { return z == 0.0 ? 1.0 : std::exp(z * lnb); }

// A discount factor the cash-flow value can use: positive and finite.
bool IsUsableDiscount(double x) { return x > 0.0 && std::isfinite(x); }

// L(date) of the leap-day rule: the number of 29 Februaries (every fourth
// year, no century rule) up to the date.
int64_t LeapDaysBefore(const CalDate &date) {
  const int64_t year = date.iMonth >= 3 ? int64_t{date.iYear} : int64_t{date.iYear} - 1;
  return year / 4;
}

// The value of N coupons and the principal repaid in K instalments,
// discounted to the value date by d, with per-period discount b and the
// call-period discount dc on the principal.
double CashFlowValue(const EngineState &st, int iCouponsLeft, int m, double b, double d,
                     double dc) {
  const double N = iCouponsLeft;
  const double K = st.dRedemptionInstalments;
  const double Ca = st.dAnnualCoupon;
  const double A = st.dCouponAdjustment;
  const double R = st.dRedemptionAmount;
  const double Ac = st.dCallAccrued;
  // Mean discount of the K equal instalments relative to the first of them.
  const double lnb = std::log(b);
  const double s = (1.0 - PowerFromLog(lnb, K)) / ((1.0 - b) * K);
  // Coupons, each proportional to the principal still outstanding.
  const double r = (1.0 - PowerFromLog(lnb, N - K + 1.0) * s) * (Ca / m) / (1.0 - b) + A;
  // Principal and the interest accrued to a call date.
  const double u = (R + Ac) * s * dc;
  return d * (PowerFromLog(lnb, N - K) * u + r);
}

}  // namespace

int64_t SimpleYieldDays(const BondArguments &arg) {
  const CalDate &end = CalDateIsInvalid(arg.DT_CallDate) ? arg.DT_MaturityDate : arg.DT_CallDate;
  int64_t D = DayCount(arg.DT_ValueDate, end, arg.AT_TypeOfAccrual);
  if (arg.iCouponsPerAnnum == 2 && arg.AT_TypeOfAccrual == 3) {
    D += LeapDaysBefore(arg.DT_ValueDate) - LeapDaysBefore(end);
  }
  return D;
}

double PriceFromYield(double y, int yieldType) {
  const EngineState &st = ModuleEngineState();
  const BondArguments &arg = *st.pArg;
  const BondResults &res = *st.pRes;
  const int m = arg.iCouponsPerAnnum;
  const double CR = arg.dCoupon;
  const double DPA = res.iDaysPerAnnum;
  const double MDPA = arg.iMMKTDaysPerAnnum;
  const bool isFrn = arg.IT_TypeOfInstrument == IT_FRN;
  const double FS = arg.dFRNShortRate;
  const double FL = arg.dFRNLongRate;
  const char *label = yieldType == YT_MMKT ? "MMKT" : "AIBD";

  if (yieldType < YT_SIMPLE || yieldType > YT_AIBD) {
    SetStatus("D;1;%s", "YT_TypeOfYield");
    return kFailedPrice;
  }

  // Step 1: a floating-rate note quoted by money-market yield is quoted by
  // its discount margin over the short and the long rate.
  if (isFrn && yieldType == YT_MMKT) {
    if (!(y + FS > 0.001) || !(y + FL > 0.001)) {
      SetStatus("C;2;%s", "MMKT : FRN");
      return kFailedPrice;
    }
    y += FL;
  }

  // Step 2: lower bound (a yield that is not a number fails here too).
  if (!(y >= kLowestYield)) {
    SetStatus("C;2;%s", label);
    return kFailedPrice;
  }

  // Step 3: simple interest to the end date, clean price.
  if (yieldType == YT_SIMPLE) {
    const double R = st.dRedemptionAmount;
    const double T = static_cast<double>(SimpleYieldDays(arg)) / DPA;
    // On the end date itself the bond is worth its redemption amount (the
    // limit of the formula as T goes to 0, which would divide 0 by 0).
    double P = T == 0.0 ? R : (R / T + CR) / (y / 100.0 + 1.0 / T);
    if (m == 2 && arg.AT_TypeOfAccrual == 3) P = std::trunc(P * 1000.0 + 1e-13) / 1000.0;
    return P;
  }

  // Step 4: the remaining methods divide by the yield.
  if (y == 0.0) y = 1e-7;

  // Step 5: current yield, clean price.
  if (yieldType == YT_CURRENT) return CR / y * 100.0;

  // Step 6: current yield on the money-market day basis, dirty price.
  if (yieldType == YT_MMKT_CURRENT) return 100.0 * CR / y / DPA * MDPA;

  double b = 0.0;
  double d = 0.0;
  double dc = 0.0;
  if (yieldType == YT_MMKT) {
    // Step 7: money-market discounting.
    const double g = st.dMMKTPeriodsToNext;
    const double hM = st.dMMKTCallFraction;
    const double Dn = res.iActualDaysToNextCoupon;
    const double t = isFrn ? y - FL + FS : y;
    if (g <= 368.0 / MDPA || IsShortLastPeriod()) {
      d = 1.0 / (1.0 + Dn * t / 100.0 / MDPA);
    } else {
      const double n = std::trunc(g);
      const double v = 1.0 / (1.0 + t / 100.0 / m);
      d = Power(v, n) / (1.0 + (g - n) * t / 100.0 / m);
    }
    b = 1.0 / (1.0 + y * 3.6525 / m / MDPA);
    dc = 1.0 / (1.0 + y * hM / 100.0 / m);
  } else {
    // Step 8: compounding at the coupon frequency.
    b = 1.0 / (1.0 + y / m / 100.0);
    const double lnb = std::log(b);
    d = PowerFromLog(lnb, st.dPeriodsToNext);
    dc = PowerFromLog(lnb, st.dCallFraction);
  }
  // Simple-interest factors over more than a year turn negative for yields
  // near the lower bound; such a yield cannot be priced.
  if (!IsUsableDiscount(b) || !IsUsableDiscount(d) || !IsUsableDiscount(dc)) {
    SetStatus("C;2;%s", label);
    return kFailedPrice;
  }

  // Step 9: value of the remaining cash flows.
  return CashFlowValue(st, res.iCouponsLeft, m, b, d, dc);
}

double AnnualToPeriodic(double y, int n) {
  return n * 100.0 * (std::exp(std::log(1.0 + y / 100.0) / n) - 1.0);
}

double PeriodicToAnnual(double y, int n) {
  return 100.0 * (std::exp(n * std::log(1.0 + y / 100.0 / n)) - 1.0);
}

int FillDiscountYield() {
  const EngineState &st = ModuleEngineState();
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  res.dDiscountYield = 0.0;
  if (st.dAccruedInterest == 0.0 && res.iDaysToNextCoupon != 0 && arg.dCoupon == 0.0 &&
      arg.dRedemptionPrice != 0.0) {
    const int D = DayCount(arg.DT_ValueDate, arg.DT_MaturityDate, arg.AT_TypeOfAccrual);
    // No discount rate is defined over a term of no days.
    if (D != 0) {
      const double DPA = res.iDaysPerAnnum;
      res.dDiscountYield = (1.0 - res.dDirtyPrice / arg.dRedemptionPrice) * 100.0 * DPA / D;
    }
  }
  return 0;
}

bool IsShortLastPeriod() {
  const EngineState &st = ModuleEngineState();
  const BondResults &res = *st.pRes;
  return res.iCouponsLeft == 1 && res.iActualDaysToNextCoupon <= 368 &&
         st.dMMKTCallFraction == 0.0;
}

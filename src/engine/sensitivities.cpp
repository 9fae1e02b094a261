// Price sensitivities: the analytic derivative of the dirty price by the
// yield, durations, dollar durations and convexities.
#include "engine/sensitivities.h"

#include <cmath>

#include "engine/pricing.h"

namespace {

// b^z as exp(z ln b), the same form the pricing kernel uses.
double Power(double b, double z) { return std::exp(z * std::log(b)); }

// Dirty price at a semi-annual yield z.
double PriceAtSemiAnnual(double z, int m) {
  return PriceFromYield(AnnualToPeriodic(PeriodicToAnnual(z, 2), m), YT_AIBD);
}

// Dirty price at a yield z compounded at the coupon frequency.
double PriceAtPeriodic(double z) { return PriceFromYield(z, YT_AIBD); }

}  // namespace

void ComputePriceDerivative(double y) {
  EngineState &st = ModuleEngineState();
  const BondArguments &arg = *st.pArg;
  const BondResults &res = *st.pRes;
  const int m = arg.iCouponsPerAnnum;
  const double N = res.iCouponsLeft;
  const double K = st.dRedemptionInstalments;
  const double f = st.dPeriodsToNext;
  const double h = st.dCallFraction;
  const double A = st.dCouponAdjustment;
  const double R = st.dRedemptionAmount;
  const double Ac = st.dCallAccrued;

  // Step 1: the slope is floored at a yield of 0.001: the closed form
  // divides by 1 - b, which vanishes at 0, and the slope of a lower or
  // negative yield (and of one that is not a number) is taken there.
  if (!(y > 0.001)) y = 0.001;

  // Step 2: per-period discount factor and regular coupon.
  const double b = 1.0 / (1.0 + y / m / 100.0);
  const double w = 1.0 - b;
  const double F = st.dAnnualCoupon / m;

  // Step 3: coupons, the first of them increased by A. (Every power of b
  // comes from one logarithm.)
  const double lnb = std::log(b);
  const double bf1 = std::exp((f - 1.0) * lnb);  // b^(f-1)
  const double bN = std::exp(N * lnb);           // b^N
  const double bK = std::exp(K * lnb);           // b^K
  const double G1 = bf1 * F / w * ((f - 1.0) + (1.0 - bN) / w - (N + f - 1.0) * bN) + f * A * bf1;

  // Step 4: coupons lost as the principal is repaid in K instalments. For a
  // bullet bond (K = 1) the correction is exactly 0; it is not evaluated
  // there, because near the slope floor its rounding noise, divided by
  // (1 - b)^3, would swamp the derivative.
  double G2 = 0.0;
  if (K != 1.0) {
    const double bK1 = std::exp((K - 1.0) * lnb);  // b^(K-1)
    const double X = ((N - K + f + 1.0) - bK1 * (N + K + f - 3.0)) / w;
    const double Z = (1.0 - std::exp((K - 2.0) * lnb)) * 2.0 * b / (w * w) + X -
                     (N + f - 1.0) * bK1 * (K - 1.0);
    G2 = Z * std::exp((N - K + f) * lnb) * F / (K * w);
  }

  // Step 5: principal and call accrued, repaid over the last K coupon dates.
  const double G3 = std::exp((N - K + h + f - 1.0) * lnb) * (R + Ac) / (K * w) *
                    ((N - K + h + f - 1.0) + (1.0 - bK) / w - (N + h + f - 1.0) * bK);

  // Step 6: dP/db times -db/dy = b^2 / (100 m).
  st.dPriceDerivative = (G1 - G2 + G3) * b * b / m / 100.0;
}

void FillSensitivities() {
  const EngineState &st = ModuleEngineState();
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  const int m = arg.iCouponsPerAnnum;
  const double P = res.dDirtyPrice;
  const double yS = res.dSemiAnnualYield;
  const double yP = AnnualToPeriodic(res.dAIBDYield, m);

  // Steps 1 to 5: durations from the analytic derivative.
  res.dModifiedDuration = st.dPriceDerivative / P * 100.0;
  res.dModifiedDurationSA = Power(1.0 + yS / 200.0, 2.0 / m - 1.0) * res.dModifiedDuration;
  res.dDuration = (1.0 + yP / m / 100.0) * res.dModifiedDuration;
  res.dDollarDuration = P * res.dModifiedDuration / 100.0;
  res.dDollarDurationSA = P * res.dModifiedDurationSA / 100.0;

  // Step 6: when the yield was solved from the price, reprice at the solved
  // yield. The solver stops within 1e-6 of the price, and the second
  // differences below would magnify that residual by 2e6 / P; this holds for
  // every price-driven run, not only those driven by the clean or dirty price.
  const bool yieldSolved = arg.PT_DrivingValueType != PT_AIBD_YIELD &&
                           arg.PT_DrivingValueType != PT_SEMI_ANNUAL_YIELD;
  const double B = yieldSolved ? PriceAtSemiAnnual(yS, m) : P;

  // Step 7: average gain for a one-point move either way.
  if (yP >= -98.9) {
    const double downSA = PriceAtSemiAnnual(yS - 1.0, m);
    const double upSA = PriceAtSemiAnnual(yS + 1.0, m);
    res.dConvexityGainSA = (upSA + downSA) / 2.0 - B;
    const double down = PriceAtPeriodic(yP - 1.0);
    const double up = PriceAtPeriodic(yP + 1.0);
    res.dConvexityGain = (up + down) / 2.0 - B;
  } else {
    res.dConvexityGainSA = -999999.0;
    res.dConvexityGain = -999999.0;
  }

  // Steps 8 and 9: second differences over 0.01 points; 1e8 = 1 / (0.01 %)^2.
  const double downSA = PriceAtSemiAnnual(yS - 0.01, m);
  const double upSA = PriceAtSemiAnnual(yS + 0.01, m);
  res.dConvexitySA = (upSA + downSA - 2.0 * B) / B * 1e8;
  const double down = PriceAtPeriodic(yP - 0.01);
  const double up = PriceAtPeriodic(yP + 0.01);
  res.dConvexity = (up + down - 2.0 * B) / B * 1e8;
}

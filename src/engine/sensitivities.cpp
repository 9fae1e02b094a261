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
  // The slope is the analytic derivative of the pricing kernel at y itself,
  // negative yields included, and exact in the limit b = 1 (a yield of 0).
  // A yield the kernel cannot price gives no slope.
  double price = 0.0;
  double slope = 0.0;
  if (!AibdPriceAndSlope(y, price, &slope)) slope = 0.0;
  ModuleEngineState().dPriceDerivative = slope;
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

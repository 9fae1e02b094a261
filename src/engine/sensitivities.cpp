// Price sensitivities: the analytic derivative of the dirty price by the
// yield, durations, dollar durations and convexities.
#include "engine/sensitivities.h"

#include <cmath>
#include <limits>

#include "engine/discount_math.h"
#include "engine/plain_kernel.h"
#include "engine/pricing.h"
#include "status/status.h"

namespace {

// Dirty price at a yield z compounded at the coupon frequency, with whether
// it can be given. The status a failure would record is left out: the
// caller records the sensitivities' own. With kPlain, z is known to take the
// plain bond's lean path.
template <bool kPlain = false>
[[gnu::always_inline]] inline KernelPrice PriceAtPeriodic(const PricingKernel &k, double z) {
  return kPlain ? kernel_detail::PlainAibdPriceInLine(k, z) : KernelAibdPrice(k, z);
}

// Dirty price at a semi-annual yield z; with kPlain the plain bond's, in
// line where the restated yield takes the lean path.
template <bool kPlain = false>
KernelPrice PriceAtSemiAnnual(const PricingKernel &k, double z, int m) {
  const double y = AnnualToPeriodic(PeriodicToAnnual(z, 2), m);
  if (kPlain && TakesPlainPath(true, y)) return kernel_detail::PlainAibdPriceInLine(k, y);
  return PriceAtPeriodic(k, y);
}

}  // namespace

namespace {

// (1 + yS / 200)^(2/m - 1), the factor from the modified duration at coupon
// frequency to the one by the semi-annual yield: exactly 1 semi-annually,
// and a root or the growth factor itself at one and four coupons a year.
double SemiAnnualDurationFactor(double yS, int m) {
  const double x = 1.0 + yS / 200.0;
  if (x > 0.0 && x < std::numeric_limits<double>::infinity()) {
    if (m == 2) return 1.0;
    if (m == 1) return x;
    if (m == 4) return 1.0 / std::sqrt(x);
    // x^e = e^(e log1p(yS / 200)), by the series at the yields markets quote.
    return discount_math::Exp((2.0 / m - 1.0) * discount_math::Log1p(yS / 200.0));
  }
  return Power(x, 2.0 / m - 1.0);
}

// The prices at the shifted yields of one convexity or gain: at a
// semi-annual yield for the SA figures, at coupon frequency for the others.
// Semi-annually the two yields are one number and so are their shifts: the
// prices are computed once and serve both.
struct ShiftedPrices {
  double downSA, upSA, down, up;
  bool ok;  // every one of them could be priced
};

template <bool kPlain>
[[gnu::always_inline]] inline ShiftedPrices PricesAtShifts(const PricingKernel &k, double yS,
                                                          double yP, double shift, int m) {
  ShiftedPrices p{};
  const KernelPrice down = PriceAtPeriodic<kPlain>(k, yP - shift);
  const KernelPrice up = PriceAtPeriodic<kPlain>(k, yP + shift);
  p.down = down.P;
  p.up = up.P;
  p.ok = down.ok && up.ok;
  if (m == 2) {
    p.downSA = p.down;
    p.upSA = p.up;
  } else {
    const KernelPrice downSA = PriceAtSemiAnnual<kPlain>(k, yS - shift, m);
    const KernelPrice upSA = PriceAtSemiAnnual<kPlain>(k, yS + shift, m);
    p.downSA = downSA.P;
    p.upSA = upSA.P;
    p.ok = p.ok && downSA.ok && upSA.ok;
  }
  return p;
}

// Whether none of the bond's flows is negative (the regular coupon, the
// principal with its call interest, the first payment), repaid in at least
// one instalment.
bool NonNegativeFlows(const PricingKernel &k) {
  return k.F >= 0.0 && k.C >= 0.0 && k.A + k.F >= 0.0 && k.K >= 1.0;
}

// Whether a second difference of prices of flows that are none of them
// negative, whose true value is never below 0, came out below 0 by more
// than its rounding: the prices it was formed from are then not to be
// trusted. The rounding is a few units in the last place of the prices,
// scaled as the convexity is.
// nonNegativeFlows is NonNegativeFlows of the bond's kernel.
bool ImpossibleConvexity(bool nonNegativeFlows, double convexity, double up, double down,
                         double B) {
  if (!nonNegativeFlows || !(B > 0.0)) return false;
  const double prices = std::fabs(up) + std::fabs(down) + 2.0 * B;
  const double rounding = 64.0 * std::numeric_limits<double>::epsilon() * prices / B * 1e8;
  return convexity < -rounding;
}

// Steps 7 to 9 of the sensitivities, against the price B at the yield.
// Returns false after recording a status when a shifted price cannot be
// given (the yield lies within 0.01 of the lowest the kernel prices) or the
// convexity comes out with a sign the bond's flows cannot have.
template <bool kPlain>
bool FillConvexities(BondResults &res, const PricingKernel &k, double yS, double yP, double B,
                     int m) {
  // Step 7: average gain for a one-point move either way.
  if (yP >= -98.9) {
    const ShiftedPrices g = PricesAtShifts<kPlain>(k, yS, yP, 1.0, m);
    res.dConvexityGainSA = (g.upSA + g.downSA) / 2.0 - B;
    res.dConvexityGain = (g.up + g.down) / 2.0 - B;
  } else {
    res.dConvexityGainSA = -999999.0;
    res.dConvexityGain = -999999.0;
  }

  // Steps 8 and 9: second differences over 0.01 points; 1e8 = 1 / (0.01 %)^2.
  const ShiftedPrices c = PricesAtShifts<kPlain>(k, yS, yP, 0.01, m);
  res.dConvexitySA = (c.upSA + c.downSA - 2.0 * B) / B * 1e8;
  res.dConvexity = (c.up + c.down - 2.0 * B) / B * 1e8;
  // A run whose own price could not be given fails at the prices' check of
  // the next stage, with that stage's status.
  if (!(B > 0.0)) return true;
  if (!c.ok) {
    SetStatus("C;2;%s", "convexity");
    return false;
  }
  // Once for both tests: the store of a result between them could, as far
  // as the compiler knows, change the kernel's fields.
  const bool nonNegativeFlows = NonNegativeFlows(k);
  if (ImpossibleConvexity(nonNegativeFlows, res.dConvexity, c.up, c.down, B) ||
      ImpossibleConvexity(nonNegativeFlows, res.dConvexitySA, c.upSA, c.downSA, B)) {
    SetStatus("FP;5;%s", "convexity");
    return false;
  }
  return true;
}

}  // namespace

int FillSensitivities(const EngineState &st, const PricingKernel &k) {
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  const int m = arg.iCouponsPerAnnum;
  // A caller that reads none of them is spared them where they cannot fail.
  if (SkipsSensitivities(st, k, res.dDirtyPrice)) {
    res.dDuration = res.dModifiedDuration = res.dDollarDuration = 0.0;
    res.dModifiedDurationSA = res.dDollarDurationSA = 0.0;
    res.dConvexity = res.dConvexityGain = res.dConvexitySA = res.dConvexityGainSA = 0.0;
    return 0;
  }
  const double P = res.dDirtyPrice;
  const double yS = res.dSemiAnnualYield;
  // Semi-annually both are AnnualToPeriodic(dAIBDYield, 2): the same number.
  const double yP = m == 2 ? yS : AnnualToPeriodic(res.dAIBDYield, m);

  // Steps 1 to 5: durations from the analytic derivative.
  res.dModifiedDuration = st.dPriceDerivative / P * 100.0;
  res.dModifiedDurationSA = SemiAnnualDurationFactor(yS, m) * res.dModifiedDuration;
  res.dDuration = (1.0 + yP / m / 100.0) * res.dModifiedDuration;
  res.dDollarDuration = P * res.dModifiedDuration / 100.0;
  res.dDollarDurationSA = P * res.dModifiedDurationSA / 100.0;

  // Step 6: when the yield was solved from the price, the price at the
  // solved yield. The solver stops within 1e-6 of the price, and the second
  // differences below would magnify that residual by 2e6 / P; this holds for
  // every price-driven run, not only those driven by the clean or dirty price.
  // The solve's last trial priced that very yield (yS and yP are it
  // restated): its price serves without a repricing.
  const bool yieldSolved = arg.PT_DrivingValueType != PT_AIBD_YIELD &&
                           arg.PT_DrivingValueType != PT_SEMI_ANNUAL_YIELD;
  const double B = yieldSolved ? st.dSolvedPrice : P;

  // The shifted yields at coupon frequency lie between yP - 1 and yP + 1
  // (rounding is monotonic): when the kernel prices both of those, the plain
  // bond's lean path takes all the prices at coupon frequency, without a
  // test of each (at other than two coupons a year the semi-annual shifts
  // still take the tested path).
  const bool ok = TakesPlainPath(k.plainAibd, yP - 1.0) && TakesPlainPath(k.plainAibd, yP + 1.0)
                      ? FillConvexities<true>(res, k, yS, yP, B, m)
                      : FillConvexities<false>(res, k, yS, yP, B, m);
  return ok ? 0 : 1;
}

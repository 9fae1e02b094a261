// Price sensitivities: the analytic derivative of the dirty price by the
// yield, durations, dollar durations and convexities.
#pragma once

#include "engine/pricing.h"
#include "engine/records.h"

// Fills slots 9 to 17 of the run in `st`, whose pricing kernel `k` is, from dAIBDYield, dSemiAnnualYield, dDirtyPrice and
// dPriceDerivative, which must belong to the same solution, and in a run
// driven by anything but a yield from EngineState.dSolvedPrice, the price at
// the yield just solved. Leaves them 0 when the run skips the sensitivities.
// Returns 0, or 1 after recording "C;2" when a price of the convexities'
// shifted yields cannot be given (the yield is within 0.01 of -99.9), or
// "FP;5" when a convexity of flows none of which is negative comes out
// negative beyond its rounding.
int FillSensitivities(const EngineState &st, const PricingKernel &k);

// Whether FillSensitivities leaves the run's sensitivities out, for the
// dirty price P of the run: its caller reads none of them and they cannot
// fail. At annual yields from -60 % to 10,000 % every yield the convexities
// shift to, at any frequency, lies well inside what the kernel prices. The
// test of a convexity's sign holds the four prices to a few units in the
// last place: it passes when the value X = A + F S(N) + C b^(N-1) at the
// next coupon cancels nothing, as when the coupon adjustment A is not
// negative, or is at most 5 % of P (X is then at least P / 6.25 at these
// yields, and its terms add up to no more than 1.7 X). A first coupon that
// cancels the later ones (a note paying nothing now) can fail it.
// Elsewhere they run, so that the run's status is the same whatever the
// caller reads.
inline bool SkipsSensitivities(const EngineState &st, const PricingKernel &k, double P) {
  const double y = st.pRes->dAIBDYield;
  return st.bSkipSensitivities && y >= -60.0 && y <= 1e4 && (k.A >= 0.0 || -k.A <= 0.05 * P);
}

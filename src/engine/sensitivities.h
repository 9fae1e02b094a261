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

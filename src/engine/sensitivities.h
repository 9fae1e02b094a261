// Price sensitivities: the analytic derivative of the dirty price by the
// yield, durations, dollar durations and convexities.
#pragma once

#include "engine/records.h"

// Sets EngineState.dPriceDerivative to minus dP/dy of the YT_AIBD dirty
// price at yield y (percent, coupon frequency), in closed form. Yields at
// or below 0.001, negative ones included, are taken at 0.001. Never fails.
void ComputePriceDerivative(double y);

// Fills slots 9 to 17 from dAIBDYield, dSemiAnnualYield, dDirtyPrice and
// dPriceDerivative, which must belong to the same solution. Never fails.
void FillSensitivities();

// Irregular cash flows: present value, yields and durations of a stream of
// dated or timed amounts.
#pragma once

#include "engine/records.h"

// Fills dAIBDYield, dSemiAnnualYield, dMMKTYield, both prices and the
// durations of `results` from one driving value (types 0, 1, 2, 7, 8).
// Returns 1 on success, 0 on failure with the status recorded.
int CashFlowYields(int iDrivingType, double dDrivingValue, const FpArray *times,
                   const FpArray *flows, BondResults *results);

// Present value of the flows at yield y (percent) under yield type 4 (AIBD,
// annual compounding with fractional exponents; also sets *sensitivity) or
// 3 (MMKT: whole years compounded, the rest at simple interest).
double CashFlowPresentValue(double y, double *sensitivity, const FpArray *times,
                            const FpArray *flows, int yieldType);

// Solves the yield whose present value is targetPrice by a bracketed Newton
// search of at most 250 evaluations; stores it in dMMKTYield (type 3) or
// dAIBDYield (type 4). Returns 1 on success, 0 on failure.
int CashFlowSolveYield(double targetPrice, double *sensitivity, const FpArray *times,
                       const FpArray *flows, BondResults *results, int yieldType);

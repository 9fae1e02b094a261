// Irregular cash flows: present value, yields and durations of a stream of
// dated or timed amounts.
#pragma once

#include <memory>

#include "engine/records.h"

// Releases an array made by NewFpArray or CashFlowColumn.
struct FpArrayRelease {
  void operator()(FpArray *array) const noexcept;
};

// A heap FpArray owned by its holder and released when the holder goes out
// of scope; null when it could not be made.
using FpArrayPtr = std::unique_ptr<FpArray, FpArrayRelease>;

// A rows x columns array of zeros on the heap (each count 0..65535), or null
// when a count is out of range or memory is short. Never throws.
FpArrayPtr NewFpArray(int rows, int columns);

// Column `column` (1-based) of `source` as a new array of the source's row
// count and one column: each value becomes (value - origin) / scale, or is
// copied unchanged when scale is 0, or when scale is 1 and origin 0. Null
// when the source is missing, has no such column, or memory is short.
FpArrayPtr CashFlowColumn(const FpArray *source, int column, double origin, double scale);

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

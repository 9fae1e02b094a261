// Irregular cash flows: the worksheet functions KVB_YC_CF_RANGE and KVB_YC_CF,
// the present value of a stream and the bracketed Newton search for its yield.
#include "worksheet/cashflow.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "belvane/belvane.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"

namespace {

constexpr double kLowestYield = -99.9;     // below it 1 + y/100 is (nearly) gone
constexpr double kHighestYield = 9999.9;
constexpr double kAIBDStartYield = 14.0;
constexpr int kMaxEvaluations = 250;       // the start and 249 Newton steps
constexpr double kPriceTolerance = 1e-6;   // relative to the target price
constexpr double kBracketSlope = 0.4;      // flatter slopes say nothing about the side
constexpr double kFlatSlope = 0.001;
constexpr double kFlatSlopeStep = 0.0005;
constexpr double kDaysPerYear = 365.0;     // dated flows: years on an actual/365 basis
constexpr int kMaxCount = 65535;           // an FpArray count is 16 bits
constexpr StatusCode kNullPointerCode = 512;  // "D;0", reported without recording it

// The flows that take part: all cells less the trailing zero amounts, the
// first flow always kept. Bounded by the smaller array so that a caller with
// mismatched arrays never reads past either.
int64_t FlowsUsed(const FpArray *times, const FpArray *flows) {
  const int64_t tCells = FpCellCount(times);
  const int64_t fCells = FpCellCount(flows);
  const int64_t cells = tCells < fCells ? tCells : fCells;
  if (cells < 1) return 0;
  const double *a = FpValues(flows);
  int64_t last = cells - 1;
  while (last >= 1 && a[last] == 0.0) --last;
  return last + 1;
}

// Turns the module's range result into 31 rows of one column; the cells keep
// their order.
void MakeRangeResultVertical() {
  RangeResultArray &range = ModuleRangeResult();
  range.rows = kRangeCells;
  range.columns = 1;
}

}  // namespace

void FpArrayRelease::operator()(FpArray *array) const noexcept {
  ::operator delete(static_cast<void *>(array));
}

FpArrayPtr NewFpArray(int rows, int columns) {
  if (rows < 0 || rows > kMaxCount || columns < 0 || columns > kMaxCount) return FpArrayPtr();
  // The record declares one double; the host layout carries rows x columns
  // of them after the two counts. Sized in 64 bits: a 32-bit size_t cannot
  // hold every count pair.
  const uint64_t cells = uint64_t(rows) * uint64_t(columns);
  uint64_t bytes = offsetof(FpArray, array) + cells * sizeof(double);
  if (bytes < sizeof(FpArray)) bytes = sizeof(FpArray);
  if constexpr (sizeof(std::size_t) < sizeof(uint64_t)) {
    if (bytes > uint64_t(std::numeric_limits<std::size_t>::max())) return FpArrayPtr();
  }
  void *raw = ::operator new(static_cast<std::size_t>(bytes), std::nothrow);
  if (raw == nullptr) return FpArrayPtr();
  FpArray *array = new (raw) FpArray{};
  array->rows = static_cast<uint16_t>(rows);
  array->columns = static_cast<uint16_t>(columns);
  double *values = FpValues(array);
  for (uint64_t k = 0; k < cells; ++k) values[k] = 0.0;
  return FpArrayPtr(array);
}

FpArrayPtr CashFlowColumn(const FpArray *source, int column, double origin, double scale) {
  if (source == nullptr || column < 1 || column > source->columns) return FpArrayPtr();
  FpArrayPtr result = NewFpArray(source->rows, 1);
  if (!result) return result;
  const bool unchanged = scale == 0.0 || (scale == 1.0 && origin == 0.0);
  const double *from = FpValues(source);
  double *to = FpValues(result.get());
  const int64_t stride = source->columns;
  for (int64_t r = 0; r < source->rows; ++r) {
    const double value = from[r * stride + (column - 1)];
    to[r] = unchanged ? value : (value - origin) / scale;
  }
  return result;
}

double CashFlowPresentValue(double y, double *sensitivity, const FpArray *times,
                            const FpArray *flows, int yieldType) {
  const int64_t n = FlowsUsed(times, flows);
  if (n < 1) {
    if (yieldType == YT_AIBD && sensitivity != nullptr) *sensitivity = 0.0;
    return 0.0;
  }
  const double *t = FpValues(times);
  const double *a = FpValues(flows);
  const double L = std::log(1.0 + y / 100.0);
  double PV = 0.0;
  if (yieldType == YT_AIBD) {
    // PV = sum a e^(-L t); W = sum t a e^(-L t); -dPV/dy per point = W / (1 + y/100) / 100.
    double W = 0.0;
    for (int64_t j = 0; j < n; ++j) {
      const double discounted = a[j] * std::exp(-L * t[j]);
      PV += discounted;
      W += t[j] * discounted;
    }
    if (sensitivity != nullptr) *sensitivity = W / (1.0 + y / 100.0) / 100.0;
  } else if (yieldType == YT_MMKT) {
    // Whole years k compound annually; the remaining fraction t - k is simple interest.
    for (int64_t j = 0; j < n; ++j) {
      const double k = std::trunc(t[j]);
      PV += a[j] * std::exp(-L * k) / (1.0 + (t[j] - k) * y / 100.0);
    }
  }
  return PV;
}

int CashFlowSolveYield(double targetPrice, double *sensitivity, const FpArray *times,
                       const FpArray *flows, BondResults *results, int yieldType) {
  if (results == nullptr) {
    SetStatus("D;0;%s", "pRes");
    return 0;
  }
  if (yieldType != YT_MMKT && yieldType != YT_AIBD) {
    SetStatus("D;1;%s", "yieldType != YT_MMKT && yieldType != YT_AIBD");
    return 0;
  }
  double ownSlope = 0.0;
  double *S = sensitivity != nullptr ? sensitivity : &ownSlope;

  // Step 1: bracket, start and the first evaluation. The MMKT search starts
  // from the AIBD yield, which is close to it for any ordinary stream.
  double lo = kLowestYield;
  double hi = kHighestYield;
  double y = yieldType == YT_MMKT ? results->dAIBDYield : kAIBDStartYield;
  const double tol = std::fabs(targetPrice) * kPriceTolerance;
  int i = 1;
  double P = CashFlowPresentValue(y, S, times, flows, yieldType);
  double lastStep = std::numeric_limits<double>::infinity();
  double stepBefore = lastStep;

  // Step 2: Newton steps on minus the slope D. The MMKT present value gives
  // no slope of its own, so its search runs with the AIBD slope the caller
  // left in S, fixed for the whole search. Written so that a present value
  // that is not a number never passes for one within the tolerance.
  while (i < kMaxEvaluations && !(std::fabs(P - targetPrice) <= tol)) {
    double D = *S;
    // A present value beyond the range of a double (long times at yields
    // near -100 %) lies above any target: the yield is higher. No slope
    // can be had there, so the next trial is the middle of the bracket.
    if (!std::isfinite(P) || !std::isfinite(D)) {
      if (y > lo) lo = y;
      ++i;
      y = lo + 0.5 * (hi - lo);
      P = CashFlowPresentValue(y, S, times, flows, yieldType);
      continue;
    }
    if (D > kBracketSlope) {
      if (P > targetPrice && y >= lo) {
        lo = y;
      } else if (P < targetPrice && y <= hi) {
        hi = y;
      }
    } else if (D < -kBracketSlope) {
      if (P < targetPrice && y >= lo) {
        lo = y;
      } else if (P > targetPrice && y <= hi) {
        hi = y;
      }
    }
    ++i;
    if (std::fabs(D) <= kFlatSlope) D = D < 0.0 ? -kFlatSlopeStep : kFlatSlopeStep;
    double y1 = y + (P - targetPrice) / D;
    if (y1 > hi || y1 < lo) {
      y1 = y + (P - targetPrice) / (2.0 * D);
      if (y1 > hi || y1 < lo) y1 = (lo + hi) / 2.0;
    }
    // Near its root Newton's steps shrink at least by half each time. Steps
    // that do not (a price growing like e^(-L t) over thousands of years,
    // approached from far below the yield) crawl a fixed distance a trial;
    // once a trial has narrowed the bracket its middle is the faster way on.
    const double step = std::fabs(y1 - y);
    if (step >= 0.5 * stepBefore && hi - lo < kHighestYield - kLowestYield) y1 = (lo + hi) / 2.0;
    stepBefore = lastStep;
    lastStep = std::fabs(y1 - y);
    if (!std::isfinite(y1)) y1 = (lo + hi) / 2.0;
    y = y1;
    P = CashFlowPresentValue(y, S, times, flows, yieldType);
  }

  // Step 3: out of evaluations. An MMKT yield is a by-product and reads 0;
  // without an AIBD yield nothing else can be computed.
  if (!(std::fabs(P - targetPrice) <= tol)) {
    if (yieldType == YT_MMKT) {
      y = 0.0;
    } else {
      SetStatus("C;0;%s;%f", "AIBD", P - targetPrice);
      return 0;
    }
  }

  // Step 4: store the yield.
  if (yieldType == YT_MMKT) {
    results->dMMKTYield = y;
  } else {
    results->dAIBDYield = y;
  }
  return 1;
}

int CashFlowYields(int iDrivingType, double dDrivingValue, const FpArray *times,
                   const FpArray *flows, BondResults *results) {
  // Step 1: the arrays and the result record must be there.
  if (times == nullptr) {
    SetStatus("D;0;%s", "pRangeTime");
    return 0;
  }
  if (flows == nullptr) {
    SetStatus("D;0;%s", "pRangeCF");
    return 0;
  }
  if (results == nullptr) {
    SetStatus("D;0;%s", "pRes");
    return 0;
  }
  BondResults &R = *results;

  // Step 2: a yield at or below -100 % has no discount factor. A value that
  // is not a number would end every search at once and pass for a result.
  const bool isPrice = iDrivingType == PT_CLEAN_PRICE || iDrivingType == PT_DIRTY_PRICE;
  if (!std::isfinite(dDrivingValue) || (dDrivingValue < kLowestYield && !isPrice)) {
    SetStatus("D;3;%d", iDrivingType);
    return 0;
  }

  // Step 3: times and amounts are matched cell by cell.
  const int64_t n = FpCellCount(times);
  if (n != FpCellCount(flows) || n < 1) {
    SetStatus("IF;0");
    return 0;
  }
  // A time or an amount that is not a finite number (a value date that is
  // not one makes every time so) has no present value: an invalid cell of
  // the range.
  const int64_t used = FlowsUsed(times, flows);
  for (int64_t j = 0; j < used; ++j) {
    if (!std::isfinite(FpValues(times)[j]) || !std::isfinite(FpValues(flows)[j])) {
      SetStatus("IF;1");
      return 0;
    }
  }

  // Step 4: trailing zero amounts drop out inside CashFlowPresentValue.
  // Step 5: the present value from the driving value, then the other yields.
  double *S = &R.dDollarDuration;
  int ok = 1;
  switch (iDrivingType) {
    case PT_AIBD_YIELD:
    case PT_SEMI_ANNUAL_YIELD:
      if (iDrivingType == PT_SEMI_ANNUAL_YIELD) {
        // y = ((1 + s/200)^2 - 1) x 100
        R.dAIBDYield = (std::exp(2.0 * std::log(1.0 + dDrivingValue / 200.0)) - 1.0) * 100.0;
      } else {
        R.dAIBDYield = dDrivingValue;
      }
      R.dDirtyPrice = CashFlowPresentValue(R.dAIBDYield, S, times, flows, YT_AIBD);
      ok = CashFlowSolveYield(R.dDirtyPrice, S, times, flows, &R, YT_MMKT);
      break;
    case PT_MMKT_YIELD:
      R.dMMKTYield = dDrivingValue;
      R.dDirtyPrice = CashFlowPresentValue(R.dMMKTYield, S, times, flows, YT_MMKT);
      ok = CashFlowSolveYield(R.dDirtyPrice, S, times, flows, &R, YT_AIBD);
      break;
    case PT_CLEAN_PRICE:
    case PT_DIRTY_PRICE:
      R.dDirtyPrice = dDrivingValue;
      ok = CashFlowSolveYield(R.dDirtyPrice, S, times, flows, &R, YT_AIBD);
      if (ok) ok = CashFlowSolveYield(R.dDirtyPrice, S, times, flows, &R, YT_MMKT);
      break;
    default:
      SetStatus("D;3;%d", iDrivingType);
      return 0;
  }
  if (!ok) return 0;

  // Step 6: semi-annual equivalent of the annual yield, s = ((1 + y/100)^(1/2) - 1) x 200.
  const double y = R.dAIBDYield;
  R.dSemiAnnualYield = (std::exp(std::log(1.0 + y / 100.0) / 2.0) - 1.0) * 200.0;

  // Step 7: a stream has no accrued interest, so both prices are its present value.
  const double P = R.dDirtyPrice;
  R.dCleanPrice = P;

  // Step 8: durations from the AIBD sensitivity (dDollarDuration). A stream
  // worth nothing has no duration; 0 stands in for the undefined ratio.
  R.dModifiedDuration = P != 0.0 ? R.dDollarDuration / P * 100.0 : 0.0;
  R.dDuration = (1.0 + y / 100.0) * R.dModifiedDuration;
  R.dModifiedDurationSA = (1.0 + R.dSemiAnnualYield / 200.0) * R.dModifiedDuration;
  R.dDollarDurationSA = (1.0 + R.dSemiAnnualYield / 200.0) * R.dDollarDuration;

  // Step 9: done.
  SetStatus("OK;0");
  return 1;
}

FpArray *BELVANE_CALL KVB_YC_CF_RANGE(int16_t DRIVE_TYPE, double DRIVE_VALUE, FpArray *TIME_CF,
                                      FpArray *VALUE_DATE) {
  // Step 1: 1 x 31 zeros.
  ResetRangeResult();
  RangeResultArray &range = ModuleRangeResult();

  // Step 2: nothing to read; reported in the array only.
  if (TIME_CF == nullptr || VALUE_DATE == nullptr) {
    range.values[RT_STATUS] = kNullPointerCode;
    return RangeResultAsFpArray();
  }

  // Step 3: dated flows come as (date, amount) rows with one value date;
  // a first value of 100 or more can only be a date, not a time in years.
  const bool singleValueDate = VALUE_DATE->rows == 1 && VALUE_DATE->columns == 1;
  const bool dated = singleValueDate &&
                     (TIME_CF->rows > 1 || (FpCellCount(TIME_CF) >= 1 && FpValues(TIME_CF)[0] >= 100.0));

  int ok = 0;
  BondResults &R = ModuleBondResults();
  if (dated) {
    // Step 4a: a negative value date asks for a vertical result.
    double v = FpValues(VALUE_DATE)[0];
    if (v < 0.0) {
      v = -v;
      MakeRangeResultVertical();
    }
    // Without an amount column there is nothing to value.
    if (TIME_CF->columns < 2) {
      range.values[RT_STATUS] = SetStatus("IF;0");
      return RangeResultAsFpArray();
    }
    // Step 4b-d: years from the value date on an actual/365 basis, and the
    // amounts; both are released when this block ends, on every path.
    const FpArrayPtr times = CashFlowColumn(TIME_CF, 1, v, kDaysPerYear);
    const FpArrayPtr flows = CashFlowColumn(TIME_CF, 2, 0.0, 1.0);
    if (!times || !flows) {
      range.values[RT_STATUS] = kNullPointerCode;
      return RangeResultAsFpArray();
    }
    // Step 6: the calculation.
    ok = CashFlowYields(DRIVE_TYPE, DRIVE_VALUE, times.get(), flows.get(), &R);
  } else {
    // Step 5 and 6: times in years and amounts as two ranges.
    ok = CashFlowYields(DRIVE_TYPE, DRIVE_VALUE, TIME_CF, VALUE_DATE, &R);
  }

  // Step 7: the yields, the prices and the durations; cells 3 to 6 stay 0.
  if (ok) {
    for (int cell = 0; cell <= 13; ++cell) {
      if (cell >= 3 && cell <= 6) continue;
      range.values[cell] = *BondResultSlot(R, cell);
    }
  }

  // Step 8: the status, after the safety net for results that are not
  // finite numbers.
  if (ok) AcceptFiniteRangeResult();
  range.values[RT_STATUS] = LastStatus();
  return RangeResultAsFpArray();
}

double BELVANE_CALL KVB_YC_CF(int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
                              FpArray *TIME_CF, double VALUE_DATE) {
  // Step 1: the value date as a one-cell range.
  FpArray valueDate{};
  valueDate.rows = 1;
  valueDate.columns = 1;
  valueDate.array[0] = VALUE_DATE;
  const FpArray *range = KVB_YC_CF_RANGE(DRIVE_TYPE, DRIVE_VALUE, TIME_CF, &valueDate);

  // Step 2 and 3: one cell of the result.
  if (RET_TYPE < 0 || RET_TYPE >= kRangeCells) return 0.0;
  const double cell = FpValues(range)[RET_TYPE];
  return cell == 0.0 ? 0.0 : cell;
}

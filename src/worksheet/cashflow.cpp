// Irregular cash flows: the worksheet functions KVB_YC_CF_RANGE and KVB_YC_CF,
// the present value of a stream and the bracketed Newton search for its yield.
#include "worksheet/cashflow.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "belvane/belvane.h"
#include "engine/pricing.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"

namespace {

constexpr double kHighestYield = 9999.9;   // the range the Newton steps are kept in
constexpr double kGridHighestYield = 1e6;  // the range the grid searches
constexpr double kAIBDStartYield = 14.0;
constexpr int kNewtonEvaluations = 100;    // the start and 99 Newton steps
constexpr int kStalledSteps = 12;          // steps without a new best residual
constexpr int kBrentEvaluations = 200;     // more than a bracket of doubles needs
constexpr double kGridStep = 0.02;         // in ln(1 + y/100): about 2 % of 1 + y
constexpr double kPriceTolerance = 1e-6;   // relative to the target price
constexpr double kYieldTolerance = 5e-7;   // points, per max(1, |y| / 100)
// A price below this share of the largest amount is one where the flows net
// out; the price test is then taken against that share.
constexpr double kNettedPriceScale = 1e-3;
// Slopes per 100 of the largest amount: flatter ones say nothing about the side.
constexpr double kBracketSlope = 0.4;
constexpr double kFlatSlope = 0.001;
constexpr double kFlatSlopeStep = 0.0005;
constexpr double kDaysPerYear = 365.0;     // dated flows: years on an actual/365 basis
constexpr int kMaxCount = 65535;           // an FpArray count is 16 bits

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

namespace {

// The stream being solved: its present value less the target at a yield,
// and the scales its tolerances are taken from.
struct CashFlowTarget {
  const FpArray *times;
  const FpArray *flows;
  int yieldType;
  double target;
  double size;       // the largest amount: the stream's currency scale
  double tolerance;  // the price test
};

double Residual(const CashFlowTarget &c, double y, double *S) {
  return CashFlowPresentValue(y, S, c.times, c.flows, c.yieldType) - c.target;
}

// The largest |amount| of the flows used.
double LargestAmount(const FpArray *times, const FpArray *flows) {
  const int64_t n = FlowsUsed(times, flows);
  const double *a = FpValues(flows);
  double size = 0.0;
  for (int64_t j = 0; j < n; ++j) size = std::fmax(size, std::fabs(a[j]));
  return size;
}

// The rounding of a present value at y: the sum of the magnitudes of its
// terms, a few hundred units in their last place. Below it no trial can
// tell a residual from 0.
double PresentValueRounding(const CashFlowTarget &c, double y) {
  const int64_t n = FlowsUsed(c.times, c.flows);
  const double *t = FpValues(c.times);
  const double *a = FpValues(c.flows);
  const double L = std::log(1.0 + y / 100.0);
  double sum = std::fabs(c.target);
  for (int64_t j = 0; j < n; ++j) sum += std::fabs(a[j]) * std::exp(-L * t[j]);
  return 256.0 * std::numeric_limits<double>::epsilon() * sum;
}

// The yield test beside the price test: the residual stands for no more
// than kYieldTolerance x max(1, |y| / 100) points of yield at the slope D
// (minus dPV/dy per point). Without it flows due within days, whose value
// hardly moves with the yield, would meet the price far from their yield.
double YieldTolerance(double y) { return kYieldTolerance * std::fmax(1.0, std::fabs(y) / 100.0); }

bool Meets(const CashFlowTarget &c, double residual, double y, double D) {
  const double size = std::fabs(residual);
  return size <= c.tolerance && !(size > YieldTolerance(y) * std::fabs(D));
}

// The Newton search's bracket. An end counts once a trial has been seen on
// that side; until then the ends are only the range in which the steps are
// kept.
struct SearchBracket {
  double lo = kLowestYield;
  double hi = kHighestYield;
  bool loSeen = false;
  bool hiSeen = false;

  void Low(double y) {
    lo = y;
    loSeen = true;
  }
  void High(double y) {
    hi = y;
    hiSeen = true;
  }
  double Middle() const { return (lo + hi) / 2.0; }
};

// A trial moves an end only where its slope D says on which side of the
// root it lies: a present value above the target lies below the root when
// the value falls with the yield (D above the threshold), above it when the
// value rises (D below minus the threshold).
void NarrowOnSlope(SearchBracket &b, double y, double residual, double D, double threshold) {
  const bool falling = D > threshold;
  if (!falling && !(D < -threshold)) return;
  const bool below = falling ? residual > 0.0 : residual < 0.0;
  const bool above = falling ? residual < 0.0 : residual > 0.0;
  if (below && y >= b.lo) {
    b.Low(y);
  } else if (above && y <= b.hi) {
    b.High(y);
  }
}

// The next Newton trial from y at the slope D (flat slopes replaced by a
// fixed step), halved and then replaced by the bracket's middle where it
// would leave the bracket.
double NewtonTrial(const SearchBracket &b, double y, double residual, double D, double flatSlope,
                   double flatSlopeStep) {
  if (std::fabs(D) <= flatSlope) D = D < 0.0 ? -flatSlopeStep : flatSlopeStep;
  double y1 = y + residual / D;
  if (y1 > b.hi || y1 < b.lo) {
    y1 = y + residual / (2.0 * D);
    if (y1 > b.hi || y1 < b.lo) y1 = b.Middle();
  }
  return y1;
}

// The prescribed Newton search from y, within its budget: true with y the
// yield whose present value meets the price test. It gives up early when
// its steps stop lowering the residual.
bool NewtonSearch(const CashFlowTarget &c, double &y, double *S) {
  // The slope thresholds are stated for amounts per 100 nominal; a stream in
  // another currency unit has its slopes in that unit.
  const double unit = c.size / 100.0;
  const double bracketSlope = kBracketSlope * unit;
  const double flatSlope = kFlatSlope * unit;
  const double flatSlopeStep = kFlatSlopeStep * unit;
  SearchBracket b;
  double r = Residual(c, y, S);
  double lastStep = std::numeric_limits<double>::infinity();
  double stepBefore = lastStep;
  double best = std::fabs(r);
  int sinceBest = 0;
  for (int i = 1; i < kNewtonEvaluations; ++i) {
    if (Meets(c, r, y, *S)) return true;
    // Written so that a residual that is not a number counts as no progress.
    const double size = std::fabs(r);
    if (size < best) {
      best = size;
      sinceBest = 0;
    } else if (++sinceBest >= kStalledSteps) {
      return false;
    }
    const double D = *S;
    // A present value beyond the range of a double (long times at yields
    // near -100 %) lies above any target of positive flows: the yield is
    // higher. No slope can be had there, so the next trial is the middle of
    // the range above it.
    if (!std::isfinite(r) || !std::isfinite(D)) {
      b.Low(y > b.lo ? y : b.lo);
      y = b.lo + 0.5 * (b.hi - b.lo);
      r = Residual(c, y, S);
      continue;
    }
    NarrowOnSlope(b, y, r, D, bracketSlope);
    double y1 = NewtonTrial(b, y, r, D, flatSlope, flatSlopeStep);
    // Near its root Newton's steps shrink at least by half each time. Steps
    // that do not (a price growing like e^(-L t) over thousands of years,
    // approached from far below the yield) crawl a fixed distance a trial;
    // once trials on both sides have bracketed the root its middle is the
    // faster way on.
    const double step = std::fabs(y1 - y);
    if (step >= 0.5 * stepBefore && b.loSeen && b.hiSeen) y1 = b.Middle();
    stepBefore = lastStep;
    lastStep = std::fabs(y1 - y);
    if (!std::isfinite(y1)) y1 = b.Middle();
    y = y1;
    r = Residual(c, y, S);
  }
  return Meets(c, r, y, *S);
}

// Brent's choice of the next step d from b (e the one before the last):
// inverse quadratic interpolation through a, b and c0 (the secant where
// a is c0) while it stays well inside the bracket and shrinks fast enough,
// else bisection by `half`.
void BrentStep(double a, double fa, double b, double fb, double c0, double fc, double half,
               double narrow, double &d, double &e) {
  if (!(std::fabs(e) >= narrow && std::fabs(fa) > std::fabs(fb))) {
    d = half;
    e = d;
    return;
  }
  double p;
  double q;
  const double s = fb / fa;
  if (a == c0) {
    p = 2.0 * half * s;
    q = 1.0 - s;
  } else {
    const double qa = fa / fc;
    const double r = fb / fc;
    p = s * (2.0 * half * qa * (qa - r) - (b - a) * (r - 1.0));
    q = (qa - 1.0) * (r - 1.0) * (s - 1.0);
  }
  if (p > 0.0) q = -q;
  p = std::fabs(p);
  if (2.0 * p < std::fmin(3.0 * half * q - std::fabs(narrow * q), std::fabs(e * q))) {
    e = d;
    d = p / q;
  } else {
    d = half;
    e = d;
  }
}

// Brent's method on ln(1 + y/100) between a and b, whose residuals fa and
// fb have opposite signs. True with y the root: a trial that meets the
// price test, or the end of a bracket too narrow to hold another double
// whose residual is within the present value's rounding.
bool BrentSearch(const CashFlowTarget &c, double a, double fa, double b, double fb, double &y) {
  double fc = fa;
  double c0 = a;
  double d = b - a;
  double e = d;
  for (int i = 0; i < kBrentEvaluations; ++i) {
    if ((fb > 0.0) == (fc > 0.0)) {
      c0 = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      b = c0;
      c0 = a;
      fa = fb;
      fb = fc;
      fc = fa;
    }
    const double yb = 100.0 * std::expm1(b);
    const double half = 0.5 * (c0 - b);
    // Met: the price test, with the root known to the yield test (in
    // ln(1 + y/100) a yield step dy is dy / (100 + y)).
    if (std::fabs(fb) <= c.tolerance &&
        (fb == 0.0 || 2.0 * std::fabs(half) <= YieldTolerance(yb) / (100.0 + yb))) {
      y = yb;
      return true;
    }
    const double narrow =
        2.0 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, std::fabs(b));
    if (std::fabs(half) <= narrow) {
      y = yb;
      return std::fabs(fb) <= PresentValueRounding(c, yb);
    }
    BrentStep(a, fa, b, fb, c0, fc, half, narrow, d, e);
    a = b;
    fa = fb;
    b += std::fabs(d) > narrow ? d : (half > 0.0 ? narrow : -narrow);
    fb = Residual(c, 100.0 * std::expm1(b), nullptr);
    if (!std::isfinite(fb)) return false;
  }
  return false;
}

// One side of the outward grid search: its last point whose residual is a
// number, and that residual.
struct GridSide {
  double u;
  double f;
};

// The grid point u on one side. True when the search ends there, with
// `found` whether a yield was found (y then holds it): the residual is 0, or
// its sign differs from the side's last point, and Brent's method solves
// between the two.
bool GridPoint(const CashFlowTarget &c, GridSide &side, double u, double &y, bool &found) {
  const double f = Residual(c, 100.0 * std::expm1(u), nullptr);
  if (f == 0.0) {
    y = 100.0 * std::expm1(u);
    found = true;
    return true;
  }
  if (!std::isfinite(f)) return false;
  if (std::isfinite(side.f) && (f > 0.0) != (side.f > 0.0)) {
    found = BrentSearch(c, side.u, side.f, u, f, y);
    return true;
  }
  side = {u, f};
  return false;
}

// The sign change of the residual nearest the start, searched outward on a
// grid in ln(1 + y/100) up to the range of yields, then solved inside by
// Brent's method. True with y the root.
bool GridSearch(const CashFlowTarget &c, double start, double &y) {
  const double uLow = std::log1p(kLowestYield / 100.0);
  const double uHigh = std::log1p(kGridHighestYield / 100.0);
  double u0 = std::log1p(start / 100.0);
  if (!(u0 > uLow && u0 < uHigh)) u0 = std::log1p(kAIBDStartYield / 100.0);
  const double f0 = Residual(c, 100.0 * std::expm1(u0), nullptr);
  if (f0 == 0.0) {
    y = 100.0 * std::expm1(u0);
    return true;
  }
  GridSide up{u0, f0};
  GridSide down{u0, f0};
  bool found = false;
  for (int k = 1;; ++k) {
    const double uUp = u0 + k * kGridStep;
    const double uDown = u0 - k * kGridStep;
    const bool upOpen = uUp <= uHigh + kGridStep;
    const bool downOpen = uDown >= uLow - kGridStep;
    if (!upOpen && !downOpen) return false;
    if (upOpen && GridPoint(c, up, std::fmin(uUp, uHigh), y, found)) return found;
    if (downOpen && GridPoint(c, down, std::fmax(uDown, uLow), y, found)) return found;
  }
}

}  // namespace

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

  // Step 1: the start and the tolerance. The MMKT search starts from the
  // AIBD yield, which is close to it for any ordinary stream. The price test
  // is relative to the price, or for a price near 0 (flows that net out) to
  // the stream's amounts, so that every currency unit gives the same yield.
  CashFlowTarget c{times, flows, yieldType, targetPrice, LargestAmount(times, flows), 0.0};
  c.tolerance = kPriceTolerance * std::fmax(std::fabs(targetPrice), kNettedPriceScale * c.size);
  const double start = yieldType == YT_MMKT ? results->dAIBDYield : kAIBDStartYield;
  double y = start;

  // Step 2: Newton steps on minus the slope D while they make progress. The
  // MMKT present value gives no slope of its own, so its search runs with
  // the AIBD slope the caller left in S, fixed for the whole search.
  bool met = NewtonSearch(c, y, S);

  // Step 3: where the steps fail, the root nearest the start: the first
  // sign change of the residual on a grid outward from it. The grid leaves
  // S alone; the AIBD sensitivity is then taken at the root itself.
  if (!met) {
    met = GridSearch(c, start, y);
    if (met && yieldType == YT_AIBD) CashFlowPresentValue(y, S, times, flows, YT_AIBD);
  }
  if (!met) {
    SetStatus("C;0;%s;%f", yieldType == YT_MMKT ? "MMKT" : "AIBD", 0.0);
    return 0;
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

  // Step 4: the present value from the driving value, then the other yields
  // (trailing zero amounts drop out inside CashFlowPresentValue).
  double *S = &R.dDollarDuration;
  int ok = 1;
  switch (iDrivingType) {
    case PT_AIBD_YIELD:
    case PT_SEMI_ANNUAL_YIELD:
      if (iDrivingType == PT_SEMI_ANNUAL_YIELD) {
        // y = ((1 + s/200)^2 - 1) x 100
        R.dAIBDYield = (Power(1.0 + dDrivingValue / 200.0, 2.0) - 1.0) * 100.0;
      } else {
        R.dAIBDYield = dDrivingValue;
      }
      R.dDirtyPrice = CashFlowPresentValue(R.dAIBDYield, S, times, flows, YT_AIBD);
      // A present value beyond a double has no yield to solve for.
      if (!AcceptFiniteResult(R.dDirtyPrice)) return 0;
      ok = CashFlowSolveYield(R.dDirtyPrice, S, times, flows, &R, YT_MMKT);
      break;
    case PT_MMKT_YIELD:
      R.dMMKTYield = dDrivingValue;
      R.dDirtyPrice = CashFlowPresentValue(R.dMMKTYield, S, times, flows, YT_MMKT);
      if (!AcceptFiniteResult(R.dDirtyPrice)) return 0;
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

  // Step 5: semi-annual equivalent of the annual yield, s = ((1 + y/100)^(1/2) - 1) x 200.
  const double y = R.dAIBDYield;
  R.dSemiAnnualYield = (Power(1.0 + y / 100.0, 0.5) - 1.0) * 200.0;

  // Step 6: a stream has no accrued interest, so both prices are its present value.
  const double P = R.dDirtyPrice;
  R.dCleanPrice = P;

  // Step 7: durations from the AIBD sensitivity (dDollarDuration). A stream
  // worth nothing has no duration; 0 stands in for the undefined ratio.
  R.dModifiedDuration = P != 0.0 ? R.dDollarDuration / P * 100.0 : 0.0;
  R.dDuration = (1.0 + y / 100.0) * R.dModifiedDuration;
  R.dModifiedDurationSA = (1.0 + R.dSemiAnnualYield / 200.0) * R.dModifiedDuration;
  R.dDollarDurationSA = (1.0 + R.dSemiAnnualYield / 200.0) * R.dDollarDuration;

  // Step 8: done.
  SetStatus("OK;0");
  return 1;
}

FpArray *BELVANE_CALL KVB_YC_CF_RANGE(int16_t DRIVE_TYPE, double DRIVE_VALUE, FpArray *TIME_CF,
                                      FpArray *VALUE_DATE) {
  // Step 1: 1 x 31 zeros.
  ResetRangeResult();
  RangeResultArray &range = ModuleRangeResult();

  // Step 2: nothing to read. Every outcome below is this call's own, in the
  // status cell and in the thread's status alike.
  SetStatusCode(kProvisionalStatus);
  if (TIME_CF == nullptr || VALUE_DATE == nullptr) {
    range.values[RT_STATUS] = SetStatus("D;0;%s", "TIME_CF | VALUE_DATE");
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
    // Step 4: the dated form. A negative value date asks for a vertical
    // result.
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
    // Years from the value date on an actual/365 basis, and the
    // amounts; both are released when this block ends, on every path.
    const FpArrayPtr times = CashFlowColumn(TIME_CF, 1, v, kDaysPerYear);
    const FpArrayPtr flows = CashFlowColumn(TIME_CF, 2, 0.0, 1.0);
    if (!times || !flows) {
      range.values[RT_STATUS] = SetStatus("D;0;%s", "cash-flow working array");
      return RangeResultAsFpArray();
    }
    // Step 5: the calculation.
    ok = CashFlowYields(DRIVE_TYPE, DRIVE_VALUE, times.get(), flows.get(), &R);
  } else {
    // Steps 4 and 5: times in years and amounts as two ranges.
    ok = CashFlowYields(DRIVE_TYPE, DRIVE_VALUE, TIME_CF, VALUE_DATE, &R);
  }

  // Step 6: the yields, the prices and the durations; cells 3 to 6 stay 0.
  if (ok) {
    for (int cell = 0; cell <= 13; ++cell) {
      if (cell >= 3 && cell <= 6) continue;
      range.values[cell] = *BondResultSlot(R, cell);
    }
  }

  // Step 7: the status, after the safety net for results that are not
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

  // Steps 2 and 3: one cell of the result.
  if (RET_TYPE < 0 || RET_TYPE >= kRangeCells) return 0.0;
  const double cell = FpValues(range)[RET_TYPE];
  return cell == 0.0 ? 0.0 : cell;
}

// Yields from prices: the prices implied by a driving value of types 2 to 8,
// the bounded Newton solve of the AIBD and money-market yields, and the
// closed-form simple, current and money-market current yields.
#include "engine/yield_solve.h"

#include <cmath>
#include <limits>

#include "dates/day_count.h"
#include "engine/plain_kernel.h"
#include "engine/pricing.h"
#include "engine/sensitivities.h"
#include "status/status.h"

namespace {

// The solve's tolerances, both relative: of the price (1e-6 per 100 face),
// and of the yield, as points of yield per max(1, |v| / 100): 5e-7 points
// at the yields markets quote, 5e-9 of the yield itself beyond 100 %.
constexpr double kPriceTolerance = 1e-8;
constexpr double kYieldTolerance = 5e-7;
// Newton from an ordinary start meets the tolerance within a handful of
// trials; the bound leaves room for the bisections of the safeguard, which
// halve a bracket of up to 1e4 points of yield down to the last bit of a
// double well within it.
constexpr int kMaxEvaluations = 200;
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kRestartYield = 9.0;

// The quadratic closed form of a money-market yield applies to one coupon
// left before a call between coupon dates, over a term shorter than two years.
bool UsesCallQuadratic(const PricingKernel &k) {
  const double g = k.g;
  const double hM = k.hM;
  return k.N == 1.0 && hM != 0.0 && g <= 1.0 && g + hM < 2.0 * k.m;
}

// The per-period rate r at which the YT_MMKT price discounts, from the
// money-market yield y. Returns false after recording a status.
bool MoneyMarketRateFromYield(const EngineState &st, const PricingKernel &k, double y, double &r) {
  const int m = st.pArg->iCouponsPerAnnum;
  const double N = k.N;
  const double g = k.g;
  const double hM = k.hM;

  if (k.frn || k.shortLastPeriod) {
    r = y;
    return true;
  }
  if (UsesCallQuadratic(k)) {
    // Simple interest below one year, compounded once at the one-year point,
    // matched to simple interest at r to the coupon and on to the call:
    // (1 + r g / 100m)(1 + r hM / 100m) = 1 + y T / 100 + y^2 n (T - n) / 10000.
    const double T = (g + hM) / m;
    const double n = std::trunc(T);
    const double a1 = T / 100.0;
    const double a0 = -(y * T / 100.0 + y * y / 10000.0 * (T - n) * n);
    const double a2 = hM * g / m / m / 10000.0;
    const double disc = a1 * a1 - 4.0 * a2 * a0;
    if (!(disc > 0.0)) {
      SetStatus("D;1;%s", "PT_MMKT_YIELD: YLD");
      return false;
    }
    r = (std::sqrt(disc) - a1) / (2.0 * a2);
    return true;
  }
  const double t = N - 1.0 + g + hM;  // the term in periods
  if (t >= m) {
    r = AnnualToPeriodic(y, m);
  } else {
    r = 100.0 * m * (Power(1.0 + y * t / (100.0 * m), 1.0 / t) - 1.0);
  }
  return true;
}

// A derived price below 0 ends the stage. The pricing kernel records its own
// status when it cannot price; a formula that merely went negative (a
// negative yield in a closed form) records the same status here, so that the
// failure never leaves an older status in place.
bool AcceptDerivedPrice(double price, const char *label) {
  if (price < 0.0) {
    SetStatus("C;2;%s", label);
    return false;
  }
  return true;
}

// One trial of the yield solve: the price at v and, for YT_AIBD, the slope
// there, from one evaluation of the kernel. A yield the kernel cannot price
// (below -99.9, a note's margin below its floor, discounting that overflows
// near -100 %) lies below every yield that prices: it is kept as a residual
// of +infinity, which places it on the low side of any bracket. A price that
// underflows to 0 at a huge yield is a price like any other, below target.
struct Trial {
  double v;
  double P;
  bool priced;
  double residual;  // P - target, +infinity when not priced
  double slope;     // the Newton slope: the trial's own for YT_AIBD, the stage's for YT_MMKT
};

// A YT_MMKT trial keeps the slope of the stage (the AIBD slope of the run),
// given here as `slope`; a YT_AIBD trial brings its own. With kInside the
// yield lies strictly inside the solve's bracket, so at least -99.9 and
// finite: every yield the kernel prices, and the plain bond's lean path
// takes it without the test.
template <int kYieldType, bool kInside = false>
Trial Evaluate(const PricingKernel &k, double v, double target, double slope) {
  Trial t{v, 0.0, false, std::numeric_limits<double>::infinity(), slope};
  if constexpr (kYieldType == YT_AIBD) {
    const KernelPriceAndSlope p = kInside && k.plainAibd ? PlainAibdPriceAndSlope(k, v)
                                                         : KernelAibdPriceAndSlope(k, v);
    t.priced = std::isfinite(p.P);
    // The slope belongs to the trial; one that cannot be priced has none.
    t.slope = t.priced ? p.slope : 0.0;
    if (t.priced) t.P = p.P;
  } else {
    const KernelPrice p = kInside && k.plainMoneyMarket ? PlainMoneyMarketPrice(k, v)
                                                        : KernelMoneyMarketPrice(k, v);
    t.P = p.P;
    // A price that happens to equal the failure value counts as a failure:
    // a caller of PriceFromYield cannot tell the two apart.
    t.priced = p.ok && p.P != kFailedPrice;
  }
  if (t.priced) t.residual = t.P - target;
  return t;
}

// The larger of two numbers that are never NaN (the bracket's ends, the
// trial yields): std::fmax without its call.
double Larger(double a, double b) { return a < b ? b : a; }

// The bracket of a yield solve: the highest yield priced above the target
// (or the kernel's lowest yield) and the lowest priced below it. Neither end
// is ever NaN: each moves only to a trial yield that compares beyond it, and
// every trial yield is a number.
struct Bracket {
  double lo = kLowestYield;  // priced above the target, or the kernel's bound
  double hi = std::numeric_limits<double>::infinity();  // open until a trial is below
  bool closed = false;       // hi is a trial (finite: no trial yield is -inf)
  bool loSeen = false;       // lo is a trial, not the kernel's bound
  bool loUnpriced = false;   // lo is a trial the kernel could not price
};

// The price falls as the yield rises, so a trial above the target moves the
// low end up and one below it moves the high end down.
void Narrow(Bracket &b, const Trial &t) {
  if (t.residual > 0.0) {
    if (t.v > b.lo) {
      b.lo = t.v;
      b.loSeen = true;
      b.loUnpriced = !t.priced;
    }
  } else if (t.v < b.hi) {
    b.hi = t.v;
    b.closed = true;
  }
}

// No double lies between the ends. The scale is max(1, |lo|, |hi|): with
// lo < hi, a positive lo is below hi and a negative hi above lo, so -lo and
// hi are the magnitudes that count (and when hi <= lo no positive scale
// passes the test).
bool Collapsed(const Bracket &b) {
  if (!b.closed) return false;
  const double scale = Larger(1.0, Larger(-b.lo, b.hi));
  return !(b.hi - b.lo > 4.0 * kEpsilon * scale);
}

// Whether the trial meets the price, at the slope given: the price test,
// and the yield test or a bracket already shrunk to it. A trial that did not
// price has an infinite residual and never meets.
bool Meets(const Trial &t, double slope, double priceTolerance, const Bracket &b) {
  const double size = std::fabs(t.residual);
  if (!(size <= priceTolerance && t.P > 0.0)) return false;
  const double yieldTolerance = kYieldTolerance * Larger(1.0, std::fabs(t.v) / 100.0);
  const double slopeNow = std::fabs(slope);
  return slopeNow == 0.0 || !(size > yieldTolerance * slopeNow) ||
         (b.closed && b.hi - b.lo <= yieldTolerance);
}

// The secant slope (minus dP/dv) through the previous priced trial where it
// falls with the yield, as a price of positive flows does; 0 where there is
// none.
double SecantSlope(const Trial &previous, const Trial &t) {
  if (!t.priced || !previous.priced || previous.v == t.v) return 0.0;
  const double secant = (previous.P - t.P) / (t.v - previous.v);
  return secant > 0.0 && std::isfinite(secant) ? secant : 0.0;
}

// The Newton step from the trial at `slope`. Far from the target (more than
// a factor of 2 in price) the AIBD step is Newton's on ln P instead: a long
// bond's price falls by a factor of e every few points of yield at the
// yields of a distressed issuer, and Newton on P would crawl there a few
// points a trial. ln P of flows that are none of them negative is convex in
// the yield, so the step does not go past the root from below, and the
// bracket catches it from above. NaN where no step can be taken.
template <bool kMoneyMarket>
double NewtonStep(const Trial &t, double slope, bool slopeUsable, double target, bool frn) {
  double next = std::numeric_limits<double>::quiet_NaN();
  if (t.priced && slopeUsable) {
    const bool far = !kMoneyMarket && t.P > 0.0 && (t.P > 2.0 * target || t.P < 0.5 * target);
    next = far ? t.v + std::log(t.P / target) * t.P / slope : t.v + t.residual / slope;
  }
  if (!frn && next < kLowestYield) next = -70.0;
  return next;
}

// The trial instead of a Newton step: the middle of the bracket, or while
// its high end is open a step upward by the larger of 10 points and the
// distance from 0.
double SafeguardStep(const Trial &t, const Bracket &b) {
  if (b.closed) return b.lo + 0.5 * (b.hi - b.lo);
  const double from = Larger(t.v, b.lo);
  return from + Larger(10.0, std::fabs(from));
}

// The safeguarded yield solve on PriceFromYield(v, kYieldType) towards
// dDirtyPrice. Returns true with v the solved yield; false after recording
// "C;0" when no yield in the kernel's range meets the price, or "C;2" when
// the price needs a yield below the lowest the kernel prices.
//
// Both tolerances scale, so that a bill worth a fraction of its face, a
// price of millions at a deep negative yield and a yield of thousands of
// percent are solved as well as a bond near par: a trial meets the price
// when it is within kPriceTolerance of it relative to the price, and its
// residual stands for no more than kYieldTolerance x max(1, |v| / 100)
// points of yield. Where the slope is so flat that no trial meets the second test, a
// trial that meets the first does once the bracket has shrunk to the yield
// test: the root lies inside it.
//
// Newton's method (the slope is minus dP/dv, so a price above the target
// raises v) runs as long as its steps make progress and stay inside the
// bracket that the trials so far establish: the highest yield priced above
// the target (or -99.9) and the lowest priced below it. The price falls as
// the yield rises, so a trial above the target moves the low end up and one
// below it moves the high end down. Where a step would leave the bracket,
// is not finite, or made too little progress, the next trial is the middle
// of the bracket instead; while no trial has yet priced below the target,
// the bracket's high end is open and the trial steps upward by doubling
// distances.
//
// YT_AIBD steps with the analytic slope of each trial and calls a step
// progress when it lowers the residual. YT_MMKT has no analytic slope: it
// steps with the secant of its last two trials (the stage's AIBD slope for
// the first step), and a step must at least halve the residual.
//
// `t` is the last trial; the caller keeps its slope.
// The first trial of a solve from v. An AIBD start that is implausible (or
// not a number, which could never converge), or whose price is far too low,
// restarts from 9 %. The money-market start is the run's AIBD yield
// restated, which lies near the root at any level of yields.
template <int kYieldType>
Trial StartTrial(const PricingKernel &k, double &v, double target, double stageSlope) {
  if constexpr (kYieldType != YT_MMKT) {
    if (!k.frn && !(v >= kLowestYield && v <= 30.0)) v = kRestartYield;
  }
  if (!std::isfinite(v)) v = kRestartYield;
  Trial t = Evaluate<kYieldType>(k, v, target, stageSlope);
  if constexpr (kYieldType != YT_MMKT) {
    if (!k.frn && t.priced && t.P < 0.5 * target) {
      t = Evaluate<kYieldType>(k, kRestartYield, target, stageSlope);
    }
  }
  return t;
}

// The slope a trial steps with: its own for YT_AIBD; for YT_MMKT the secant
// through the previous trial where there is one, else the stage's. Sets
// `usable` to whether a Newton step can be taken with it.
template <bool kMoneyMarket>
double TrialSlope(const Trial &t, const Trial &previous, bool stageSlopeUsable, bool &usable) {
  if constexpr (!kMoneyMarket) {
    usable = t.slope != 0.0;
    return t.slope;
  }
  const double secant = SecantSlope(previous, t);
  usable = secant != 0.0 || stageSlopeUsable;
  return secant != 0.0 ? secant : t.slope;
}

template <int kYieldType>
bool SolveYield(EngineState &st, const PricingKernel &k, double &v, Trial &t) {
  constexpr bool kMoneyMarket = kYieldType == YT_MMKT;
  const double target = st.pRes->dDirtyPrice;
  const bool frn = k.frn;
  const double priceTolerance = kPriceTolerance * target;

  // Step 1: the start, and its price (and slope).
  const double stageSlope = st.dPriceDerivative;
  const bool stageSlopeUsable = stageSlope != 0.0 && std::isfinite(stageSlope);
  t = StartTrial<kYieldType>(k, v, target, stageSlope);

  // Step 2: Newton steps inside the bracket, bisection where they fail.
  Bracket b;
  double lastResidual = std::numeric_limits<double>::infinity();
  bool bisected = false;  // the last trial was a bisection
  Trial previous{};       // the trial before t, for the money-market secant
  for (int i = 1; i < kMaxEvaluations; ++i) {
    Narrow(b, t);

    bool slopeUsable = false;
    const double slope = TrialSlope<kMoneyMarket>(t, previous, stageSlopeUsable, slopeUsable);
    t.slope = slope;

    if (Meets(t, slope, priceTolerance, b)) {
      v = t.v;
      // The base of the sensitivities' second differences, which follow
      // the YT_AIBD solve only.
      if constexpr (!kMoneyMarket) st.dSolvedPrice = t.P;
      return true;
    }

    // No double lies between the ends: no yield meets the price. Where the
    // yield the price needs is one the kernel cannot price (below -99.9,
    // every trial priced below the target, or a note's margin below its
    // floor), the status says so.
    if (Collapsed(b)) {
      if (b.loUnpriced || !b.loSeen) {
        SetStatus("C;2;%s", kMoneyMarket ? "MMKT" : "AIBD");
        return false;
      }
      break;
    }

    // A step that made too little progress is followed by a bisection
    // before Newton is tried again. A step strictly inside the bracket is
    // finite (lo is at least -99.9, hi at most +infinity, and a NaN lies
    // inside nothing), so it needs no test of its own.
    const double size = std::fabs(t.residual);
    double next = NewtonStep<kMoneyMarket>(t, slope, slopeUsable, target, frn);
    const bool progress = kMoneyMarket ? size <= 0.5 * lastResidual : size < lastResidual;
    const bool newton = (progress || bisected) && next > b.lo && next < b.hi;
    if (!newton) next = SafeguardStep(t, b);
    bisected = !newton;
    lastResidual = size;
    // An unpriced trial never serves a secant.
    if (t.priced) previous = t;
    t = newton ? Evaluate<kYieldType, true>(k, next, target, stageSlope)
               : Evaluate<kYieldType>(k, next, target, stageSlope);
  }

  // Step 3: no yield reached the price.
  SetStatus("C;0;%s;%f", kMoneyMarket ? "MMKT" : "AIBD", t.priced ? t.residual : 0.0);
  return false;
}

// One trial of the lean solve: the price at y and, for the AIBD yield, its
// slope; false where the kernel cannot price y the way SolveYield's lean
// evaluation does.
template <int kYieldType>
[[gnu::always_inline]] inline bool PlainTrial(const PricingKernel &k, double y, double &price,
                                              double &s) {
  if constexpr (kYieldType == YT_MMKT) {
    const KernelPrice p = kernel_detail::PlainMoneyMarketPriceInLine(k, y);
    if (!p.ok || p.P == kFailedPrice) return false;
    price = p.P;
  } else {
    const KernelPriceAndSlope p = kernel_detail::PlainAibdPriceAndSlopeInLine(k, y);
    if (!std::isfinite(p.P)) return false;
    price = p.P;
    s = p.slope;
  }
  return true;
}

// The bracket and the trials a lean solve keeps between its steps.
struct PlainSteps {
  double lo = kLowestYield;
  double hi = std::numeric_limits<double>::infinity();
  bool closed = false;
  double lastResidual = std::numeric_limits<double>::infinity();
  double previousY = 0.0;
  double previousP = 0.0;
  bool hasPrevious = false;
};

// TrialSlope: for YT_MMKT the secant through the previous trial, else the
// stage's; for the AIBD yield the trial's own. False where SolveYield would
// find no slope to step with.
template <int kYieldType>
[[gnu::always_inline]] inline bool PlainSlope(const PlainSteps &st, double y, double price,
                                              double stageSlope, bool stageSlopeUsable, double &s) {
  if constexpr (kYieldType == YT_MMKT) {
    double secant = 0.0;
    if (st.hasPrevious && st.previousY != y) {
      secant = (st.previousP - price) / (y - st.previousY);
      if (!(secant > 0.0 && std::isfinite(secant))) secant = 0.0;
    }
    if (secant == 0.0 && !stageSlopeUsable) return false;
    s = secant != 0.0 ? secant : stageSlope;
    return true;
  } else {
    (void)st, (void)y, (void)price, (void)stageSlope, (void)stageSlopeUsable;
    return s != 0.0;
  }
}

// Meets: the price within its tolerance and the yield settled, by the step
// the slope implies or by the bracket.
[[gnu::always_inline]] inline bool PlainMeets(const PlainSteps &st, double y, double price,
                                              double size, double s, double priceTolerance) {
  if (!(size <= priceTolerance && price > 0.0)) return false;
  const double yieldTolerance = kYieldTolerance * Larger(1.0, std::fabs(y) / 100.0);
  const double slopeNow = std::fabs(s);
  return slopeNow == 0.0 || !(size > yieldTolerance * slopeNow) ||
         (st.closed && st.hi - st.lo <= yieldTolerance);
}

// Collapsed, then NewtonStep with the progress and bracket tests that keep
// Newton: moves y to the next trial and keeps this one for the secant;
// false where SolveYield would leave the Newton path.
template <int kYieldType>
[[gnu::always_inline]] inline bool PlainNewtonStep(PlainSteps &st, double &y, double price,
                                                   double target, double residual, double s) {
  constexpr bool kMoneyMarket = kYieldType == YT_MMKT;
  if (st.closed && !(st.hi - st.lo > 4.0 * kEpsilon * Larger(1.0, Larger(-st.lo, st.hi))))
    return false;
  if constexpr (!kMoneyMarket) {
    if (price > 0.0 && (price > 2.0 * target || price < 0.5 * target)) return false;
  }
  const double size = std::fabs(residual);
  const double next = y + residual / s;
  const bool progress = kMoneyMarket ? size <= 0.5 * st.lastResidual : size < st.lastResidual;
  if (!(progress && next > st.lo && next < st.hi)) return false;
  st.lastResidual = size;
  st.previousY = y;
  st.previousP = price;
  st.hasPrevious = true;
  y = next;
  return true;
}

// The plain bullet bond's solve (PricingKernel::plainAibd, or
// plainMoneyMarket for YT_MMKT): the trials, tests and
// decisions of SolveYield on the path they take for nearly every such bond,
// Newton (or secant) steps from the start that each make progress and stay
// inside the bracket, held in a few numbers instead of the safeguard's
// trials. Where SolveYield would leave that path (a restart, a step on ln P,
// a bisection, a trial the kernel cannot price, a collapsed bracket, a
// slope it cannot step with) it gives up and returns false, having written
// nothing: SolveYield then runs from the start and makes the very trials it
// makes without it. On true, v is the solved yield, P its price and slope
// the slope SolveYield's last trial keeps.
// 247 instructions a row below SolveYield alone (row/cpa2);
// equality: PlainSolveTest.SameYieldsAsTheSafeguardedSolve
template <int kYieldType>
bool PlainSolve(const PricingKernel &k, double target, double stageSlope, double &v, double &P,
                double &slope) {
  constexpr bool kMoneyMarket = kYieldType == YT_MMKT;
  const double priceTolerance = kPriceTolerance * target;
  // StartTrial: the same start, and its price.
  double y = v;
  if constexpr (!kMoneyMarket) {
    if (!k.frn && !(y >= kLowestYield && y <= 30.0)) y = kRestartYield;
  }
  if (!std::isfinite(y)) y = kRestartYield;
  // A start outside the lean path's yields (a note's, or a money-market
  // one, which are not restarted) is left to SolveYield.
  if ((kMoneyMarket || k.frn) && !TakesPlainPath(true, y)) return false;
  double price = 0.0;
  double s = 0.0;
  if (!PlainTrial<kYieldType>(k, y, price, s)) return false;
  if constexpr (!kMoneyMarket) {
    if (!k.frn && price < 0.5 * target) return false;
  }
  const bool stageSlopeUsable = stageSlope != 0.0 && std::isfinite(stageSlope);
  PlainSteps st;
  for (int i = 1; i < kMaxEvaluations; ++i) {
    const double residual = price - target;
    // Narrow.
    if (residual > 0.0) {
      if (y > st.lo) st.lo = y;
    } else if (y < st.hi) {
      st.hi = y;
      st.closed = true;
    }
    if (!PlainSlope<kYieldType>(st, y, price, stageSlope, stageSlopeUsable, s)) return false;
    const double size = std::fabs(residual);
    if (PlainMeets(st, y, price, size, s, priceTolerance)) {
      v = y;
      P = price;
      slope = s;
      return true;
    }
    if (!PlainNewtonStep<kYieldType>(st, y, price, target, residual, s)) return false;
    // Evaluate<kYieldType, true>: inside the bracket, the lean path.
    if (!PlainTrial<kYieldType>(k, y, price, s)) return false;
  }
  return false;
}

// SolveYield out of line, on values of its own (which stay in registers),
// with the slope of its last trial: kept out of the stage that holds the
// plain bond's solve, whose values it would otherwise push out of registers
// (35 instructions a row, row/cpa2).
template <int kYieldType>
[[gnu::noinline]] bool SolveYieldOutOfLine(EngineState &st, const PricingKernel &k, double &v,
                                           double &lastSlope) {
  double y = v;
  Trial last{};
  const bool met = SolveYield<kYieldType>(st, k, y, last);
  v = y;
  lastSlope = last.slope;
  return met;
}

// SolveYield, leaving in dPriceDerivative the slope of the last trial (a
// YT_MMKT solve leaves the stage's slope there unchanged): nothing reads it
// while the solve runs, so it is written once. The plain bond's solve
// answers first where it can.
template <int kYieldType>
bool IterateYield(EngineState &st, const PricingKernel &k, double &v) {
  const bool plain = kYieldType == YT_MMKT ? k.plainMoneyMarket : k.plainAibd;
  if (plain) {
    double price = 0.0;
    double slope = 0.0;
    if (PlainSolve<kYieldType>(k, st.pRes->dDirtyPrice, st.dPriceDerivative, v, price, slope)) {
      if constexpr (kYieldType == YT_AIBD) {
        st.dSolvedPrice = price;
        st.dPriceDerivative = slope;
      }
      return true;
    }
  }
  double lastSlope = 0.0;
  const bool met = SolveYieldOutOfLine<kYieldType>(st, k, v, lastSlope);
  if constexpr (kYieldType == YT_AIBD) st.dPriceDerivative = lastSlope;
  return met;
}

[[gnu::noinline]] int AibdYieldFromPrice(EngineState &st, const PricingKernel &k) {
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  const int m = arg.iCouponsPerAnnum;
  const double N = res.iCouponsLeft;
  const double clean = res.dCleanPrice;

  // Step 1: simple-yield estimate, the pull to par spread over the years to
  // the last coupon.
  const double years = static_cast<double>(res.iDaysToNextCoupon) / res.iDaysPerAnnum +
                       (N - 1.0) / m;
  double v = ((100.0 - clean) / years + st.dAnnualCoupon) / clean * 100.0;

  // Step 2: solve.
  if (!IterateYield<YT_AIBD>(st, k, v)) return 1;

  // Step 3: the yield pair and the sensitivities at the solution. A price
  // far below what falls due within days solves to a rate whose annual
  // equivalent is beyond the range of a double: no yield can be reported.
  const double annual = PeriodicToAnnual(v, m);
  if (!std::isfinite(annual)) {
    SetStatus("C;0;%s;%f", "AIBD", annual);
    return 1;
  }
  res.dAIBDYield = annual;
  res.dSemiAnnualYield = AnnualToPeriodic(res.dAIBDYield, 2);
  return FillSensitivities(st, k);
}

}  // namespace

// Out of line, so that YieldFromPrice dispatches the solves without saving
// registers for it.
[[gnu::noinline]] void FillSimpleYield(const EngineState &st) {
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  const double D = static_cast<double>(SimpleYieldDays(arg));
  const double R = st.dRedemptionAmount;
  const double DPA = res.iDaysPerAnnum;
  const double CR = arg.dCoupon;
  // Over a term of no days (30 to 31 October on a 30/360 basis) the
  // straight-line gain per day has no finite value; the yield is then
  // infinite (or not a number when there is no gain) and the run goes on,
  // so that the prices and the other yields of the bond are still reported.
  double gainPerDay;
  if (D != 0.0) {
    gainPerDay = (R - res.dCleanPrice) / D;
  } else {
    const double gain = R - res.dCleanPrice;
    gainPerDay = gain > 0.0 ? std::numeric_limits<double>::infinity()
                 : gain < 0.0 ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::quiet_NaN();
  }
  res.dSimpleYield = (gainPerDay * DPA + CR) / res.dCleanPrice * 100.0;
}

namespace {

[[gnu::noinline]] int MoneyMarketYieldFromPrice(EngineState &st, const PricingKernel &k) {
  BondResults &res = *st.pRes;
  const double MDPA = k.MDPA;

  // Step 1: short last period, simple money-market return of the final
  // payment over the actual days to it.
  if (k.shortLastPeriod) {
    const BondArguments &arg = *st.pArg;
    const int m = arg.iCouponsPerAnnum;
    const double dirty = res.dDirtyPrice;
    const double Dn = res.iActualDaysToNextCoupon;
    double v = (st.dRedemptionAmount + st.dCallAccrued + st.dAnnualCoupon / m +
                st.dCouponAdjustment - dirty) *
               100.0 / dirty * MDPA / Dn;
    // A floating-rate note quotes its discount margin. In the last period
    // the price discounts the final payment at the margin over the rate
    // fixed for that period, FS, so the margin is the return less FS (less
    // FL, the rate of later periods, it would not come back from its own
    // price whenever the two rates differ).
    if (k.frn) v -= arg.dFRNShortRate;
    res.dMMKTYield = v;
    return 0;
  }

  // Step 2: start from the AIBD rate restated to periods of 365.25 / m days.
  double v = AnnualToPeriodic(res.dAIBDYield, st.pArg->iCouponsPerAnnum) * MDPA / 365.25;
  if (k.frn) v -= k.FL;

  // Step 3: solve on the money-market price, with the AIBD slope.
  if (!IterateYield<YT_MMKT>(st, k, v)) return 1;

  // Step 4: a floating-rate note reports its discount margin.
  if (k.frn) {
    res.dMMKTYield = v;
    return 0;
  }

  // The terms of the restatement, read after the solve (the kernel holds
  // the run's values of them) so that none is held across it.
  const int m = st.pArg->iCouponsPerAnnum;
  const double N = k.N;
  const double g = k.g;
  const double hM = k.hM;

  // Step 5: restate the per-period rate as the money-market yield.
  double y = 0.0;
  if (UsesCallQuadratic(k)) {
    const double T = (g + hM) / m;
    const double n = std::trunc(T);
    const double a1 = T / 100.0;
    const double a2 = (T - n) * n / 10000.0;
    const double a0 = -((1.0 + v / 100.0 * g / m) * (1.0 + v / 100.0 * hM / m) - 1.0);
    if (a2 == 0.0) {
      y = -a0 / a1;
    } else {
      const double disc = a1 * a1 - 4.0 * a0 * a2;
      if (!(disc > 0.0)) {
        res.dMMKTYield = v;
        SetStatus("D;1;%s", "MMKT Yield: dTemp2");
        return 1;
      }
      y = (std::sqrt(disc) - a1) / (2.0 * a2);
    }
  } else {
    const double t = N + g + hM - 1.0;
    if (t >= m) {
      y = PeriodicToAnnual(v, m);
    } else {
      y = (Power(1.0 + v / (100.0 * m), t) - 1.0) * 100.0 * m / t;
    }
  }
  res.dMMKTYield = y;
  return 0;
}

}  // namespace

int PricesFromDrivingValue(EngineState &st, const PricingKernel &k) {
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  const double accrued = st.dAccruedInterest;

  switch (arg.PT_DrivingValueType) {
    case PT_MMKT_YIELD: {
      double r = 0.0;
      if (!MoneyMarketRateFromYield(st, k, res.dMMKTYield, r)) return 1;
      // PriceFromYield(st, k, r, YT_MMKT).
      const KernelPrice p = KernelMoneyMarketPrice(k, r);
      if (!p.ok) SetStatus("C;2;%s", "MMKT");
      const double dirty = p.P;
      res.dDirtyPrice = dirty;
      if (!AcceptDerivedPrice(dirty, "MMKT")) return 1;
      res.dCleanPrice = dirty - accrued;
      return FillDiscountYield(st);
    }
    case PT_SIMPLE_YIELD:
    case PT_CURRENT_YIELD: {
      const bool simple = arg.PT_DrivingValueType == PT_SIMPLE_YIELD;
      const double clean = simple ? PriceFromYield(st, k, res.dSimpleYield, YT_SIMPLE)
                                  : PriceFromYield(st, k, res.dCurrentYield, YT_CURRENT);
      res.dCleanPrice = clean;
      if (!AcceptDerivedPrice(clean, "AIBD")) return 1;
      res.dDirtyPrice = clean + accrued;
      return FillDiscountYield(st);
    }
    case PT_MMKT_CURRENT_YIELD: {
      const double dirty = PriceFromYield(st, k, res.dMMKTCurrentYield, YT_MMKT_CURRENT);
      res.dDirtyPrice = dirty;
      if (!AcceptDerivedPrice(dirty, "AIBD")) return 1;
      res.dCleanPrice = dirty - accrued;
      return FillDiscountYield(st);
    }
    case PT_DISCOUNT_YIELD: {
      if (accrued != 0.0 || arg.dCoupon != 0.0 || res.iDaysPerAnnum == 0) {
        SetStatus("C;1");
        return 1;
      }
      const double D = DayCount(arg.DT_ValueDate, arg.DT_MaturityDate, arg.AT_TypeOfAccrual);
      const double DPA = res.iDaysPerAnnum;
      res.dDirtyPrice = (1.0 - res.dDiscountYield / 100.0 * D / DPA) * arg.dRedemptionPrice;
      res.dCleanPrice = res.dDirtyPrice;
      return 0;
    }
    case PT_CLEAN_PRICE:
      res.dDirtyPrice = res.dCleanPrice + accrued;
      return FillDiscountYield(st);
    case PT_DIRTY_PRICE:
      res.dCleanPrice = res.dDirtyPrice - accrued;
      return FillDiscountYield(st);
    default:
      SetStatus("D;1;%s", "pArg->PT_DrivingValueType");
      return 1;
  }
}

bool MoneyMarketSolveSucceeds(const EngineState &st, const PricingKernel &k) {
  const BondResults &res = *st.pRes;
  const double y = res.dAIBDYield;
  const bool nonNegativeFlows = k.F >= 0.0 && k.C >= 0.0 && k.A + k.F >= 0.0;
  // The price test of YieldFromPrice, and a target well inside the normal
  // doubles, whose relative tolerance every trial's price can resolve.
  const bool prices = res.dCleanPrice > 0.0 && res.dDirtyPrice >= 1e-200 &&
                      res.dDirtyPrice < std::numeric_limits<double>::infinity();
  return k.plainMoneyMarket && nonNegativeFlows && prices && y >= -60.0 && y <= 1e4;
}

int YieldFromPrice(EngineState &st, const PricingKernel &k, int yieldType) {
  const BondResults &res = *st.pRes;
  if (!(res.dCleanPrice > 0.0) || !(res.dDirtyPrice > 0.0)) {
    SetStatus("D;1;%s", "dCleanPrice | dDirtyPrice");
    return 1;
  }
  switch (yieldType) {
    case YT_AIBD:
      return AibdYieldFromPrice(st, k);
    case YT_MMKT:
      return MoneyMarketYieldFromPrice(st, k);
    case YT_SIMPLE:
      FillSimpleYield(st);
      return 0;
    case YT_CURRENT:
      FillCurrentYield(st);
      return 0;
    case YT_MMKT_CURRENT:
      FillMoneyMarketCurrentYield(st);
      return 0;
    default:
      SetStatus("D;1;%s", "YT_TypeOfYield");
      return 1;
  }
}

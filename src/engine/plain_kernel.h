// The lean paths of the plain bullet bond (PricingKernel::plainAibd and
// plainMoneyMarket), in line: the plain bond's yield solve prices once a
// trial and the sensitivities four times in a row, and a call there keeps
// every value the caller holds in memory across it (no floating-point
// register survives a call). pricing.cpp gives them out of line, as
// PlainAibdPrice, PlainAibdPriceAndSlope and PlainMoneyMarketPrice, to every
// other caller.
//
// They form every quantity with exactly the arithmetic of the general paths
// of pricing.cpp, where the constants of the plain bond make some of it
// exact: dc = b^0 = 1 and C dc = C, and b is positive and finite, so only d
// and the price itself are checked. They write the bullet bond's value out
// again without its N = 1 case and its factor dc; the test of the lean
// paths holds the copies to the general paths bit for bit. NOTE: where b^N
// or d is a call into the maths library (beyond the series of
// discount_math.h), the steps are ordered for it: in the two prices b - 1
// is formed before the first, so that x and b need not be held across it,
// and X between b^N and d, so that little more than X is held across d. The
// price with its slope has too many intermediates for that: it takes its
// three values first and then does its arithmetic.
#pragma once

#include <cmath>
#include <limits>

#include "engine/discount_math.h"
#include "engine/geometric.h"
#include "engine/pricing.h"

namespace kernel_detail {

// b^z from L = ln b, for the several powers of one discount factor that a
// price needs: the logarithm is taken once. A zero exponent gives exactly 1,
// as exp(0) does.
inline double PowerFromLog(double L, double z) {
  return z == 0.0 ? 1.0 : discount_math::Exp(z * L);
}

// A discount factor the cash-flow value can use: positive and finite (a
// NaN fails both comparisons).
inline bool IsUsableDiscount(double x) {
  return x > 0.0 && x < std::numeric_limits<double>::infinity();
}

// b^n and b^n - 1 = expm1(n L) from one exponential: when n L is small the
// power is 1 plus the difference, which expm1 gives exactly to rounding;
// otherwise the difference is the power less 1, at least 0.39 in size, which
// loses no digits either.
struct PowerAndExcess {
  double power;   // b^n
  double excess;  // b^n - 1
};

[[gnu::always_inline]] inline PowerAndExcess PowerOfDiscount(double n, double L) {
  const double z = n * L;
  if (std::fabs(z) < 0.5) {
    const double e = discount_math::Expm1(z);
    return {1.0 + e, e};
  }
  const double p = std::exp(z);
  return {p, p - 1.0};
}

// b^N with b^N - 1, and the value X = A + F S(N) + C b^(N-1) from them,
// given e1 = b - 1 = -x b.
struct PlainValue {
  double X;
  double eN;   // b^N - 1
  double bN1;  // b^(N-1)
};

[[gnu::always_inline]] inline PlainValue PlainValueAt(const PricingKernel &k, double L, double e1) {
  const PowerAndExcess pN = PowerOfDiscount(k.N, L);
  PlainValue v{};
  v.eN = pN.excess;
  v.bN1 = pN.power / (1.0 + e1);
  v.X = k.A + k.F * geometric::Sum(k.N, L, e1, v.eN) + k.C * v.bN1;
  return v;
}

// KernelAibdPrice of the plain bond, for a yield the kernel prices.
[[gnu::always_inline]] inline KernelPrice PlainAibdPriceInLine(const PricingKernel &k, double y) {
  const double x = y / k.m / 100.0;
  const double e1 = -x * (1.0 / (1.0 + x));
  const double L = -discount_math::Log1p(x);
  const PlainValue v = PlainValueAt(k, L, e1);
  const double d = PowerFromLog(L, k.f);
  const double P = d * v.X;
  const bool ok = std::isfinite(P) && IsUsableDiscount(d);
  return {ok ? P : kFailedPrice, ok};
}

// KernelAibdPriceAndSlope of the plain bond, for a yield the kernel prices:
// ln b, b^N and d first, then the arithmetic. They are pure, so their order
// changes no result.
[[gnu::always_inline]] inline KernelPriceAndSlope PlainAibdPriceAndSlopeInLine(
    const PricingKernel &k, double y) {
  const double x = y / k.m / 100.0;
  const double L = -discount_math::Log1p(x);
  const PowerAndExcess pN = PowerOfDiscount(k.N, L);
  const double d = PowerFromLog(L, k.f);
  const double m = k.m;
  const double b = 1.0 / (1.0 + x);
  const double e1 = -x * b;
  const double N = k.N;
  const double bN1 = pN.power / (1.0 + e1);
  const double S = geometric::Sum(N, L, e1, pN.excess);
  const double X = k.A + k.F * S + k.C * bN1;
  // dX/dL, with N - 1 + h = N - 1.
  const double dX =
      k.F * geometric::WeightedSum(N, L, e1, pN.excess, S, bN1) + k.C * bN1 * (N - 1.0 + k.h);
  const double f = k.f;
  const double P = d * X;
  const double slope = d * (f * X + dX) * b / m / 100.0;
  if (!std::isfinite(P) || !std::isfinite(slope)) {
    return {std::numeric_limits<double>::quiet_NaN(), 0.0};
  }
  return {P, slope};
}

// KernelMoneyMarketPrice of the plain bond, for a yield the kernel prices.
[[gnu::always_inline]] inline KernelPrice PlainMoneyMarketPriceInLine(const PricingKernel &k,
                                                                      double y) {
  constexpr KernelPrice kFailed{kFailedPrice, false};
  const double m = k.m;
  const double MDPA = k.MDPA;
  const double d = 1.0 / (1.0 + k.Dn * y / 100.0 / MDPA);
  const double x = y * 3.6525 / m / MDPA;
  const double b = 1.0 / (1.0 + x);
  if (!IsUsableDiscount(b) || !IsUsableDiscount(d)) return kFailed;
  const double e1 = -x * b;
  const double L = -discount_math::Log1p(x);
  const PlainValue v = PlainValueAt(k, L, e1);
  const double P = d * v.X;
  if (!std::isfinite(P)) return kFailed;
  return {P, true};
}

}  // namespace kernel_detail

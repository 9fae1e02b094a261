// exp, expm1 and log1p for the arguments a bond's discount factor gives at
// the yields markets quote, by short series; every other argument goes to
// the maths library.
//
// A price at one yield needs two or three of these: ln b = -log1p(x) with
// x the yield per period, the power b^N of the coupons left (expm1 of N ln b
// while that is below 1/2 in size, exp beyond) and the discount to the next
// coupon d = b^f (exp of f ln b, f usually below 1). At those
// arguments a series of fixed length reaches about the library's accuracy,
// under one unit in the last place, in about half its instructions. The
// series are summed by Estrin's scheme (pairs of terms, then pairs of
// pairs with z^2, z^4, z^8), whose chain of dependent steps is about a
// third of Horner's at the cost of a few more multiplications (the powers
// of z): a price waits on these values, so their latency is its time.
//
// Each function below returns a double within one unit in the last place of
// the true value (the tests measure the error against long double), not
// always the same double as the library. Outside its stated interval each
// returns exactly what the library returns, so infinities, NaNs, overflow
// and underflow are the library's.
#pragma once

#include <cmath>

#include "engine/geometric.h"

namespace discount_math {

// log1p(x) = ln(1 + x); the series for |x| <= 1/8 (a yield per period
// within 12.5 %), the library beyond.
//
// With s = x / (2 + x), ln(1 + x) = 2 atanh s = 2s + 2s^3/3 + 2s^5/5 + ...,
// and 2s = x - s x (as x = 2s / (1 - s)), so
//   log1p(x) = x - s (x - w Q(w)),   w = s^2,
//   Q(w) = 2/3 + 2w/5 + 2w^2/7 + ... + 2w^6/15.
// x enters exactly and the rounding of s reaches only the correction s x,
// at most 1/16 of the result. |s| <= 1/15, so the first term left out,
// 2 s^17 / 17, is below 1e-20 of the result.
inline double Log1p(double x) {
  if (!(std::fabs(x) <= 0.125)) return std::log1p(x);
  const double s = x / (2.0 + x);
  const double w = s * s;
  const double w2 = w * w;
  const double Q01 = 2.0 / 3.0 + 2.0 / 5.0 * w;
  const double Q23 = 2.0 / 7.0 + 2.0 / 9.0 * w;
  const double Q45 = 2.0 / 11.0 + 2.0 / 13.0 * w;
  const double Q = (Q01 + Q23 * w2) + (Q45 + 2.0 / 15.0 * w2) * (w2 * w2);
  return x - s * (x - w * Q);
}

// e^z; the series for |z| <= 1/8 (the discount to the next coupon at the
// yields of Log1p), the library beyond.
//
// e^z = 1 + (z + z^2 P(z)),  P(z) = 1/2! + z/3! + ... + z^9/11!: the small
// part z + z^2 P is formed first, so that the one rounding to the result is
// the last. The first term left out, z^12 / 12!, is below 4e-20.
inline double Exp(double z) {
  if (!(std::fabs(z) <= 0.125)) return std::exp(z);
  // c[k] = 1 / k!
  const double *c = geometric::kInverseFactorial.value;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double P0 = (c[2] + c[3] * z) + (c[4] + c[5] * z) * z2;
  const double P1 = (c[6] + c[7] * z) + (c[8] + c[9] * z) * z2;
  const double P = (P0 + P1 * z4) + (c[10] + c[11] * z) * (z4 * z4);
  return 1.0 + (z + z2 * P);
}

// expm1(z) = e^z - 1; the series for |z| < 1/2 (b^N - 1 for the coupons
// left, while it is that small), the library beyond.
//
// expm1(z) = z + (z^2 / 2 + z^3 T(z)),  T(z) = 1/3! + z/4! + ... + z^13/16!.
// The first term left out, z^17 / 17!, is below 6e-20 of the result. For
// z = -0 it returns +0 where the library returns -0: nothing here tells
// them apart, as every sum of geometric.h tests L == 0 first, and keeping
// the sign would cost the price instructions on every call.
inline double Expm1(double z) {
  if (!(std::fabs(z) < 0.5)) return std::expm1(z);
  // c[k] = 1 / k!
  const double *c = geometric::kInverseFactorial.value;
  const double z2 = z * z;
  const double z4 = z2 * z2;
  const double T0 = (c[3] + c[4] * z) + (c[5] + c[6] * z) * z2;
  const double T1 = (c[7] + c[8] * z) + (c[9] + c[10] * z) * z2;
  const double T2 = (c[11] + c[12] * z) + (c[13] + c[14] * z) * z2;
  const double T = (T0 + T1 * z4) + (T2 + (c[15] + c[16] * z) * z4) * (z4 * z4);
  // NOTE: z^2 / 2 and z^3 T are added to each other before z, each with
  // its own rounding, instead of as z^2 (1/2 + z T): that form rounds
  // 1/2 + z T, z^2 and their product and reaches 1.01 units in the last
  // place just below a power of two (near z = 0.403 and -0.49).
  return z + (c[2] * z2 + (z2 * z) * T);
}

}  // namespace discount_math

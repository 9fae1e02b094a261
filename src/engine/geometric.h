// Geometric sums of a discount factor b = e^L in a form that keeps full
// precision as b goes to 1 (a yield near 0) and is exactly the limit at b = 1.
//
// The textbook forms divide by 1 - b: (1 - b^n) / (1 - b) loses about
// eps / |1 - b| of relative accuracy, and the sums with weights that the
// instalments and the slope need divide by (1 - b)^2 or (1 - b)^3 after
// cancelling differences. Written through L = ln b and the functions
//   phi1(z) = (e^z - 1) / z,  phi2(z) = (e^z - 1 - z) / z^2,
//   phi3(z) = (e^z - 1 - z - z^2 / 2) / z^3
// (limits 1, 1/2 and 1/6 at z = 0), every sum below is a ratio or a short
// combination of terms of one sign near L = 0, so no digits cancel there.
#pragma once

#include <cmath>

namespace geometric {

// Below |z| = 1, phi2 and phi3 are summed from their Taylor series
// phi_j(z) = sum_k z^k / (k + j)!: with 17 terms the first term left out is
// at most 1 / 19! (8e-18) against phi2 >= 0.36 and phi3 >= 0.13 on that
// interval, well below the rounding of a double. From |z| = 1 up, the closed
// forms cancel at most a factor of about 10 and keep 1e-15.
inline constexpr int kSeriesTerms = 17;
inline constexpr double kSeriesBound = 1.0;

struct InverseFactorials {
  double value[kSeriesTerms + 3];
  constexpr InverseFactorials() : value{} {
    double f = 1.0;
    for (int n = 0; n < kSeriesTerms + 3; ++n) {
      if (n > 0) f *= n;
      value[n] = 1.0 / f;
    }
  }
};
inline constexpr InverseFactorials kInverseFactorial{};

// sum_{k < kSeriesTerms} z^k / (k + j)!, by Horner's rule.
inline double PhiSeries(double z, int j) {
  double s = kInverseFactorial.value[j + kSeriesTerms - 1];
  for (int k = kSeriesTerms - 2; k >= 0; --k) s = s * z + kInverseFactorial.value[j + k];
  return s;
}

// The phi functions at z, given em1 = expm1(z).
inline double Phi1(double z, double em1) { return z == 0.0 ? 1.0 : em1 / z; }
inline double Phi2(double z, double em1) {
  return std::fabs(z) < kSeriesBound ? PhiSeries(z, 2) : (em1 - z) / (z * z);
}
inline double Phi3(double z, double em1) {
  return std::fabs(z) < kSeriesBound ? PhiSeries(z, 3) : (em1 - z - 0.5 * z * z) / (z * z * z);
}

// For n terms of the discount factor b = e^L (n >= 0, usually a whole number):
//   S  = sum_{i<n} b^i          = (1 - b^n) / (1 - b),   n at b = 1
//   S1 = sum_{i<n} i b^i        = dS/dL,                 n (n - 1) / 2 at b = 1
// from e1 = expm1(L) and en = expm1(n L), which the caller has at hand.
inline double Sum(double n, double L, double e1, double en) { return L == 0.0 ? n : en / e1; }

// S1 = n [(n - 1) phi1(nL) phi1(L) - n phi2(nL) phi1(L) + phi1(nL) phi2(L)] / phi1(L)^2,
// the derivative of n phi1(nL) / phi1(L) with phi1' = phi1 - phi2.
inline double WeightedSum(double n, double L, double e1, double en) {
  const double nL = n * L;
  const double p1 = Phi1(L, e1);
  const double p2 = Phi2(L, e1);
  const double q1 = Phi1(nL, en);
  const double q2 = Phi2(nL, en);
  return n * ((n - 1.0) * q1 * p1 - n * q2 * p1 + q1 * p2) / (p1 * p1);
}

// S1 again, from S and b^(n-1) as well, which a bullet bond's value has at
// hand: S1 = b (S - n b^(n-1)) / (1 - b), in which S - n b^(n-1) is about
// n (n - 1) |L| / 2 against terms of about n, so its rounding grows by
// 2 / ((n - 1) |L|). From (n - 1) |L| = 1/8 on (a ten-year semi-annual bond
// from a yield of 1.4 %, a five-year one from 2.8 %) S1 stays within 1e-14
// of the exact sum, at a few instructions instead of the two series of
// phi2; closer to b = 1 the phi form serves, and so it does below L = -1
// (a yield of 172 % a period), where b = 1 + e1 itself cancels.
inline double WeightedSum(double n, double L, double e1, double en, double S, double bn1) {
  if ((n - 1.0) * std::fabs(L) >= 0.125 && L >= -1.0) return (S - n * bn1) * ((1.0 + e1) / -e1);
  return WeightedSum(n, L, e1, en);
}

// For the K equal instalments of a principal:
//   V  = sum_{i<K} (1 - i/K) b^i   (the coupons on the principal still out,
//                                   from the first instalment date on),
//   V1 = dV/dL = sum_{i<K} (1 - i/K) i b^i,
// with limits (K + 1) / 2 and (K + 1)(K - 1) / 6 at b = 1. With n = K + 1,
//   V  = n G / (K phi1(L)^2),           G  = n phi2(nL) - phi2(L),
//   V1 = n (G' phi1 - 2 G phi1') / (K phi1^3),
//        G' = n^2 (phi2(nL) - 2 phi3(nL)) - (phi2(L) - 2 phi3(L)),  phi1' = phi1 - phi2,
// since phi_j' = phi_j - j phi_(j+1). e1 = expm1(L), eK1 = expm1((K + 1) L).
struct InstalmentSums {
  double V;
  double V1;
};

inline InstalmentSums Instalments(double K, double L, double e1, double eK1, bool wantSlope) {
  const double n = K + 1.0;
  const double nL = n * L;
  const double p1 = Phi1(L, e1);
  const double p2 = Phi2(L, e1);
  const double q2 = Phi2(nL, eK1);
  const double G = n * q2 - p2;
  InstalmentSums out{n * G / (K * p1 * p1), 0.0};
  if (wantSlope) {
    const double p3 = Phi3(L, e1);
    const double q3 = Phi3(nL, eK1);
    const double dG = n * n * (q2 - 2.0 * q3) - (p2 - 2.0 * p3);
    out.V1 = n * (dG * p1 - 2.0 * G * (p1 - p2)) / (K * p1 * p1 * p1);
  }
  return out;
}

}  // namespace geometric

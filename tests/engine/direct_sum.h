// The independent oracle of the pricing tests: every cash flow of a bond
// discounted one by one in long double, with none of the closed forms or
// geometric sums of the pricing kernel.
#pragma once

#include <cmath>

// A bond's cash flows as the pricing kernel sees them, counted in coupon
// periods from the next coupon date: N coupons of Ca / m, each on the
// principal still outstanding before it (all of it up to the first
// instalment, then (N - p + 1) / K of it), the first A more; the principal
// with the interest accrued to a call, R + Ac, in K equal parts on the last
// K coupon dates, each h periods later (a call between coupon dates).
struct CashFlowBond {
  int m;
  int N;
  double K;
  double A;
  double R;
  double Ca;
  double h = 0.0;
  double Ac = 0.0;
};

// visit(amount, k, principal) for every flow, k coupon periods after the
// next coupon date (the call's h not included).
template <class Visit>
void ForEachFlow(const CashFlowBond &b, Visit visit) {
  const long double F = static_cast<long double>(b.Ca) / b.m;
  const long double K = b.K;
  for (int p = 1; p <= b.N; ++p) {
    const long double outstanding = std::fmin(1.0L, (b.N - p + 1) / K);
    visit(F * outstanding + (p == 1 ? b.A : 0.0L), static_cast<long double>(p - 1), false);
  }
  const long double part = (static_cast<long double>(b.R) + b.Ac) / K;
  for (int i = 0; i < static_cast<int>(b.K); ++i) visit(part, b.N - K + i, true);
}

struct DirectValue {
  long double price;
  long double slope;  // minus dP/dy, per point of the yield at coupon frequency
};

// Compounded at the coupon frequency: a flow t periods from the value date
// is worth (1 + x)^-t, x the rate per period as a fraction, with f periods
// to the next coupon.
inline DirectValue CompoundedSum(const CashFlowBond &b, long double x, long double f) {
  long double P = 0.0L, dP = 0.0L;
  ForEachFlow(b, [&](long double amount, long double k, bool principal) {
    const long double t = f + k + (principal ? b.h : 0.0L);
    const long double v = amount * std::pow(1.0L + x, -t);
    P += v;
    dP += v * t / (1.0L + x) / 100.0L / b.m;
  });
  return {P, dP};
}

// Discounted by d to the next coupon date and by b a period after it; the
// principal also by dc.
inline long double PeriodDiscountSum(const CashFlowBond &bond, long double d, long double b,
                                     long double dc) {
  long double P = 0.0L;
  ForEachFlow(bond, [&](long double amount, long double k, bool principal) {
    P += amount * d * std::pow(b, k) * (principal ? dc : 1.0L);
  });
  return P;
}

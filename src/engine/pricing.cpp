// The pricing kernel: price from yield for the five yield types, the
// compounding conversions and the discount yield of zero-coupon bonds.
#include "engine/pricing.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "dates/day_count.h"
#include "engine/discount_math.h"
#include "engine/geometric.h"
#include "engine/plain_kernel.h"
#include "status/status.h"

namespace {

using kernel_detail::IsUsableDiscount;
using kernel_detail::PowerAndExcess;
using kernel_detail::PowerFromLog;
using kernel_detail::PowerOfDiscount;

// L(date) of the leap-day rule: the number of 29 Februaries (every fourth
// year, no century rule) up to the date.
int64_t LeapDaysBefore(const CalDate &date) {
  const int64_t year = date.iMonth >= 3 ? int64_t{date.iYear} : int64_t{date.iYear} - 1;
  return year / 4;
}

// The value at the next coupon date of N coupons, the first increased by A,
// and of the principal R (with the interest Ac accrued to a call date)
// repaid in K equal parts on the last K coupon dates, each coupon
// proportional to the principal still outstanding before that payment. The
// per-period discount is b = e^L (e1 = expm1(L)); the principal carries the
// call-period discount dc as well. dX is dX/dL with dc = b^h, for the slope.
//
// With F = Ca / m, C = R + Ac, M = N - K and the sums of geometric.h,
//   X = A + F (S(M) + b^M V(K)) + C dc b^M S(K) / K,
// which for a bullet bond (K = 1) is A + F S(N) + C dc b^(N-1): the closed
// form d (b^(N-K) u + r) of the pricing rule, regrouped so that nothing is
// divided by 1 - b.
struct NextCouponValue {
  double X;
  double dX;
};

// X (and dX) of a bullet bond, K = 1: A + F S(N) + C dc b^(N-1), once the
// powers b^N (pN) are at hand, with Cdc = C dc.
template <bool kWantSlope>
[[gnu::always_inline]] inline NextCouponValue BulletValue(const PricingKernel &k, double L,
                                                          double e1, double Cdc,
                                                          PowerAndExcess pN) {
  const double N = k.N;
  const double F = k.F;
  const double eN = pN.excess;
  // b^(N-1), the redemption date, as b^N / b (b = 1 + e1).
  const double bN1 = N == 1.0 ? 1.0 : pN.power / (1.0 + e1);
  const double S = geometric::Sum(N, L, e1, eN);
  NextCouponValue out{k.A + F * S + Cdc * bN1, 0.0};
  if (kWantSlope) {
    out.dX = F * geometric::WeightedSum(N, L, e1, eN, S, bN1) + Cdc * bN1 * (N - 1.0 + k.h);
  }
  return out;
}

// X (and dX) when the principal is repaid in K > 1 instalments; kept out of
// the bullet bond's path.
[[gnu::noinline]] NextCouponValue InstalmentValue(const PricingKernel &k, double L, double e1,
                                                  double dc, bool wantSlope) {
  const double N = k.N;
  const double F = k.F;
  const double K = k.K;
  const double A = k.A;
  const double C = k.C;
  const double h = k.h;
  NextCouponValue out{0.0, 0.0};
  const double M = N - K;  // coupons before the first instalment
  const PowerAndExcess pM = PowerOfDiscount(M, L);
  const double eM = pM.excess;
  const double eK = discount_math::Expm1(K * L);
  const double eK1 = eK * e1 + eK + e1;  // expm1((K + 1) L) from the two
  const double bM = pM.power;
  const double SM = geometric::Sum(M, L, e1, eM);
  const double SK = geometric::Sum(K, L, e1, eK);
  const geometric::InstalmentSums inst = geometric::Instalments(K, L, e1, eK1, wantSlope);
  out.X = A + F * (SM + bM * inst.V) + C * dc * bM * SK / K;
  if (wantSlope) {
    out.dX = F * (geometric::WeightedSum(M, L, e1, eM) + bM * (M * inst.V + inst.V1)) +
             C * dc * bM * ((M + h) * SK + geometric::WeightedSum(K, L, e1, eK)) / K;
  }
  return out;
}

// One YT_AIBD evaluation: b = 1 / (1 + y / m / 100), d = b^f, dc = b^h.
struct AibdEvaluation {
  bool priced;     // a finite price (and slope, when asked for)
  bool usable;     // the discounts d and dc did not underflow
  double price;
  double slope;    // minus dP/dy, per point of yield
};

// The value X is formed between the power b^N and the discount d = b^f, so
// that little more than X is held across d where that is a call into the
// maths library (beyond the series of discount_math.h), which keeps no
// floating-point register. The arithmetic of each quantity is the same in
// any order.
template <bool kWantSlope>
AibdEvaluation EvaluateAibd(const PricingKernel &k, double y) {
  AibdEvaluation ev{false, false, 0.0, 0.0};
  if (!(y >= kLowestYield) || !std::isfinite(y)) return ev;
  const double m = k.m;
  const double x = y / m / 100.0;
  const double L = -discount_math::Log1p(x);  // ln b, exact to rounding near b = 1
  const double dc = PowerFromLog(L, k.h);
  // b - 1 = -x / (1 + x) = -x b, in which nothing cancels.
  const double b = 1.0 / (1.0 + x);
  const NextCouponValue v = k.bullet
                                ? BulletValue<kWantSlope>(k, L, -x * b, k.C * dc,
                                                          PowerOfDiscount(k.N, L))
                                : InstalmentValue(k, L, -x * b, dc, kWantSlope);
  const double f = k.f;
  const double d = PowerFromLog(L, f);
  ev.price = d * v.X;
  // dP/dL = d (f X + dX/dL) and dL/dy = -b / (100 m).
  if (kWantSlope) ev.slope = d * (f * v.X + v.dX) * b / m / 100.0;
  ev.priced = std::isfinite(ev.price) && (!kWantSlope || std::isfinite(ev.slope));
  ev.usable = IsUsableDiscount(b) && IsUsableDiscount(d) && IsUsableDiscount(dc);
  return ev;
}

}  // namespace

// The lean paths of the plain bullet bond are in plain_kernel.h, in line for
// the plain bond's yield solve; here for every other caller.
KernelPrice PlainAibdPrice(const PricingKernel &k, double y) {
  return kernel_detail::PlainAibdPriceInLine(k, y);
}

KernelPriceAndSlope PlainAibdPriceAndSlope(const PricingKernel &k, double y) {
  return kernel_detail::PlainAibdPriceAndSlopeInLine(k, y);
}

KernelPrice PlainMoneyMarketPrice(const PricingKernel &k, double y) {
  return kernel_detail::PlainMoneyMarketPriceInLine(k, y);
}

// The general paths.
KernelPrice GeneralAibdPrice(const PricingKernel &k, double y) {
  // Compounding at the coupon frequency. A price
  // that is not finite (the discounting overflows near -100 %) or whose
  // discounts underflow (a yield beyond any market) cannot be given.
  const AibdEvaluation ev = EvaluateAibd<false>(k, y);
  const bool ok = ev.priced && ev.usable;
  return {ok ? ev.price : kFailedPrice, ok};
}

KernelPriceAndSlope GeneralAibdPriceAndSlope(const PricingKernel &k, double y) {
  const AibdEvaluation ev = EvaluateAibd<true>(k, y);
  if (!ev.priced) return {std::numeric_limits<double>::quiet_NaN(), 0.0};
  return {ev.price, ev.slope};
}

KernelPrice GeneralMoneyMarketPrice(const PricingKernel &k, double y) {
  constexpr KernelPrice kFailed{kFailedPrice, false};
  // Step 1: a floating-rate note quoted by money-market yield is quoted by
  // its discount margin over the short and the long rate.
  if (k.frn) {
    if (!(y + k.FS > 0.001) || !(y + k.FL > 0.001)) return kFailed;
    y += k.FL;
  }
  // Step 2: lower bound (a yield that is not a number fails here too, and so
  // does an infinite one, which no discounting can use).
  if (!(y >= kLowestYield) || !std::isfinite(y)) return kFailed;

  // Step 3: money-market discounting.
  const double m = k.m;
  const double MDPA = k.MDPA;
  const double g = k.g;
  const double t = k.frn ? y - k.FL + k.FS : y;
  double d = 0.0;
  if (k.simpleDiscount) {
    d = 1.0 / (1.0 + k.Dn * t / 100.0 / MDPA);
  } else {
    // v^n, v = 1 / (1 + t / 100m), as e^(-n log1p(t / 100m)): the series
    // at the rates markets quote.
    const double n = std::trunc(g);
    const double x = t / 100.0 / m;
    const double vn = n == 0.0 ? 1.0 : discount_math::Exp(-n * discount_math::Log1p(x));
    d = vn / (1.0 + (g - n) * t / 100.0 / m);
  }
  const double x = y * 3.6525 / m / MDPA;
  const double b = 1.0 / (1.0 + x);
  const double dc = 1.0 / (1.0 + y * k.hM / 100.0 / m);
  // Simple-interest factors over more than a year turn negative for yields
  // near the lower bound; such a yield cannot be priced.
  if (!IsUsableDiscount(b) || !IsUsableDiscount(d) || !IsUsableDiscount(dc)) return kFailed;

  // Step 4: value of the remaining cash flows.
  const double L = -discount_math::Log1p(x);
  const double e1 = -x * b;
  NextCouponValue v{0.0, 0.0};
  if (k.bullet) {
    const double Cdc = k.C * dc;
    v = BulletValue<false>(k, L, e1, Cdc, PowerOfDiscount(k.N, L));
  } else {
    v = InstalmentValue(k, L, e1, dc, false);
  }
  const double P = d * v.X;
  if (!std::isfinite(P)) return kFailed;
  return {P, true};
}

double KernelAibdPriceWithSlope(const PricingKernel &k, double y, double &slope) {
  const AibdEvaluation ev = EvaluateAibd<true>(k, y);
  slope = ev.priced ? ev.slope : 0.0;
  // The price alone decides whether it can be given, as in PriceFromYield
  // (priced also asks for a finite slope here).
  if (!std::isfinite(ev.price) || !ev.usable) {
    SetStatus("C;2;%s", "AIBD");
    return kFailedPrice;
  }
  return ev.price;
}

int64_t LeapDayCorrection(const CalDate &start, const CalDate &end) {
  return LeapDaysBefore(start) - LeapDaysBefore(end);
}

double PriceFromYield(const EngineState &st, const PricingKernel &k, double y, int yieldType) {
  const BondArguments &arg = *st.pArg;
  const BondResults &res = *st.pRes;
  const int m = arg.iCouponsPerAnnum;
  const double CR = arg.dCoupon;
  const double DPA = res.iDaysPerAnnum;
  const double MDPA = arg.iMMKTDaysPerAnnum;

  if (yieldType < YT_SIMPLE || yieldType > YT_AIBD) {
    SetStatus("D;1;%s", "YT_TypeOfYield");
    return kFailedPrice;
  }

  // Step 1: the lower bound and the discounting of the cash-flow methods
  // are the kernel's; every failure there records the same status.
  if (yieldType == YT_AIBD || yieldType == YT_MMKT) {
    const KernelPrice p =
        yieldType == YT_AIBD ? KernelAibdPrice(k, y) : KernelMoneyMarketPrice(k, y);
    if (!p.ok) SetStatus("C;2;%s", yieldType == YT_MMKT ? "MMKT" : "AIBD");
    return p.P;
  }

  // Step 2: lower bound (a yield that is not a number fails here too, and so
  // does an infinite one).
  if (!(y >= kLowestYield) || !std::isfinite(y)) {
    SetStatus("C;2;%s", "AIBD");
    return kFailedPrice;
  }

  // Step 3: simple interest to the end date, clean price.
  if (yieldType == YT_SIMPLE) {
    const double R = st.dRedemptionAmount;
    const double T = static_cast<double>(SimpleYieldDays(arg)) / DPA;
    // On the end date itself the bond is worth its redemption amount (the
    // limit of the formula as T goes to 0, which would divide 0 by 0).
    double P = T == 0.0 ? R : (R / T + CR) / (y / 100.0 + 1.0 / T);
    if (m == 2 && arg.AT_TypeOfAccrual == 3) P = std::trunc(P * 1000.0 + 1e-13) / 1000.0;
    return P;
  }

  // Step 4: the current yields divide by the yield; a yield of exactly 0 is
  // taken as 1e-7 there. The cash-flow methods need no such stand-in: their
  // sums are exact at b = 1.
  if (y == 0.0) y = 1e-7;
  // Step 5: current yield, clean price.
  if (yieldType == YT_CURRENT) return CR / y * 100.0;
  // Step 6: current yield on the money-market day basis, dirty price.
  return 100.0 * CR / y / DPA * MDPA;
}

namespace {

// 1 + r + r^2 + ... + r^(n-1), by Horner's rule.
double GeometricSum(double r, int n) {
  double s = 1.0;
  for (int k = 1; k < n; ++k) s = 1.0 + r * s;
  return s;
}

}  // namespace

// Both conversions use r^n - 1 = (r - 1)(1 + r + ... + r^(n-1)): the
// difference from 1 is the small yield itself, times a sum close to n, so
// nothing cancels, and for two and four coupons a year the root or power
// needs no exp or log. For 3, 6 and 12 the n-th root is e^(ln u / n), and
// y_n = 100 n (u^(1/n) - 1) = 100 n expm1(log1p(y / 100) / n), in which
// nothing cancels either: at the yields markets quote both come from the
// short series of discount_math.h. Outside the finite positive growth
// factors (and for other n) the exp/log form gives the infinities and NaNs
// of the plain formula.
double AnnualToPeriodicGeneral(double y, int n) {
  const double u = 1.0 + y / 100.0;
  if (u > 0.0 && u < kHugeGrowth) {
    double r = 0.0;  // u^(1/n)
    switch (n) {
      case 1: return y;
      case 2: r = std::sqrt(u); break;
      case 4: r = std::sqrt(std::sqrt(u)); break;
      case 3: case 6: case 12:
        return n * 100.0 * discount_math::Expm1(discount_math::Log1p(y / 100.0) / n);
      default: r = -1.0; break;
    }
    if (r >= 0.0) return n * y / GeometricSum(r, n);
  }
  // The n-th root as exp(ln u / n): dividing by n rounds once, where
  // Power(u, 1.0 / n) would round 1 / n first.
  return n * 100.0 * (std::exp(std::log(u) / n) - 1.0);
}

double PeriodicToAnnualGeneral(double y, int n) {
  const double q = 1.0 + y / 100.0 / n;
  switch (n) {
    case 1: case 2: case 3: case 4: case 6: case 12:
      if (q > 0.0 && q < kHugeGrowth) return y / n * GeometricSum(q, n);
      break;
    default: break;
  }
  return 100.0 * (Power(q, n) - 1.0);
}

int FillDiscountYield(const EngineState &st) {
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  res.dDiscountYield = 0.0;
  if (st.dAccruedInterest == 0.0 && res.iDaysToNextCoupon != 0 && arg.dCoupon == 0.0 &&
      arg.dRedemptionPrice != 0.0) {
    const int D = DayCount(arg.DT_ValueDate, arg.DT_MaturityDate, arg.AT_TypeOfAccrual);
    // No discount rate is defined over a term of no days.
    if (D != 0) {
      const double DPA = res.iDaysPerAnnum;
      res.dDiscountYield = (1.0 - res.dDirtyPrice / arg.dRedemptionPrice) * 100.0 * DPA / D;
    }
  }
  return 0;
}


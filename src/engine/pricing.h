// The pricing kernel: price from a yield of any of the five yield types,
// the compounding conversions, and the discount yield of zero-coupon bonds.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "dates/day_count.h"
#include "engine/records.h"

// b^z as exp(z ln b), so that fractional and zero exponents share one path:
// every power of a growth or discount factor that the engine forms outside
// the kernel's own series.
inline double Power(double b, double z) { return std::exp(z * std::log(b)); }

// The price a pricing function returns when it fails.
inline constexpr double kFailedPrice = -0.01;

// The lowest yield (percent) the pricing kernel prices.
inline constexpr double kLowestYield = -99.9;

// What the YT_AIBD and YT_MMKT prices of one run read from the working
// state, gathered once per stage so that each price evaluation starts from
// its yield alone. Nothing in it changes while a stage prices: build it
// after the set-up, and again after anything writes the fields it copies.
struct PricingKernel {
  double m;     // coupons per annum
  double N;     // coupons left
  double f;     // periods to the next coupon, accrual basis
  double h;     // call date within its period, accrual basis
  double F;     // the regular coupon Ca / m
  double A;     // next payment minus a regular coupon
  double C;     // principal repaid with the interest accrued to a call, R + Ac
  double K;     // equal instalments of the principal
  bool bullet;  // K == 1: the principal falls due at once
  // The money-market discounting.
  double g;     // periods to the next coupon, money-market basis
  double hM;    // call date within its period, money-market basis
  double Dn;    // actual days to the next coupon
  double MDPA;  // money-market days per annum
  bool shortLastPeriod;  // IsShortLastPeriod of the run
  bool simpleDiscount;  // one simple-interest factor to the next coupon
  bool frn;     // a floating-rate note, quoted by its margin
  double FS;    // its short rate
  double FL;    // its long rate
  // The plain bullet bond, priced by the lean paths: K = 1, no call (h = 0,
  // so dc = b^h = 1), at least two coupons left (so b^(N-1) is b^N / b) and
  // a frequency of at least 1 (so that b = 1 / (1 + y / m / 100) is positive
  // and finite for every yield the kernel prices).
  bool plainAibd;
  // The same for YT_MMKT, which needs in addition no call on its own basis
  // (hM = 0), one simple-interest factor to the next coupon, and no margin.
  bool plainMoneyMarket;
};

// The kernel of the run that `st` holds (pArg and pRes must be set).
// Inline (defined below), so that the engine builds it in place.
inline PricingKernel PricingKernelFor(const EngineState &st);

// A price of the kernel: ok false, with P = -0.01, when it cannot be given.
struct KernelPrice {
  double P;
  bool ok;
};


// A price of the kernel with minus its derivative by the yield.
struct KernelPriceAndSlope {
  double P;
  double slope;
};

// The two paths behind each kernel price below: the lean one of the plain
// bullet bond (PricingKernel::plainAibd, plainMoneyMarket), for a yield the
// kernel prices, and the general one for everything else. The lean paths
// give the general paths' results bit for bit (in line in plain_kernel.h).
// 680 instructions a row below the general paths alone (row/cpa2, with the
// plain bond's solve, which rests on them), 1,068 a clean price from a yield
// (straight/price_from_yield, whose money-market solve only the plain bond
// skips); equality: PlainPathTest.LeanPathsMatchTheGeneralOnesBitForBit
KernelPrice PlainAibdPrice(const PricingKernel &k, double y);
KernelPrice GeneralAibdPrice(const PricingKernel &k, double y);
KernelPriceAndSlope PlainAibdPriceAndSlope(const PricingKernel &k, double y);
KernelPriceAndSlope GeneralAibdPriceAndSlope(const PricingKernel &k, double y);
KernelPrice PlainMoneyMarketPrice(const PricingKernel &k, double y);
KernelPrice GeneralMoneyMarketPrice(const PricingKernel &k, double y);

// Whether the lean path of the plain bond takes the yield: every yield the
// kernel prices (at least -99.9 and finite). Inline, with the three kernel
// prices, because the yield solve and the sensitivities call them once a
// trial: the dispatch costs no call of its own.
inline bool TakesPlainPath(bool plain, double y) {
  return plain && y >= kLowestYield && y < std::numeric_limits<double>::infinity();
}

// PriceFromYield(st, k, y, YT_AIBD) without its status.
inline KernelPrice KernelAibdPrice(const PricingKernel &k, double y) {
  return TakesPlainPath(k.plainAibd, y) ? PlainAibdPrice(k, y) : GeneralAibdPrice(k, y);
}

// The YT_AIBD dirty price at the yield y (percent, compounded m times a
// year) and minus its derivative by y (per point of yield), both from one
// evaluation that shares its powers of the discount factor, exact in the
// limit of a yield of 0, where the price is the sum of the cash flows.
// Records no status. P is NaN (and the slope unused) when y is below -99.9
// or not finite, or when the price or the slope is not finite, as near
// -100 % where the discounting overflows; a price that underflows is 0.
inline KernelPriceAndSlope KernelAibdPriceAndSlope(const PricingKernel &k, double y) {
  return TakesPlainPath(k.plainAibd, y) ? PlainAibdPriceAndSlope(k, y)
                                        : GeneralAibdPriceAndSlope(k, y);
}

// PriceFromYield(st, k, y, YT_MMKT) without its status.
inline KernelPrice KernelMoneyMarketPrice(const PricingKernel &k, double y) {
  return TakesPlainPath(k.plainMoneyMarket, y) ? PlainMoneyMarketPrice(k, y)
                                               : GeneralMoneyMarketPrice(k, y);
}

// PriceFromYield(st, k, y, YT_AIBD), with its failure and status, and in
// `slope` minus its derivative by y from the same evaluation of the kernel
// (0 where it cannot be given): what the engine keeps in dPriceDerivative.
double KernelAibdPriceWithSlope(const PricingKernel &k, double y, double &slope);


// The price of the bond of the run in `st`, whose pricing kernel `k` is, at
// yield y (percent) of the given type: clean for YT_SIMPLE and YT_CURRENT,
// dirty for the others. The YT_AIBD yield is compounded iCouponsPerAnnum
// times a year. Writes nothing. On failure records "C;2;%s" ("D;1;%s" for
// an unknown yield type) and returns -0.01.
double PriceFromYield(const EngineState &st, const PricingKernel &k, double y, int yieldType);

// Growth factors up to here keep every power a conversion forms finite.
inline constexpr double kHugeGrowth = 1e25;

// The conversions below for frequencies other than semi-annual, and for
// growth factors outside (0, kHugeGrowth).
double AnnualToPeriodicGeneral(double y, int n);
double PeriodicToAnnualGeneral(double y, int n);

// The yield compounded n times a year equivalent to the annual yield y.
// Semi-annually, the usual case and one a full row converts several times,
// in line: y (1 + y/100)^(1/2) - 1 = 2 y / (1 + sqrt(1 + y/100)), the same
// arithmetic as the general form's (r^2 - 1 = (r - 1)(1 + r)).
inline double AnnualToPeriodic(double y, int n) {
  const double u = 1.0 + y / 100.0;
  if (n == 2 && u > 0.0 && u < kHugeGrowth) return 2.0 * y / (1.0 + std::sqrt(u));
  return AnnualToPeriodicGeneral(y, n);
}

// The annual yield equivalent to the yield y compounded n times a year;
// semi-annually y/2 (1 + q) with q = 1 + y/200, in line.
inline double PeriodicToAnnual(double y, int n) {
  const double q = 1.0 + y / 100.0 / n;
  if (n == 2 && q > 0.0 && q < kHugeGrowth) return y / 2.0 * (1.0 + q);
  return PeriodicToAnnualGeneral(y, n);
}

// Writes dDiscountYield from dDirtyPrice (0 unless the bond pays no coupon,
// carries no accrued interest and has a redemption price). Returns 0.
int FillDiscountYield(const EngineState &st);

// One coupon left, due within 368 days, and no call between coupon dates.
inline bool IsShortLastPeriod(const EngineState &st) {
  const BondResults &res = *st.pRes;
  return res.iCouponsLeft == 1 && res.iActualDaysToNextCoupon <= 368 &&
         st.dMMKTCallFraction == 0.0;
}


// The 29 Februaries between two dates (every fourth year, no century rule)
// that SimpleYieldDays leaves out on the actual/365 basis: start's count
// less end's, so 0 or below.
int64_t LeapDayCorrection(const CalDate &start, const CalDate &end);

// The days D of the simple yield: from the value date to the call date when
// one is given, else to maturity, under the accrual type; with two coupons a
// year on the actual/365 basis a 29 February inside the term is not counted.
// Inline: every full run asks it once, and its common case is one count.
inline int64_t SimpleYieldDays(const BondArguments &arg) {
  const CalDate &end = CalDateIsInvalid(arg.DT_CallDate) ? arg.DT_MaturityDate : arg.DT_CallDate;
  int64_t D = DayCount(arg.DT_ValueDate, end, arg.AT_TypeOfAccrual);
  if (arg.iCouponsPerAnnum == 2 && arg.AT_TypeOfAccrual == 3) {
    D += LeapDayCorrection(arg.DT_ValueDate, end);
  }
  return D;
}

inline PricingKernel PricingKernelFor(const EngineState &st) {
  const BondArguments &arg = *st.pArg;
  const BondResults &res = *st.pRes;
  PricingKernel k{};
  k.m = arg.iCouponsPerAnnum;
  k.N = res.iCouponsLeft;
  k.f = st.dPeriodsToNext;
  k.h = st.dCallFraction;
  k.F = st.dAnnualCoupon / k.m;
  k.A = st.dCouponAdjustment;
  k.C = st.dRedemptionAmount + st.dCallAccrued;
  k.K = st.dRedemptionInstalments;
  k.bullet = k.K == 1.0;
  k.g = st.dMMKTPeriodsToNext;
  k.hM = st.dMMKTCallFraction;
  k.Dn = res.iActualDaysToNextCoupon;
  k.MDPA = arg.iMMKTDaysPerAnnum;
  k.shortLastPeriod = IsShortLastPeriod(st);
  k.simpleDiscount = k.g <= 368.0 / k.MDPA || k.shortLastPeriod;
  k.frn = arg.IT_TypeOfInstrument == IT_FRN;
  k.FS = arg.dFRNShortRate;
  k.FL = arg.dFRNLongRate;
  k.plainAibd = k.bullet && k.h == 0.0 && k.N >= 2.0 && k.m >= 1.0;
  k.plainMoneyMarket = k.plainAibd && k.hM == 0.0 && k.simpleDiscount && !k.frn;
  return k;
}

// Yields from prices: the prices implied by a driving value of types 2 to 8,
// and every yield convention solved from the prices.
#pragma once

#include "engine/pricing.h"
#include "engine/records.h"

// Turns the driving value of the run in `st`, whose pricing kernel `k` is
// (the value already in its result slot), into dCleanPrice and dDirtyPrice,
// and refreshes dDiscountYield. Returns 0 on success, 1 on failure after
// recording a status.
int PricesFromDrivingValue(EngineState &st, const PricingKernel &k);

// Solves the yield of the given type from the prices of the run in `st`,
// whose pricing kernel `k` is, and writes its slot (YT_AIBD also writes
// dSemiAnnualYield and the sensitivities). Every iteration is bounded.
// Returns 0 on success, 1 on failure after recording a status.
int YieldFromPrice(EngineState &st, const PricingKernel &k, int yieldType);

// Whether YieldFromPrice(st, k, YT_MMKT) succeeds, known without running it
// (false: it must run to tell). True for the plain bullet bond's lean
// money-market price (PricingKernel::plainMoneyMarket) of flows none of
// which is negative, at a positive dirty price of at least 1e-200 and a
// positive clean price, from an AIBD yield of -60 % to 10,000 %: that price
// falls continuously from beyond any price to 0 as the yield rises through
// the yields it can be given at, so the safeguarded solve, which starts
// near the root, meets it within its bound of trials. The solve's own
// failures lie outside these conditions.
bool MoneyMarketSolveSucceeds(const EngineState &st, const PricingKernel &k);

// The closed-form yields: YieldFromPrice(st, k, YT_SIMPLE), YT_CURRENT and
// YT_MMKT_CURRENT for prices it has accepted (both above 0), where they
// cannot fail. The last two, one expression each, in line.
void FillSimpleYield(const EngineState &st);

inline void FillCurrentYield(const EngineState &st) {
  BondResults &res = *st.pRes;
  res.dCurrentYield = st.pArg->dCoupon / res.dCleanPrice * 100.0;
}

inline void FillMoneyMarketCurrentYield(const EngineState &st) {
  const BondArguments &arg = *st.pArg;
  BondResults &res = *st.pRes;
  const double DPA = res.iDaysPerAnnum;
  const double MDPA = arg.iMMKTDaysPerAnnum;
  res.dMMKTCurrentYield = 100.0 * arg.dCoupon / res.dDirtyPrice / DPA * MDPA;
}

// The bond engine's single entry: argument checks, the driving slot, and the
// stages in their fixed order.
#include "engine/engine.h"

#include "engine/pricing.h"
#include "engine/sensitivities.h"
#include "engine/setup.h"
#include "engine/yield_solve.h"
#include "status/status.h"

namespace {

bool IsAllowedMoneyMarketBasis(int days) { return days == 360 || days == 365 || days == 366; }

// Whether a run may leave the money-market solve out: its caller does not
// read the yield, and the solve's success is known without it.
bool SkipsMoneyMarketSolve(const EngineState &st, const PricingKernel &k, unsigned reads) {
  return (reads & ER_MMKT_YIELD) == 0u && MoneyMarketSolveSucceeds(st, k);
}

// Driven by the AIBD or the semi-annual yield: complete the pair, price at
// the yield at coupon frequency, then the sensitivities. Returns 0 on success.
// The slope is taken with the price unless nothing may read it: the
// sensitivities are skipped and the money-market solve that steps with it
// can be (then dPriceDerivative is left 0 and `slopeTaken` false).
int RunYieldDriven(EngineState &st, const PricingKernel &k, BondArguments &arg, BondResults &res,
                   unsigned reads, bool &slopeTaken) {
  const int m = arg.iCouponsPerAnnum;
  // Step 1: the other yield of the pair.
  if (arg.PT_DrivingValueType == PT_AIBD_YIELD) {
    res.dSemiAnnualYield = AnnualToPeriodic(res.dAIBDYield, 2);
  } else {
    res.dAIBDYield = PeriodicToAnnual(res.dSemiAnnualYield, 2);
  }
  // Steps 2 and 3: the prices. A yield the kernel cannot price leaves -0.01
  // here, which the first alternative yield rejects.
  // The slope at y (step 5) comes from the same evaluation. It is needed
  // even when the sensitivities are skipped: the money-market solve of step
  // 13 steps with it.
  const double y = AnnualToPeriodic(res.dAIBDYield, m);
  double slope = 0.0;
  // Before the price, the sensitivities' test takes P as 0: a run it then
  // skips them for skips them at any price.
  slopeTaken =
      !SkipsSensitivities(st, k, 0.0) || (reads & ER_MMKT_YIELD) != 0u || !k.plainMoneyMarket;
  // The price alone is the same number, and fails with the same status.
  res.dDirtyPrice = slopeTaken ? KernelAibdPriceWithSlope(k, y, slope)
                               : PriceFromYield(st, k, y, YT_AIBD);
  res.dCleanPrice = res.dDirtyPrice - st.dAccruedInterest;
  // Step 4: discount yield.
  if (FillDiscountYield(st) != 0) return 1;
  // Step 5: sensitivities at y.
  st.dPriceDerivative = slope;
  return FillSensitivities(st, k);
}

// Driven by slots 2 to 8: the prices, then the AIBD yield solved from them.
int RunPriceDriven(EngineState &st, const PricingKernel &k) {
  if (PricesFromDrivingValue(st, k) != 0) return 1;
  return YieldFromPrice(st, k, YT_AIBD);
}

// The other conventions, each skipped when its own slot drove the run; the
// first failure ends the sequence. The money-market solve can fail: it runs
// unless the caller does not read its yield and its success is known
// (MoneyMarketSolveSucceeds); a yield-driven run that took no slope takes
// it now, from the same evaluation as its price, for the solve to step
// with. The three closed forms
// after it fail only at the check of the prices that every YieldFromPrice
// makes first, and that check has passed before them in every run that
// reaches them (in the money-market solve, or in the AIBD solve of a
// price-driven run; nothing in between changes the prices): they are
// filled without it, and a caller that reads none of them is spared them.
int FillOtherYields(EngineState &st, const PricingKernel &k, int drivingType, unsigned reads,
                    bool slopeTaken) {
  if (drivingType != PT_MMKT_YIELD) {
    if (SkipsMoneyMarketSolve(st, k, reads)) {
      st.pRes->dMMKTYield = 0.0;
    } else {
      if (!slopeTaken) {
        const double y = AnnualToPeriodic(st.pRes->dAIBDYield, st.pArg->iCouponsPerAnnum);
        double slope = 0.0;
        KernelAibdPriceWithSlope(k, y, slope);
        st.dPriceDerivative = slope;
      }
      if (YieldFromPrice(st, k, YT_MMKT) != 0) return 1;
    }
  }
  if (drivingType != PT_SIMPLE_YIELD && (reads & ER_SIMPLE_YIELD) != 0u) FillSimpleYield(st);
  if (drivingType != PT_CURRENT_YIELD && (reads & ER_CURRENT_YIELD) != 0u) FillCurrentYield(st);
  if (drivingType != PT_MMKT_CURRENT_YIELD && (reads & ER_MMKT_CURRENT_YIELD) != 0u) {
    FillMoneyMarketCurrentYield(st);
  }
  return 0;
}

}  // namespace

int CalculateBond(BondArguments *pArguments, BondResults *pResults) {
  return CalculateBondFor(pArguments, pResults, ER_ALL);
}

int CalculateBondFor(BondArguments *pArguments, BondResults *pResults, unsigned reads) {
  // Every run reports its own outcome: until it records one, it has failed.
  SetStatusCode(kProvisionalStatus);

  // Steps 1 and 2: both records present.
  if (pArguments == nullptr) {
    SetStatus("D;0;%s", "pArguments");
    return 0;
  }
  if (pResults == nullptr) {
    SetStatus("D;0;%s", "pResults");
    return 0;
  }
  BondArguments &arg = *pArguments;
  BondResults &res = *pResults;

  // Step 3: every stage reaches the records through the working state.
  EngineState &st = ModuleEngineState();
  st.pArg = pArguments;
  st.pRes = pResults;
  // A caller that reads no sensitivity is spared them where they cannot fail.
  st.bSkipSensitivities = (reads & ER_SENSITIVITIES) == 0u;

  // Step 4: a bond without a coupon needs no frequency; it runs semi-annual.
  if (arg.iCouponsPerAnnum == 0 && arg.dCoupon == 0.0) arg.iCouponsPerAnnum = 2;

  // Steps 5 to 8: the fields every instrument needs.
  if (!IsAllowedCouponFrequency(arg.iCouponsPerAnnum)) {
    SetStatus("D;6;%d", arg.iCouponsPerAnnum);
    return 0;
  }
  if (!IsAllowedMoneyMarketBasis(arg.iMMKTDaysPerAnnum)) {
    SetStatus("D;7;%d", arg.iMMKTDaysPerAnnum);
    return 0;
  }
  if (CalDateIsInvalid(arg.DT_ValueDate)) {
    SetStatus("D;8");
    return 0;
  }
  if (CalDateIsInvalid(arg.DT_MaturityDate)) {
    SetStatus("D;9");
    return 0;
  }

  // Step 9: the driving value (a value that is not a number fails too):
  // no yield below the lowest the kernel prices, and no price either.
  if (!(arg.dDrivingValue >= kLowestYield)) {
    SetStatus("D;3;%d", arg.dDrivingValue);
    return 0;
  }

  // Step 10: the driving type names the slot that receives the value.
  double *slot = arg.PT_DrivingValueType >= PT_AIBD_YIELD && arg.PT_DrivingValueType <= PT_DIRTY_PRICE
                     ? BondResultSlot(res, arg.PT_DrivingValueType)
                     : nullptr;
  if (slot == nullptr) {
    SetStatus("D;3;%d", arg.PT_DrivingValueType);
    return 0;
  }
  *slot = arg.dDrivingValue;

  // Step 11: schedule and instrument values.
  int failed = SetUpInstrument();

  // Step 12: the driving family. The set-up has written everything the
  // pricing kernel reads; no later stage changes it.
  if (failed == 0) {
    const PricingKernel k = PricingKernelFor(st);
    const bool yieldDriven = arg.PT_DrivingValueType == PT_AIBD_YIELD ||
                             arg.PT_DrivingValueType == PT_SEMI_ANNUAL_YIELD;
    bool slopeTaken = true;
    failed = yieldDriven ? RunYieldDriven(st, k, arg, res, reads, slopeTaken)
                         : RunPriceDriven(st, k);

    // Step 13: the other conventions.
    if (failed == 0) failed = FillOtherYields(st, k, arg.PT_DrivingValueType, reads, slopeTaken);
  }

  // Step 14: the coupon adjustment, on every run that got this far.
  res.dCouponAdjustment = st.dCouponAdjustment;

  // Step 15: outcome.
  if (failed != 0) return 0;
  SetStatus("OK;0");
  return 1;
}

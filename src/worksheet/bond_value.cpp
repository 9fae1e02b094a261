// Single-value bond functions: argument conversion, engine run, result by return type.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "engine/engine.h"
#include "engine/pricing.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"

namespace {

constexpr int kBondInputCount = 18;
// dDuration .. dConvexityGainSA, the slots that the sensitivities fill.
constexpr int kFirstSensitivitySlot = 9;
constexpr int kLastSensitivitySlot = 17;

// The yield elasticity of the clean price: y x dDollarDuration / dCleanPrice,
// with y the AIBD yield restated at coupon frequency when the CPA argument
// asks for more than one coupon a year. A zero-coupon bond's CPA 0 runs in
// the engine as 2, yet its yield is left annual here.
double YieldElasticity(const BondResults &r, double CPA) {
  double y = r.dAIBDYield;
  if (CPA > 1.0) y = AnnualToPeriodic(r.dAIBDYield, TruncateToInt32(CPA));
  double e = y * r.dDollarDuration;
  if (r.dCleanPrice != 0.0) e /= r.dCleanPrice;
  return e;
}

// The semi-annual yield that the first run's dirty price gives under
// accrual type 4, every other argument as the first run left it.
double SemiAnnualYieldActAct() {
  BondArguments &arg = ModuleBondArguments();
  BondResults &res = ModuleBondResults();
  arg.dDrivingValue = res.dDirtyPrice;
  arg.PT_DrivingValueType = PT_DIRTY_PRICE;
  arg.AT_TypeOfAccrual = 4;
  if (CalculateBondFor(&arg, &res, ER_NONE) == 0) return 0.0;
  return res.dSemiAnnualYield;
}

// Return type 26. When the final cash flow lies beyond the current period,
// the date the bond runs to, exactly as the caller gave it.
double RedemptionDateValue(const BondResults &r, const BondArguments &arg, double MAT_DATE,
                           double CALL_DATE) {
  if (!CalDateIsInvalid(r.DT_RedemptionDate)) return CalDateToSerial(r.DT_RedemptionDate);
  return CalDateIsInvalid(arg.DT_CallDate) ? MAT_DATE : CALL_DATE;
}

// The result of an exported single-value function: return type 27 reports
// the status of the call that has just run.
double WithStatus(int16_t RET_TYPE, double value) {
  return RET_TYPE == RT_STATUS ? static_cast<double>(LastStatus()) : value;
}

}  // namespace

bool AcceptFiniteResult(double value) {
  if (std::isfinite(value)) return true;
  SetStatus(std::isnan(value) ? "FP;0" : "FP;3");
  return false;
}

bool AcceptFiniteRangeResult() {
  RangeResultArray &out = ModuleRangeResult();
  // One pass without a call per cell: x - x is 0 for every finite x and NaN
  // for infinities and NaNs, and NaN survives the sums. Two independent sums
  // over the cells in pairs, which the compiler packs two to an instruction.
  // (BondResultValues writes the same test into its own pass over the cells:
  // through a shared helper it costs the full row 3 instructions more.)
  static_assert(kRangeCells == 31, "the pairs below cover cells 0 to 29, then cell 30");
  const double *v = out.values;
  double any0 = 0.0;
  double any1 = 0.0;
  for (int k = 0; k < 30; k += 2) {
    any0 += v[k] - v[k];
    any1 += v[k + 1] - v[k + 1];
  }
  if (any0 + any1 + (v[30] - v[30]) == 0.0) return true;
  for (int k = 0; k < kRangeCells; ++k) {
    if (k == RT_STATUS || AcceptFiniteResult(out.values[k])) continue;
    for (double &cell : out.values) cell = 0.0;
    return false;
  }
  return true;
}

BondInputs PlainBondInputs(double VALUE_DATE, double CPA, double COUPON, double MAT_DATE,
                           double REDEM_PRICE, double ACC_TYPE) {
  BondInputs in{};
  in.VALUE_DATE = VALUE_DATE;
  in.CPA = CPA;
  in.COUPON = COUPON;
  in.MAT_DATE = MAT_DATE;
  in.REDEM_PRICE = REDEM_PRICE;
  in.ACC_TYPE = ACC_TYPE;
  in.INST_TYPE = IT_PLAIN;
  in.MMKT_DPA = 360.0;
  return in;
}

bool BondInputsFromArray(const FpArray *array, BondInputs &in) {
  if (array == nullptr || FpCellCount(array) < kBondInputCount) return false;
  const double *v = FpValues(array);
  in = BondInputs{v[0],  v[1],  v[2],  v[3],  v[4],  v[5],  v[6],  v[7],  v[8],
                  v[9],  v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]};
  return true;
}

double BondResultValue(int iReturnType, const BondInputs &in, const BondResults &r) {
  if (iReturnType >= 0 && iReturnType < kResultSlots) return *BondResultSlot(r, iReturnType);
  switch (iReturnType) {
    case RT_PREV_COUPON_DATE: return CalDateToSerial(r.DT_PrevCouponDate);
    case RT_NEXT_COUPON_DATE: return CalDateToSerial(r.DT_NextCouponDate);
    case RT_ACCRUED_DAYS: return r.iAccruedDays;
    case RT_DAYS_TO_NEXT_COUPON: return r.iDaysToNextCoupon;
    case RT_DAYS_PER_ANNUM: return r.iDaysPerAnnum;
    case RT_ACTUAL_ACCRUED_DAYS: return r.iActualAccruedDays;
    case RT_ACTUAL_DAYS_TO_NEXT_COUPON: return r.iActualDaysToNextCoupon;
    case RT_COUPONS_LEFT: return r.iCouponsLeft;
    case RT_REDEMPTION_DATE:
      return RedemptionDateValue(r, ModuleBondArguments(), in.MAT_DATE, in.CALL_DATE);
    case RT_STATUS: return static_cast<double>(LastStatus());
    case RT_YIELD_ELASTICITY: return YieldElasticity(r, in.CPA);
    case RT_COUPON_ADJUSTMENT: return r.dCouponAdjustment;
    case RT_ACCRUED_INTEREST: return r.dDirtyPrice - r.dCleanPrice;
    default: return 0.0;
  }
}

// 315 instructions a row below 31 BondResultValue calls (scaling/10y); equality: BondRange.EveryColumnEqualsTheSingleValueOfItsReturnType
bool BondResultValues(double *cells, double CPA, double MAT_DATE, double CALL_DATE,
                      const BondArguments &arg, const BondResults &r) {
  // Slots 0 to 17 lead the record in slot order (records.h asserts it):
  // one block copy, then the finite test of AcceptFiniteRangeResult on them.
  static_assert(kResultSlots % 2 == 0, "the slots are tested in pairs");
  std::memcpy(cells, &r, kResultSlots * sizeof(double));
  double any0 = 0.0;
  double any1 = 0.0;
  for (int k = 0; k < kResultSlots; k += 2) {
    any0 += cells[k] - cells[k];
    any1 += cells[k + 1] - cells[k + 1];
  }
  cells[RT_PREV_COUPON_DATE] = CalDateToSerial(r.DT_PrevCouponDate);
  cells[RT_NEXT_COUPON_DATE] = CalDateToSerial(r.DT_NextCouponDate);
  cells[RT_ACCRUED_DAYS] = r.iAccruedDays;
  cells[RT_DAYS_TO_NEXT_COUPON] = r.iDaysToNextCoupon;
  cells[RT_DAYS_PER_ANNUM] = r.iDaysPerAnnum;
  cells[RT_ACTUAL_ACCRUED_DAYS] = r.iActualAccruedDays;
  cells[RT_ACTUAL_DAYS_TO_NEXT_COUPON] = r.iActualDaysToNextCoupon;
  cells[RT_COUPONS_LEFT] = r.iCouponsLeft;
  const double redemption = RedemptionDateValue(r, arg, MAT_DATE, CALL_DATE);
  cells[RT_REDEMPTION_DATE] = redemption;
  cells[RT_STATUS] = static_cast<double>(LastStatus());
  const double elasticity = YieldElasticity(r, CPA);
  cells[RT_YIELD_ELASTICITY] = elasticity;
  cells[RT_COUPON_ADJUSTMENT] = r.dCouponAdjustment;
  const double accrued = r.dDirtyPrice - r.dCleanPrice;
  cells[RT_ACCRUED_INTEREST] = accrued;
  // Cells 18 to 25 and 27 are whole numbers converted from 32-bit counts and
  // day numbers (a coupon date's time of day is 0), finite by construction.
  // The redemption date is a serial of the caller's or the business-day
  // roll's; it is tested with the others all the same.
  return any0 + any1 + (redemption - redemption) + (elasticity - elasticity) +
             (r.dCouponAdjustment - r.dCouponAdjustment) + (accrued - accrued) ==
         0.0;
}

// What the engine must compute for one return type beyond what every run
// fills: the elasticity reads the dollar duration; type 31 reads only the
// semi-annual yield of a second run.
unsigned EngineReadsOf(int iReturnType) {
  if (iReturnType >= kFirstSensitivitySlot && iReturnType <= kLastSensitivitySlot)
    return ER_SENSITIVITIES;
  switch (iReturnType) {
    case RT_YIELD_ELASTICITY: return ER_SENSITIVITIES;
    case PT_MMKT_YIELD: return ER_MMKT_YIELD;
    case PT_SIMPLE_YIELD: return ER_SIMPLE_YIELD;
    case PT_CURRENT_YIELD: return ER_CURRENT_YIELD;
    case PT_MMKT_CURRENT_YIELD: return ER_MMKT_CURRENT_YIELD;
    default: return ER_NONE;
  }
}

double ComputeBondValue(int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
                        const BondInputs &in) {
  // Step 1: the argument record, filled completely.
  FillBondArguments(DRIVE_TYPE, DRIVE_VALUE, in);

  // Step 2: the engine run; its failure status stays recorded. It computes
  // what this return type reads (and whatever may fail).
  const unsigned reads = EngineReadsOf(RET_TYPE);
  if (CalculateBondFor(&ModuleBondArguments(), &ModuleBondResults(), reads) == 0) return 0.0;

  // Step 3: the requested value. A bad return type is reported only now,
  // so that an engine failure keeps its own status.
  if (RET_TYPE == RT_STATUS) return 0.0;
  if (RET_TYPE < 0 || RET_TYPE > kLastReturnType) {
    SetStatus("D;2;%d", RET_TYPE);
    return 0.0;
  }
  const double value = RET_TYPE == RT_SEMI_ANNUAL_YIELD_ACT_ACT
                           ? SemiAnnualYieldActAct()
                           : BondResultValue(RET_TYPE, in, ModuleBondResults());
  return AcceptFiniteResult(value) ? value : 0.0;
}

double BELVANE_CALL KVB_YC_STRAIGHT(int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
                                    double VALUE_DATE, double CPA, double COUPON,
                                    double MAT_DATE, double REDEM_PRICE, double ACC_TYPE) {
  const BondInputs in = PlainBondInputs(VALUE_DATE, CPA, COUPON, MAT_DATE, REDEM_PRICE, ACC_TYPE);
  return WithStatus(RET_TYPE, ComputeBondValue(RET_TYPE, DRIVE_TYPE, DRIVE_VALUE, in));
}

double BELVANE_CALL KVB_YC_OMNIVAR(int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
                                   FpArray *ARRAY) {
  BondInputs in{};
  if (!BondInputsFromArray(ARRAY, in)) {
    SetStatus("IF;0");
    return WithStatus(RET_TYPE, 0.0);
  }
  return WithStatus(RET_TYPE, ComputeBondValue(RET_TYPE, DRIVE_TYPE, DRIVE_VALUE, in));
}

double BELVANE_CALL KVB_YC_OMNIVAR2(int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
                                    double VALUE_DATE, double CPA, double COUPON,
                                    double MAT_DATE, double REDEM_PRICE, double ACC_TYPE,
                                    double INST_TYPE, double MMKT_DPA, double CALL_DATE,
                                    double CALL_PRICE, double INT_ST_DATE, double TYPE_INT_ST,
                                    double INT_END_DATE, double END_DATE, double TRADE_DATE,
                                    double FRN_SHORT, double FRN_LONG, double FRN_MARGIN) {
  const BondInputs in{VALUE_DATE,  CPA,        COUPON,      MAT_DATE,     REDEM_PRICE,
                      ACC_TYPE,    INST_TYPE,  MMKT_DPA,    CALL_DATE,    CALL_PRICE,
                      INT_ST_DATE, TYPE_INT_ST, INT_END_DATE, END_DATE,   TRADE_DATE,
                      FRN_SHORT,   FRN_LONG,   FRN_MARGIN};
  return WithStatus(RET_TYPE, ComputeBondValue(RET_TYPE, DRIVE_TYPE, DRIVE_VALUE, in));
}

// The coupon schedule around one date: the coupon period that holds it, the
// coupons left to maturity, day counts, year basis, accrued interest, the
// adjustment of irregular first coupons and ex-dividend trading, the final
// payment date, and the two time fractions the pricing kernel discounts with.
//
// The schedule is never stored as a list: coupon dates lie every
// 12 / iCouponsPerAnnum months back from the maturity date under the
// month-end rule, and only the two dates around the given date are found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/records.h"

// The two time fractions to the end of the current period: mmkt = An /
// (MDPA / n) and accrual = Dn / (Y / n); when the period starts after the
// date (Aa or Da negative, ex-dividend) one whole period plus the days from
// the date to that start. MDPA and n come from the bond's arguments.
struct PeriodFractions {
  double mmkt;     // dMMKTPeriodsToNext
  double accrual;  // dPeriodsToNext
};
PeriodFractions PeriodsToNext(const BondArguments &arg, int An, int Aa, int Dn, int Da, int Y);

// The coupon period that holds one date, as the schedule finds it: the
// schedule fields of the result record and the working-state values that
// belong to the date. The first nine fields lie in the order of their
// fields in BondResults, so that applying a period copies them as a block.
struct CouponPeriod {
  CalDate prev;        // DT_PrevCouponDate: the period's start
  CalDate next;        // DT_NextCouponDate: its end
  int32_t Da;          // iAccruedDays
  int32_t Dn;          // iDaysToNextCoupon
  int32_t Y;           // iDaysPerAnnum
  int32_t Aa;          // iActualAccruedDays
  int32_t An;          // iActualDaysToNextCoupon
  int32_t N;           // iCouponsLeft
  CalDate redemption;  // DT_RedemptionDate: the final payment date, null while coupons remain
  double accrued;      // dAccruedInterest
  double adjustment;   // dCouponAdjustment
  PeriodFractions periodsToNext;
};

// A period with nothing found yet: both coupon dates null, the redemption
// date a copy of DT_EndDate, every count and amount 0.
CouponPeriod EmptyCouponPeriod(const BondArguments &arg);

// Places `valueDate` in the schedule of the bond `arg` and gives back the
// period that holds it in `period`. With useRedemptionDate set it also
// manages the redemption date and measures a final period to it. Requires a
// real maturity date and an allowed coupon frequency. Returns 0 on success,
// 1 on failure after recording a status; `period` then holds what was found
// before the failure (the dates and counts when the date is past the next
// coupon date, else nothing) and writes nothing else.
int BuildCouponSchedule(const BondArguments &arg, const CalDate &valueDate, bool useRedemptionDate,
                        CouponPeriod &period);

// Makes `period` the schedule of the run in `st`: writes the schedule fields
// of pRes and dMMKTPeriodsToNext, dPeriodsToNext, dAccruedInterest and
// dCouponAdjustment from it, and clears the rest of the working state
// (except pArg, pRes, dAnnualCoupon and dRedemptionAmount) and slots 9 to 17.
// In line: the set-up applies a period on every run.
inline void ApplyCouponPeriod(EngineState &st, const CouponPeriod &p) {
  // dAnnualCoupon and dRedemptionAmount survive: the set-up writes them
  // after its last schedule run.
  st.dMMKTPeriodsToNext = p.periodsToNext.mmkt;
  st.dPeriodsToNext = p.periodsToNext.accrual;
  st.dPriceDerivative = 0.0;
  st.dRedemptionInstalments = 0.0;
  st.dAccruedInterest = p.accrued;
  st.dCouponAdjustment = p.adjustment;
  st.dMMKTCallFraction = 0.0;
  st.dCallAccrued = 0.0;
  st.dCallFraction = 0.0;

  BondResults &res = *st.pRes;
  res.dDuration = 0.0;
  res.dModifiedDuration = 0.0;
  res.dDollarDuration = 0.0;
  res.dModifiedDurationSA = 0.0;
  res.dDollarDurationSA = 0.0;
  res.dConvexity = 0.0;
  res.dConvexityGain = 0.0;
  res.dConvexitySA = 0.0;
  res.dConvexityGainSA = 0.0;
  // DT_PrevCouponDate to DT_RedemptionDate, in one block.
  static_assert(offsetof(CouponPeriod, redemption) - offsetof(CouponPeriod, prev) ==
                offsetof(BondResults, DT_RedemptionDate) - offsetof(BondResults, DT_PrevCouponDate));
  static_assert(offsetof(CouponPeriod, Da) - offsetof(CouponPeriod, prev) ==
                offsetof(BondResults, iAccruedDays) - offsetof(BondResults, DT_PrevCouponDate));
  static_assert(offsetof(CouponPeriod, N) - offsetof(CouponPeriod, prev) ==
                offsetof(BondResults, iCouponsLeft) - offsetof(BondResults, DT_PrevCouponDate));
  std::memcpy(&res.DT_PrevCouponDate, &p.prev,
              offsetof(CouponPeriod, redemption) + sizeof(CalDate) - offsetof(CouponPeriod, prev));
}

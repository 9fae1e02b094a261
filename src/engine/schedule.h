// The coupon schedule around one date: the coupon period that holds it, the
// coupons left to maturity, day counts, year basis, accrued interest, the
// adjustment of irregular first coupons and ex-dividend trading, the final
// payment date, and the two time fractions the pricing kernel discounts with.
//
// The schedule is never stored as a list: coupon dates lie every
// 12 / iCouponsPerAnnum months back from the maturity date under the
// month-end rule, and only the two dates around the given date are found.
#pragma once

#include "engine/records.h"

// Places `valueDate` in the schedule of the bond in pArg, writing the
// schedule fields of pRes and dMMKTPeriodsToNext, dPeriodsToNext,
// dAccruedInterest and dCouponAdjustment. With bUseRedemptionDate set it also
// manages DT_RedemptionDate and measures a final period to it.
// Requires pArg and pRes set, a real maturity date and an allowed coupon
// frequency. Starts by clearing the engine's working state (all but pArg,
// pRes, dAnnualCoupon and dRedemptionAmount) and the schedule fields of pRes:
// slots 9 to 17, the six counts, both coupon dates (null), and
// DT_RedemptionDate (a copy of DT_EndDate). Returns 0 on success, 1 on
// failure after recording a status.
int BuildCouponSchedule(const CalDate &valueDate, int bUseRedemptionDate);

// Sets the two time fractions of EngineState from days to the end of the
// current period: dMMKTPeriodsToNext = An / (MDPA / n) and dPeriodsToNext =
// Dn / (Y / n); when the period starts after the date (Aa or Da negative,
// ex-dividend) one whole period plus the days from the date to that start.
// MDPA and n come from pArg.
void SetPeriodsToNext(int An, int Aa, int Dn, int Da, int Y);

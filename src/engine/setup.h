// Instrument set-up: pricing to the call, the call-date, trade-date and
// value-date schedules and the checks between them, and the values that
// depend on the instrument type (coupon amount, repayment, instalments,
// current-coupon adjustment, an annuity's level payment).
#pragma once

#include "engine/records.h"

// The first stage of every engine run. Reads pArg, writes the schedule
// fields of pRes and completes EngineState. Returns 0 on success, 1 on
// failure after recording a status.
int SetUpInstrument();

// The cash flows of the bond as the last successful set-up fixed them, for
// callers that lay them out as dated payments.
struct BondCashFlowTerms {
  int m;              // coupons a year the engine ran with
  int N;              // coupons left (to the call, when priced to it)
  double coupon;      // each regular coupon, Ca / m
  double principal;   // the final repayment with the interest accrued to a call, R + Ac
  double K;           // equal instalments of the principal with the last coupons
  double A;           // the adjustment of the next coupon
  bool pricedToCall;  // the principal is repaid on the call date
  double annuityRate; // an annuity's rate a period, Cpn / m / 100; 0 for other types
};
BondCashFlowTerms CashFlowTermsOf(const EngineState &st);

// The dated payments of a bond as the engine prices it, shared by the true
// yield and the forward price, and the sorted holiday calendar that both roll
// payment days with.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/records.h"
#include "engine/setup.h"
#include "worksheet/cashflow.h"

// Releases working memory taken with ::operator new(size, std::nothrow).
struct WorkingMemoryRelease {
  void operator()(int32_t *p) const noexcept;
};
using WorkingDays = std::unique_ptr<int32_t[], WorkingMemoryRelease>;

// One call's holiday list, sorted once: every listed cell within the
// calendar's window [firstDay, lastDay] truncated toward zero, and the listed
// days merged, together with the weekend days that lie between them, into
// runs of consecutive non-business days [runStart[i], runEnd[i]], ascending
// and disjoint. `source` is the list it was made from.
struct HolidayCalendar {
  WorkingDays store;  // the working array that holds both columns
  const int32_t *runStart = nullptr;
  const int32_t *runEnd = nullptr;
  int64_t runs = 0;
  const FpArray *source = nullptr;
  int64_t firstDay = 0;
  int64_t lastDay = 0;
};

// Sorts the cells of `holidays` (null: none) whose days lie in [firstDay,
// lastDay] into `calendar`: one pass selects them, and only they are sorted,
// so that a long list (a date column selected by mistake) costs O(h) for h
// cells plus O(w log w) for the w days in the window. Rolling only ever
// moves forward, so a day before firstDay is never tested. Returns false,
// with "D;0;%s" recorded, when the working memory cannot be obtained; never
// throws.
bool MakeHolidayCalendar(const FpArray *holidays, int64_t firstDay, int64_t lastDay,
                         HolidayCalendar &calendar);

// The first serial day on or after `day` that is neither a Saturday or Sunday
// (in the remainder rule of IsNonBusinessDay) nor a listed day: the same day
// that RollPastNonBusinessDays gives for the list the calendar was made from,
// for every day from its `firstDay` on whose roll ends within the window, in
// O(log runs). Days beyond the 32-bit serial range are returned unmoved.
int64_t RollInCalendar(int64_t day, const HolidayCalendar &calendar);

// RollInCalendar(day) for any day from the calendar's firstDay on, exactly as
// a calendar of the whole list would give it: a roll that ends past the
// window (every day from `day` to lastDay is a non-business day) is repeated
// on the calendar remade over every listed day from firstDay on, which then
// replaces it. Returns false, with the status of MakeHolidayCalendar, when
// that calendar cannot be made.
bool RollInWindow(int64_t &day, HolidayCalendar &calendar);

// The payments of a bond as the engine priced it in the run that has just
// succeeded, one per payment date in ascending order:
// - coupon dates every 12 / iCouponsPerAnnum months back from the last one
//   (the maturity, or the last coupon date on or before a call the engine
//   honours), on the maturity's day under the month-end rule, the first at
//   DT_NextCouponDate; a zero-coupon bond steps as the engine ran it;
// - each coupon dAnnualCoupon / iCouponsPerAnnum on the principal still
//   outstanding, the coupon adjustment with the first;
// - the principal dRedemptionAmount, plus the interest accrued to a call
//   beyond the current period, in dRedemptionInstalments equal parts with the
//   last coupons, or in one payment on the date the engine prices to:
//   END_DATE or the call date when the final payment falls in the current
//   period, the call date for a call beyond it.
struct PaymentPlan {
  CalDate maturity;     // M, the anchor of every coupon date
  CalDate first;        // the first payment date
  CalDate call;         // the separate payment date of a call between coupon dates
  int step = 0;         // months between coupon dates
  int64_t N = 0;        // coupons left
  int64_t rows = 0;     // payments: N, or N + 1 with a separate call payment
  int64_t monthsBackOfLast = 0;  // of the last coupon date, from M
  double K = 1.0;       // equal instalments of the principal
  double coupon = 0.0;  // Ca / m
  double principal = 0.0;  // R + Ac
  double A = 0.0;       // coupon adjustment, with the first payment
  double annuityRate = 0.0;  // an annuity's level payments' rate a period; 0 otherwise
  bool separateCall = false;
};

// Fills `plan` after a successful engine run from its dates (`arg`, the
// schedule in `res`) and the cash-flow terms the set-up fixed. False, with
// "D;1;%s" recorded, when the engine's flows cannot be represented as dated
// payments: several instalments each discounted over a call period (a
// callable instalment bond called between coupon dates), or coupon dates out
// of order.
bool MakePaymentPlan(const BondArguments &arg, const BondResults &res,
                     const BondCashFlowTerms &terms, PaymentPlan &plan);

// Payment i (0-based, below plan.rows): its scheduled (unrolled) serial date
// and its amount per 100 nominal.
void PaymentAt(const PaymentPlan &plan, int64_t i, double &date, double &amount);

// Column 1 of a payment array: the scheduled serial date; column 2: the
// amount per 100 nominal.
inline constexpr int kScheduleDate = 0;
inline constexpr int kScheduleAmount = 1;

// All payments of the plan as an n x 2 array. Null, with a status recorded,
// when there are more than the host's 65535 rows ("D;1;%s") or memory is
// short ("D;0;%s").
FpArrayPtr PaymentArray(const PaymentPlan &plan);

// The share of the principal still outstanding after the first `paid`
// payments of the plan: 1 for a bullet bond, the instalments not yet repaid
// for an instalment bond, the balance of the level payments for an annuity.
double PrincipalOutstandingAfter(int64_t paid, const PaymentPlan &plan);

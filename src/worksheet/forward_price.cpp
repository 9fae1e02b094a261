// Forward clean price of a bond financed at a repo rate, and the money-market carry.
#include <cmath>
#include <cstdint>

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "dates/day_count.h"
#include "engine/engine.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/payment_schedule.h"

namespace {

// Beyond this many days the carry compounds whole 365-day years.
constexpr double kSimpleCarryDays = 370.0;

// The days past the forward date that the holiday calendar covers at first.
constexpr int64_t kRollWindowDays = 7;

}  // namespace

double MoneyMarketDiscount(double amount, double days, double rate, double basis) {
  // Step 1: no time, or no usable day basis, leaves the amount as it is.
  if (days == 0.0 || !(basis >= 1.0)) return amount;

  // Step 2: the rate as a fraction.
  const double r = rate / 100.0;

  // Steps 3 and 4: the accumulation factor f over |t| days.
  const double t = std::fabs(days);
  double f;
  if (t > kSimpleCarryDays) {
    // Whole years at the annual equivalent r x 365 / B, the rest simple.
    const double y = t / 365.0;
    const double k = std::trunc(y);
    const double annual = r * 365.0 / basis;
    // A whole power: std::pow forms it exactly where the exp(z ln b) form
    // of the engine's fractional powers would round.
    f = std::pow(1.0 + annual, k) * (1.0 + (y - k) * annual);
  } else {
    f = 1.0 + r * t / basis;
  }

  // Step 5: accumulate over negative days, discount over positive ones.
  if (days < 0.0) return amount * f;
  return f == 0.0 ? 0.0 : amount / f;
}

double BELVANE_CALL KVB_FORWARD_PRICE(double FORWARD_VD, double REPO_RATE, int16_t DRIVE_TYPE,
                                      double DRIVE_VALUE, double VALUE_DATE, double CPA,
                                      double COUPON, double MAT_DATE, double REDEM_PRICE,
                                      double ACC_TYPE, double INST_TYPE, double MMKT_DPA,
                                      double CALL_DATE, double CALL_PRICE, double INT_ST_DATE,
                                      double TYPE_INT_ST, double INT_END_DATE, double END_DATE,
                                      double TRADE_DATE, double FRN_SHORT, double FRN_LONG,
                                      double FRN_MARGIN, FpArray *HOLS) {
  // Step 1: the forward date must lie in [VALUE_DATE, MAT_DATE); written so
  // that a NaN anywhere fails.
  if (!(FORWARD_VD < MAT_DATE) || !(FORWARD_VD >= VALUE_DATE)) {
    SetStatus("D;1;%s", "FORWARD_VD");
    return 0.0;
  }

  // Step 2: the repo day basis.
  const double basis = MMKT_DPA == 0.0 ? 360.0 : MMKT_DPA;

  // Step 3: today's bond calculation.
  BondInputs in{VALUE_DATE,  CPA,        COUPON,      MAT_DATE,     REDEM_PRICE,
                ACC_TYPE,    INST_TYPE,  basis,       CALL_DATE,    CALL_PRICE,
                INT_ST_DATE, TYPE_INT_ST, INT_END_DATE, END_DATE,   TRADE_DATE,
                FRN_SHORT,   FRN_LONG,   FRN_MARGIN};
  // It computes what the carry reads: the prices and the schedule (and
  // whatever may fail).
  FillBondArguments(DRIVE_TYPE, DRIVE_VALUE, in);
  BondArguments &arg = ModuleBondArguments();
  BondResults &res = ModuleBondResults();
  if (CalculateBondFor(&arg, &res, ER_NONE) == 0) return 0.0;

  // Step 4: the dirty price and the payments as the engine priced them, the
  // same schedule as the true yield's.
  double F = res.dDirtyPrice;
  const EngineState &st = ModuleEngineState();
  PaymentPlan plan;
  if (!MakePaymentPlan(arg, res, CashFlowTermsOf(st), plan)) return 0.0;
  const double forwardDay = std::trunc(FORWARD_VD);

  // Step 5: today's dirty price carried to the forward date.
  const double g = MoneyMarketDiscount(1.0, forwardDay - std::trunc(VALUE_DATE), REPO_RATE, basis);
  if (g == 0.0) {
    SetStatus("C;2;%s", "REPO_RATE");
    return 0.0;
  }
  F = F / g;

  // Step 6: each payment due up to the forward date (by its scheduled date)
  // is carried from its payment day to the forward date and taken off. The
  // holiday list is sorted only once a payment has to be rolled, and then
  // only its days from that payment to a week past the forward date, where
  // the rolls of those payments end unless holidays fill that week (a roll
  // past it is redone on the whole list).
  const bool rolling = HolidayRollingOn(HOLS);
  HolidayCalendar calendar;
  bool calendarMade = false;
  int64_t paid = 0;
  for (; paid < plan.rows; ++paid) {
    double d = 0.0;
    double amount = 0.0;
    PaymentAt(plan, paid, d, amount);
    if (d > FORWARD_VD) break;
    int64_t s = static_cast<int64_t>(d);
    if (rolling) {
      if (!calendarMade) {
        const int64_t windowEnd = static_cast<int64_t>(forwardDay) + kRollWindowDays;
        if (!MakeHolidayCalendar(HOLS, s, windowEnd, calendar)) return 0.0;
        calendarMade = true;
      }
      if (!RollInWindow(s, calendar)) return 0.0;
    }
    const double h = MoneyMarketDiscount(1.0, forwardDay - static_cast<double>(s), REPO_RATE, basis);
    if (h == 0.0) {
      SetStatus("C;2;%s", "REPO_RATE");
      return 0.0;
    }
    F = F - amount / h;
  }

  // Step 7: per 100 of the principal still outstanding on the forward date,
  // which is how the engine values the bond on that day (an instalment bond
  // or an annuity has repaid part of it by then).
  const double outstanding = PrincipalOutstandingAfter(paid, plan);
  if (outstanding != 1.0) {
    if (!(outstanding > 0.0)) {
      SetStatus("C;1");
      return 0.0;
    }
    F = F / outstanding;
  }

  // Step 8: the clean price that the forward dirty price gives on the
  // forward date.
  in.VALUE_DATE = FORWARD_VD;
  // A zero-coupon bond's CPA below 1 is given as 1 coupon a year here.
  if (TruncateToInt32(CPA) < 1) in.CPA = ScheduleCouponsPerAnnum(CPA);
  return ComputeBondValue(static_cast<int16_t>(PT_CLEAN_PRICE),
                          static_cast<int16_t>(PT_DIRTY_PRICE), F, in);
}

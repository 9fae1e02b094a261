// True yield of a bond paid on actual business days, and the weekend-and-holiday test.
#include <cmath>
#include <cstdint>
#include <limits>

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "dates/day_count.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"
#include "worksheet/cashflow.h"
#include "worksheet/payment_schedule.h"

namespace {

// Days after the final date by which the rolled last payment may fall.
constexpr double kFinalDateWindow = 7.0;

// Dated flows: years from the value date on an actual/365 basis.
constexpr double kDaysPerYear = 365.0;

}  // namespace

int IsNonBusinessDay(int32_t day, const FpArray *holidays) {
  // Serial numbers that leave remainder 0 are Saturdays (1 January 2000 is
  // 36526), remainder 1 Sundays.
  const int32_t r = day % 7;
  if (r == 0 || r == 1) return 1;
  const double *cells = holidays == nullptr ? nullptr : FpValues(holidays);
  // A holiday counts for the whole day of its integer part: for a positive
  // day d, trunc(x) == d exactly when d <= x < d + 1, which is tested
  // without a call per cell since every tested day scans the whole list.
  const double d = static_cast<double>(day);
  if (day > 0) {
    const double next = d + 1.0;
    for (int64_t i = FpCellCount(holidays) - 1; i >= 0; --i) {
      if (cells[i] >= d && cells[i] < next) return 1;
    }
    return 0;
  }
  for (int64_t i = FpCellCount(holidays) - 1; i >= 0; --i) {
    if (std::trunc(cells[i]) == d) return 1;
  }
  return 0;
}

bool HolidayRollingOn(const FpArray *holidays) {
  return !(FpCellCount(holidays) == 1 && FpValues(holidays)[0] < 0.0);
}

int64_t RollPastNonBusinessDays(int64_t day, const FpArray *holidays) {
  while (day >= std::numeric_limits<int32_t>::min() && day < std::numeric_limits<int32_t>::max() &&
         IsNonBusinessDay(static_cast<int32_t>(day), holidays)) {
    ++day;
  }
  return day;
}

int32_t ScheduleCouponsPerAnnum(double CPA) {
  const int32_t n = TruncateToInt32(CPA);
  return n < 1 ? 1 : n;
}

double BELVANE_CALL KVB_TRUE_YIELD(int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE,
                                   double CPA, double COUPON, double MAT_DATE, double REDEM_PRICE,
                                   double ACC_TYPE, double INST_TYPE, double MMKT_DPA,
                                   double CALL_DATE, double CALL_PRICE, double INT_ST_DATE,
                                   double TYPE_INT_ST, double INT_END_DATE, double END_DATE,
                                   double TRADE_DATE, double FRN_SHORT, double FRN_LONG,
                                   double FRN_MARGIN, FpArray *HOLS) {
  // Step 1: the bond calculation; nothing to roll after it failed.
  const BondInputs in{VALUE_DATE,  CPA,        COUPON,      MAT_DATE,     REDEM_PRICE,
                      ACC_TYPE,    INST_TYPE,  MMKT_DPA,    CALL_DATE,    CALL_PRICE,
                      INT_ST_DATE, TYPE_INT_ST, INT_END_DATE, END_DATE,   TRADE_DATE,
                      FRN_SHORT,   FRN_LONG,   FRN_MARGIN};
  const double *cells = FpValues(ComputeBondRange(DRIVE_TYPE, DRIVE_VALUE, in));
  if (cells[RT_STATUS] != 0.0) return 0.0;

  // Step 2: the dirty price, and the payments as the engine has just priced
  // them: its coupon frequency, coupons on the principal outstanding,
  // instalments, the level payment of an annuity, the adjustment of the
  // first coupon, and the principal on the date the engine prices to.
  const double P = cells[PT_DIRTY_PRICE];
  PaymentPlan plan;
  if (!MakePaymentPlan(ModuleBondArguments(), ModuleBondResults(),
                       CashFlowTermsOf(ModuleEngineState()), plan)) {
    return 0.0;
  }
  FpArrayPtr flows = PaymentArray(plan);
  if (!flows) return 0.0;
  const int64_t n = flows->rows;
  double *row = FpValues(flows.get());

  // Step 3: semi-annual yield for a semi-annual bond, else annual.
  const int16_t returnType = CPA == 2.0 ? 1 : 0;

  // Step 4: each payment on its business day, unless rolling is switched
  // off. Only the listed days from the first payment to the end of the
  // final payment's window are sorted, once, so that a long list costs a
  // pass over its cells and not a sort of them or a scan for every day
  // tested; a roll that runs past that window (which fails the call below
  // whenever the final payment's does) is redone on the whole list.
  const double finalDate = row[2 * (n - 1) + kScheduleDate];
  if (HolidayRollingOn(HOLS)) {
    HolidayCalendar calendar;
    const int64_t windowEnd = static_cast<int64_t>(finalDate) + static_cast<int64_t>(kFinalDateWindow);
    if (!MakeHolidayCalendar(HOLS, static_cast<int64_t>(row[kScheduleDate]), windowEnd, calendar)) {
      return 0.0;
    }
    for (int64_t i = 0; i < n; ++i) {
      double &d = row[2 * i + kScheduleDate];
      const int64_t s = static_cast<int64_t>(d);
      int64_t rolled = s;
      if (!RollInWindow(rolled, calendar)) return 0.0;
      if (rolled != s) d = static_cast<double>(rolled);
    }
  }

  // Step 5: the rolled final payment must stay within a week of its date.
  const double lastPaid = row[2 * (n - 1) + kScheduleDate];
  if (lastPaid < finalDate || lastPaid > finalDate + kFinalDateWindow) {
    SetStatus("D;1;%s", "HOLS: final payment rolled more than 7 days");
    return 0.0;
  }

  // Step 6: the dated cash flows solved for the yield whose present value
  // is the dirty price, times (payment date - VALUE_DATE) / 365, as
  // KVB_YC_CF solves them; its status is the call's. The results it
  // reports are held to be finite numbers as that function holds them.
  const FpArrayPtr times = CashFlowColumn(flows.get(), 1, VALUE_DATE, kDaysPerYear);
  const FpArrayPtr amounts = CashFlowColumn(flows.get(), 2, 0.0, 1.0);
  if (!times || !amounts) {
    SetStatus("D;0;%s", "cash-flow working array");
    return 0.0;
  }
  BondResults &R = ModuleBondResults();
  if (!CashFlowYields(PT_DIRTY_PRICE, P, times.get(), amounts.get(), &R)) return 0.0;
  for (int slot = 0; slot <= 13; ++slot) {
    if (slot >= 3 && slot <= 6) continue;
    if (!AcceptFiniteResult(*BondResultSlot(R, slot))) return 0.0;
  }
  const double y = *BondResultSlot(R, returnType);
  return y == 0.0 ? 0.0 : y;
}

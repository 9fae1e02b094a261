// True yield of a bond paid on actual business days, and the weekend-and-holiday test.
#include <cmath>
#include <cstdint>
#include <limits>

#include "belvane/belvane.h"
#include "dates/caldate.h"
#include "dates/day_count.h"
#include "engine/records.h"
#include "worksheet/bond_functions.h"
#include "worksheet/cashflow.h"

namespace {

// Days after the final date by which the rolled last payment may fall.
constexpr double kFinalDateWindow = 7.0;

// The host's array format counts rows in 16 bits.
constexpr int64_t kMaxArrayRows = 65535;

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
  // Step 1: the bond calculation.
  const BondInputs in{VALUE_DATE,  CPA,        COUPON,      MAT_DATE,     REDEM_PRICE,
                      ACC_TYPE,    INST_TYPE,  MMKT_DPA,    CALL_DATE,    CALL_PRICE,
                      INT_ST_DATE, TYPE_INT_ST, INT_END_DATE, END_DATE,   TRADE_DATE,
                      FRN_SHORT,   FRN_LONG,   FRN_MARGIN};
  const double *cells = FpValues(ComputeBondRange(DRIVE_TYPE, DRIVE_VALUE, in));

  // Step 2: the final cash flow goes to the call when a call date was given
  // (judged as the engine judged it: a serial below 1 is no date).
  const bool called = !CalDateIsInvalid(ModuleBondArguments().DT_CallDate);
  const double finalDate = called ? CALL_DATE : MAT_DATE;
  const double finalAmount = called ? CALL_PRICE : REDEM_PRICE;

  // Step 3: nothing to roll after a failed bond calculation.
  if (cells[RT_STATUS] != 0.0) return 0.0;

  // Step 4: price and schedule from the range result.
  const double P = cells[PT_DIRTY_PRICE];
  const int64_t n = static_cast<int64_t>(cells[RT_COUPONS_LEFT] + 0.00001);
  const double a = cells[RT_COUPON_ADJUSTMENT];
  CalDate current = CalDateInvalid();
  CalDateFromSerial(current, cells[RT_NEXT_COUPON_DATE]);
  const CalDate maturity = ModuleBondArguments().DT_MaturityDate;

  // Step 5: rolling, unless switched off.
  const bool rolling = HolidayRollingOn(HOLS);

  // Step 6: semi-annual yield for a semi-annual bond, else annual. A CPA
  // below 1 (zero-coupon bonds) is stepped and paid yearly.
  const int16_t returnType = CPA == 2.0 ? 1 : 0;
  const int32_t cpa = ScheduleCouponsPerAnnum(CPA);

  // Step 7: the month step.
  const int32_t m = 12 / cpa;
  if (m < 1) return 0.0;

  // Step 8: a bond with no coupon left has no schedule. More rows than the
  // host's array can count cannot be handed to the cash-flow solve.
  if (n < 1 || n > kMaxArrayRows || CalDateIsInvalid(current)) return 0.0;

  // Step 9: one row (payment date, amount) per coupon, on its business day.
  FpArrayPtr flows = NewFpArray(static_cast<int>(n), 2);
  if (!flows) return 0.0;
  double *row = FpValues(flows.get());
  const double coupon = COUPON / cpa;
  for (int64_t i = 0; i < n; ++i) {
    const double d = CalDateToSerial(current);
    double paid = d;
    if (rolling) {
      const int64_t s = static_cast<int64_t>(d);
      const int64_t rolled = RollPastNonBusinessDays(s, HOLS);
      if (rolled != s) paid = static_cast<double>(rolled);
    }
    row[2 * i] = paid;
    row[2 * i + 1] = coupon;
    // The next date steps from the scheduled date, not the rolled one.
    CalDateAddMonths(current, m, current, maturity);
  }

  // Step 10: redemption with the last coupon, the odd-coupon adjustment with
  // the first.
  row[2 * (n - 1) + 1] += finalAmount;
  row[1] += a;

  // Step 11: the rolled schedule must end on the final date or within a week
  // after it.
  const double lastPaid = row[2 * (n - 1)];
  if (lastPaid < finalDate || lastPaid > finalDate + kFinalDateWindow) return 0.0;

  // Step 12: the dated cash flows solved for the yield whose present value
  // is the dirty price, times (payment date - VALUE_DATE) / 365.
  return KVB_YC_CF(returnType, static_cast<int16_t>(PT_DIRTY_PRICE), P, flows.get(), VALUE_DATE);
}

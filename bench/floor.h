// The floor: a minimal implementation of the full analytics row of a regular bond, the yardstick of the engine's cost.
#pragma once

namespace bench {

// A regular fixed-coupon bullet bond on the 30/360 bond basis (ACC_TYPE 1):
// coupons every 12 / cpa months back from the maturity, the money-market
// yield on 360 days a year, no call, no odd period, no holidays. Dates are
// spreadsheet serial numbers.
struct FloorBond {
  double value_date = 0;
  int cpa = 2;  // 1, 2, 4 or 12
  double coupon = 0;
  double maturity = 0;
  double redemption = 100;
};

// The 31 cells of the range function's row (in its order: the yields, the
// prices, the sensitivities, the dates and days, the status, the
// elasticity, the coupon adjustment and the accrued interest) from the clean
// price, written the plain way: Newton on the yield at coupon frequency,
// a secant solve for the money-market yield, closed forms for the rest, and
// the engine's own short series for log1p, exp and expm1. Returns false,
// with the cells unset, when a solve does not converge.
bool FloorRowFromClean(const FloorBond &bond, double clean, double cells[31]);

// The dirty price at the AIBD (annual) yield: one price and its conversion.
double FloorDirtyFromAibd(const FloorBond &bond, double aibd);

}  // namespace bench

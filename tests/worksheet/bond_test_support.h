// The bond shared by the bond worksheet tests, and worksheet ranges built in code.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "belvane/belvane.h"
#include "worksheet/bond_functions.h"
#include "worksheet/cashflow.h"

// A 6 % bond paying twice a year on 15 June and 15 December, maturing on
// 15 June 2005, valued on 15 March 2000 on the 30E/360 basis: 90 of 180 days
// accrued (1.5 of interest), 11 coupons left, half a period to the next.
inline constexpr double kValueDate = 36600.0;   // Wednesday 15 March 2000
inline constexpr double kMaturity = 38518.0;    // Wednesday 15 June 2005
inline constexpr double kPrevCoupon = 36509.0;  // Wednesday 15 December 1999
inline constexpr double kNextCoupon = 36692.0;  // Thursday 15 June 2000

inline BondInputs SemiAnnualBond() {
  return PlainBondInputs(kValueDate, 2.0, 6.0, kMaturity, 100.0, 0.0);
}

inline double Omnivar2(int16_t ret, int16_t driveType, double driveValue, const BondInputs &b) {
  return KVB_YC_OMNIVAR2(ret, driveType, driveValue, b.VALUE_DATE, b.CPA, b.COUPON, b.MAT_DATE,
                         b.REDEM_PRICE, b.ACC_TYPE, b.INST_TYPE, b.MMKT_DPA, b.CALL_DATE,
                         b.CALL_PRICE, b.INT_ST_DATE, b.TYPE_INT_ST, b.INT_END_DATE, b.END_DATE,
                         b.TRADE_DATE, b.FRN_SHORT, b.FRN_LONG, b.FRN_MARGIN);
}

inline FpArray *Omn2Range(int16_t driveType, double driveValue, const BondInputs &b) {
  return KVB_YC_OMN2_RANGE(driveType, driveValue, b.VALUE_DATE, b.CPA, b.COUPON, b.MAT_DATE,
                           b.REDEM_PRICE, b.ACC_TYPE, b.INST_TYPE, b.MMKT_DPA, b.CALL_DATE,
                           b.CALL_PRICE, b.INT_ST_DATE, b.TYPE_INT_ST, b.INT_END_DATE,
                           b.END_DATE, b.TRADE_DATE, b.FRN_SHORT, b.FRN_LONG, b.FRN_MARGIN);
}

// A worksheet range of the given shape holding `values` in storage order
// (cells beyond them stay 0).
inline FpArrayPtr MakeRange(int rows, int columns, std::initializer_list<double> values) {
  FpArrayPtr range = NewFpArray(rows, columns);
  double *cell = FpValues(range.get());
  for (double v : values) *cell++ = v;
  return range;
}

// The 18 bond values in storage order in a range of the given shape; any
// further cells hold 9999, which the functions must ignore.
inline FpArrayPtr BondRange(int rows, int columns, const BondInputs &b) {
  FpArrayPtr range = NewFpArray(rows, columns);
  const double values[18] = {b.VALUE_DATE,  b.CPA,         b.COUPON,       b.MAT_DATE,
                             b.REDEM_PRICE, b.ACC_TYPE,    b.INST_TYPE,    b.MMKT_DPA,
                             b.CALL_DATE,   b.CALL_PRICE,  b.INT_ST_DATE,  b.TYPE_INT_ST,
                             b.INT_END_DATE, b.END_DATE,   b.TRADE_DATE,   b.FRN_SHORT,
                             b.FRN_LONG,    b.FRN_MARGIN};
  double *cell = FpValues(range.get());
  const int64_t cells = FpCellCount(range.get());
  for (int64_t i = 0; i < cells; ++i) cell[i] = i < 18 ? values[i] : 9999.0;
  return range;
}

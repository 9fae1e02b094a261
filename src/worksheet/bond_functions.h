// Drivers of the bond worksheet functions, shared by the single-value, range,
// true-yield and forward-price functions.
#pragma once

#include <cstdint>

#include "engine/records.h"

// The 18 bond arguments after the driving value, as the worksheet passes
// them (dates as serial numbers, codes as doubles).
struct BondInputs {
  double VALUE_DATE, CPA, COUPON, MAT_DATE, REDEM_PRICE, ACC_TYPE, INST_TYPE, MMKT_DPA,
      CALL_DATE, CALL_PRICE, INT_ST_DATE, TYPE_INT_ST, INT_END_DATE, END_DATE, TRADE_DATE,
      FRN_SHORT, FRN_LONG, FRN_MARGIN;
};

// Fills the module's BondArguments from worksheet values: serials below 1
// become the null date, codes are truncated toward zero, MMKT_DPA 0 is 360.
void FillBondArguments(int16_t DRIVE_TYPE, double DRIVE_VALUE, const BondInputs &in);

// Runs the engine on the module's records and returns the value of RET_TYPE
// (0..31); 0 on failure with the status recorded.
double ComputeBondValue(int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
                        const BondInputs &in);

// Runs the engine once and copies every result into the module's range
// result (1 x 31, cell 27 the status, zeros on failure). Returns its address.
FpArray *ComputeBondRange(int16_t DRIVE_TYPE, double DRIVE_VALUE, const BondInputs &in);

// 1 when the serial day is a Saturday or Sunday or equals (after truncation)
// a listed holiday; `holidays` may be null.
int IsNonBusinessDay(int32_t day, const FpArray *holidays);

// The amount discounted over `days` at `rate` percent on a `basis`-day year
// (accumulated when days are negative); whole 365-day years compound beyond
// 370 days.
double MoneyMarketDiscount(double amount, double days, double rate, double basis);

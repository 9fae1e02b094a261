// Drivers of the bond worksheet functions, shared by the single-value, range,
// true-yield and forward-price functions.
#pragma once

#include <cstdint>
#include <limits>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "dates/caldate.h"
#include "engine/records.h"

// The 18 bond arguments after the driving value, as the worksheet passes
// them (dates as serial numbers, codes as doubles).
struct BondInputs {
  double VALUE_DATE, CPA, COUPON, MAT_DATE, REDEM_PRICE, ACC_TYPE, INST_TYPE, MMKT_DPA,
      CALL_DATE, CALL_PRICE, INT_ST_DATE, TYPE_INT_ST, INT_END_DATE, END_DATE, TRADE_DATE,
      FRN_SHORT, FRN_LONG, FRN_MARGIN;
};

// A worksheet code or count as an integer, truncated toward zero. Values
// beyond the 32-bit range saturate and a NaN gives INT32_MIN, so that no
// outside double reaches an undefined conversion; the engine rejects both
// extremes wherever the field has a list of allowed values.
inline int32_t TruncateToInt32(double v) {
#if defined(__SSE2__) || defined(_M_X64)
  // The processor's truncating conversion gives INT32_MIN for every value
  // that does not fit and for a NaN: one conversion and one test for the
  // codes and counts that do fit, the sign only for the rest.
  const int32_t i = _mm_cvttsd_si32(_mm_set_sd(v));
  if (i != std::numeric_limits<int32_t>::min()) return i;
  return v >= 2147483648.0 ? std::numeric_limits<int32_t>::max()
                           : std::numeric_limits<int32_t>::min();
#else
  // The cast is defined only when the truncated value fits; a NaN fails
  // both comparisons.
  if (v < 2147483648.0 && v > -2147483649.0) return static_cast<int32_t>(v);
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return std::numeric_limits<int32_t>::min();
#endif
}

// The plain bond of KVB_YC_STRAIGHT and KVB_YC_STR_RANGE: instrument type 4,
// a 360-day money-market basis and no call, interest dates, end date, trade
// date or floating-rate data.
BondInputs PlainBondInputs(double VALUE_DATE, double CPA, double COUPON, double MAT_DATE,
                           double REDEM_PRICE, double ACC_TYPE);

// The safety net of every exported calculation: a result that is not a
// finite number is a failure, never a value with status 0. Returns true for
// a finite value; otherwise records "FP;0" (not a number) or "FP;3" (an
// infinity) and returns false, and the caller returns zeros as after any
// other failure.
bool AcceptFiniteResult(double value);

// The same for the cells of the module's range result other than the status:
// after a non-finite cell every cell becomes 0 and the status is recorded.
// Returns true when all were finite.
bool AcceptFiniteRangeResult();

// Reads the 18 bond arguments from the first 18 values of a worksheet array
// in storage order, whatever its shape. False, leaving `in` untouched, when
// the array is missing or holds fewer than 18 values.
bool BondInputsFromArray(const FpArray *array, BondInputs &in);

// The value of return type 0..30 taken from `results`, the calling thread's
// result record after a successful engine run on `in` (27 gives LastStatus);
// 0 for any other type. The single-value functions read their result here.
double BondResultValue(int iReturnType, const BondInputs &in, const BondResults &results);

// All 31 values at once, cell k holding BondResultValue(k, in, results), in
// one pass over the calling thread's records of the run (`arguments` and
// `results`, which the caller has at hand): the range functions' form. It
// takes the three arguments that cells read (CPA, MAT_DATE and CALL_DATE of
// `in`) by value, so that the range entry points need not gather all 18.
// Returns true when every cell is a finite number; false calls for
// AcceptFiniteRangeResult, which finds the first cell that is not.
bool BondResultValues(double *cells, double CPA, double MAT_DATE, double CALL_DATE,
                      const BondArguments &arguments, const BondResults &results);

// What an engine run for return type iReturnType must compute beyond what
// every run fills (EngineReads of engine/engine.h): CalculateBondFor with it
// gives that type's value and the status of a full run.
unsigned EngineReadsOf(int iReturnType);

namespace bond_functions_detail {

// A serial number as the engine's date: below 1 (or not a number) is the
// null date. The weekday stays unknown; only the business-day roll sets it.
// The null date is written here, so that the dates a call leaves out (most
// of them) cost no conversion; CalDateFromSerial gives it for them as well.
inline void SetDateFromSerial(CalDate &date, double serial) {
  date = CalDateInvalid();
  if (serial >= 1.0) CalDateFromSerial(date, serial);
}

}  // namespace bond_functions_detail

// Fills the module's BondArguments from worksheet values: serials below 1
// become the null date, codes are truncated toward zero, MMKT_DPA 0 is 360.
// Inline, so that an entry point taking its arguments one by one writes them
// into the record without gathering them first.
inline void FillBondArguments(int16_t DRIVE_TYPE, double DRIVE_VALUE, const BondInputs &in) {
  using bond_functions_detail::SetDateFromSerial;
  BondArguments &arg = ModuleBondArguments();
  // Every field is written, in declaration order, so nothing carries over
  // from an earlier call without clearing the record first.
  SetDateFromSerial(arg.DT_ValueDate, in.VALUE_DATE);
  arg.iCouponsPerAnnum = TruncateToInt32(in.CPA);
  arg.dCoupon = in.COUPON;
  SetDateFromSerial(arg.DT_MaturityDate, in.MAT_DATE);
  arg.dRedemptionPrice = in.REDEM_PRICE;
  arg.AT_TypeOfAccrual = TruncateToInt32(in.ACC_TYPE);
  arg.IT_TypeOfInstrument = TruncateToInt32(in.INST_TYPE);
  arg.iMMKTDaysPerAnnum = TruncateToInt32(in.MMKT_DPA == 0.0 ? 360.0 : in.MMKT_DPA);
  arg.dDrivingValue = DRIVE_VALUE;
  arg.PT_DrivingValueType = DRIVE_TYPE;
  SetDateFromSerial(arg.DT_CallDate, in.CALL_DATE);
  arg.dCallPrice = in.CALL_PRICE;
  SetDateFromSerial(arg.DT_IntStartDate, in.INT_ST_DATE);
  arg.iTypeOfIntStart = TruncateToInt32(in.TYPE_INT_ST);
  SetDateFromSerial(arg.DT_IntEndDate, in.INT_END_DATE);
  SetDateFromSerial(arg.DT_EndDate, in.END_DATE);
  SetDateFromSerial(arg.DT_TradeDate, in.TRADE_DATE);
  arg.dFRNShortRate = in.FRN_SHORT;
  arg.dFRNLongRate = in.FRN_LONG;
  arg.dFRNMargin = in.FRN_MARGIN;
}

// Runs the engine on the module's records and returns the value of RET_TYPE
// (0..31); 0 on failure with the status recorded.
double ComputeBondValue(int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
                        const BondInputs &in);

// Runs the engine once and copies every result into the module's range
// result (1 x 31, cell 27 the status, zeros on failure). Returns its address.
FpArray *ComputeBondRange(int16_t DRIVE_TYPE, double DRIVE_VALUE, const BondInputs &in);

// 1 when the serial day is a Saturday or Sunday or equals (after truncation)
// a listed holiday; `holidays` may be null. A scan of the list: the true
// yield and the forward price roll with the sorted HolidayCalendar instead.
int IsNonBusinessDay(int32_t day, const FpArray *holidays);

// False only for the holiday list that switches rolling off: exactly one
// cell holding a negative number. A missing list leaves rolling on.
bool HolidayRollingOn(const FpArray *holidays);

// The first serial day on or after `day` that is not a non-business day.
// Days beyond the 32-bit serial range are returned unmoved.
int64_t RollPastNonBusinessDays(int64_t day, const FpArray *holidays);

// CPA truncated, with anything below 1 (a zero-coupon bond's CPA 0, or a
// fraction such as 0.5) taken as 1: the coupons per year of the forward
// price's clean-price run on the forward date. (The payment schedules of the
// true yield and the forward price step as the engine ran the bond.)
int32_t ScheduleCouponsPerAnnum(double CPA);

// The amount discounted over `days` at `rate` percent on a `basis`-day year
// (accumulated when days are negative); whole 365-day years compound beyond
// 370 days.
double MoneyMarketDiscount(double amount, double days, double rate, double basis);

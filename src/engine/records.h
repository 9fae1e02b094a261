// The bond records: the description of one bond (BondArguments), the results
// of one engine run (BondResults), the engine's working state (EngineState)
// and the one 31-cell result array of the range functions (RangeResult).
//
// Each thread has its own instance of each, reached through the Module...()
// functions below, so that calculations on different threads never meet.
// Every worksheet call overwrites the calling thread's records; nothing in
// them survives a call in a way that a caller may rely on.
//
// Units: rates and yields in percent per annum, prices per 100 nominal,
// durations in years.
#pragma once

#include <cstddef>
#include <cstdint>

#include "belvane/belvane.h"
#include "dates/caldate.h"

struct BondArguments {
  CalDate DT_ValueDate;         // settlement date; must not be null
  int32_t iCouponsPerAnnum;     // 1, 2, 3, 4, 6, 12 (0 with a zero coupon means 2)
  double dCoupon;               // annual coupon rate, percent of nominal
  CalDate DT_MaturityDate;      // must not be null
  double dRedemptionPrice;      // repaid at maturity, per 100 nominal
  int32_t AT_TypeOfAccrual;     // accrual (day-count) type
  int32_t IT_TypeOfInstrument;  // 0 FRN .. 5 callable instalment bond; 4 plain bond
  int32_t iMMKTDaysPerAnnum;    // money-market basis: 360, 365 or 366
  double dDrivingValue;         // the one known value; at least -99.9
  int32_t PT_DrivingValueType;  // result slot of the driving value, 0..8
  CalDate DT_CallDate;          // null when not callable
  double dCallPrice;
  CalDate DT_IntStartDate;      // explicit interest period start, or null
  int32_t iTypeOfIntStart;      // 1 long first, 2 short first, 3 ex-dividend, 4 explicit
  CalDate DT_IntEndDate;        // explicit interest period end, or null
  CalDate DT_EndDate;           // date of the final cash flow when in the current period
  CalDate DT_TradeDate;         // needed by accrual type 5
  double dFRNShortRate;         // floating-rate notes: current short rate
  double dFRNLongRate;          // floating-rate notes: long rate for later coupons
  double dFRNMargin;            // floating-rate notes: margin over the long rate
};

// Result slots 0 to 17 come first, in slot order; the slot number is also
// the return type that selects it and the column of the range result.
struct BondResults {
  double dAIBDYield;            // 0  annual compounding
  double dSemiAnnualYield;      // 1
  double dMMKTYield;            // 2
  double dSimpleYield;          // 3
  double dCurrentYield;         // 4
  double dMMKTCurrentYield;     // 5
  double dDiscountYield;        // 6
  double dCleanPrice;           // 7
  double dDirtyPrice;           // 8
  double dDuration;             // 9  Macaulay, years
  double dModifiedDuration;     // 10
  double dDollarDuration;       // 11
  double dModifiedDurationSA;   // 12
  double dDollarDurationSA;     // 13
  double dConvexity;            // 14
  double dConvexityGain;        // 15
  double dConvexitySA;          // 16
  double dConvexityGainSA;      // 17
  CalDate DT_PrevCouponDate;    // 18 start of the interest period holding the value date
  CalDate DT_NextCouponDate;    // 19 its end
  int32_t iAccruedDays;         // 20
  int32_t iDaysToNextCoupon;    // 21
  int32_t iDaysPerAnnum;        // 22
  int32_t iActualAccruedDays;   // 23
  int32_t iActualDaysToNextCoupon;  // 24
  int32_t iCouponsLeft;         // 25
  CalDate DT_RedemptionDate;    // 26 final cash flow date when in the current period
  double dCouponAdjustment;     // 29 next coupon minus a regular coupon
};

// Yield types: which convention a yield is quoted in.
enum YT_TypeOfYield : int {
  YT_SIMPLE = 0,
  YT_CURRENT = 1,
  YT_MMKT_CURRENT = 2,
  YT_MMKT = 3,
  YT_AIBD = 4,
};

// Driving-value types, each naming the result slot that receives the value.
enum PT_DrivingValueType : int {
  PT_AIBD_YIELD = 0,
  PT_SEMI_ANNUAL_YIELD = 1,
  PT_MMKT_YIELD = 2,
  PT_SIMPLE_YIELD = 3,
  PT_CURRENT_YIELD = 4,
  PT_MMKT_CURRENT_YIELD = 5,
  PT_DISCOUNT_YIELD = 6,
  PT_CLEAN_PRICE = 7,
  PT_DIRTY_PRICE = 8,
};

// Return types of the single-value functions (0..17 are the result slots).
enum RT_ReturnType : int {
  RT_PREV_COUPON_DATE = 18,
  RT_NEXT_COUPON_DATE = 19,
  RT_ACCRUED_DAYS = 20,
  RT_DAYS_TO_NEXT_COUPON = 21,
  RT_DAYS_PER_ANNUM = 22,
  RT_ACTUAL_ACCRUED_DAYS = 23,
  RT_ACTUAL_DAYS_TO_NEXT_COUPON = 24,
  RT_COUPONS_LEFT = 25,
  RT_REDEMPTION_DATE = 26,
  RT_STATUS = KVB_STATUS_CELL,
  RT_YIELD_ELASTICITY = 28,
  RT_COUPON_ADJUSTMENT = 29,
  RT_ACCRUED_INTEREST = 30,
  RT_SEMI_ANNUAL_YIELD_ACT_ACT = 31,
};

inline constexpr int kResultSlots = 18;   // slots 0..17 are doubles
inline constexpr int kRangeCells = KVB_RANGE_CELLS;  // cells of RangeResult
inline constexpr int kLastReturnType = KVB_LAST_RETURN_TYPE;
static_assert(kRangeCells == RT_ACCRUED_INTEREST + 1 && kLastReturnType == RT_SEMI_ANNUAL_YIELD_ACT_ACT,
              "the public header's cell constants name the return types' cells");

// The coupon frequencies a bond may have: whole months between coupons
// that divide a year.
constexpr bool IsAllowedCouponFrequency(int m) {
  return m == 1 || m == 2 || m == 3 || m == 4 || m == 6 || m == 12;
}

// Instrument types.
enum IT_TypeOfInstrument : int {
  IT_FRN = 0,
  IT_INSTALMENT = 1,
  IT_ANNUITY = 2,
  IT_MMKT_COUPON = 3,
  IT_PLAIN = 4,
  IT_CALLABLE_INSTALMENT = 5,
};

// Slots 0 to 17 are the record's first 18 doubles, in slot order: every
// field is checked, as reaching a slot by offset would otherwise take a
// moved or reordered field silently.
#define BELVANE_SLOT_AT(field, slot) (offsetof(BondResults, field) == (slot) * sizeof(double))
static_assert(BELVANE_SLOT_AT(dAIBDYield, 0) &&
                  BELVANE_SLOT_AT(dSemiAnnualYield, 1) &&
                  BELVANE_SLOT_AT(dMMKTYield, 2) &&
                  BELVANE_SLOT_AT(dSimpleYield, 3) &&
                  BELVANE_SLOT_AT(dCurrentYield, 4) &&
                  BELVANE_SLOT_AT(dMMKTCurrentYield, 5) &&
                  BELVANE_SLOT_AT(dDiscountYield, 6) &&
                  BELVANE_SLOT_AT(dCleanPrice, 7) &&
                  BELVANE_SLOT_AT(dDirtyPrice, 8) &&
                  BELVANE_SLOT_AT(dDuration, 9) &&
                  BELVANE_SLOT_AT(dModifiedDuration, 10) &&
                  BELVANE_SLOT_AT(dDollarDuration, 11) &&
                  BELVANE_SLOT_AT(dModifiedDurationSA, 12) &&
                  BELVANE_SLOT_AT(dDollarDurationSA, 13) &&
                  BELVANE_SLOT_AT(dConvexity, 14) &&
                  BELVANE_SLOT_AT(dConvexityGain, 15) &&
                  BELVANE_SLOT_AT(dConvexitySA, 16) &&
                  BELVANE_SLOT_AT(dConvexityGainSA, 17) &&
                  kResultSlots == 18,
              "result slots 0 to 17 must be the record's first 18 doubles, in slot order");
#undef BELVANE_SLOT_AT

// Result slot `iSlot` (0..17) of the record, or null outside that range.
// Inline, by offset: the engine, the range functions and the cash-flow
// functions each reach a slot by its number on every run.
inline double *BondResultSlot(BondResults &results, int iSlot) {
  if (static_cast<unsigned>(iSlot) >= static_cast<unsigned>(kResultSlots)) return nullptr;
  return reinterpret_cast<double *>(reinterpret_cast<unsigned char *>(&results) +
                                    static_cast<size_t>(iSlot) * sizeof(double));
}
inline const double *BondResultSlot(const BondResults &results, int iSlot) {
  return BondResultSlot(const_cast<BondResults &>(results), iSlot);
}

// The engine's working state, through which the stages hand intermediate
// values to one another during one run.
struct EngineState {
  BondArguments *pArg;            // the run in progress
  BondResults *pRes;
  double dMMKTPeriodsToNext;      // g: periods to the end of the current period, money-market basis
  double dPeriodsToNext;          // f: the same on the accrual basis
  double dPriceDerivative;        // minus dP/dy of the dirty price, per 1 point of yield
  double dRedemptionInstalments;  // K: equal instalments of the redemption amount
  double dAccruedInterest;        // per 100 nominal
  double dCouponAdjustment;       // A: next payment minus a regular coupon
  double dMMKTCallFraction;       // hM: call date within its period, money-market basis
  double dAnnualCoupon;           // Ca: annual amount of the regular coupons
  double dCallAccrued;            // Ac: accrued interest at the call date
  double dRedemptionAmount;       // R: final repayment
  double dCallFraction;           // h: call date within its period, accrual basis
  bool bSkipSensitivities;        // this run's caller reads none of slots 9 to 17
  bool bPricedToCall;             // the set-up prices the bond to its call date
  double dSolvedPrice;            // YT_AIBD dirty price at the yield the last solve found
};

// The range functions' result array: the host's FpArray layout with room for
// 31 doubles. Normally 1 row of 31 columns; the cash-flow functions may make
// it 31 rows of 1 column. Cell 27 always carries the status.
struct RangeResultArray {
  uint16_t rows;
  uint16_t columns;
  double values[kRangeCells];
};

static_assert(offsetof(FpArray, rows) == 0 && offsetof(FpArray, columns) == 2,
              "FpArray counts must lead the record");
static_assert(offsetof(FpArray, array) == 8, "FpArray values start 8 bytes in");
static_assert(offsetof(RangeResultArray, values) == offsetof(FpArray, array),
              "RangeResultArray must share the FpArray layout");

// The values of an FpArray, read through its published layout (the record
// declares one double but carries rows x columns of them).
inline double *FpValues(FpArray *a) {
  return reinterpret_cast<double *>(reinterpret_cast<unsigned char *>(a) + offsetof(FpArray, array));
}
inline const double *FpValues(const FpArray *a) {
  return reinterpret_cast<const double *>(reinterpret_cast<const unsigned char *>(a) +
                                          offsetof(FpArray, array));
}

// rows x columns without overflow (each count may be 65535); 0 for null.
inline int64_t FpCellCount(const FpArray *a) {
  return a == nullptr ? 0 : int64_t{a->rows} * int64_t{a->columns};
}

// Everything a calculation writes, kept together so that one per-thread
// lookup reaches it all.
struct ThreadRecords {
  BondArguments arguments;
  BondResults results;
  EngineState engine;
  RangeResultArray range;
};

namespace records_detail {

#if !defined(__ELF__)

// The Windows compiler we build with (mingw-w64 GCC) has only emulated
// thread-local storage: each thread's copy is allocated on the heap the first
// time the thread touches it and released when the thread ends. That works
// in an add-in loaded with LoadLibrary, and for threads that existed before
// the add-in was loaded, since nothing depends on the loader.
extern constinit thread_local ThreadRecords tRecords;

inline ThreadRecords &Records() { return tRecords; }

#else

// The shared library may be loaded with dlopen, where a large initial-exec
// block could exhaust the C library's small static reserve (glibc keeps
// about 1.5 KB for every library loaded later, and these records take
// nearly 900 bytes), while the general dynamic model costs a call into the
// C library on every access, which the engine makes dozens of times per
// bond (11 % more instructions per range call; TLS descriptors 5 %). So
// only a pointer lives in initial-exec storage, a load and a test per
// access; the records themselves are allocated once per thread, on its
// first calculation, and released when the thread ends. The lookup is
// inline (constinit: no per-access initialisation check), so that a
// lookup costs no call either.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ThreadRecords *tRecords;

// Allocates the calling thread's records (zeroed) on its first calculation.
ThreadRecords &NewThreadRecords();

inline ThreadRecords &Records() {
  ThreadRecords *records = tRecords;
  return records != nullptr ? *records : NewThreadRecords();
}

#endif

}  // namespace records_detail

// The calling thread's instance of each record: zeroed on the thread's first
// calculation, alive until the thread ends. A reference stays valid for as
// long, and must not be handed to another thread.
inline ThreadRecords &ModuleRecords() { return records_detail::Records(); }
inline BondArguments &ModuleBondArguments() { return records_detail::Records().arguments; }
inline BondResults &ModuleBondResults() { return records_detail::Records().results; }
inline EngineState &ModuleEngineState() { return records_detail::Records().engine; }
inline RangeResultArray &ModuleRangeResult() { return records_detail::Records().range; }

// A thread's range result seen as the host's array, for returning to the
// host: valid until the same thread's next call. Without an argument, the
// calling thread's.
inline FpArray *RangeResultAsFpArray(RangeResultArray &range) {
  return reinterpret_cast<FpArray *>(&range);
}
inline FpArray *RangeResultAsFpArray() {
  return RangeResultAsFpArray(records_detail::Records().range);
}

// Sets all 31 cells of the range result to 0, 1 row by 31 columns.
void ResetRangeResult();

// Range bond functions: every result of one engine run as a 1 x 31 array.
#include <cstdint>

#include "belvane/belvane.h"
#include "engine/engine.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"

namespace {

// The array handed back after any run, successful or not: one row, and the
// status in cell 27 so that a caller tells failure from success by it alone.
FpArray *FinishRange(RangeResultArray &out) {
  out.values[RT_STATUS] = static_cast<double>(LastStatus());
  out.rows = 1;
  out.columns = kRangeCells;
  return RangeResultAsFpArray(out);
}

// ComputeBondRange, in line in the entry points that take the arguments one
// by one, so that they reach the argument record without being gathered.
[[gnu::always_inline]] inline FpArray *RunBondRange(int16_t DRIVE_TYPE, double DRIVE_VALUE,
                                                    const BondInputs &in) {
  // Step 1: the argument record, as for the single-value functions.
  FillBondArguments(DRIVE_TYPE, DRIVE_VALUE, in);

  // Step 2: the engine run (which does not touch the range result), on the
  // thread's records looked up once here for this function's own steps.
  ThreadRecords &records = ModuleRecords();
  BondResults &res = records.results;
  const bool ok = CalculateBond(&records.arguments, &res) != 0;

  // Step 3: on success every column holds the value of its return type;
  // BondResultValues writes all 31 cells, so the zeros of a failure are
  // written only after one (FinishRange sets the shape: a cash-flow call may
  // have left a column). Its own finite test is cheaper than the full check,
  // which runs only to report a cell that failed it.
  if (ok) {
    if (!BondResultValues(records.range.values, in.CPA, in.MAT_DATE, in.CALL_DATE,
                          records.arguments, res)) {
      AcceptFiniteRangeResult();
    }
  } else {
    ResetRangeResult();
  }

  // Step 4: the status and the shape.
  return FinishRange(records.range);
}

}  // namespace

FpArray *ComputeBondRange(int16_t DRIVE_TYPE, double DRIVE_VALUE, const BondInputs &in) {
  return RunBondRange(DRIVE_TYPE, DRIVE_VALUE, in);
}

FpArray *BELVANE_CALL KVB_YC_STR_RANGE(int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE,
                                       double CPA, double COUPON, double MAT_DATE,
                                       double REDEM_PRICE, double ACC_TYPE) {
  return ComputeBondRange(DRIVE_TYPE, DRIVE_VALUE,
                          PlainBondInputs(VALUE_DATE, CPA, COUPON, MAT_DATE, REDEM_PRICE, ACC_TYPE));
}

FpArray *BELVANE_CALL KVB_YC_OMNV_RANGE(int16_t DRIVE_TYPE, double DRIVE_VALUE, FpArray *ARRAY) {
  BondInputs in{};
  if (!BondInputsFromArray(ARRAY, in)) {
    // Too few values (or no array): the engine does not run.
    SetStatus("IF;0");
    ResetRangeResult();
    return FinishRange(ModuleRangeResult());
  }
  return ComputeBondRange(DRIVE_TYPE, DRIVE_VALUE, in);
}

FpArray *BELVANE_CALL KVB_YC_OMN2_RANGE(int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE,
                                        double CPA, double COUPON, double MAT_DATE,
                                        double REDEM_PRICE, double ACC_TYPE, double INST_TYPE,
                                        double MMKT_DPA, double CALL_DATE, double CALL_PRICE,
                                        double INT_ST_DATE, double TYPE_INT_ST,
                                        double INT_END_DATE, double END_DATE, double TRADE_DATE,
                                        double FRN_SHORT, double FRN_LONG, double FRN_MARGIN) {
  const BondInputs in{VALUE_DATE,  CPA,        COUPON,      MAT_DATE,     REDEM_PRICE,
                      ACC_TYPE,    INST_TYPE,  MMKT_DPA,    CALL_DATE,    CALL_PRICE,
                      INT_ST_DATE, TYPE_INT_ST, INT_END_DATE, END_DATE,   TRADE_DATE,
                      FRN_SHORT,   FRN_LONG,   FRN_MARGIN};
  return RunBondRange(DRIVE_TYPE, DRIVE_VALUE, in);
}

// The module's single bond records and the range result array.
#include "engine/records.h"

namespace {

BondArguments gBondArguments{};
BondResults gBondResults{};
EngineState gEngineState{};
RangeResultArray gRangeResult{};

}  // namespace

double *BondResultSlot(BondResults &r, int iSlot) {
  switch (iSlot) {
    case 0: return &r.dAIBDYield;
    case 1: return &r.dSemiAnnualYield;
    case 2: return &r.dMMKTYield;
    case 3: return &r.dSimpleYield;
    case 4: return &r.dCurrentYield;
    case 5: return &r.dMMKTCurrentYield;
    case 6: return &r.dDiscountYield;
    case 7: return &r.dCleanPrice;
    case 8: return &r.dDirtyPrice;
    case 9: return &r.dDuration;
    case 10: return &r.dModifiedDuration;
    case 11: return &r.dDollarDuration;
    case 12: return &r.dModifiedDurationSA;
    case 13: return &r.dDollarDurationSA;
    case 14: return &r.dConvexity;
    case 15: return &r.dConvexityGain;
    case 16: return &r.dConvexitySA;
    case 17: return &r.dConvexityGainSA;
    default: return nullptr;
  }
}

BondArguments &ModuleBondArguments() { return gBondArguments; }
BondResults &ModuleBondResults() { return gBondResults; }
EngineState &ModuleEngineState() { return gEngineState; }
RangeResultArray &ModuleRangeResult() { return gRangeResult; }

FpArray *RangeResultAsFpArray() { return reinterpret_cast<FpArray *>(&gRangeResult); }

void ResetRangeResult() {
  gRangeResult.rows = 1;
  gRangeResult.columns = kRangeCells;
  for (double &v : gRangeResult.values) v = 0.0;
}

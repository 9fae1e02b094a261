// The bond engine's single entry: checks a bond description, stores the
// driving value and runs the stages in their fixed order.
#pragma once

#include "engine/records.h"

// Runs the engine on the two records. Returns 1 on success (status "OK;0"),
// 0 on failure (the failing check's status stays recorded). May change one
// argument field: iCouponsPerAnnum 0 with a zero coupon becomes 2.
int CalculateBond(BondArguments *pArguments, BondResults *pResults);

// What a caller of CalculateBondFor reads besides the prices, the AIBD,
// semi-annual and discount yields, the schedule fields and the status, which
// every run fills.
enum EngineReads : unsigned {
  ER_NONE = 0u,
  ER_SENSITIVITIES = 1u,       // slots 9 to 17
  ER_SIMPLE_YIELD = 2u,        // slot 3
  ER_CURRENT_YIELD = 4u,       // slot 4
  ER_MMKT_CURRENT_YIELD = 8u,  // slot 5
  ER_MMKT_YIELD = 16u,         // slot 2
  ER_ALL = 31u,
};

// CalculateBond for a caller that reads only `reads`: the same return value
// and status, and the same values of what it reads, for every input. Left
// out are only stages that cannot fail, or whose success is known without
// them, and that feed nothing it reads; their slots are 0 (the
// sensitivities, the money-market yield) or keep no value of this run.
int CalculateBondFor(BondArguments *pArguments, BondResults *pResults, unsigned reads);

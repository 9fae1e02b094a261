// The bond engine's single entry: checks a bond description, stores the
// driving value and runs the stages in their fixed order.
#pragma once

#include "engine/records.h"

// Runs the engine on the two records. Returns 1 on success (status "OK;0"),
// 0 on failure (the failing check's status stays recorded). May change one
// argument field: iCouponsPerAnnum 0 with a zero coupon becomes 2.
int CalculateBond(BondArguments *pArguments, BondResults *pResults);

// CalculateBond for a caller that reads none of the sensitivities (slots 9
// to 17) when `sensitivitiesRead` is false: the same return value, status and
// other results for every input. The sensitivities never fail and a status
// that one of their repricings records is always overwritten, by "OK;0" or
// by the later stage that fails; left out, their slots are 0.
int CalculateBondFor(BondArguments *pArguments, BondResults *pResults, bool sensitivitiesRead);

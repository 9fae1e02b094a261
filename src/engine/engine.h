// The bond engine's single entry: checks a bond description, stores the
// driving value and runs the stages in their fixed order.
#pragma once

#include "engine/records.h"

// Runs the engine on the two records. Returns 1 on success (status "OK;0"),
// 0 on failure (the failing check's status stays recorded). May change one
// argument field: iCouponsPerAnnum 0 with a zero coupon becomes 2.
int CalculateBond(BondArguments *pArguments, BondResults *pResults);

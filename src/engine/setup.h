// Instrument set-up: pricing to the call, the call-date, trade-date and
// value-date schedules and the checks between them, and the values that
// depend on the instrument type (coupon amount, repayment, instalments,
// current-coupon adjustment, an annuity's level payment).
#pragma once

#include "engine/records.h"

// The first stage of every engine run. Reads pArg, writes the schedule
// fields of pRes and completes EngineState. Returns 0 on success, 1 on
// failure after recording a status.
int SetUpInstrument();

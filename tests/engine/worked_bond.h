// The worked bond of the schedule and set-up tests, and the records the
// engine stages read it through.
#pragma once

#include <gtest/gtest.h>

#include "dates/caldate.h"
#include "engine/records.h"
#include "status/status.h"

inline constexpr StatusCode kInvalidData = 2 * 256 + 1;    // "D;1"
inline constexpr StatusCode kNoCouponsLeft = 1 * 256 + 1;  // "C;1"

inline void ExpectDate(const CalDate &date, int day, int month, int year) {
  EXPECT_EQ(date.iDay, day);
  EXPECT_EQ(date.iMonth, month);
  EXPECT_EQ(date.iYear, year);
}

// A plain bond maturing 15 June 2005 with two 6 % coupons a year, valued on
// 15 March 2000 on a 360-day money-market basis, with no call (a call price
// of 101 for the tests that give it a call date) and no irregular dates.
class WorkedBond : public ::testing::Test {
 protected:
  void SetUpWorkedBond(int accrualType) {
    arg_.DT_ValueDate = MakeDate(15, 3, 2000);
    arg_.iCouponsPerAnnum = 2;
    arg_.dCoupon = 6.0;
    arg_.DT_MaturityDate = MakeDate(15, 6, 2005);
    arg_.dRedemptionPrice = 100.0;
    arg_.AT_TypeOfAccrual = accrualType;
    arg_.IT_TypeOfInstrument = IT_PLAIN;
    arg_.iMMKTDaysPerAnnum = 360;
    arg_.DT_CallDate = CalDateInvalid();
    arg_.dCallPrice = 101.0;
    arg_.DT_IntStartDate = CalDateInvalid();
    arg_.DT_IntEndDate = CalDateInvalid();
    arg_.DT_EndDate = CalDateInvalid();
    arg_.DT_TradeDate = CalDateInvalid();
    EngineState &st = ModuleEngineState();
    st = EngineState{};
    st.pArg = &arg_;
    st.pRes = &res_;
  }

  const EngineState &State() const { return ModuleEngineState(); }

  BondArguments arg_{};
  BondResults res_{};
};

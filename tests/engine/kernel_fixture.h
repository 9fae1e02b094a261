// A bond placed directly in the engine's records, for testing the pricing,
// sensitivity and yield stages without the schedule in front of them.
#pragma once

#include <gtest/gtest.h>

#include "dates/caldate.h"
#include "engine/pricing.h"
#include "engine/records.h"

// A plain semi-annual 5 % bond with ten coupons left, half a period to the
// next one, no accrued interest, on a 360-day basis. Tests change what they
// need in the module's working state, and call the stages on State() with
// Kernel(), the pricing kernel built from it at the call.
class KernelFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    arg = BondArguments{};
    res = BondResults{};
    arg.DT_ValueDate = MakeDate(15, 3, 2000);
    arg.iCouponsPerAnnum = 2;
    arg.dCoupon = 5.0;
    arg.DT_MaturityDate = MakeDate(15, 9, 2004);
    arg.dRedemptionPrice = 100.0;
    arg.AT_TypeOfAccrual = 0;
    arg.IT_TypeOfInstrument = IT_PLAIN;
    arg.iMMKTDaysPerAnnum = 360;
    arg.PT_DrivingValueType = PT_DIRTY_PRICE;
    arg.DT_CallDate = CalDateInvalid();
    arg.DT_IntStartDate = CalDateInvalid();
    arg.DT_IntEndDate = CalDateInvalid();
    arg.DT_EndDate = CalDateInvalid();
    arg.DT_TradeDate = CalDateInvalid();
    res.DT_PrevCouponDate = CalDateInvalid();
    res.DT_NextCouponDate = CalDateInvalid();
    res.DT_RedemptionDate = CalDateInvalid();
    res.iCouponsLeft = 10;
    res.iDaysPerAnnum = 360;
    res.iDaysToNextCoupon = 90;
    res.iAccruedDays = 90;
    res.iActualDaysToNextCoupon = 92;
    res.iActualAccruedDays = 91;

    EngineState &st = ModuleEngineState();
    st = EngineState{};
    st.pArg = &arg;
    st.pRes = &res;
    st.dPeriodsToNext = 0.5;
    st.dMMKTPeriodsToNext = 92.0 / 180.0;
    st.dRedemptionInstalments = 1.0;
    st.dAnnualCoupon = 5.0;
    st.dRedemptionAmount = 100.0;
  }

  EngineState &State() { return ModuleEngineState(); }
  PricingKernel Kernel() { return PricingKernelFor(ModuleEngineState()); }

  BondArguments arg{};
  BondResults res{};
};

// The add-in's lifecycle against the stand-in host library: the shared
// scenarios that also run under Wine, and what only the Linux layer can
// arrange, such as a refused memory block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/addin.h"
#include "host/lifecycle_scenarios.h"
#include "host/platform.h"
#include "host/registration.h"
#include "host/standin/standin_host.h"
#include "host/temp_pool.h"

namespace {

const AddinEntries kEntries{xlAutoOpen, xlAutoClose,  xlAutoRegister,
                            xlAutoAdd,  xlAutoRemove, xlAddInManagerInfo};

const StandinApi kHost{StandinReset,     StandinCallCount, StandinCall,
                       StandinMenuCount, StandinCommandCount, StandinAddMenu,
                       StandinAddCommand, StandinNameCount, StandinHasName,
                       StandinOutstanding, StandinSetVersion, StandinIsThreadSafe,
                       StandinRefuseNewerRegistration};

// Counts recorded calls by their leading function number. The bar in the prefix ends the number,
// so 15 would not match "152|...". Calls through the newer interface begin with "12:" and are not
// counted here.
int CountCalls(int function) {
  const std::string prefix = std::to_string(function) + "|";
  int n = 0;
  for (int i = 0; i < StandinCallCount(); ++i)
    n += std::strncmp(StandinCall(i), prefix.c_str(), prefix.size()) == 0;
  return n;
}

class AddinLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    StandinReset();
    PlatformSetBlockFailure(PBF_NONE);
  }
  void TearDown() override { PlatformSetBlockFailure(PBF_NONE); }
};

TEST_F(AddinLifecycle, SharedScenariosPass) {
  for (int i = 0; i < kLifecycleScenarioCount; ++i) {
    SCOPED_TRACE(kLifecycleScenarios[i].name);
    StandinReset();
    ScenarioReport report;
    kLifecycleScenarios[i].run(kEntries, kHost, report);
    for (const std::string &failure : report.failures) ADD_FAILURE() << failure;
  }
}

TEST_F(AddinLifecycle, EntryPointsLeaveNoPoolRecordsOrBlocksBehind) {
  // The first byte is the length, 9 for KVB_YC_CF. The hex escape ends before K because K is not a
  // hex digit.
  char storage[] = "\x09KVB_YC_CF";
  XLOPER name{};
  name.value.text = storage;
  name.kind = xltypeStr;
  XLOPER one{};
  one.value.number = 1;
  one.kind = xltypeNum;
  xlAutoOpen();
  EXPECT_EQ(TempUsed(), 0);
  xlAutoRegister(&name);
  EXPECT_EQ(TempUsed(), 0);
  xlAddInManagerInfo(&one);
  xlAutoAdd();
  xlAutoRemove();
  xlAutoClose();
  EXPECT_EQ(TempUsed(), 0);
  EXPECT_EQ(PlatformBlocksOutstanding(), 0);
  EXPECT_EQ(StandinOutstanding(), 0);
}

TEST_F(AddinLifecycle, RefusedMenuBlockSkipsTheMenuStepsOnly) {
  for (PlatformBlockFailure failure : {PBF_ALLOC, PBF_LOCK}) {
    SCOPED_TRACE(failure == PBF_ALLOC ? "allocation refused" : "lock refused");
    StandinReset();
    PlatformSetBlockFailure(failure);
    EXPECT_EQ(xlAutoOpen(), 1);
    EXPECT_EQ(CountCalls(xlfAddMenu), 0);
    EXPECT_EQ(CountCalls(xlfAddCommand), 0);
    // The menu tests on bars 1 and 3 and the command test on bar 1 make 3.
    EXPECT_EQ(CountCalls(xlfGetBar), 3) << "the tests are still made";
    EXPECT_EQ(StandinNameCount(), 2 * kRegistrationRows) << "registration (names and aliases) is unaffected";
    EXPECT_EQ(StandinOutstanding(), 0);
    EXPECT_EQ(PlatformBlocksOutstanding(), 0) << "a block that could not be locked is freed";
    EXPECT_EQ(TempUsed(), 0);
    // Once blocks are available again the next open adds what is missing.
    PlatformSetBlockFailure(PBF_NONE);
    // No reset comes before this open, so it meets the host as the refused open left it: names
    // defined, no menu.
    xlAutoOpen();
    EXPECT_EQ(StandinMenuCount(1, "ZELK"), 1);
    EXPECT_EQ(StandinCommandCount(3, "ZELK", "ZELK BELVANE version 8 attached"), 1);
  }
}

}  // namespace

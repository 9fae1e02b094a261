// The worksheet functions called from many threads at once give, on every
// thread, exactly the answers of a single-threaded run, and what one thread
// is handed back (its range array, its status) is not touched by the others.
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <thread>
#include <vector>

#include "belvane/belvane.h"
#include "status/status.h"
#include "threads/bond_workload.h"

namespace {

constexpr int kThreads = 8;
constexpr uint64_t kBondsPerThread = 2500;

WorksheetApi LinkedApi() {
  return WorksheetApi{KVB_YC_STRAIGHT,  KVB_YC_OMNIVAR2, KVB_YC_STR_RANGE, KVB_YC_OMN2_RANGE,
                      KVB_YC_CF_RANGE, KVB_YC_CF,       KVB_TRUE_YIELD,   KVB_FORWARD_PRICE};
}

TEST(WorksheetThreads, TheWorkloadMixesSuccessesAndFailures) {
  // A workload in which every bond failed would compare zeros with zeros.
  int ok = 0, failed = 0;
  for (uint64_t i = 0; i < 400; ++i) {
    const BondCase b = MakeBondCase(i);
    const double status = Cells(KVB_YC_OMN2_RANGE(b.drive_type, b.drive_value, b.value_date, b.cpa,
                                            b.coupon, b.maturity, b.redemption, b.accrual,
                                            b.instrument, b.mmkt_dpa, b.call_date, b.call_price,
                                            0, 0, 0, 0, b.trade_date, b.frn_short, b.frn_long,
                                            b.frn_margin))[27];
    (status == 0.0 ? ok : failed) += 1;
  }
  EXPECT_GT(ok, 300);
  EXPECT_GT(failed, 10);
}

TEST(WorksheetThreads, EightThreadsGiveTheSingleThreadedAnswersBitForBit) {
  const WorksheetApi api = LinkedApi();
  // Each thread's bonds, priced first on this thread alone.
  std::vector<std::vector<double>> wanted(kThreads);
  for (int t = 0; t < kThreads; ++t) wanted[t] = PriceBonds(api, t * kBondsPerThread, kBondsPerThread);

  // Then all threads at once, released together so that their calls overlap.
  std::vector<std::vector<double>> got(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      got[t] = PriceBonds(api, t * kBondsPerThread, kBondsPerThread);
    });
  }
  for (std::thread &th : threads) th.join();

  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(FirstDifference(got[t], wanted[t]), "") << "thread " << t;
}

TEST(WorksheetThreads, ReturnedArrayAndStatusStayUntilTheSameThreadCallsAgain) {
  // Four threads each make one range call (two of them failing) and then
  // wait while four others make thousands; the first four then find their
  // arrays and statuses as they left them.
  constexpr int kHolders = 4;
  constexpr int kWorkers = 4;
  std::vector<const FpArray *> arrays(kHolders);
  std::vector<std::vector<double>> copies(kHolders);
  std::vector<StatusCode> statuses(kHolders), statuses_after(kHolders);
  std::vector<std::vector<double>> after(kHolders);
  std::latch held(kHolders + kWorkers);
  std::latch worked(kWorkers + kHolders);
  std::vector<std::thread> threads;
  for (int h = 0; h < kHolders; ++h) {
    threads.emplace_back([&, h] {
      const double cpa = h % 2 == 0 ? 2.0 : 5.0;  // 5 coupons a year fails with 518
      const FpArray *a = KVB_YC_STR_RANGE(7, 95.0 + h, 45306.0, cpa, 4.0 + h, 48000.0, 100.0, 4);
      arrays[h] = a;
      copies[h].assign(Cells(a), Cells(a) + a->rows * a->columns);
      statuses[h] = LastStatus();
      held.arrive_and_wait();
      worked.arrive_and_wait();
      after[h].assign(Cells(a), Cells(a) + a->rows * a->columns);
      statuses_after[h] = LastStatus();
    });
  }
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      held.arrive_and_wait();
      PriceBonds(LinkedApi(), 100000 + w * 500, 500);
      worked.arrive_and_wait();
    });
  }
  for (std::thread &th : threads) th.join();

  for (int h = 0; h < kHolders; ++h) {
    SCOPED_TRACE(h);
    EXPECT_EQ(statuses[h], h % 2 == 0 ? 0 : 518);
    EXPECT_EQ(statuses_after[h], statuses[h]);
    EXPECT_EQ(FirstDifference(after[h], copies[h]), "");
    for (int other = 0; other < h; ++other) EXPECT_NE(arrays[h], arrays[other]);
  }
}

}  // namespace

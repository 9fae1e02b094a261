// Tests of the irregular cash-flow functions: both input forms, every driving
// type, the yield search and its bound, the result layouts and every status.
#include "worksheet/cashflow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <new>
#include <vector>

#include "belvane/belvane.h"
#include "status/status.h"

// The next nothrow allocations can be made to fail, to reach the path on
// which a working array cannot be obtained. Disarmed it behaves as the
// standard one, so the matching delete stays the library's own.
namespace {
int gNothrowAllocationsBeforeFailure = -1;  // -1: never fail
}  // namespace

void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  if (gNothrowAllocationsBeforeFailure == 0) return nullptr;
  if (gNothrowAllocationsBeforeFailure > 0) --gNothrowAllocationsBeforeFailure;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

constexpr StatusCode kOK = kStatusOK;
constexpr StatusCode kNoYield = kStatusNoYield;      // "C;0"
constexpr StatusCode kNullPointer = kStatusNullPointer;  // "D;0"
constexpr StatusCode kBadDrivingType = kStatusBadDrivingType;  // "D;3"
constexpr StatusCode kNotEnoughInRange = kStatusNotEnoughInRange;  // "IF;0"
constexpr StatusCode kInvalidInRange = kStatusInvalidInRange;    // "IF;1"

constexpr double kJan2023 = 44927.0;  // 1 January 2023; 2023 has 365 days
constexpr double kJan2024 = 45292.0;

// A worksheet range of the given shape holding `values` in storage order.
FpArrayPtr MakeRange(int rows, int columns, std::initializer_list<double> values) {
  FpArrayPtr range = NewFpArray(rows, columns);
  double *cell = FpValues(range.get());
  for (double v : values) *cell++ = v;
  return range;
}

std::vector<double> Cells(const FpArray *a) {
  const double *v = FpValues(a);
  return std::vector<double>(v, v + FpCellCount(a));
}

StatusCode StatusCell(const FpArray *a) { return static_cast<StatusCode>(FpValues(a)[27]); }

// Every cell but the status is zero.
void ExpectZeroResult(const FpArray *a) {
  const std::vector<double> cells = Cells(a);
  ASSERT_EQ(cells.size(), 31u);
  for (int k = 0; k < 31; ++k) {
    if (k != 27) {
      EXPECT_EQ(cells[k], 0.0) << "cell " << k;
    }
  }
}

// Present value and Macaulay duration of (t, a) pairs at an annual yield,
// written out independently of the library.
double AnnualPresentValue(const std::vector<double> &t, const std::vector<double> &a, double y) {
  double pv = 0.0;
  for (std::size_t j = 0; j < t.size(); ++j) pv += a[j] / std::pow(1.0 + y / 100.0, t[j]);
  return pv;
}
double MacaulayDuration(const std::vector<double> &t, const std::vector<double> &a, double y) {
  double w = 0.0;
  for (std::size_t j = 0; j < t.size(); ++j) w += t[j] * a[j] / std::pow(1.0 + y / 100.0, t[j]);
  return w / AnnualPresentValue(t, a, y);
}

TEST(CashFlowPresentValue, OneFlowAYearAheadOfAJanuaryValueDate) {
  // 105 paid on 1 January 2024, valued on 1 January 2023 at 5 %: 105 / 1.05 = 100.
  FpArrayPtr flows = MakeRange(1, 2, {kJan2024, 105.0});
  FpArrayPtr valueDate = MakeRange(1, 1, {kJan2023});
  const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, flows.get(), valueDate.get());
  EXPECT_EQ(r->rows, 1);
  EXPECT_EQ(r->columns, 31);
  EXPECT_EQ(StatusCell(r), kOK);
  const double *c = FpValues(r);
  EXPECT_EQ(c[0], 5.0);
  EXPECT_NEAR(c[7], 100.0, 1e-9);
  EXPECT_NEAR(c[8], 100.0, 1e-9);
  EXPECT_NEAR(c[9], 1.0, 1e-12);  // one flow: its time
  // A whole year has no simple-interest fraction, so the MMKT yield is the AIBD yield.
  EXPECT_NEAR(c[2], 5.0, 1e-4);
}

TEST(CashFlowPresentValue, BothConventionsAgainstTheirFormulas) {
  FpArrayPtr times = MakeRange(3, 1, {0.5, 1.5, 2.25});
  FpArrayPtr flows = MakeRange(3, 1, {5.0, 5.0, 105.0});
  const double y = 6.0;
  const double v = 1.0 + y / 100.0;

  double S = -1.0;
  const double aibd = CashFlowPresentValue(y, &S, times.get(), flows.get(), YT_AIBD);
  EXPECT_NEAR(aibd, AnnualPresentValue({0.5, 1.5, 2.25}, {5, 5, 105}, y), 1e-10);
  const double w = 0.5 * 5 / std::pow(v, 0.5) + 1.5 * 5 / std::pow(v, 1.5) + 2.25 * 105 / std::pow(v, 2.25);
  EXPECT_NEAR(S, w / v / 100.0, 1e-12);

  // Whole years compounded, the rest of a year at simple interest; S untouched.
  S = 123.0;
  const double mmkt = CashFlowPresentValue(y, &S, times.get(), flows.get(), YT_MMKT);
  const double expected = 5 / (1 + 0.5 * y / 100) + 5 / (v * (1 + 0.5 * y / 100)) +
                          105 / (v * v * (1 + 0.25 * y / 100));
  EXPECT_NEAR(mmkt, expected, 1e-10);
  EXPECT_EQ(S, 123.0);
}

// One stream driven by each type in turn must give the same results, and
// those must match the closed forms.
TEST(CashFlowYields, EveryDrivingTypeGivesTheSameResults) {
  const std::vector<double> t = {0.5, 1.5, 2.5};
  const std::vector<double> a = {4.0, 4.0, 104.0};
  FpArrayPtr times = MakeRange(3, 1, {0.5, 1.5, 2.5});
  FpArrayPtr flows = MakeRange(3, 1, {4.0, 4.0, 104.0});
  const double y = 5.5;
  const double price = AnnualPresentValue(t, a, y);
  const double duration = MacaulayDuration(t, a, y);
  const double semiAnnual = (std::sqrt(1.0 + y / 100.0) - 1.0) * 200.0;

  // The MMKT yield from the yield-driven run is itself checked against its formula.
  ASSERT_EQ(CashFlowYields(0, y, times.get(), flows.get(), &ModuleBondResults()), 1);
  const double mmkt = ModuleBondResults().dMMKTYield;
  const double m = mmkt / 100.0;
  EXPECT_NEAR(4 / (1 + 0.5 * m) + 4 / ((1 + m) * (1 + 0.5 * m)) + 104 / ((1 + m) * (1 + m) * (1 + 0.5 * m)),
              price, 1e-4);

  struct Case {
    const char *name;
    int type;
    double value;
  };
  const Case cases[] = {
      {"AIBD yield", 0, y},       {"semi-annual yield", 1, semiAnnual}, {"MMKT yield", 2, mmkt},
      {"clean price", 7, price},  {"dirty price", 8, price},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BondResults R{};
    ASSERT_EQ(CashFlowYields(c.type, c.value, times.get(), flows.get(), &R), 1);
    EXPECT_EQ(LastStatus(), kOK);
    EXPECT_NEAR(R.dAIBDYield, y, 1e-4);
    EXPECT_NEAR(R.dSemiAnnualYield, semiAnnual, 1e-4);
    EXPECT_NEAR(R.dMMKTYield, mmkt, 1e-4);
    EXPECT_NEAR(R.dCleanPrice, price, 1e-4);
    EXPECT_EQ(R.dCleanPrice, R.dDirtyPrice);
    EXPECT_NEAR(R.dDuration, duration, 1e-5);
    EXPECT_NEAR(R.dModifiedDuration, duration / (1 + y / 100), 1e-5);
    EXPECT_NEAR(R.dDollarDuration, duration / (1 + y / 100) * price / 100, 1e-5);
    EXPECT_NEAR(R.dModifiedDurationSA, (1 + R.dSemiAnnualYield / 200) * R.dModifiedDuration, 1e-12);
    EXPECT_NEAR(R.dDollarDurationSA, (1 + R.dSemiAnnualYield / 200) * R.dDollarDuration, 1e-12);
  }
}

TEST(CashFlowYields, SemiAnnualDrivingValueRoundTrips) {
  FpArrayPtr times = MakeRange(2, 1, {1.0, 2.0});
  FpArrayPtr flows = MakeRange(2, 1, {6.0, 106.0});
  for (double s : {-50.0, 0.0, 4.0, 12.5}) {
    SCOPED_TRACE(s);
    BondResults R{};
    ASSERT_EQ(CashFlowYields(1, s, times.get(), flows.get(), &R), 1);
    EXPECT_NEAR(R.dAIBDYield, (std::pow(1 + s / 200, 2) - 1) * 100, 1e-12);
    EXPECT_NEAR(R.dSemiAnnualYield, s, 1e-12);
  }
}

TEST(CashFlowYields, CleanAndDirtyPriceGiveIdenticalArrays) {
  FpArrayPtr times = MakeRange(1, 3, {0.25, 1.25, 2.25});
  FpArrayPtr flows = MakeRange(1, 3, {3.0, 3.0, 103.0});
  const std::vector<double> clean = Cells(KVB_YC_CF_RANGE(7, 98.5, times.get(), flows.get()));
  const std::vector<double> dirty = Cells(KVB_YC_CF_RANGE(8, 98.5, times.get(), flows.get()));
  EXPECT_EQ(clean[27], 0.0);
  EXPECT_EQ(clean, dirty);
}

TEST(CashFlowYields, NegativeAmountsSolveOnANegativeSlope) {
  // A short position: the price falls as the yield falls, so the bracket
  // closes from the other side.
  FpArrayPtr times = MakeRange(2, 1, {1.0, 2.0});
  FpArrayPtr flows = MakeRange(2, 1, {-5.0, -105.0});
  BondResults R{};
  const double price = AnnualPresentValue({1, 2}, {-5, -105}, 7.0);
  ASSERT_EQ(CashFlowYields(8, price, times.get(), flows.get(), &R), 1);
  EXPECT_NEAR(R.dAIBDYield, 7.0, 1e-5);
  EXPECT_LT(R.dDollarDuration, 0.0);
  EXPECT_NEAR(R.dDuration, MacaulayDuration({1, 2}, {-5, -105}, 7.0), 1e-5);
}

TEST(CashFlowYields, RejectedInputsRecordTheirStatus) {
  FpArrayPtr three = MakeRange(3, 1, {1.0, 2.0, 3.0});
  FpArrayPtr threeAcross = MakeRange(1, 3, {5.0, 5.0, 105.0});
  FpArrayPtr four = MakeRange(4, 1, {5.0, 5.0, 5.0, 105.0});
  FpArrayPtr empty = NewFpArray(0, 0);
  struct Case {
    const char *name;
    int type;
    double value;
    const FpArray *times;
    const FpArray *flows;
    bool withResults;
    StatusCode status;
  };
  const Case cases[] = {
      {"no times", 0, 5.0, nullptr, threeAcross.get(), true, kNullPointer},
      {"no flows", 0, 5.0, three.get(), nullptr, true, kNullPointer},
      {"no result record", 0, 5.0, three.get(), threeAcross.get(), false, kNullPointer},
      {"yield below -99.9", 0, -99.91, three.get(), threeAcross.get(), true, kBadDrivingType},
      {"MMKT yield below -99.9", 2, -150.0, three.get(), threeAcross.get(), true, kBadDrivingType},
      {"yield not a number", 0, std::nan(""), three.get(), threeAcross.get(), true, kBadDrivingType},
      {"price not a number", 7, std::nan(""), three.get(), threeAcross.get(), true, kBadDrivingType},
      {"type 3", 3, 5.0, three.get(), threeAcross.get(), true, kBadDrivingType},
      {"type 6", 6, 5.0, three.get(), threeAcross.get(), true, kBadDrivingType},
      {"type 9", 9, 5.0, three.get(), threeAcross.get(), true, kBadDrivingType},
      {"type -1", -1, 5.0, three.get(), threeAcross.get(), true, kBadDrivingType},
      {"3 times against 4 flows", 0, 5.0, three.get(), four.get(), true, kNotEnoughInRange},
      {"no cells", 0, 5.0, empty.get(), empty.get(), true, kNotEnoughInRange},
      {"negative price no yield reaches", 7, -50.0, three.get(), threeAcross.get(), true, kNoYield},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetStatus("OK;0");
    BondResults R{};
    EXPECT_EQ(CashFlowYields(c.type, c.value, c.times, c.flows, c.withResults ? &R : nullptr), 0);
    EXPECT_EQ(LastStatus(), c.status);
  }
}

TEST(KvbYcCfRange, CellsThatAreNotNumbersFailInsteadOfConverging) {
  // A time, an amount or a value date that is not a finite number once made
  // every present value NaN, which the search took for a met tolerance and
  // reported with status 0. Only the flows that take part are checked: a
  // trailing blank row (amount 0) plays no part, whatever its date.
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char *name;
    std::vector<double> rows;  // date, amount
    double valueDate;
    StatusCode status;
  };
  const Case cases[] = {
      {"value date not a number", {kJan2024, 105}, nan, kInvalidInRange},
      {"value date infinite", {kJan2024, 105}, inf, kInvalidInRange},
      {"date not a number", {kJan2024, 5, nan, 105}, kJan2023, kInvalidInRange},
      {"amount infinite", {kJan2024, 5, kJan2024 + 365, inf}, kJan2023, kInvalidInRange},
      {"amount not a number", {kJan2024, nan, kJan2024 + 365, 105}, kJan2023, kInvalidInRange},
      {"trailing blank row with no date", {kJan2024, 105, nan, 0}, kJan2023, kOK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int drive : {0, 2, 7}) {
      SCOPED_TRACE(drive);
      const int rows = static_cast<int>(c.rows.size() / 2);
      FpArrayPtr flows = NewFpArray(rows, 2);
      for (std::size_t k = 0; k < c.rows.size(); ++k) FpValues(flows.get())[k] = c.rows[k];
      FpArrayPtr valueDate = MakeRange(1, 1, {c.valueDate});
      const FpArray *r = KVB_YC_CF_RANGE(drive, drive == 7 ? 95.0 : 5.0, flows.get(), valueDate.get());
      EXPECT_EQ(StatusCell(r), c.status);
      if (c.status != kOK) ExpectZeroResult(r);
      for (double cell : Cells(r)) EXPECT_TRUE(std::isfinite(cell));
    }
  }
}

TEST(KvbYcCfRange, APresentValueBeyondADoubleFailsWithZeros) {
  // Finite amounts whose sum overflows: the present value is infinite, and
  // the safety net turns it into "FP;3" with zeros.
  constexpr StatusCode kOverflow = 4 * 256 + 3;  // "FP;3"
  FpArrayPtr times = MakeRange(2, 1, {1.0, 2.0});
  FpArrayPtr flows = MakeRange(2, 1, {1e308, 1e308});
  const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, times.get(), flows.get());
  EXPECT_EQ(StatusCell(r), kOverflow);
  ExpectZeroResult(r);
}

TEST(CashFlowSolveYield, ThousandsOfYearsOfFlowsSolve) {
  // 6000 half-yearly coupons: from the start at 14 % the first Newton step
  // lands near -11 %, where the present value is 1e155, and Newton then
  // crawls back 0.03 points a trial. The bracket must take over.
  const int n = 6000;
  FpArrayPtr times = NewFpArray(n, 1);
  FpArrayPtr flows = NewFpArray(n, 1);
  std::vector<double> t(n), a(n);
  for (int j = 0; j < n; ++j) {
    t[j] = FpValues(times.get())[j] = 0.25 + 0.5 * j;
    a[j] = FpValues(flows.get())[j] = j + 1 == n ? 102.5 : 2.5;
  }
  const double price = AnnualPresentValue(t, a, 5.0);
  const FpArray *r = KVB_YC_CF_RANGE(7, price, times.get(), flows.get());
  ASSERT_EQ(StatusCell(r), kOK);
  EXPECT_NEAR(FpValues(r)[0], 5.0, 1e-6);
}

TEST(CashFlowYields, AStreamOfZerosIsWorthNothingWithoutFailing) {
  FpArrayPtr times = MakeRange(3, 1, {1.0, 2.0, 3.0});
  FpArrayPtr flows = MakeRange(3, 1, {0.0, 0.0, 0.0});
  const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, times.get(), flows.get());
  EXPECT_EQ(StatusCell(r), kOK);
  const double *c = FpValues(r);
  EXPECT_EQ(c[0], 5.0);
  EXPECT_EQ(c[7], 0.0);
  for (int k = 9; k <= 13; ++k) EXPECT_EQ(c[k], 0.0) << "cell " << k;
}

TEST(CashFlowSolveYield, UnreachablePriceStopsAfterItsEvaluations) {
  FpArrayPtr times = MakeRange(2, 1, {1.0, 2.0});
  FpArrayPtr flows = MakeRange(2, 1, {5.0, 105.0});
  double S = 0.0;

  BondResults R{};
  R.dAIBDYield = 42.0;
  EXPECT_EQ(CashFlowSolveYield(-50.0, &S, times.get(), flows.get(), &R, YT_AIBD), 0);
  EXPECT_EQ(LastStatus(), kNoYield);
  EXPECT_EQ(R.dAIBDYield, 42.0);  // a failed search stores nothing

  // The MMKT search fails the same way: a yield it did not find is no 0.
  SetStatus("OK;0");
  R.dAIBDYield = 5.0;
  R.dMMKTYield = 42.0;
  EXPECT_EQ(CashFlowSolveYield(-50.0, &S, times.get(), flows.get(), &R, YT_MMKT), 0);
  EXPECT_EQ(R.dMMKTYield, 42.0);
  EXPECT_EQ(LastStatus(), kNoYield);

  const FpArray *r = KVB_YC_CF_RANGE(7, -50.0, times.get(), flows.get());
  EXPECT_EQ(StatusCell(r), kNoYield);
  ExpectZeroResult(r);
}

TEST(CashFlowSolveYield, MMKTSearchRunsOnTheSlopeItIsGiven) {
  // For a flow at exactly one year both conventions agree; the search starts
  // from the AIBD yield and keeps the caller's AIBD slope.
  FpArrayPtr times = MakeRange(1, 1, {1.0});
  FpArrayPtr flows = MakeRange(1, 1, {110.0});
  BondResults R{};
  R.dAIBDYield = 3.0;
  double S = 0.0;
  CashFlowPresentValue(3.0, &S, times.get(), flows.get(), YT_AIBD);
  const double before = S;
  ASSERT_EQ(CashFlowSolveYield(100.0, &S, times.get(), flows.get(), &R, YT_MMKT), 1);
  EXPECT_NEAR(R.dMMKTYield, 10.0, 1e-4);
  EXPECT_EQ(S, before);
}

TEST(KvbYcCfRange, MissingArraysAreTheCallsOwnStatus) {
  FpArrayPtr a = MakeRange(1, 2, {kJan2024, 105.0});
  FpArrayPtr vd = MakeRange(1, 1, {kJan2023});
  struct Case {
    const char *name;
    FpArray *timeCF;
    FpArray *valueDate;
  };
  const Case cases[] = {
      {"no Time&CF", nullptr, vd.get()}, {"no value date", a.get(), nullptr}, {"neither", nullptr, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SetStatus("C;1");
    const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, c.timeCF, c.valueDate);
    EXPECT_EQ(r->rows, 1);
    EXPECT_EQ(StatusCell(r), kNullPointer);
    ExpectZeroResult(r);
    EXPECT_EQ(LastStatus(), kNullPointer);
  }
}

TEST(KvbYcCfRange, NegativeValueDateGivesTheSameCellsVertically) {
  FpArrayPtr a = MakeRange(3, 2, {kJan2024, 4.0, kJan2024 + 366, 4.0, kJan2024 + 731, 104.0});
  FpArrayPtr vd = MakeRange(1, 1, {kJan2023});
  FpArrayPtr negative = MakeRange(1, 1, {-kJan2023});
  const std::vector<double> across = Cells(KVB_YC_CF_RANGE(7, 101.0, a.get(), vd.get()));
  const FpArray *down = KVB_YC_CF_RANGE(7, 101.0, a.get(), negative.get());
  EXPECT_EQ(down->rows, 31);
  EXPECT_EQ(down->columns, 1);
  EXPECT_EQ(Cells(down), across);
  EXPECT_EQ(across[27], 0.0);

  // The next call starts from a horizontal array again.
  const FpArray *again = KVB_YC_CF_RANGE(7, 101.0, a.get(), vd.get());
  EXPECT_EQ(again->rows, 1);
  EXPECT_EQ(again->columns, 31);
}

TEST(KvbYcCfRange, DatedFormTakesDatesAndAmountsFromTheFirstTwoColumns) {
  // Times are days from the value date over 365, fractions of a day kept;
  // a third column is ignored.
  const double vd = kJan2023 + 0.5;
  FpArrayPtr a = MakeRange(2, 3, {kJan2023 + 182, 5.0, 999.0, kJan2024 + 182, 105.0, -999.0});
  FpArrayPtr valueDate = MakeRange(1, 1, {vd});
  const FpArray *r = KVB_YC_CF_RANGE(0, 4.0, a.get(), valueDate.get());
  EXPECT_EQ(StatusCell(r), kOK);
  const std::vector<double> t = {(kJan2023 + 182 - vd) / 365, (kJan2024 + 182 - vd) / 365};
  EXPECT_NEAR(FpValues(r)[7], AnnualPresentValue(t, {5.0, 105.0}, 4.0), 1e-10);
}

TEST(KvbYcCfRange, TrailingBlankRowsDoNotEnterTheSums) {
  // Blank rows under the flows arrive as date 0 and amount 0, some 160 years
  // before a value date in 2060: at a high yield their discount factors
  // overflow, and only dropping them keeps the results finite.
  const double vd = 58440.0;
  FpArrayPtr withBlanks = MakeRange(3, 2, {vd + 365, 105.0, 0.0, 0.0, 0.0, 0.0});
  FpArrayPtr alone = MakeRange(1, 2, {vd + 365, 105.0});
  FpArrayPtr valueDate = MakeRange(1, 1, {vd});
  const std::vector<double> expected = Cells(KVB_YC_CF_RANGE(0, 9000.0, alone.get(), valueDate.get()));
  const std::vector<double> got = Cells(KVB_YC_CF_RANGE(0, 9000.0, withBlanks.get(), valueDate.get()));
  EXPECT_EQ(expected[27], 0.0);
  EXPECT_TRUE(std::isfinite(got[11]));
  EXPECT_EQ(got, expected);
}

TEST(KvbYcCfRange, TwoRangesMatchCellByCellWhateverTheirShape) {
  FpArrayPtr timesDown = MakeRange(3, 1, {1.0, 2.0, 3.0});
  FpArrayPtr flowsAcross = MakeRange(1, 3, {5.0, 5.0, 105.0});
  FpArrayPtr flowsFour = MakeRange(1, 4, {5.0, 5.0, 105.0, 1.0});
  const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, timesDown.get(), flowsAcross.get());
  EXPECT_EQ(StatusCell(r), kOK);
  EXPECT_NEAR(FpValues(r)[7], 100.0, 1e-9);

  r = KVB_YC_CF_RANGE(0, 5.0, timesDown.get(), flowsFour.get());
  EXPECT_EQ(StatusCell(r), kNotEnoughInRange);
  ExpectZeroResult(r);
}

TEST(KvbYcCfRange, DatedArrayWithoutAnAmountColumn) {
  FpArrayPtr dates = MakeRange(3, 1, {kJan2024, kJan2024 + 366, kJan2024 + 731});
  FpArrayPtr vd = MakeRange(1, 1, {kJan2023});
  FpArrayPtr negative = MakeRange(1, 1, {-kJan2023});

  const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, dates.get(), vd.get());
  EXPECT_EQ(r->rows, 1);
  EXPECT_EQ(StatusCell(r), kNotEnoughInRange);
  EXPECT_EQ(LastStatus(), kNotEnoughInRange);
  ExpectZeroResult(r);

  r = KVB_YC_CF_RANGE(0, 5.0, dates.get(), negative.get());
  EXPECT_EQ(r->rows, 31);
  EXPECT_EQ(StatusCell(r), kNotEnoughInRange);
}

TEST(KvbYcCfRange, CellsThreeToSixStayZero) {
  // The bond engine may leave its other yields in the shared result record.
  ModuleBondResults().dSimpleYield = 7.0;
  ModuleBondResults().dDiscountYield = 7.0;
  FpArrayPtr a = MakeRange(1, 2, {kJan2024, 105.0});
  FpArrayPtr vd = MakeRange(1, 1, {kJan2023});
  const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, a.get(), vd.get());
  EXPECT_EQ(StatusCell(r), kOK);
  for (int k = 3; k <= 6; ++k) EXPECT_EQ(FpValues(r)[k], 0.0) << "cell " << k;
}

class CashFlowWorkingArrays : public ::testing::Test {
 protected:
  // The calling thread's records are made on its first calculation; they
  // exist before memory is made short, so that only the working arrays meet it.
  void SetUp() override { ResetRangeResult(); }
  void TearDown() override { gNothrowAllocationsBeforeFailure = -1; }
};

TEST_F(CashFlowWorkingArrays, ShortMemoryGivesZerosAndItsOwnStatus) {
  // Failing the second allocation shows that the first is released.
  FpArrayPtr a = MakeRange(2, 2, {kJan2024, 5.0, kJan2024 + 366, 105.0});
  FpArrayPtr vd = MakeRange(1, 1, {-kJan2023});
  for (int allowed : {0, 1}) {
    SCOPED_TRACE(allowed);
    SetStatus("C;1");
    gNothrowAllocationsBeforeFailure = allowed;
    const FpArray *r = KVB_YC_CF_RANGE(0, 5.0, a.get(), vd.get());
    gNothrowAllocationsBeforeFailure = -1;
    EXPECT_EQ(r->rows, 31);
    EXPECT_EQ(StatusCell(r), kNullPointer);
    ExpectZeroResult(r);
    EXPECT_EQ(LastStatus(), kNullPointer);
  }
}

TEST(CashFlowColumn, TakesOneColumnAndRescalesIt) {
  FpArrayPtr source = MakeRange(2, 3, {10.0, 20.0, 30.0, 40.0, 50.0, 60.0});
  struct Case {
    const char *name;
    int column;
    double origin;
    double scale;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"first column unchanged", 1, 0.0, 1.0, {10.0, 40.0}},
      {"scale 0 copies", 2, 7.0, 0.0, {20.0, 50.0}},
      {"origin and scale", 3, 20.0, 4.0, {2.5, 10.0}},
      {"origin with scale 1", 2, 5.0, 1.0, {15.0, 45.0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FpArrayPtr column = CashFlowColumn(source.get(), c.column, c.origin, c.scale);
    ASSERT_TRUE(column);
    EXPECT_EQ(column->rows, 2);
    EXPECT_EQ(column->columns, 1);
    EXPECT_EQ(Cells(column.get()), c.expected);
  }
  EXPECT_FALSE(CashFlowColumn(nullptr, 1, 0.0, 1.0));
  EXPECT_FALSE(CashFlowColumn(source.get(), 0, 0.0, 1.0));
  EXPECT_FALSE(CashFlowColumn(source.get(), 4, 0.0, 1.0));
}

TEST(KvbYcCf, ReturnTypeSelectsOneCell) {
  FpArrayPtr a = MakeRange(1, 2, {kJan2024, 105.0});
  struct Case {
    const char *name;
    int16_t returnType;
    double expected;
  };
  const Case cases[] = {
      {"AIBD yield", 0, 5.0}, {"status", 27, 0.0}, {"past the last cell", 31, 0.0}, {"negative", -1, 0.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KVB_YC_CF(c.returnType, 0, 5.0, a.get(), kJan2023), c.expected);
  }
  EXPECT_NEAR(KVB_YC_CF(7, 0, 5.0, a.get(), kJan2023), 100.0, 1e-9);

  // On failure every cell but the status reads 0.
  EXPECT_EQ(KVB_YC_CF(7, 4, 5.0, a.get(), kJan2023), 0.0);
  EXPECT_EQ(KVB_YC_CF(27, 4, 5.0, a.get(), kJan2023), kBadDrivingType);
  EXPECT_EQ(KVB_YC_CF(27, 0, 5.0, nullptr, kJan2023), kNullPointer);
}

TEST(KvbYcCf, OneRowOfTimesTakesTheValueDateAsItsAmount) {
  // A first value below 100 is a time in years, so the one-cell value date
  // becomes the only amount.
  FpArrayPtr oneTime = MakeRange(1, 1, {1.0});
  EXPECT_NEAR(KVB_YC_CF(7, 0, 5.0, oneTime.get(), 105.0), 100.0, 1e-9);

  FpArrayPtr threeTimes = MakeRange(1, 3, {0.5, 1.0, 1.5});
  EXPECT_EQ(KVB_YC_CF(27, 0, 5.0, threeTimes.get(), 105.0), kNotEnoughInRange);
}

}  // namespace

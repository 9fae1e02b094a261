// Bill equivalent yield: year length, the simple and the semi-annual branch
// and the rejected inputs; the version number and the value-access functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "belvane/belvane.h"
#include "belvane_version.h"
#include "dates/caldate.h"
#include "engine/records.h"

namespace {

constexpr double kNothingToRead = -99999999.9;

// Serial numbers of value dates whose following year has 366 and 365 days.
constexpr double k1Mar1999 = 36220.0;  // the year to 1 March 2000 holds 29 February
constexpr double k1Mar2000 = 36586.0;

double Price(double d, double days) { return 100.0 - d / 360.0 * days; }

// The simple-interest yield the short branch must give.
double SimpleYield(double d, double days, int N) { return 100.0 * d * N / (36000.0 - days * d); }

TEST(EqBondYield, WorkedExample) {
  // Discount 5 from 1 March 1999 for 90 days: N = 366.
  EXPECT_DOUBLE_EQ(KVB_EQ_BOND_YIELD(5.0, k1Mar1999, k1Mar1999 + 90), 100.0 * 5 * 366 / (36000.0 - 450));
  // Fractions of a day are dropped from both dates.
  EXPECT_DOUBLE_EQ(KVB_EQ_BOND_YIELD(5.0, k1Mar1999 + 0.9, k1Mar1999 + 90.1),
                   100.0 * 5 * 366 / (36000.0 - 450));
}

TEST(EqBondYield, YearLengthFromTheValueDate) {
  struct Case {
    const char *label;
    double v;
    int N;
  };
  const Case cases[] = {
      {"1 Mar 1999", k1Mar1999, 366},
      {"1 Mar 1999 18:00", k1Mar1999 + 0.75, 366},
      {"1 Mar 2000", k1Mar2000, 365},
      {"28 Feb 2000", k1Mar2000 - 2, 366},
      {"29 Feb 2000, anniversary clamped to 28 Feb", k1Mar2000 - 1, 365},
      {"1 Jan 2000", 36526, 366},
      {"15 Mar 2000", 36600, 365},
      {"1 Jan 1900 12:00, 1900 a leap year in serials", 1.5, 366},
      {"1 Mar 2099, 29 Feb 2100 exists in serials", 72745, 366},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_DOUBLE_EQ(KVB_EQ_BOND_YIELD(4.0, c.v, c.v + 30), SimpleYield(4.0, 30, c.N));
  }
}

TEST(EqBondYield, BranchChangesAtHalfAYear) {
  struct Case {
    double v;
    int N;
    double days;
    bool simple;
  };
  const Case cases[] = {
      {k1Mar1999, 366, 183, true},  {k1Mar1999, 366, 184, false},
      {k1Mar2000, 365, 182, true},  {k1Mar2000, 365, 183, false},
      {k1Mar2000, 365, 1, true},    {k1Mar2000, 365, 364, false},
      {k1Mar1999, 366, 366, false},
  };
  const double d = 6.0;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "N " << c.N << ", days " << c.days);
    const double y = KVB_EQ_BOND_YIELD(d, c.v, c.v + c.days);
    const double P = Price(d, c.days);
    const double f = c.days / c.N;
    if (c.simple) {
      EXPECT_DOUBLE_EQ(y, SimpleYield(d, c.days, c.N));
      EXPECT_NEAR(P * (1.0 + y / 100.0 * f), 100.0, 1e-9);
    } else {
      // One semi-annual coupon period and the remainder at simple interest.
      EXPECT_NEAR(P * (1.0 + y / 200.0) * (1.0 + (f - 0.5) * y / 100.0), 100.0, 1e-9);
      EXPECT_GT(std::fabs(y - SimpleYield(d, c.days, c.N)), 1e-6);
    }
  }
  // The two branches meet at half a year: one day apart the yields are close.
  const double atHalf = KVB_EQ_BOND_YIELD(d, k1Mar1999, k1Mar1999 + 183);
  const double beyond = KVB_EQ_BOND_YIELD(d, k1Mar1999, k1Mar1999 + 184);
  EXPECT_NEAR(beyond, atHalf, 0.01);
}

TEST(EqBondYield, DiscountLimit) {
  const double v = k1Mar1999;
  EXPECT_DOUBLE_EQ(KVB_EQ_BOND_YIELD(99.9, v, v + 90), SimpleYield(99.9, 90, 366));
  EXPECT_GT(KVB_EQ_BOND_YIELD(99.9, v, v + 300), 0.0);
  EXPECT_LT(KVB_EQ_BOND_YIELD(-5.0, v, v + 90), 0.0);  // a negative discount is allowed
  for (double d : {99.9000001, 100.0, 250.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(d);
    EXPECT_EQ(KVB_EQ_BOND_YIELD(d, v, v + 90), 0.0);
  }
}

TEST(EqBondYield, RejectedDatesAndDegenerateCases) {
  struct Case {
    const char *label;
    double d, v, m;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"value date 1", 5, 1.0, 36310},
      {"value date 0", 5, 0.0, 36310},
      {"value date negative", 5, -3.0, 36310},
      {"value date NaN", 5, std::nan(""), 36310},
      {"maturity 1", 5, k1Mar1999, 1.0},
      {"maturity 0", 5, k1Mar1999, 0.0},
      {"maturity NaN", 5, k1Mar1999, std::nan("")},
      {"maturity beyond the serial range", 5, k1Mar1999, kMaxSerial + 1},
      {"maturity infinite", 0, k1Mar1999, inf},
      {"value date beyond the serial range", 5, kMaxSerial + 1, kMaxSerial + 2},
      {"value date without a 32-bit Julian day", 5, kMaxSerial - 10, kMaxSerial},
      {"price at or below 0", 99.9, k1Mar2000, k1Mar2000 + 361},
      {"simple denominator 0", -100, k1Mar2000, k1Mar2000 - 360},
      {"discount minus infinity", -inf, k1Mar1999, k1Mar1999 + 90},
      {"products overflow", -1e308, k1Mar1999, k1Mar1999 + 90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(KVB_EQ_BOND_YIELD(c.d, c.v, c.m), 0.0);
  }
}

TEST(EqBondYield, MaturityBeforeValueDateUsesSimpleInterest) {
  const double y = KVB_EQ_BOND_YIELD(5.0, k1Mar1999, k1Mar1999 - 30);
  EXPECT_DOUBLE_EQ(y, SimpleYield(5.0, -30, 366));
  EXPECT_GT(y, 0.0);
  // Far enough back that f is below -1/2: still the simple branch.
  EXPECT_DOUBLE_EQ(KVB_EQ_BOND_YIELD(5.0, k1Mar1999, k1Mar1999 - 400), SimpleYield(5.0, -400, 366));
}

// The project's version as one number: 800 for 8.0.0.
TEST(GetVersion, IsTheProjectVersionAsOneNumber) {
  EXPECT_EQ(KVB_GETVERSION(),
            BELVANE_VERSION_MAJOR * 100 + BELVANE_VERSION_MINOR * 10 + BELVANE_VERSION_PATCH);
}

TEST(ValueAccess, DoubleThroughPointer) {
  double x = 12.25;
  EXPECT_EQ(KVB_OMNVDPTOD(&x), 12.25);
  EXPECT_EQ(KVB_OMNVDPTOD(nullptr), kNothingToRead);
}

// Arrays built on the range result's layout: an FpArray header followed by
// room for 31 values, 1..31 in storage order.
class ArrayAccess : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kRangeCells; ++i) cells_.values[i] = i + 1;
  }
  FpArray *Shaped(uint16_t rows, uint16_t columns) {
    cells_.rows = rows;
    cells_.columns = columns;
    return reinterpret_cast<FpArray *>(&cells_);
  }
  RangeResultArray cells_{};
};

TEST_F(ArrayAccess, IndexBoundsOnOneRow) {
  FpArray *a = Shaped(1, 31);
  struct Case {
    int16_t index;
    double value;
  };
  const Case cases[] = {
      {1, 1.0}, {2, 2.0}, {31, 31.0}, {0, kNothingToRead}, {32, kNothingToRead},
      {-1, kNothingToRead}, {INT16_MIN, kNothingToRead}, {INT16_MAX, kNothingToRead},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(KVB_OMNVAPTOD(a, c.index), c.value);
  }
  EXPECT_EQ(KVB_OMNVAPTOD(nullptr, 1), kNothingToRead);
}

TEST_F(ArrayAccess, StorageOrderAcrossShapes) {
  EXPECT_EQ(KVB_OMNVAPTOD(Shaped(31, 1), 31), 31.0);
  EXPECT_EQ(KVB_OMNVAPTOD(Shaped(2, 3), 6), 6.0);
  EXPECT_EQ(KVB_OMNVAPTOD(Shaped(2, 3), 7), kNothingToRead);
  EXPECT_EQ(KVB_OMNVAPTOD(Shaped(0, 31), 1), kNothingToRead);
}

TEST_F(ArrayAccess, LargestHeaderCountsBeyond32Bits) {
  // 65535 x 65535 cells: a count formed in 32 bits would wrap and refuse
  // every index. Only the first cells are backed here and only they are read.
  FpArray *a = Shaped(65535, 65535);
  EXPECT_EQ(FpCellCount(a), int64_t{65535} * 65535);
  EXPECT_EQ(KVB_OMNVAPTOD(a, 1), 1.0);
  EXPECT_EQ(KVB_OMNVAPTOD(a, 31), 31.0);
  EXPECT_EQ(KVB_OMNVAPTOD(a, 0), kNothingToRead);
  EXPECT_EQ(KVB_OMNVAPTOD(a, -7), kNothingToRead);
}

}  // namespace

// Plain bullet bonds valued through the exported worksheet functions and,
// independently, by QuantLib: prices, accrued interest, coupon dates, coupons
// left, durations and yields from prices, for three accrual bases.
//
// Where the two libraries agree by construction (a regular schedule, the same
// day count, the yield at coupon frequency), the numbers must agree to
// rounding. Two conventions differ by design and are kept out of the main
// grids, each with a test of its own or a note:
//
// - Under 30/360 QuantLib pays each coupon as rate x year fraction of its
//   period and discounts every later period by its 30/360 year fraction,
//   while BELVANE pays coupon / n and discounts whole periods. The two agree
//   only when every period of the schedule counts exactly 360 / n days; a
//   schedule that touches the end of February (a month-end maturity, or a
//   coupon day past the 28th) does not, so such bonds are compared under the
//   actual-days basis only.
// - Under 30/360 bond basis BELVANE measures the first, fractional period as
//   days(value date, next coupon), QuantLib as days(previous, next) minus
//   days(previous, value date). The bond-basis count is not additive: with
//   the value date on a 31st after a previous coupon before the 30th, or with
//   the next coupon on a 31st after a previous coupon on the 30th or 31st and
//   a value date before the 30th, BELVANE's first period is one 30/360 day
//   longer. BondBasisFirstPeriodIsOneDayLonger checks that exact difference.
//
// Coupon days of 29 or 30 that are not month ends are avoided as well:
// BELVANE steps back from a coupon date clamped to 28 February and so lands
// on the 28th of the earlier month, not on the maturity's day.
//
// Yields of 0 and below are compared like any other: BELVANE's geometric
// sums and its slope are exact in the limit of a discount factor of 1, so
// prices and durations there are QuantLib's to rounding
// (DurationsAtZeroAndNegativeYields pins the cases that once differed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <ql/cashflows/coupon.hpp>
#include <ql/instruments/bonds/fixedratebond.hpp>
#include <ql/interestrate.hpp>
#include <ql/pricingengines/bond/bondfunctions.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actualactual.hpp>
#include <ql/time/daycounters/thirty360.hpp>
#include <ql/time/schedule.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "belvane/belvane.h"

namespace {

namespace ql = QuantLib;

// Return types and driving types of the single-value functions.
constexpr int16_t kAibdYield = 0;
constexpr int16_t kCleanPrice = 7;
constexpr int16_t kDirtyPrice = 8;
constexpr int16_t kMacaulay = 9;
constexpr int16_t kModified = 10;
constexpr int16_t kPrevCoupon = 18;
constexpr int16_t kNextCoupon = 19;
constexpr int16_t kCouponsLeft = 25;
constexpr int16_t kStatus = 27;
constexpr int16_t kAccrued = 30;

// Accrual types compared here.
constexpr int k30E360 = 0;
constexpr int k30360 = 1;
constexpr int kActualPeriod = 4;

const char *BasisName(int accType) {
  switch (accType) {
    case k30E360:
      return "30E/360";
    case k30360:
      return "30/360";
    default:
      return "actual/period";
  }
}

struct PlainBond {
  int cpa;
  double coupon;
  ql::Date maturity;
  int accType;
};

double Serial(const ql::Date &d) { return static_cast<double>(d.serialNumber()); }

double Omnivar2(int16_t ret, int16_t driveType, double driveValue, const PlainBond &b,
                const ql::Date &value) {
  return KVB_YC_OMNIVAR2(ret, driveType, driveValue, Serial(value), b.cpa, b.coupon,
                         Serial(b.maturity), 100.0, b.accType, 4.0, 360.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                         0.0, 0.0, 0.0, 0.0, 0.0);
}

double Straight(int16_t ret, int16_t driveType, double driveValue, const PlainBond &b,
                const ql::Date &value) {
  return KVB_YC_STRAIGHT(ret, driveType, driveValue, Serial(value), b.cpa, b.coupon,
                         Serial(b.maturity), 100.0, b.accType);
}

// Yield compounded n times a year equivalent to the annual yield, percent.
double Periodic(double annual, int n) {
  return n * 100.0 * (std::pow(1.0 + annual / 100.0, 1.0 / n) - 1.0);
}
double Annual(double periodic, int n) {
  return 100.0 * (std::pow(1.0 + periodic / 100.0 / n, n) - 1.0);
}

// The regular coupon date k periods before maturity: month stepping clamps
// the day, and a month-end maturity keeps every coupon on a month end.
ql::Date CouponDate(const ql::Date &maturity, int k, int cpa) {
  ql::Date d = maturity - ql::Period(k * (12 / cpa), ql::Months);
  if (ql::Date::isEndOfMonth(maturity)) d = ql::Date::endOfMonth(d);
  return d;
}

// QuantLib's description of the same bond: a regular schedule that starts a
// whole period before the coupon date on or before the value date, so that
// the previous coupon is a cash flow of the leg, the reference periods of
// the actual-days basis are the regular coupon periods, and nothing is
// moved to a business day.
struct Reference {
  ql::Schedule schedule;
  ql::DayCounter dc;
  ql::Frequency frequency;
  std::unique_ptr<ql::FixedRateBond> bond;
};

ql::DayCounter MakeDayCounter(int accType, const ql::Schedule &schedule) {
  switch (accType) {
    case k30E360:
      return ql::Thirty360(ql::Thirty360::European);
    case k30360:
      return ql::Thirty360(ql::Thirty360::BondBasis);
    default:
      return ql::ActualActual(ql::ActualActual::ISMA, schedule);
  }
}

std::unique_ptr<Reference> MakeReference(const PlainBond &b, const ql::Date &value) {
  int k = 1;
  while (CouponDate(b.maturity, k, b.cpa) > value) ++k;
  const ql::Date start = CouponDate(b.maturity, k + 1, b.cpa);
  auto r = std::make_unique<Reference>();
  r->frequency = static_cast<ql::Frequency>(b.cpa);
  r->schedule = ql::Schedule(start, b.maturity, ql::Period(r->frequency), ql::NullCalendar(),
                             ql::Unadjusted, ql::Unadjusted, ql::DateGeneration::Backward,
                             ql::Date::isEndOfMonth(b.maturity));
  r->dc = MakeDayCounter(b.accType, r->schedule);
  r->bond = std::make_unique<ql::FixedRateBond>(
      0, 100.0, r->schedule, std::vector<ql::Rate>{b.coupon / 100.0}, r->dc, ql::Unadjusted, 100.0,
      ql::Date(), ql::NullCalendar());
  return r;
}

// True when QuantLib generated exactly the regular dates stepped back from
// maturity, every period marked regular.
bool ScheduleIsRegular(const Reference &r, const PlainBond &b) {
  const std::vector<ql::Date> &dates = r.schedule.dates();
  const int periods = static_cast<int>(dates.size()) - 1;
  for (int i = 0; i <= periods; ++i) {
    if (dates[i] != CouponDate(b.maturity, periods - i, b.cpa)) return false;
    if (i > 0 && !r.schedule.isRegular(i)) return false;
  }
  return true;
}

// True when every period counts 360 / n days under a 30/360 basis, so that
// QuantLib's coupons and period discounts are the regular ones.
bool PeriodsAreWhole(const Reference &r, const PlainBond &b) {
  if (b.accType == kActualPeriod) return true;
  const std::vector<ql::Date> &dates = r.schedule.dates();
  for (std::size_t i = 1; i < dates.size(); ++i)
    if (r.dc.dayCount(dates[i - 1], dates[i]) != 360 / b.cpa) return false;
  return true;
}

// 30/360 days by which BELVANE's first period, days(value, next), exceeds
// QuantLib's, days(prev, next) - days(prev, value).
int FirstPeriodExcess(const Reference &r, const ql::Date &value) {
  const ql::Date prev = ql::BondFunctions::previousCashFlowDate(*r.bond, value);
  const ql::Date next = ql::BondFunctions::nextCashFlowDate(*r.bond, value);
  return static_cast<int>(r.dc.dayCount(value, next) -
                          (r.dc.dayCount(prev, next) - r.dc.dayCount(prev, value)));
}

// Under a 30/360 basis a value date on the 30th counts no day to a maturity
// on the 31st; BELVANE then has no term for its simple yield (see
// ThirtyDayBasisPricesTheDayBeforeAMonthEndMaturity).
bool NoDayToMaturity(const Reference &r, const PlainBond &b, const ql::Date &value) {
  return b.accType != kActualPeriod && r.dc.dayCount(value, b.maturity) == 0;
}

// The cases in which both libraries follow the same conventions.
bool Comparable(const Reference &r, const PlainBond &b, const ql::Date &value) {
  return PeriodsAreWhole(r, b) && FirstPeriodExcess(r, value) == 0 && !NoDayToMaturity(r, b, value);
}

ql::InterestRate Rate(const Reference &r, double periodicPercent) {
  return ql::InterestRate(periodicPercent / 100.0, r.dc, ql::Compounded, r.frequency);
}

int CouponsAfter(const Reference &r, const ql::Date &value) {
  int n = 0;
  for (const auto &cf : r.bond->cashflows())
    if (ql::ext::dynamic_pointer_cast<ql::Coupon>(cf) && cf->date() > value) ++n;
  return n;
}

// The grid: terms of 1 to 30 years; maturities on the 15th, the 1st, the
// 28th and on month ends (31 October, 30 June, end of February, both 28th
// and 29th); 1, 2, 4 and 12 coupons; coupons from 0 to 12 % spread over the
// bonds. Every maturity is moved to a later year until it is a weekday, so
// that the final payment is not rolled; none of the shapes can fall on the
// built-in holidays.
std::vector<PlainBond> BondGrid(int accType) {
  struct Shape {
    ql::Month month;
    int day;  // 0: last day of the month
  };
  const int terms[] = {1, 2, 3, 5, 7, 10, 15, 20, 25, 30};
  const Shape shapes[] = {{ql::June, 15},   {ql::March, 1}, {ql::September, 28},
                          {ql::October, 0}, {ql::June, 0},  {ql::February, 0}};
  const int cpas[] = {1, 2, 4, 12};
  const double coupons[] = {0.0, 1.5, 4.25, 7.0, 12.0};
  std::vector<PlainBond> grid;
  int i = 0;
  for (int term : terms) {
    for (const Shape &s : shapes) {
      ql::Date maturity;
      for (int year = 2025 + term;; ++year) {
        maturity = s.day == 0 ? ql::Date::endOfMonth(ql::Date(1, s.month, year))
                              : ql::Date(s.day, s.month, year);
        if (maturity.weekday() != ql::Saturday && maturity.weekday() != ql::Sunday) break;
      }
      for (int cpa : cpas) grid.push_back({cpa, coupons[i++ % 5], maturity, accType});
    }
  }
  return grid;
}

// Value dates: on a coupon date, a day after it, mid-period, a day before
// the next coupon, on 31sts, at the end of February in a common and a leap
// year, and in the final period; only those before maturity.
std::vector<ql::Date> ValueDates(const PlainBond &b) {
  int k = 1;
  while (CouponDate(b.maturity, k, b.cpa) > ql::Date(1, ql::July, 2025)) ++k;
  const ql::Date on = CouponDate(b.maturity, k, b.cpa);
  const ql::Date next = CouponDate(b.maturity, k - 1, b.cpa);
  const ql::Date last = CouponDate(b.maturity, 1, b.cpa);
  const ql::Date candidates[] = {on,
                                 on + 1,
                                 on + (next - on) / 2,
                                 next - 1,
                                 ql::Date(31, ql::March, 2025),
                                 ql::Date(31, ql::July, 2025),
                                 ql::Date(31, ql::December, 2025),
                                 ql::Date(28, ql::February, 2025),
                                 ql::Date(29, ql::February, 2028),
                                 last,
                                 last + (b.maturity - last) / 3,
                                 b.maturity - 1};
  std::vector<ql::Date> dates;
  for (const ql::Date &d : candidates)
    if (d < b.maturity && std::find(dates.begin(), dates.end(), d) == dates.end())
      dates.push_back(d);
  return dates;
}

// Annual yields, percent: negative, exactly zero, and up to 15 %.
const double kYields[] = {-0.5, 0.0, 1.75, 4.5, 8.0, 15.0};

std::string Describe(const PlainBond &b, const ql::Date &value, double y) {
  std::ostringstream s;
  s << BasisName(b.accType) << " cpa " << b.cpa << " coupon " << b.coupon << " maturity "
    << b.maturity << " (" << Serial(b.maturity) << ") value " << value << " (" << Serial(value)
    << ") yield " << y;
  return s.str();
}

// Largest absolute difference seen per quantity and basis, printed at the
// end of each test.
class MaxDifferences {
 public:
  explicit MaxDifferences(std::string title) : title_(std::move(title)) {}
  ~MaxDifferences() {
    std::cout << "[ max |BELVANE - QuantLib| ] " << title_ << "\n";
    for (const auto &[key, value] : max_)
      std::cout << "  " << std::left << std::setw(44) << key << " " << std::scientific
                << std::setprecision(2) << value.first << std::defaultfloat << "  at "
                << value.second << "\n";
  }
  void Add(const std::string &quantity, int accType, double difference,
           const std::string &where = "") {
    auto &[m, at] = max_[quantity + " [" + BasisName(accType) + "]"];
    if (std::fabs(difference) >= m) {
      m = std::fabs(difference);
      at = where;
    }
  }

 private:
  std::string title_;
  std::map<std::string, std::pair<double, std::string>> max_;
};

constexpr int kBases[] = {k30360, k30E360, kActualPeriod};

TEST(QuantLibCrossCheck, SerialNumbersOfBothLibrariesCoincide) {
  EXPECT_EQ(ql::Date(1, ql::January, 2000).serialNumber(), 36526);
  EXPECT_EQ(ql::Date(29, ql::February, 2028).serialNumber(), 46812);
}

TEST(QuantLibCrossCheck, PricesAccruedAndScheduleFromTheYield) {
  MaxDifferences diff("prices from the annual yield, accrued interest, schedule");
  for (int accType : kBases) {
    for (const PlainBond &b : BondGrid(accType)) {
      for (const ql::Date &value : ValueDates(b)) {
        const auto r = MakeReference(b, value);
        SCOPED_TRACE(Describe(b, value, 0.0));
        ASSERT_TRUE(ScheduleIsRegular(*r, b));
        if (!Comparable(*r, b, value)) continue;

        const double accrued = ql::BondFunctions::accruedAmount(*r->bond, value);
        const double bAccrued = Omnivar2(kAccrued, kAibdYield, 5.0, b, value);
        EXPECT_NEAR(bAccrued, accrued, 1e-11);
        diff.Add("accrued", accType, bAccrued - accrued, Describe(b, value, 5.0));
        EXPECT_EQ(Omnivar2(kPrevCoupon, kAibdYield, 5.0, b, value),
                  Serial(ql::BondFunctions::previousCashFlowDate(*r->bond, value)));
        EXPECT_EQ(Omnivar2(kNextCoupon, kAibdYield, 5.0, b, value),
                  Serial(ql::BondFunctions::nextCashFlowDate(*r->bond, value)));
        EXPECT_EQ(Omnivar2(kCouponsLeft, kAibdYield, 5.0, b, value), CouponsAfter(*r, value));

        for (double y : kYields) {
          SCOPED_TRACE(testing::Message() << "yield " << y);
          const double yp = Periodic(y, b.cpa);
          const double dirty = ql::BondFunctions::dirtyPrice(*r->bond, Rate(*r, yp), value);
          const double clean = ql::BondFunctions::cleanPrice(*r->bond, Rate(*r, yp), value);
          const double bDirty = Omnivar2(kDirtyPrice, kAibdYield, y, b, value);
          EXPECT_EQ(Omnivar2(kStatus, kAibdYield, y, b, value), 0.0);
          const double bClean = Omnivar2(kCleanPrice, kAibdYield, y, b, value);
          EXPECT_NEAR(bDirty, dirty, 1e-9);
          EXPECT_NEAR(bClean, clean, 1e-9);
          const std::string at = y == 0.0 ? " (yield 0)" : "";
          diff.Add("dirty price" + at, accType, bDirty - dirty, Describe(b, value, y));
          diff.Add("clean price" + at, accType, bClean - clean, Describe(b, value, y));
        }
      }
    }
  }
}

struct Durations {
  double modified;
  double macaulay;
};

// QuantLib's modified duration at the periodic yield, and the Macaulay
// duration as BELVANE states it: the modified one times 1 + y / n.
Durations ExpectedDurations(const Reference &r, const PlainBond &b, const ql::Date &value,
                            double annualYield) {
  const double yp = Periodic(annualYield, b.cpa);
  const double modified =
      ql::BondFunctions::duration(*r.bond, Rate(r, yp), ql::Duration::Modified, value);
  return {modified, modified * (1.0 + yp / b.cpa / 100.0)};
}

TEST(QuantLibCrossCheck, DurationsFromTheYield) {
  MaxDifferences diff("durations from the annual yield");
  for (int accType : kBases) {
    for (const PlainBond &b : BondGrid(accType)) {
      for (const ql::Date &value : ValueDates(b)) {
        const auto r = MakeReference(b, value);
        if (!Comparable(*r, b, value)) continue;
        for (double y : kYields) {
          SCOPED_TRACE(Describe(b, value, y));
          const Durations expected = ExpectedDurations(*r, b, value, y);
          const double bModified = Omnivar2(kModified, kAibdYield, y, b, value);
          const double bMacaulay = Omnivar2(kMacaulay, kAibdYield, y, b, value);
          EXPECT_NEAR(bModified, expected.modified, 1e-9);
          EXPECT_NEAR(bMacaulay, expected.macaulay, 1e-9);
          diff.Add("modified duration", accType, bModified - expected.modified,
                   Describe(b, value, y));
          diff.Add("Macaulay duration", accType, bMacaulay - expected.macaulay,
                   Describe(b, value, y));
        }
      }
    }
  }
}

// Durations at 0 and below, where the slope was once taken at a periodic
// yield of 0.001 and the closed forms divided by powers of 1 - b: monthly
// coupons (b within 1e-6 of 1 near 0), long terms, a zero-coupon bond, and
// deeply negative yields where the true slope is far from that at 0.001.
TEST(QuantLibCrossCheck, DurationsAtZeroAndNegativeYields) {
  struct Case {
    int accType;
    int cpa;
    double coupon;
    ql::Date maturity;
    ql::Date value;
    double yield;
  };
  const Case cases[] = {
      {kActualPeriod, 12, 12.0, ql::Date(29, ql::February, 2056), ql::Date(9, ql::February, 2056),
       -0.5},
      {kActualPeriod, 12, 12.0, ql::Date(29, ql::February, 2056), ql::Date(9, ql::February, 2056),
       0.0},
      {kActualPeriod, 12, 4.25, ql::Date(15, ql::June, 2027), ql::Date(31, ql::March, 2025), -0.5},
      {k30E360, 4, 7.0, ql::Date(15, ql::June, 2035), ql::Date(31, ql::July, 2025), 0.0},
      {k30360, 2, 1.5, ql::Date(15, ql::June, 2046), ql::Date(28, ql::February, 2025), -0.5},
      {kActualPeriod, 1, 12.0, ql::Date(1, ql::March, 2055), ql::Date(1, ql::March, 2025), -0.5},
      {kActualPeriod, 2, 0.0, ql::Date(31, ql::October, 2035), ql::Date(29, ql::February, 2028),
       -0.5},
      {kActualPeriod, 1, 1.0, ql::Date(15, ql::June, 2055), ql::Date(15, ql::June, 2025), -1.0},
      {k30E360, 2, 3.0, ql::Date(15, ql::March, 2045), ql::Date(1, ql::July, 2025), -3.0},
      {kActualPeriod, 12, 0.5, ql::Date(31, ql::October, 2035), ql::Date(9, ql::July, 2025),
       1e-9},
  };
  MaxDifferences diff("durations at yields of 0 and below");
  for (const Case &c : cases) {
    const PlainBond b{c.cpa, c.coupon, c.maturity, c.accType};
    SCOPED_TRACE(Describe(b, c.value, c.yield));
    const auto r = MakeReference(b, c.value);
    ASSERT_TRUE(Comparable(*r, b, c.value));
    const Durations expected = ExpectedDurations(*r, b, c.value, c.yield);
    const double bModified = Omnivar2(kModified, kAibdYield, c.yield, b, c.value);
    const double bMacaulay = Omnivar2(kMacaulay, kAibdYield, c.yield, b, c.value);
    EXPECT_NEAR(bModified, expected.modified, 1e-9);
    EXPECT_NEAR(bMacaulay, expected.macaulay, 1e-9);
    diff.Add("modified duration", c.accType, bModified - expected.modified,
             Describe(b, c.value, c.yield));
    diff.Add("Macaulay duration", c.accType, bMacaulay - expected.macaulay,
             Describe(b, c.value, c.yield));
  }
}

// A 30/360 bond valued on the 30th, the day before its month-end maturity:
// the value date and maturity count 0 days apart, so the simple yield has no
// term. That yield is then not finite: asked for, it fails with a status of
// its own, but the run goes on, and the price is the final coupon plus
// redemption, undiscounted (0 days to the payment), as QuantLib has it.
TEST(QuantLibCrossCheck, ThirtyDayBasisPricesTheDayBeforeAMonthEndMaturity) {
  const PlainBond bonds[] = {
      {1, 4.25, ql::Date(31, ql::October, 2028), k30360},
      {1, 4.25, ql::Date(31, ql::October, 2028), k30E360},
      {2, 6.0, ql::Date(31, ql::March, 2027), k30E360},
  };
  for (const PlainBond &b : bonds) {
    const ql::Date value = b.maturity - 1;
    SCOPED_TRACE(Describe(b, value, 4.0));
    const auto r = MakeReference(b, value);
    ASSERT_TRUE(NoDayToMaturity(*r, b, value));
    const double dirty =
        ql::BondFunctions::dirtyPrice(*r->bond, Rate(*r, Periodic(4.0, b.cpa)), value);
    EXPECT_NEAR(dirty, 100.0 + b.coupon / b.cpa, 1e-12);
    EXPECT_EQ(Omnivar2(kStatus, kAibdYield, 4.0, b, value), 0.0);
    EXPECT_NEAR(Omnivar2(kDirtyPrice, kAibdYield, 4.0, b, value), dirty, 1e-9);
    EXPECT_NEAR(Omnivar2(kAccrued, kAibdYield, 4.0, b, value),
                ql::BondFunctions::accruedAmount(*r->bond, value), 1e-11);
  }
}

// Both directions: BELVANE's yield from QuantLib's clean price, and
// QuantLib's yield from BELVANE's clean price, each against the yield that
// produced the price. BELVANE stops its Newton solve within 1e-8 of the
// dirty price, so its yield is held to reprice (in QuantLib) within that; QuantLib's
// yield, solved far tighter, is held to reprice (in BELVANE) within 1e-9.
TEST(QuantLibCrossCheck, YieldsFromTheCleanPrice) {
  const double kSolveYields[] = {-0.5, 1.75, 0.0, 4.5, 8.0, -2.0, 15.0};
  std::size_t next = 0;
  MaxDifferences diff("annual yields from the clean price");
  for (int accType : kBases) {
    for (const PlainBond &b : BondGrid(accType)) {
      for (const ql::Date &value : ValueDates(b)) {
        const auto r = MakeReference(b, value);
        if (!Comparable(*r, b, value)) continue;
        // One yield per case, in turn, and QuantLib's solve in every second
        // case: under the actual-days basis each of its year fractions walks
        // the whole schedule, which makes long monthly bonds slow.
        const std::size_t i = next++;
        const double y = kSolveYields[i % std::size(kSolveYields)];
        SCOPED_TRACE(Describe(b, value, y));
        const double yp = Periodic(y, b.cpa);
        const double clean = ql::BondFunctions::cleanPrice(*r->bond, Rate(*r, yp), value);

        const double bYield = Straight(kAibdYield, kCleanPrice, clean, b, value);
        EXPECT_EQ(Straight(kStatus, kCleanPrice, clean, b, value), 0.0);
        const double repriced =
            ql::BondFunctions::cleanPrice(*r->bond, Rate(*r, Periodic(bYield, b.cpa)), value);
        const double dirty = Straight(kDirtyPrice, kCleanPrice, clean, b, value);
        EXPECT_NEAR(repriced, clean, 1e-8 * dirty + 1e-9);
        diff.Add("BELVANE yield from QL price", accType, bYield - y, Describe(b, value, y));

        if (i % 2 == 1) continue;
        const double bClean = Straight(kCleanPrice, kAibdYield, y, b, value);
        // QuantLib brackets its root by steps scaled to the guess, so a guess
        // of exactly 0 gives it none.
        const double guess = yp == 0.0 ? 0.01 : yp / 100.0;
        const double qlYield =
            Annual(100.0 * ql::BondFunctions::yield(*r->bond, bClean, r->dc, ql::Compounded,
                                                    r->frequency, value, 1e-13, 100, guess),
                   b.cpa);
        EXPECT_NEAR(Straight(kCleanPrice, kAibdYield, qlYield, b, value), bClean, 1e-9);
        diff.Add("QL yield from BELVANE price", accType, qlYield - y, Describe(b, value, y));
      }
    }
  }
}

// Under 30/360 bond basis, the cases whose first period BELVANE counts one
// day longer (see the note at the top): with every cash flow one 30/360 day
// further away, the dirty price is QuantLib's discounted by one more day at
// the yield, the Macaulay duration is longer by 1/360 of a year, and the
// accrued interest, which both count from the previous coupon, is the same.
TEST(QuantLibCrossCheck, BondBasisFirstPeriodIsOneDayLonger) {
  MaxDifferences diff("30/360 bond basis, first period one day longer");
  bool seen = false;
  for (const PlainBond &b : BondGrid(k30360)) {
    for (const ql::Date &value : ValueDates(b)) {
      const auto r = MakeReference(b, value);
      if (!PeriodsAreWhole(*r, b)) continue;
      const int excess = FirstPeriodExcess(*r, value);
      if (excess == 0) continue;
      SCOPED_TRACE(Describe(b, value, 0.0));
      ASSERT_EQ(excess, 1);
      seen = true;
      const double accrued = ql::BondFunctions::accruedAmount(*r->bond, value);
      EXPECT_NEAR(Omnivar2(kAccrued, kAibdYield, 5.0, b, value), accrued, 1e-11);
      for (double y : kYields) {
        const double yp = Periodic(y, b.cpa);
        SCOPED_TRACE(testing::Message() << "yield " << y);
        const double oneDay = std::pow(1.0 + yp / 100.0 / b.cpa, -b.cpa / 360.0);
        const double dirty = ql::BondFunctions::dirtyPrice(*r->bond, Rate(*r, yp), value) * oneDay;
        const double macaulay =
            ql::BondFunctions::duration(*r->bond, Rate(*r, yp), ql::Duration::Macaulay, value) +
            1.0 / 360.0;
        const double bDirty = Omnivar2(kDirtyPrice, kAibdYield, y, b, value);
        const double bMacaulay = Omnivar2(kMacaulay, kAibdYield, y, b, value);
        EXPECT_NEAR(bDirty, dirty, 1e-9);
        EXPECT_NEAR(bMacaulay, macaulay, 1e-9);
        diff.Add("dirty price", k30360, bDirty - dirty, Describe(b, value, y));
        diff.Add("Macaulay duration", k30360, bMacaulay - macaulay, Describe(b, value, y));
      }
    }
  }
  EXPECT_TRUE(seen) << "the grid no longer reaches a non-additive bond-basis count";
}

}  // namespace

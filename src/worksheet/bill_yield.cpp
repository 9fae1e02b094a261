// The bill equivalent yield, the version number and the value-access functions.
#include <cmath>
#include <cstdint>

#include "belvane/belvane.h"
#include "belvane_version.h"
#include "dates/caldate.h"
#include "engine/records.h"
#include "status/status.h"
#include "worksheet/bond_functions.h"

namespace {

// Returned by the value-access functions when there is nothing to read.
constexpr double kNothingToRead = -99999999.9;

constexpr int32_t kVersion = BELVANE_VERSION_NUMBER;
static_assert(BELVANE_VERSION_MINOR < 10 && BELVANE_VERSION_PATCH < 10,
              "the version number has one digit each for the minor version and the patch");

// The largest bill discount, percent on a 360-day year, still accepted.
constexpr double kMaxBillDiscount = 99.9;

// N: days from the value date v to the same day a year later, on the serial
// count (a 29 February becomes 28 February); 0 when v has no date.
int YearLengthFrom(double v) {
  CalDate anniversary;
  CalDateFromSerial(anniversary, v);
  if (CalDateIsInvalid(anniversary)) return 0;
  anniversary.iYear += 1;  // at most a few million: no overflow
  const int lastDay = CalDateDaysInMonth(anniversary);
  if (anniversary.iDay > lastDay) anniversary.iDay = lastDay;
  // Both serials carry the same time of day; the 0.5 guards the truncation.
  return static_cast<int>(CalDateToSerial(anniversary) - v + 0.5);
}

// The bond equivalent yield, percent, of a bill quoted at discount d (percent
// on a 360-day year) from value date v to maturity m; 0 when it cannot be
// computed, after recording why.
double EquivalentBondYield(double d, double v, double m) {
  // Step 1: reject a discount above the maximum and dates not given. Written
  // so that a NaN fails too; a maturity beyond the serial range is no date.
  if (!(d <= kMaxBillDiscount)) {
    SetStatus("D;1;%s", "BILL_DISCOUNT");
    return 0.0;
  }
  if (!(v > 1.0)) {
    SetStatus("D;8");
    return 0.0;
  }
  if (!(m > 1.0) || m > kMaxSerial) {
    SetStatus("D;9");
    return 0.0;
  }

  // Step 2: the length N of the year that starts on the value date.
  const int N = YearLengthFrom(v);
  if (N != 365 && N != 366) {
    SetStatus("D;8");
    return 0.0;
  }

  // Step 3: days to maturity on whole serial days (exact in double, so no
  // integer conversion can overflow) and the fraction of a year they span.
  const double days = std::trunc(m) - std::trunc(v);
  const double f = days / N;

  // Step 4: at most half a year to maturity: simple interest,
  // y = 100 d N / (36000 - days d).
  if (f <= 0.5) {
    const double q = 36000.0 - days * d;
    if (q == 0.0) {
      SetStatus("D;1;%s", "BILL_DISCOUNT");
      return 0.0;
    }
    SetStatus("OK;0");
    return 100.0 * d * N / q;
  }

  // Step 5: beyond half a year the bond would have paid one semi-annual
  // coupon: solve P (1 + y/2) (1 + (f - 1/2) y) = 100 for y.
  const double P = 100.0 - d / 360.0 * days;
  const double w = f * f + (2.0 * f - 1.0) * (100.0 / P - 1.0);
  if (P <= 0.0 || w <= 0.0) {
    SetStatus("D;1;%s", "BILL_DISCOUNT");
    return 0.0;
  }
  SetStatus("OK;0");
  return (std::sqrt(w) - f) * 100.0 / (f - 0.5);
}

}  // namespace

double BELVANE_CALL KVB_EQ_BOND_YIELD(double BILL_DISCOUNT, double VALUE_DATE,
                                      double MATURITY_DATE) {
  // A discount of minus infinity, or one so large that its products
  // overflow, carries the formulas into inf/inf: the sheet gets 0 rather
  // than a value that is not a number.
  const double y = EquivalentBondYield(BILL_DISCOUNT, VALUE_DATE, MATURITY_DATE);
  return AcceptFiniteResult(y) ? y : 0.0;
}

int32_t BELVANE_CALL KVB_GETVERSION(void) { return kVersion; }

double BELVANE_CALL KVB_OMNVDPTOD(double *P) { return P == nullptr ? kNothingToRead : *P; }

double BELVANE_CALL KVB_OMNVAPTOD(FpArray *A, int16_t INDEX) {
  // The cell count can reach 65535 x 65535, beyond 32 bits: compare in 64.
  if (A == nullptr || INDEX < 1 || int64_t{INDEX} > FpCellCount(A)) return kNothingToRead;
  return FpValues(A)[INDEX - 1];
}

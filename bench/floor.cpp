// The floor: the full analytics row of a regular bond written as plainly as it can be, with the engine's series.
#include "floor.h"

#include <cmath>

#include "engine/discount_math.h"

namespace bench {
namespace {

using discount_math::Exp;
using discount_math::Expm1;
using discount_math::Log1p;

// Civil date from days since 1970-01-01, and back.
struct Civil {
  int y, m, d;
};

long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

Civil CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400) + (m <= 2 ? 1 : 0), m, d};
}

constexpr long kSerialOf1970 = 25569;

long SerialOf(const Civil &c) { return DaysFromCivil(c.y, c.m, c.d) + kSerialOf1970; }

// 30/360 bond basis: a 31st at the start counts as the 30th, a 31st at the
// end only when the start is then the 30th.
int Days360(const Civil &a, const Civil &b) {
  const int d1 = a.d == 31 ? 30 : a.d;
  const int d2 = b.d == 31 && d1 == 30 ? 30 : b.d;
  return 360 * (b.y - a.y) + 30 * (b.m - a.m) + (d2 - d1);
}

// The maturity moved back by `months`, on the maturity's day or the last of
// a shorter month.
Civil MonthsBefore(const Civil &mat, int months) {
  const int total = mat.y * 12 + (mat.m - 1) - months;
  Civil c{total / 12, total % 12 + 1, mat.d};
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (c.y % 4 == 0 && c.y % 100 != 0) || c.y % 400 == 0;
  const int last = c.m == 2 && leap ? 29 : kDays[c.m - 1];
  if (c.d > last) c.d = last;
  return c;
}

// The next business day on or after a date: Saturdays and Sundays move.
long Following(long serial) {
  const long weekday = (serial + 6) % 7;  // 0 = Sunday: serial 1 was a Sunday
  return weekday == 0 ? serial + 1 : weekday == 6 ? serial + 2 : serial;
}

// The bond's cash flows at the next coupon date, per period of rate x.
struct Flows {
  double m;  // coupons a year
  double N;  // coupons left
  double F;  // the coupon per period
  double R;  // the redemption
  double f;  // periods to the next coupon, accrual basis
};

// Dirty price at a yield y (percent, compounded m times a year), and minus
// its derivative by y per point in `slope`.
double Price(const Flows &c, double y, double *slope) {
  const double x = y / c.m / 100.0;
  const double L = -Log1p(x);       // ln b
  const double e1 = -x / (1.0 + x);  // b - 1
  const double eN = Expm1(c.N * L);  // b^N - 1
  const double b = 1.0 + e1;
  const double bN1 = (1.0 + eN) / b;  // b^(N-1)
  const double S = eN / e1;           // sum of b^i, i < N
  const double X = c.F * S + c.R * bN1;
  const double d = Exp(c.f * L);
  if (slope != nullptr) {
    // sum of i b^i, i < N, and dX/dL.
    const double S1 = (S - c.N * bN1) * b / -e1;
    const double dX = c.F * S1 + c.R * (c.N - 1.0) * bN1;
    *slope = d * (c.f * X + dX) * b / c.m / 100.0;
  }
  return d * X;
}

// The yield at frequency n equivalent to the yield y at frequency m.
double Restate(double y, double m, double n) {
  return 100.0 * n * Expm1(m / n * Log1p(y / m / 100.0));
}

// The money-market price at y: the flows at a rate per period of 365.25 / m
// days on the money-market basis, discounted to the next coupon by simple
// interest over its actual days Dn.
double MoneyMarketPrice(const Flows &c, double y, double Dn, double mdpa) {
  const double x = y * 3.6525 / c.m / mdpa;
  const double L = -Log1p(x);
  const double eN = Expm1(c.N * L);
  const double e1 = -x / (1.0 + x);
  const double X = c.F * eN / e1 + c.R * (1.0 + eN) / (1.0 + e1);
  return X / (1.0 + Dn * y / 100.0 / mdpa);
}

bool After(const Civil &a, const Civil &b) {
  return a.y != b.y ? a.y > b.y : a.m != b.m ? a.m > b.m : a.d > b.d;
}

// The coupons left at the value date v: N, with the previous coupon date
// N periods of `step` months before the maturity and the next one N - 1.
// From the months between the two dates, then a step either way where the
// days of the month decide.
int CouponsLeft(const Civil &v, const Civil &mat, int step, Civil &prev, Civil &next) {
  const int months = (mat.y - v.y) * 12 + (mat.m - v.m);
  int N = months / step + 1;
  prev = MonthsBefore(mat, N * step);
  next = MonthsBefore(mat, (N - 1) * step);
  while (N > 1 && !After(next, v)) {
    --N;
    prev = next;
    next = MonthsBefore(mat, (N - 1) * step);
  }
  while (After(prev, v)) {
    ++N;
    next = prev;
    prev = MonthsBefore(mat, N * step);
  }
  return N;
}

// (1 + x)^n - 1 for a whole n, as x (1 + q + ... + q^(n-1)) with q = 1 + x,
// so that nothing cancels.
double PowerLessOne(double x, int n) {
  const double q = 1.0 + x;
  double s = 1.0;
  for (int k = 1; k < n; ++k) s = 1.0 + q * s;
  return x * s;
}

// The annual yield of the yield y compounded m times a year.
double Annual(double y, int m) { return 100.0 * PowerLessOne(y / m / 100.0, m); }

// The yield compounded m times a year equivalent to the annual yield y,
// and to the semi-annual yield z: roots where they are square roots.
double Periodic(double y, int m) {
  const double u = 1.0 + y / 100.0;
  if (m == 1) return y;
  // r - 1 = (u - 1) / (1 + r) for r = sqrt(u), and so on: nothing cancels.
  if (m == 2) return 2.0 * y / (1.0 + std::sqrt(u));
  if (m == 4) {
    const double r = std::sqrt(std::sqrt(u));
    return 4.0 * y / ((1.0 + r) * (1.0 + r * r));
  }
  return Restate(y, 1.0, m);
}

double FromSemiAnnual(double z, int m) {
  if (m == 1) return Annual(z, 2);
  if (m == 4) return 2.0 * z / (1.0 + std::sqrt(1.0 + z / 200.0));
  return Restate(z, 2.0, m);
}

}  // namespace

double FloorDirtyFromAibd(const FloorBond &bond, double aibd) {
  const Civil v = CivilFromDays(static_cast<long>(bond.value_date) - kSerialOf1970);
  const Civil mat = CivilFromDays(static_cast<long>(bond.maturity) - kSerialOf1970);
  const int step = 12 / bond.cpa;
  Civil prev, next;
  const int N = CouponsLeft(v, mat, step, prev, next);
  const Flows c{double(bond.cpa), double(N), bond.coupon / bond.cpa, bond.redemption,
                Days360(v, next) / (360.0 / bond.cpa)};
  return Price(c, Periodic(aibd, bond.cpa), nullptr);
}

bool FloorRowFromClean(const FloorBond &bond, double clean, double cells[31]) {
  constexpr double kDaysPerAnnum = 360;
  constexpr double kMoneyMarketDays = 360;

  // The schedule: coupon dates back from the maturity; N are left.
  const Civil v = CivilFromDays(static_cast<long>(bond.value_date) - kSerialOf1970);
  const Civil mat = CivilFromDays(static_cast<long>(bond.maturity) - kSerialOf1970);
  const int step = 12 / bond.cpa;
  Civil prev, next;
  const int N = CouponsLeft(v, mat, step, prev, next);
  const long prevSerial = SerialOf(prev);
  long nextSerial = SerialOf(next);
  // In the last period the final payment moves to a business day, and the
  // days to it are counted to that day.
  long redemption = static_cast<long>(bond.maturity);
  Civil end = next;
  if (N == 1) {
    redemption = Following(nextSerial);
    end = CivilFromDays(redemption - kSerialOf1970);
  }
  const int accruedDays = Days360(prev, v);
  const int daysToNext = Days360(v, end);
  const long actualAccrued = static_cast<long>(bond.value_date) - prevSerial;
  const long actualToNext = (N == 1 ? redemption : nextSerial) - static_cast<long>(bond.value_date);

  const double m = bond.cpa;
  const double accrued = accruedDays * bond.coupon / kDaysPerAnnum;
  const double dirty = clean + accrued;
  const Flows c{m, double(N), bond.coupon / m, bond.redemption, daysToNext / (kDaysPerAnnum / m)};

  // The yield at coupon frequency: Newton from the simple-yield estimate,
  // to the engine's tolerances (the price within 1e-8 of itself, the
  // residual worth at most 5e-7 x max(1, |y| / 100) points of yield), so
  // that both stop at the same trial.
  const double priceTolerance = 1e-8 * dirty;
  auto meets = [&](double residual, double slope, double y) {
    return std::fabs(residual) <= priceTolerance &&
           std::fabs(residual) <= 5e-7 * std::fmax(1.0, std::fabs(y) / 100.0) * std::fabs(slope);
  };
  const double years = daysToNext / kDaysPerAnnum + (N - 1.0) / m;
  double y = ((100.0 - clean) / years + bond.coupon) / clean * 100.0;
  double slope = 0, price = Price(c, y, &slope);
  for (int i = 0; !meets(price - dirty, slope, y); ++i) {
    if (i == 50) return false;
    y += (price - dirty) / slope;
    price = Price(c, y, &slope);
  }
  const double aibd = Annual(y, bond.cpa);
  const double semi = m == 1   ? Periodic(y, 2)
                      : m == 2 ? y
                               : 200.0 * PowerLessOne(y / m / 100.0, bond.cpa / 2);

  // The money-market yield: in the last period the simple return to the
  // payment; else the rate per period solved on the money-market price (a
  // first step with the slope just found, then secants) and restated over
  // the term, simply under a year and compounded annually beyond.
  double mm = 0;
  const double g = actualToNext / (kMoneyMarketDays / m);
  if (N == 1) {
    mm = (bond.redemption + c.F - dirty) * 100.0 / dirty * kMoneyMarketDays / actualToNext;
  } else {
    double v = y * kMoneyMarketDays / 365.25;
    double p = MoneyMarketPrice(c, v, actualToNext, kMoneyMarketDays);
    double secant = slope;
    for (int i = 0; !meets(p - dirty, secant, v); ++i) {
      if (i == 50) return false;
      const double next = v + (p - dirty) / secant;
      const double q = MoneyMarketPrice(c, next, actualToNext, kMoneyMarketDays);
      secant = (p - q) / (next - v);
      v = next;
      p = q;
    }
    const double t = N + g - 1.0;
    mm = t >= m ? Annual(v, bond.cpa) : Expm1(t * Log1p(v / m / 100.0)) * 100.0 * m / t;
  }

  // Durations from the slope; convexities and gains from shifted prices,
  // by the yield at coupon frequency and by the semi-annual yield.
  const double modified = slope / dirty * 100.0;
  const double modifiedSA =
      m == 2 ? modified : std::exp((2.0 / m - 1.0) * Log1p(semi / 200.0)) * modified;
  // Semi-annually the two yields are one, and so are their shifted prices.
  auto at = [&](double z) { return Price(c, z, nullptr); };
  const double down1 = at(y - 1.0), up1 = at(y + 1.0);
  const double down = at(y - 0.01), up = at(y + 0.01);
  double down1SA = down1, up1SA = up1, downSA = down, upSA = up;
  if (m != 2) {
    down1SA = at(FromSemiAnnual(semi - 1.0, bond.cpa));
    up1SA = at(FromSemiAnnual(semi + 1.0, bond.cpa));
    downSA = at(FromSemiAnnual(semi - 0.01, bond.cpa));
    upSA = at(FromSemiAnnual(semi + 0.01, bond.cpa));
  }
  const double simpleDays = Days360(v, mat);

  cells[0] = aibd;
  cells[1] = semi;
  cells[2] = mm;
  cells[3] = ((bond.redemption - clean) / simpleDays * kDaysPerAnnum + bond.coupon) / clean * 100.0;
  cells[4] = bond.coupon / clean * 100.0;
  cells[5] = 100.0 * bond.coupon / dirty / kDaysPerAnnum * kMoneyMarketDays;
  cells[6] = 0.0;
  cells[7] = clean;
  cells[8] = dirty;
  cells[9] = (1.0 + y / m / 100.0) * modified;
  cells[10] = modified;
  cells[11] = dirty * modified / 100.0;
  cells[12] = modifiedSA;
  cells[13] = dirty * modifiedSA / 100.0;
  cells[14] = (up + down - 2.0 * price) / price * 1e8;
  cells[15] = (up1 + down1) / 2.0 - price;
  cells[16] = (upSA + downSA - 2.0 * price) / price * 1e8;
  cells[17] = (up1SA + down1SA) / 2.0 - price;
  cells[18] = static_cast<double>(prevSerial);
  cells[19] = static_cast<double>(nextSerial);
  cells[20] = accruedDays;
  cells[21] = daysToNext;
  cells[22] = kDaysPerAnnum;
  cells[23] = static_cast<double>(actualAccrued);
  cells[24] = static_cast<double>(actualToNext);
  cells[25] = N;
  cells[26] = static_cast<double>(redemption);
  cells[27] = 0.0;
  cells[28] = (m > 1 ? y : aibd) * cells[11] / clean;
  cells[29] = 0.0;
  cells[30] = accrued;
  return true;
}

}  // namespace bench

// QuantLib side of the benchmarks: the same bonds and flows as QuantLib instruments, and the calls a quant would make.
#include <ql/cashflows/cashflows.hpp>
#include <ql/cashflows/simplecashflow.hpp>
#include <ql/instruments/bonds/fixedratebond.hpp>
#include <ql/instruments/bonds/zerocouponbond.hpp>
#include <ql/math/solvers1d/brent.hpp>
#include <ql/math/solvers1d/newtonsafe.hpp>
#include <ql/pricingengines/bond/bondfunctions.hpp>
#include <ql/settings.hpp>
#include <ql/time/calendars/bespokecalendar.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actual365fixed.hpp>
#include <ql/time/daycounters/actualactual.hpp>
#include <ql/time/daycounters/thirty360.hpp>
#include <ql/time/schedule.hpp>

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "belvane/belvane.h"
#include "bench_bonds.h"
#include "bench_cases.h"

namespace bench {
namespace {

namespace ql = QuantLib;

ql::Date DateOf(double serial) { return ql::Date(static_cast<ql::Date::serial_type>(serial)); }

// The yield solvers a QuantLib user can pick. QuantLib's own yield functions
// use NewtonSafe with an objective whose derivative, in 1.29, is the modified
// duration alone, without the factor NPV: each Newton step comes out about
// 100 times too long, NewtonSafe rejects it and bisects (about 30 price and
// 27 derivative passes per yield). Brent needs no derivative; kNewtonSafe is
// NewtonSafe on an objective with the right one.
enum class Solver { kDefault, kBrent, kNewtonSafe };

struct SolverName {
  Solver solver;
  const char *name;
};
// The two correct solvers, each measured; the table shows the faster.
constexpr SolverName kCorrectSolvers[] = {{Solver::kBrent, "brent"},
                                          {Solver::kNewtonSafe, "newtonsafe"}};

// npv - NPV(y) of a leg, with its derivative -dNPV/dy = modified duration x
// NPV(y). NewtonSafe asks for the derivative right after the value at the
// same y, so the NPV of that value is kept for it.
class YieldObjective {
 public:
  YieldObjective(const ql::Leg &leg, double npv, const ql::DayCounter &dc, ql::Frequency f,
                 ql::Date settlement)
      : leg_(leg), npv_(npv), dc_(dc), frequency_(f), settlement_(settlement) {}

  double operator()(double y) const {
    last_y_ = y;
    last_npv_ = ql::CashFlows::npv(leg_, Rate(y), false, settlement_, settlement_);
    return npv_ - last_npv_;
  }
  double derivative(double y) const {
    const ql::InterestRate rate = Rate(y);
    const double npv =
        y == last_y_ ? last_npv_ : ql::CashFlows::npv(leg_, rate, false, settlement_, settlement_);
    return ql::CashFlows::duration(leg_, rate, ql::Duration::Modified, false, settlement_,
                                   settlement_) *
           npv;
  }

 private:
  ql::InterestRate Rate(double y) const {
    return ql::InterestRate(y, dc_, ql::Compounded, frequency_);
  }
  const ql::Leg &leg_;
  double npv_;
  ql::DayCounter dc_;
  ql::Frequency frequency_;
  ql::Date settlement_;
  mutable double last_y_ = ql::Null<double>();
  mutable double last_npv_ = 0.0;
};

// QuantLib's default accuracy of a yield (as a decimal), and BELVANE's: a
// solve there stops once the residual stands for at most 5e-7 points of
// yield (5e-9 as a decimal) at the yields markets quote, beside its price
// test of 1e-8 of the price.
constexpr double kQuantLibAccuracy = 1e-10;
constexpr double kBelvaneAccuracy = 5e-9;

// The yield of a leg from its NPV, with QuantLib's defaults: accuracy 1e-10
// unless another is given, guess 5 %, first step 0.5 %, at most 100
// evaluations.
double LegYield(Solver solver, const ql::Leg &leg, double npv, const ql::DayCounter &dc,
                ql::Frequency f, ql::Date settlement, double accuracy = kQuantLibAccuracy) {
  switch (solver) {
    case Solver::kDefault:
      return ql::CashFlows::yield(leg, npv, dc, ql::Compounded, f, false, settlement, settlement,
                                  accuracy);
    case Solver::kBrent:
      return ql::CashFlows::yield(ql::Brent(), leg, npv, dc, ql::Compounded, f, false, settlement,
                                  settlement, accuracy);
    case Solver::kNewtonSafe: {
      ql::NewtonSafe newton;
      newton.setMaxEvaluations(100);
      return newton.solve(YieldObjective(leg, npv, dc, f, settlement), accuracy, 0.05, 0.005);
    }
  }
  return 0.0;
}

ql::Frequency FrequencyOf(double cpa) {
  switch (static_cast<int>(cpa)) {
    case 1: return ql::Annual;
    case 2: return ql::Semiannual;
    case 4: return ql::Quarterly;
    case 12: return ql::Monthly;
    default: return ql::Annual;  // a zero-coupon bond: annual compounding
  }
}

// A bond as QuantLib holds it, with the yield conventions that match the
// worksheet's accrual type and coupon frequency.
struct QlBond {
  std::string label;
  ql::ext::shared_ptr<ql::Bond> bond;
  ql::DayCounter day_counter;
  ql::Frequency frequency = ql::Semiannual;
  ql::Date settlement;
  double clean = 0;
  double yield = 0;  // from the clean price, compounded at the coupon frequency
};

// The bond's yield at coupon frequency from its clean price, as
// BondFunctions::yield finds it: the dirty price per 100 of notional solved
// on the bond's cash flows.
double BondYield(const QlBond &q, Solver solver, double accuracy = kQuantLibAccuracy) {
  const ql::Bond &b = *q.bond;
  double dirty = q.clean + b.accruedAmount(q.settlement);
  dirty /= 100.0 / b.notional(q.settlement);
  return LegYield(solver, b.cashflows(), dirty, q.day_counter, q.frequency, q.settlement, accuracy);
}

// The same instrument the worksheet arguments describe. A callable bond is
// priced to its call (what the worksheet does when a call date is given): a
// plain bond ending at the call date and repaying the call price. A
// floating-rate note pays its fixed current coupon, then the projected rate
// plus margin.
QlBond Build(const BondTerms &b, const ql::Calendar &payment_calendar = ql::NullCalendar()) {
  QlBond q;
  q.label = b.label;
  q.settlement = DateOf(kValueDate);
  q.clean = b.clean;
  q.frequency = FrequencyOf(b.cpa);
  if (b.cpa == 0) {
    q.bond = ql::ext::make_shared<ql::ZeroCouponBond>(0, ql::NullCalendar(), 100.0, DateOf(b.maturity),
                                                      ql::Unadjusted, b.redemption,
                                                      DateOf(b.period_start));
    q.day_counter = ql::Thirty360(ql::Thirty360::BondBasis);
  } else {
    const bool to_call = b.call_date > 0;
    const ql::Date end = DateOf(to_call ? b.call_date : b.maturity);
    // Issued a year before its current coupon period began, so that the
    // previous coupon is a cash flow of the bond.
    const ql::Date issue = DateOf(b.period_start) - ql::Period(1, ql::Years);
    const ql::Schedule schedule(issue, end, ql::Period(q.frequency),
                                ql::NullCalendar(), ql::Unadjusted, ql::Unadjusted,
                                ql::DateGeneration::Backward, false);
    switch (static_cast<int>(b.acc_type)) {
      case 0: q.day_counter = ql::Thirty360(ql::Thirty360::European); break;
      // Without the schedule: each coupon carries its reference period,
      // and the schedule form searches the schedule on every year fraction.
      case 4: q.day_counter = ql::ActualActual(ql::ActualActual::ISMA); break;
      default: q.day_counter = ql::Thirty360(ql::Thirty360::BondBasis); break;
    }
    std::vector<ql::Rate> coupons{b.coupon / 100.0};
    if (b.inst_type == 0) coupons.push_back((b.frn_long + b.frn_margin) / 100.0);
    // Accrual on the scheduled dates; payment on the calendar's next
    // business day (every day is one on the null calendar).
    q.bond = ql::ext::make_shared<ql::FixedRateBond>(
        0, 100.0, schedule, coupons, q.day_counter, ql::Following,
        to_call ? b.call_price : b.redemption, ql::Date(), payment_calendar);
  }
  q.yield = BondYield(q, Solver::kBrent);
  return q;
}

std::vector<QlBond> BuildAll(const std::vector<BondTerms> &terms) {
  std::vector<QlBond> out;
  for (const BondTerms &b : terms) out.push_back(Build(b));
  return out;
}

// The numbers of one sheet row that a user reads from the worksheet's range
// function, folded into one value so that none of them is optimised away.
double RowFromYield(const QlBond &q, ql::Rate y) {
  const ql::InterestRate rate(y, q.day_counter, ql::Compounded, q.frequency);
  const ql::Bond &b = *q.bond;
  const double macaulay = ql::BondFunctions::duration(b, rate, ql::Duration::Macaulay, q.settlement);
  const double modified = ql::BondFunctions::duration(b, rate, ql::Duration::Modified, q.settlement);
  const double convexity = ql::BondFunctions::convexity(b, rate, q.settlement);
  const double accrued = ql::BondFunctions::accruedAmount(b, q.settlement);
  const ql::Date previous = ql::BondFunctions::previousCashFlowDate(b, q.settlement);
  const ql::Date next = ql::BondFunctions::nextCashFlowDate(b, q.settlement);
  // A zero-coupon bond has no previous payment.
  const double previous_serial = previous == ql::Date() ? 0.0 : previous.serialNumber();
  return macaulay + modified + convexity + accrued + previous_serial + next.serialNumber();
}

double RowFromClean(const QlBond &q, Solver solver) {
  const ql::Rate y = BondYield(q, solver);
  return y + RowFromYield(q, y);
}

// The same seven numbers like for like: the yield solved to BELVANE's
// tolerance, and the Macaulay duration from the modified one, (1 + y / f)
// times it, as BELVANE forms it, instead of a second pass over the flows.
double LikeForLikeRowFromClean(const QlBond &q, Solver solver) {
  const ql::Rate y = BondYield(q, solver, kBelvaneAccuracy);
  const ql::InterestRate rate(y, q.day_counter, ql::Compounded, q.frequency);
  const ql::Bond &b = *q.bond;
  const double modified = ql::BondFunctions::duration(b, rate, ql::Duration::Modified, q.settlement);
  const double f = q.frequency == ql::Annual ? 1.0 : static_cast<double>(q.frequency);
  const double macaulay = (1.0 + y / f) * modified;
  const double convexity = ql::BondFunctions::convexity(b, rate, q.settlement);
  const double accrued = ql::BondFunctions::accruedAmount(b, q.settlement);
  const ql::Date previous = ql::BondFunctions::previousCashFlowDate(b, q.settlement);
  const ql::Date next = ql::BondFunctions::nextCashFlowDate(b, q.settlement);
  const double previous_serial = previous == ql::Date() ? 0.0 : previous.serialNumber();
  return y + macaulay + modified + convexity + accrued + previous_serial + next.serialNumber();
}

double RowFromYieldWithPrice(const QlBond &q) {
  const double clean = ql::BondFunctions::cleanPrice(*q.bond, q.yield, q.day_counter,
                                                     ql::Compounded, q.frequency, q.settlement);
  return clean + RowFromYield(q, q.yield);
}

// Adds a case over `inputs` after one call on each, which throws when
// QuantLib cannot do it.
template <typename Input, typename Call>
void Add(std::vector<BenchCase> &cases, const std::string &key, std::vector<Input> inputs,
         Call call) {
  const std::string name = "quantlib/" + key;
  auto shared = std::make_shared<std::vector<Input>>(std::move(inputs));
  for (const Input &in : *shared) {
    try {
      (void)call(in);
    } catch (const std::exception &e) {
      throw std::runtime_error("benchmark case " + name + ": " + e.what());
    }
  }
  cases.push_back({name, shared->size(),
                   [shared, call](std::size_t i) { return call((*shared)[i]); }});
}

// A case that solves for a yield, once with each correct solver, as
// "<key>#<solver>": the table reports the faster. The solvers must agree on
// every input (a wrong derivative would still converge, only slowly; a wrong
// objective would not agree).
template <typename Input, typename Call>
void AddSolved(std::vector<BenchCase> &cases, const std::string &key, std::vector<Input> inputs,
               Call call) {
  for (const Input &in : inputs) {
    double first = 0.0;
    for (const SolverName &s : kCorrectSolvers) {
      double value = 0.0;
      try {
        value = call(in, s.solver);
      } catch (const std::exception &e) {
        throw std::runtime_error("benchmark case quantlib/" + key + "#" + s.name + ": " + e.what());
      }
      if (&s == &kCorrectSolvers[0]) first = value;
      if (std::fabs(value - first) > 1e-8 * (1.0 + std::fabs(first)))
        throw std::runtime_error("benchmark case quantlib/" + key + ": the solvers disagree");
    }
  }
  for (const SolverName &s : kCorrectSolvers) {
    const Solver solver = s.solver;
    Add(cases, key + "#" + s.name, inputs,
        [call, solver](const Input &in) { return call(in, solver); });
  }
}

// Saturdays, Sundays and the 20 holidays.
ql::Calendar HolidayCalendar() {
  ql::BespokeCalendar calendar("weekends and 20 holidays");
  calendar.addWeekend(ql::Saturday);
  calendar.addWeekend(ql::Sunday);
  for (double h : Holidays()) calendar.addHoliday(DateOf(h));
  return calendar;
}

// The yield, on actual/365 fixed, of the flows on their payment days back
// to the dirty price: semi-annual for a semi-annual bond, else annual.
double TrueYield(const QlBond &q, Solver solver) {
  const double dirty = q.clean + ql::BondFunctions::accruedAmount(*q.bond, q.settlement);
  const ql::Frequency f = q.frequency == ql::Semiannual ? ql::Semiannual : ql::Annual;
  return LegYield(solver, q.bond->cashflows(), dirty, ql::Actual365Fixed(), f, q.settlement);
}

struct QlFlows {
  ql::Leg leg;
  ql::Date settlement;
  double present_value = 0;
};

}  // namespace

std::vector<BenchCase> QuantLibCases() {
  ql::Settings::instance().evaluationDate() = DateOf(kValueDate);
  std::vector<BenchCase> cases;
  std::vector<QlBond> straight, all;
  try {
    straight = BuildAll(StraightBonds());
    all = BuildAll(AllBonds());
  } catch (const std::exception &e) {
    throw std::runtime_error(std::string("quantlib/setup: ") + e.what());
  }

  Add(cases, "straight_yield_to_clean", straight, [](const QlBond &q) {
    return ql::BondFunctions::cleanPrice(*q.bond, q.yield, q.day_counter, ql::Compounded,
                                         q.frequency, q.settlement);
  });
  AddSolved(cases, "straight_clean_to_yield", straight,
            [](const QlBond &q, Solver solver) { return BondYield(q, solver); });
  // What QuantLib's yield function does when no solver is named.
  Add(cases, "straight_clean_to_yield@default_solver", straight, [](const QlBond &q) {
    return ql::BondFunctions::yield(*q.bond, q.clean, q.day_counter, ql::Compounded, q.frequency,
                                    q.settlement);
  });

  AddSolved(cases, "omn2_range_from_clean", all, RowFromClean);
  AddSolved(cases, "omn2_range_from_clean@like_for_like", all, LikeForLikeRowFromClean);
  Add(cases, "omn2_range_from_yield", all, RowFromYieldWithPrice);
  // What a sheet whose cells hold the bond's terms costs: the instrument is
  // built again on every recalculation, as the worksheet function does.
  AddSolved(cases, "omn2_range_from_clean@construct", AllBonds(),
            [](const BondTerms &b, Solver solver) { return RowFromClean(Build(b), solver); });

  for (std::size_t n : {10u, 60u, 360u}) {
    const FlowStream s = Flows(n);
    QlFlows f;
    f.settlement = DateOf(kValueDate);
    f.present_value = s.present_value;
    for (std::size_t k = 0; k < n; ++k)
      f.leg.push_back(ql::ext::make_shared<ql::SimpleCashFlow>(s.amounts[k], DateOf(s.dates[k])));
    AddSolved(cases, "cf_range_" + std::to_string(n), std::vector<QlFlows>{f},
              [](const QlFlows &c, Solver solver) {
                return LegYield(solver, c.leg, c.present_value, ql::Actual365Fixed(), ql::Annual,
                                c.settlement);
              });
  }

  std::vector<QlBond> rolled;
  for (const BondTerms &b : RolledBonds()) rolled.push_back(Build(b, HolidayCalendar()));
  AddSolved(cases, "true_yield_20_holidays", rolled, TrueYield);

  for (int years : ScalingYears()) {
    char key[32];
    std::snprintf(key, sizeof key, "scaling/%02dy", years);
    AddSolved(cases, key, BuildAll({BondOfYears(years)}), RowFromClean);
    if (years == 10)
      AddSolved(cases, std::string(key) + "@like_for_like", BuildAll({BondOfYears(years)}),
                LikeForLikeRowFromClean);
  }
  // The 10-year row of the row-shape cases, both ways.
  AddSolved(cases, "row/cpa2", BuildAll({RegularBond(2)}), RowFromClean);
  AddSolved(cases, "row/cpa2@like_for_like", BuildAll({RegularBond(2)}), LikeForLikeRowFromClean);
  return cases;
}

void PrintAgreement() {
  ql::Settings::instance().evaluationDate() = DateOf(kValueDate);
  std::printf("%-20s %12s %12s %10s %10s %10s %10s %8s %8s\n", "bond", "BELVANE AIBD",
              "QuantLib", "BV Mac", "QL Mac", "BV accr", "QL accr", "BV next", "QL next");
  for (const BondTerms &b : AllBonds()) {
    const FpArray *r = KVB_YC_OMN2_RANGE(7, b.clean, kValueDate, b.cpa, b.coupon, b.maturity,
                                         b.redemption, b.acc_type, b.inst_type, 360, b.call_date,
                                         b.call_price, 0, 0, 0, 0, 0, b.frn_short, b.frn_long,
                                         b.frn_margin);
    const QlBond q = Build(b);
    // Both yields restated with annual compounding.
    const double f = q.frequency == ql::Annual ? 1.0 : static_cast<double>(q.frequency);
    const double annual = (std::pow(1.0 + q.yield / f, f) - 1.0) * 100.0;
    const ql::InterestRate rate(q.yield, q.day_counter, ql::Compounded, q.frequency);
    const double macaulay =
        ql::BondFunctions::duration(*q.bond, rate, ql::Duration::Macaulay, q.settlement);
    const double accrued = ql::BondFunctions::accruedAmount(*q.bond, q.settlement);
    const ql::Date next = ql::BondFunctions::nextCashFlowDate(*q.bond, q.settlement);
    std::printf("%-20s %12.6f %12.6f %10.4f %10.4f %10.6f %10.6f %8.0f %8d\n", b.label.c_str(),
                r->array[0], annual, r->array[9], macaulay, r->array[30], accrued, r->array[19],
                static_cast<int>(next.serialNumber()));
  }

  std::vector<double> holidays = Holidays();
  HostArray hols(static_cast<std::uint16_t>(holidays.size()), 1);
  for (std::size_t k = 0; k < holidays.size(); ++k) hols.at(k) = holidays[k];
  std::printf("\n%-20s %12s %12s\n", "true yield", "BELVANE", "QuantLib");
  for (const BondTerms &b : RolledBonds()) {
    const double ours = KVB_TRUE_YIELD(7, b.clean, kValueDate, b.cpa, b.coupon, b.maturity,
                                       b.redemption, b.acc_type, b.inst_type, 360, b.call_date,
                                       b.call_price, 0, 0, 0, 0, 0, b.frn_short, b.frn_long,
                                       b.frn_margin, hols.get());
    std::printf("%-20s %12.6f %12.6f\n", b.label.c_str(), ours,
                TrueYield(Build(b, HolidayCalendar()), Solver::kBrent) * 100.0);
  }
}

}  // namespace bench

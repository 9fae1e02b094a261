// QuantLib side of the benchmarks: the same bonds and flows as QuantLib instruments, and the calls a quant would make.
#include <ql/cashflows/cashflows.hpp>
#include <ql/cashflows/simplecashflow.hpp>
#include <ql/instruments/bonds/fixedratebond.hpp>
#include <ql/instruments/bonds/zerocouponbond.hpp>
#include <ql/math/solvers1d/brent.hpp>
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
  q.yield = ql::BondFunctions::yield(*q.bond, q.clean, q.day_counter, ql::Compounded, q.frequency,
                                     q.settlement);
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

double RowFromClean(const QlBond &q) {
  const ql::Rate y = ql::BondFunctions::yield(*q.bond, q.clean, q.day_counter, ql::Compounded,
                                              q.frequency, q.settlement);
  return y + RowFromYield(q, y);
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
double TrueYield(const QlBond &q) {
  const double dirty = q.clean + ql::BondFunctions::accruedAmount(*q.bond, q.settlement);
  const ql::Frequency f = q.frequency == ql::Semiannual ? ql::Semiannual : ql::Annual;
  return ql::CashFlows::yield(q.bond->cashflows(), dirty, ql::Actual365Fixed(), ql::Compounded, f,
                              false, q.settlement, q.settlement);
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
  Add(cases, "straight_clean_to_yield", straight, [](const QlBond &q) {
    return ql::BondFunctions::yield(*q.bond, q.clean, q.day_counter, ql::Compounded, q.frequency,
                                    q.settlement);
  });
  Add(cases, "straight_clean_to_yield@brent", straight, [](const QlBond &q) {
    return ql::BondFunctions::yield(ql::Brent(), *q.bond, q.clean, q.day_counter, ql::Compounded,
                                    q.frequency, q.settlement);
  });

  Add(cases, "omn2_range_from_clean", all, RowFromClean);
  Add(cases, "omn2_range_from_yield", all, RowFromYieldWithPrice);
  // What a sheet whose cells hold the bond's terms costs: the instrument is
  // built again on every recalculation, as the worksheet function does.
  Add(cases, "omn2_range_from_clean@construct", AllBonds(),
      [](const BondTerms &b) { return RowFromClean(Build(b)); });

  for (std::size_t n : {10u, 60u, 360u}) {
    const FlowStream s = Flows(n);
    QlFlows f;
    f.settlement = DateOf(kValueDate);
    f.present_value = s.present_value;
    for (std::size_t k = 0; k < n; ++k)
      f.leg.push_back(ql::ext::make_shared<ql::SimpleCashFlow>(s.amounts[k], DateOf(s.dates[k])));
    Add(cases, "cf_range_" + std::to_string(n), std::vector<QlFlows>{f}, [](const QlFlows &c) {
      return ql::CashFlows::yield(c.leg, c.present_value, ql::Actual365Fixed(), ql::Compounded,
                                  ql::Annual, false, c.settlement, c.settlement);
    });
  }

  std::vector<QlBond> rolled;
  for (const BondTerms &b : RolledBonds()) rolled.push_back(Build(b, HolidayCalendar()));
  Add(cases, "true_yield_20_holidays", rolled, TrueYield);

  for (int years : ScalingYears()) {
    char key[32];
    std::snprintf(key, sizeof key, "scaling/%02dy", years);
    Add(cases, key, BuildAll({BondOfYears(years)}), RowFromClean);
  }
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
                TrueYield(Build(b, HolidayCalendar())) * 100.0);
  }
}

}  // namespace bench

// BELVANE side of the benchmarks: every exported calculation function on the fixed inputs.
#include <cstdint>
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

// Turns the fixed bonds, cash flows and holiday lists into named cases, each a closure from an
// input index to one library call. Bonds pass through Priced, which lays out their worksheet
// arguments and solves the AIBD yield from the clean price, so that yield-driven and price-driven
// cases start from matching numbers. Add calls the library once on each input, lets a check throw
// on failure, then stores the closure. The calls that get measured come after BelvaneCases has
// returned, so a closure must own what it uses.
constexpr int16_t kAibdYield = 0;
constexpr int16_t kCleanPrice = 7;
constexpr int16_t kDirtyPrice = 8;
constexpr int16_t kStatus = 27;
// The same number selects the status as a single return value (kStatus) and finds it in a range
// row. The yield and clean price codes likewise serve as drive, return code and cell index.
constexpr std::size_t kStatusCell = 27;
constexpr double kMmktDaysPerAnnum = 360;
constexpr double kRepoRate = 5.3;
constexpr double kForwardDays = 91;

// The 18 worksheet arguments VALUE_DATE .. FRN_MARGIN of one bond.
struct Args {
  double v[18];
};

// The order is the contract with the wrappers below, which pass v[0] to v[17] by position:
// maturity is v[3], the call terms are v[8] and v[9], and the floating-rate terms are v[15] to
// v[17]. The five zeros fill v[10] to v[14].
Args ArgsOf(const BondTerms &b) {
  return {{kValueDate, b.cpa, b.coupon, b.maturity, b.redemption, b.acc_type, b.inst_type,
           kMmktDaysPerAnnum, b.call_date, b.call_price, 0, 0, 0, 0, 0, b.frn_short, b.frn_long,
           b.frn_margin}};
}

// The callers here read the cells they need straight from the returned row; they neither keep the
// pointer nor free it.
FpArray *Range(int16_t drive, double value, const Args &a) {
  const double *v = a.v;
  return KVB_YC_OMN2_RANGE(drive, value, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                           v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]);
}

double Omnivar2(int16_t ret, int16_t drive, double value, const Args &a) {
  const double *v = a.v;
  return KVB_YC_OMNIVAR2(ret, drive, value, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                         v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]);
}

// Passes only v[0] to v[5], value date to accrual type, so call and floating-rate terms would be
// dropped without notice. Its cases therefore use bonds that have none.
double Straight(int16_t ret, int16_t drive, double value, const Args &a) {
  const double *v = a.v;
  return KVB_YC_STRAIGHT(ret, drive, value, v[0], v[1], v[2], v[3], v[4], v[5]);
}

double TrueYield(int16_t drive, double value, const Args &a, FpArray *hols) {
  const double *v = a.v;
  return KVB_TRUE_YIELD(drive, value, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                        v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17], hols);
}

// The forward date and the repo rate go in front of the drive code; the 18 bond arguments and the
// holidays follow as in TrueYield.
double ForwardPrice(double forward, int16_t drive, double value, const Args &a, FpArray *hols) {
  const double *v = a.v;
  return KVB_FORWARD_PRICE(forward, kRepoRate, drive, value, v[0], v[1], v[2], v[3], v[4], v[5],
                           v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16],
                           v[17], hols);
}

// The exception leaves BelvaneCases altogether, so one failing input means that no case list is
// returned.
[[noreturn]] void Fail(const std::string &name, const std::string &input, const std::string &what) {
  throw std::runtime_error("benchmark case " + name + ", input " + input + ": " + what);
}

void RequireRangeOk(const std::string &name, const std::string &input, const FpArray *r) {
  if (r->array[kStatusCell] != 0)
    Fail(name, input, "status " + std::to_string(r->array[kStatusCell]));
}

// For functions that are called here without a status code or status cell: a result of exactly 0
// is taken as failure.
void RequireNonZero(const std::string &name, const std::string &input, double result) {
  if (result == 0) Fail(name, input, "returned 0");
}

// A bond with its arguments and the AIBD yield that its market clean price gives.
struct PricedBond {
  std::string label;
  Args args;
  double clean = 0;
  double aibd = 0;
};

// Solves each yield during set-up, outside the measured calls. `name` serves only to label a
// failure, and the output keeps the order of `terms`.
std::vector<PricedBond> Priced(const std::vector<BondTerms> &terms, const std::string &name) {
  std::vector<PricedBond> out;
  for (const BondTerms &b : terms) {
    PricedBond p{b.label, ArgsOf(b), b.clean, 0};
    const FpArray *r = Range(kCleanPrice, p.clean, p.args);
    RequireRangeOk(name, b.label, r);
    p.aibd = r->array[kAibdYield];
    out.push_back(std::move(p));
  }
  return out;
}

// Adds a case over `inputs`, after calling it once on every input through
// `check`, which throws when a call does not succeed.
template <typename Input, typename Call, typename Check>
void Add(std::vector<BenchCase> &cases, const std::string &key, std::vector<Input> inputs,
         Call call, Check check) {
  // The inputs must not be empty, because CountInstructions divides by the set size.
  const std::string name = "belvane/" + key;
  // Copying a BenchCase copies its std::function; the shared pointer lets all copies use one input
  // vector instead of duplicating it.
  auto shared = std::make_shared<std::vector<Input>>(std::move(inputs));
  for (Input &in : *shared) check(name, in, call(in));
  // The index is not range-checked here, so callers must stay below set_size, as the loops in
  // bench_main.cpp do by wrapping to 0.
  cases.push_back({name, shared->size(),
                   [shared, call](std::size_t i) { return call((*shared)[i]); }});
}

// A single-value call succeeded when the same call asked for its status
// reports 0; the status call is made by `status`.
template <typename Status>
auto StatusCheck(Status status) {
  // Ignores the calculated value and makes a second call, so a result that is legitimately 0 still
  // passes.
  return [status](const std::string &name, const PricedBond &b, double) {
    const double s = status(b);
    if (s != 0) Fail(name, b.label, "status " + std::to_string(s));
  };
}

}  // namespace

std::vector<BenchCase> BelvaneCases() {
  std::vector<BenchCase> cases;
  const auto straight = Priced(StraightBonds(), "belvane/setup");
  const auto all = Priced(AllBonds(), "belvane/setup");
  const auto rolled = Priced(RolledBonds(), "belvane/setup");

  Add(
      cases, "straight_yield_to_clean", straight,
      [](const PricedBond &b) { return Straight(kCleanPrice, kAibdYield, b.aibd, b.args); },
      StatusCheck([](const PricedBond &b) { return Straight(kStatus, kAibdYield, b.aibd, b.args); }));
  Add(
      cases, "straight_clean_to_yield", straight,
      [](const PricedBond &b) { return Straight(kAibdYield, kCleanPrice, b.clean, b.args); },
      StatusCheck([](const PricedBond &b) { return Straight(kStatus, kCleanPrice, b.clean, b.args); }));

  // The measured call hands back one cell as a double, and the status cell is lost with the rest
  // of the row. The check therefore has to ask for the row again.
  auto range_status = [](const std::string &name, const PricedBond &b, double) {
    RequireRangeOk(name, b.label, Range(kCleanPrice, b.clean, b.args));
  };
  Add(
      cases, "omn2_range_from_clean", all,
      [](const PricedBond &b) { return Range(kCleanPrice, b.clean, b.args)->array[0]; }, range_status);
  Add(
      cases, "omn2_range_from_yield", all,
      [](const PricedBond &b) { return Range(kAibdYield, b.aibd, b.args)->array[kCleanPrice]; },
      [](const std::string &name, const PricedBond &b, double) {
        RequireRangeOk(name, b.label, Range(kAibdYield, b.aibd, b.args));
      });

  // Dated cash flows, solved for the yield from their present value.
  struct FlowInput {
    // The arrays are held by pointer so that copies of an input share them, and so that a call
    // taking a const FlowInput can still obtain the non-const FpArray pointer.
    std::string label;
    std::shared_ptr<HostArray> flows;
    std::shared_ptr<HostArray> value_date;
    double present_value = 0;
  };
  // Flows makes the two shorter streams semi-annual and the 360-flow one monthly.
  for (std::size_t n : {10u, 60u, 360u}) {
    const FlowStream s = Flows(n);
    FlowInput in{std::to_string(n) + " flows",
                 std::make_shared<HostArray>(static_cast<std::uint16_t>(n), 2),
                 std::make_shared<HostArray>(1, 1), s.present_value};
    // Cells are stored row by row with two columns, date then amount: flow k = 3 fills cells 6 and
    // 7.
    for (std::size_t k = 0; k < n; ++k) {
      in.flows->at(2 * k) = s.dates[k];
      in.flows->at(2 * k + 1) = s.amounts[k];
    }
    // KVB_YC_CF_RANGE gets the value date as a 1 x 1 array, whereas KVB_YC_CF below gets the plain
    // number.
    in.value_date->at(0) = kValueDate;
    Add(
        cases, "cf_range_" + std::to_string(n), std::vector<FlowInput>{in},
        [](const FlowInput &f) {
          return KVB_YC_CF_RANGE(kDirtyPrice, f.present_value, f.flows->get(), f.value_date->get())
              ->array[kAibdYield];
        },
        [](const std::string &name, const FlowInput &f, double) {
          RequireRangeOk(name, f.label,
                         KVB_YC_CF_RANGE(kDirtyPrice, f.present_value, f.flows->get(),
                                         f.value_date->get()));
        });
    if (n == 60) {
      Add(
          cases, "yc_cf_60", std::vector<FlowInput>{in},
          [](const FlowInput &f) {
            return KVB_YC_CF(kAibdYield, kDirtyPrice, f.present_value, f.flows->get(), kValueDate);
          },
          [](const std::string &name, const FlowInput &f, double) {
            const double s = KVB_YC_CF(kStatus, kDirtyPrice, f.present_value, f.flows->get(), kValueDate);
            if (s != 0) Fail(name, f.label, "status " + std::to_string(s));
          });
    }
  }

  // True yield and forward price, rolling payments past weekends and 20 holidays.
  const std::vector<double> holiday_dates = Holidays();
  // One column with a row per holiday. The closures below capture the pointer by value, which
  // keeps the array alive for as long as the cases exist.
  auto hols = std::make_shared<HostArray>(static_cast<std::uint16_t>(holiday_dates.size()), 1);
  for (std::size_t k = 0; k < holiday_dates.size(); ++k) hols->at(k) = holiday_dates[k];
  auto nonzero = [](const std::string &name, const PricedBond &b, double r) {
    RequireNonZero(name, b.label, r);
  };
  Add(
      cases, "true_yield_20_holidays", rolled,
      [hols](const PricedBond &b) { return TrueYield(kCleanPrice, b.clean, b.args, hols->get()); },
      nonzero);
  Add(
      cases, "forward_price_20_holidays", rolled,
      [hols](const PricedBond &b) {
        // 91 days after 15 March 2024 is 14 June 2024.
        return ForwardPrice(kValueDate + kForwardDays, kCleanPrice, b.clean, b.args, hols->get());
      },
      nonzero);

  // Long holiday lists (a date column picked by mistake): 100,000 and
  // 65,535 x 2 consecutive days, from the day after the last payment of any
  // of the bonds, so that every cell is sorted and none moves a payment.
  for (const auto &shape : {std::pair<std::uint16_t, std::uint16_t>{50000, 2}, {65535, 2}}) {
    // A fresh array for each shape, because the closure of the previous shape still holds its own.
    // The cell counts are 100,000 and 131,070.
    auto long_list = std::make_shared<HostArray>(shape.first, shape.second);
    const std::size_t cells = std::size_t{shape.first} * shape.second;
    // The longest bond in `rolled` matures on 15 February 2054, so a list that starts on 1 January
    // 2055 lies wholly after the payments. A longer bond would need a later start.
    for (std::size_t k = 0; k < cells; ++k) long_list->at(k) = Serial(2055, 1, 1) + double(k);
    Add(
        cases, shape.first == 50000 ? "true_yield_100000_holidays" : "true_yield_65535x2_holidays",
        rolled,
        [long_list](const PricedBond &b) {
          return TrueYield(kCleanPrice, b.clean, b.args, long_list->get());
        },
        nonzero);
  }

  // The 100,000 cells above in a shuffled order (a fixed permutation), the
  // 20 holidays among them in place of 20 of the cells: a list that must be
  // searched unsorted, of which only a few cells fall inside a bond's
  // payment dates.
  {
    auto unsorted = std::make_shared<HostArray>(50000, 2);
    const std::size_t cells = 100000;
    std::vector<double> days(cells);
    for (std::size_t k = 0; k < cells; ++k) days[k] = Serial(2055, 1, 1) + double(k);
    // Spreads the holidays 4,999 cells apart before the shuffle. The 20th lands in cell 19 x 4999
    // = 94,981; a list of more than 21 would run past the 100,000 cells.
    for (std::size_t k = 0; k < holiday_dates.size(); ++k) days[k * 4999] = holiday_dates[k];
    // A fixed starting state gives the same order in every run, so timings stay comparable.
    std::uint64_t state = 0x9e3779b97f4a7c15u;
    // A Fisher-Yates shuffle: cell k is swapped with one of the cells 0 to k, so each day is kept
    // exactly once.
    for (std::size_t k = cells - 1; k > 0; --k) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      // Takes the upper 31 bits, since the low bits of a generator modulo 2^64 repeat with short
      // periods. Unsigned overflow in the line above wraps by definition.
      std::swap(days[k], days[(state >> 33) % (k + 1)]);
    }
    for (std::size_t k = 0; k < cells; ++k) unsorted->at(k) = days[k];
    Add(
        cases, "true_yield_100000_unsorted_holidays", rolled,
        [unsorted](const PricedBond &b) {
          return TrueYield(kCleanPrice, b.clean, b.args, unsorted->get());
        },
        nonzero);
  }

  struct Bill {
    double discount, maturity;
  };
  Add(
      cases, "eq_bond_yield",
      std::vector<Bill>{{5.10, kValueDate + 91}, {5.00, kValueDate + 182}, {4.90, kValueDate + 364}},
      [](const Bill &b) { return KVB_EQ_BOND_YIELD(b.discount, kValueDate, b.maturity); },
      [](const std::string &name, const Bill &b, double r) {
        // A Bill has no label, so a failure names it by the serial number of its maturity.
        RequireNonZero(name, std::to_string(b.maturity), r);
      });

  // The other argument forms of the bond functions.
  Add(
      cases, "omnivar2_yield_to_clean", all,
      [](const PricedBond &b) { return Omnivar2(kCleanPrice, kAibdYield, b.aibd, b.args); },
      StatusCheck([](const PricedBond &b) { return Omnivar2(kStatus, kAibdYield, b.aibd, b.args); }));
  Add(
      cases, "str_range_from_clean", straight,
      [](const PricedBond &b) {
        const double *v = b.args.v;
        return KVB_YC_STR_RANGE(kCleanPrice, b.clean, v[0], v[1], v[2], v[3], v[4], v[5])->array[0];
      },
      [](const std::string &name, const PricedBond &b, double) {
        const double *v = b.args.v;
        RequireRangeOk(name, b.label,
                       KVB_YC_STR_RANGE(kCleanPrice, b.clean, v[0], v[1], v[2], v[3], v[4], v[5]));
      });
  // A bond whose 18 arguments are also laid out as a single row, for the functions that take them
  // as one array. The PricedBond stays beside it for the label, price and yield.
  struct PackedBond {
    PricedBond bond;
    std::shared_ptr<HostArray> packed;
  };
  std::vector<PackedBond> packed;
  for (const PricedBond &b : all) {
    auto a = std::make_shared<HostArray>(1, 18);
    // Keeps the order of Args::v, so the packed and the separate argument forms describe the same
    // bond. The count 18 must follow the size of that array.
    for (std::size_t k = 0; k < 18; ++k) a->at(k) = b.args.v[k];
    packed.push_back({b, a});
  }
  Add(
      cases, "omnivar_yield_to_clean", packed,
      [](const PackedBond &p) {
        return KVB_YC_OMNIVAR(kCleanPrice, kAibdYield, p.bond.aibd, p.packed->get());
      },
      [](const std::string &name, const PackedBond &p, double) {
        const double s = KVB_YC_OMNIVAR(kStatus, kAibdYield, p.bond.aibd, p.packed->get());
        if (s != 0) Fail(name, p.bond.label, "status " + std::to_string(s));
      });
  Add(
      cases, "omnv_range_from_clean", packed,
      [](const PackedBond &p) {
        return KVB_YC_OMNV_RANGE(kCleanPrice, p.bond.clean, p.packed->get())->array[0];
      },
      [](const std::string &name, const PackedBond &p, double) {
        RequireRangeOk(name, p.bond.label,
                       KVB_YC_OMNV_RANGE(kCleanPrice, p.bond.clean, p.packed->get()));
      });

  // The value-access functions, for completeness: a floor under the others.
  auto always = [](const std::string &, const auto &, double) {};
  // The call takes no input, so a single dummy element gives the case a set size of 1.
  Add(
      cases, "getversion", std::vector<int>{0},
      [](int) { return static_cast<double>(KVB_GETVERSION()); }, always);
  // The function reads through a pointer, so the number needs an address that outlives this scope;
  // the closure shares ownership of it.
  auto cell = std::make_shared<double>(4.25);
  Add(
      cases, "omnvdptod", std::vector<int>{0}, [cell](int) { return KVB_OMNVDPTOD(cell.get()); },
      always);
  Add(
      cases, "omnvaptod", std::vector<PackedBond>{packed.front()},
      [](const PackedBond &p) { return KVB_OMNVAPTOD(p.packed->get(), 3); }, always);

  // Row shapes beside the 10-year semi-annual row (row/cpa2): the other
  // coupon frequencies, and the instalment, annuity, callable and
  // floating-rate shapes.
  for (int cpa : RowFrequencies()) {
    Add(
        cases, "row/cpa" + std::to_string(cpa), Priced({RegularBond(cpa)}, "belvane/setup"),
        [](const PricedBond &b) { return Range(kCleanPrice, b.clean, b.args)->array[0]; },
        range_status);
  }
  for (const BondTerms &shape : ShapeBonds()) {
    Add(
        cases, "shape/" + shape.label, Priced({shape}, "belvane/setup"),
        [](const PricedBond &b) { return Range(kCleanPrice, b.clean, b.args)->array[0]; },
        range_status);
  }
  // One clean price from the AIBD yield of the 10-year row.
  Add(
      cases, "straight/price_from_yield", Priced({RegularBond(2)}, "belvane/setup"),
      [](const PricedBond &b) { return Straight(kCleanPrice, kAibdYield, b.aibd, b.args); },
      StatusCheck([](const PricedBond &b) { return Straight(kStatus, kAibdYield, b.aibd, b.args); }));

  // Cost against coupons left: the pricing is closed form, so it should stay flat.
  for (int years : ScalingYears()) {
    char key[32];
    // Two digits keep the names in numerical order when sorted as text: 2 years gives
    // "scaling/02y", before "scaling/10y".
    std::snprintf(key, sizeof key, "scaling/%02dy", years);
    Add(
        cases, key, Priced({BondOfYears(years)}, "belvane/setup"),
        [](const PricedBond &b) { return Range(kCleanPrice, b.clean, b.args)->array[0]; },
        range_status);
  }
  return cases;
}

}  // namespace bench

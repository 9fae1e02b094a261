// The floor's cases: the minimal row on the regular bonds of the row-shape cases, checked against the library cell by cell.
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "belvane/belvane.h"
#include "bench_bonds.h"
#include "bench_cases.h"
#include "floor.h"

namespace bench {
namespace {

constexpr int kConvexity = 14;
constexpr int kConvexitySA = 16;

FloorBond FloorOf(const BondTerms &b) {
  return {kValueDate, static_cast<int>(b.cpa), b.coupon, b.maturity, b.redemption};
}

const FpArray *LibraryRow(const BondTerms &b) {
  return KVB_YC_OMN2_RANGE(7, b.clean, kValueDate, b.cpa, b.coupon, b.maturity, b.redemption,
                           b.acc_type, b.inst_type, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The largest difference of a floor cell from the library's, in the
// cell's own tolerance (1 = at the limit). Every cell agrees to 12
// significant digits, except the two convexities: second differences of
// prices 0.01 points apart, which magnify the last bit of a price by 1e8 /
// price, and so agree to the rounding of those prices (a few units in
// their last place; here 8 of each of the four prices).
double Disagreement(const double *floor, const double *library, int &worst_cell) {
  double worst = 0;
  worst_cell = -1;
  for (int k = 0; k < 31; ++k) {
    const double a = floor[k];
    const double b = library[k];
    double tolerance = 1e-12 * std::fmax(std::fabs(a), std::fabs(b));
    if (k == kConvexity || k == kConvexitySA)
      tolerance = 8.0 * 4.0 * std::numeric_limits<double>::epsilon() * 1e8;
    const double d = a == b ? 0.0 : std::fabs(a - b) / tolerance;
    if (!(d <= worst)) {
      worst = d;
      worst_cell = k;
    }
  }
  return worst;
}

void Check(const std::string &name, const BondTerms &b) {
  double cells[31];
  if (!FloorRowFromClean(FloorOf(b), b.clean, cells))
    throw std::runtime_error("benchmark case " + name + ", " + b.label + ": the floor did not converge");
  const FpArray *r = LibraryRow(b);
  int cell = 0;
  const double d = Disagreement(cells, r->array, cell);
  if (!(d <= 1.0)) {
    char text[160];
    std::snprintf(text, sizeof text, ": cell %d: floor %.17g, library %.17g", cell, cells[cell],
                  r->array[cell]);
    throw std::runtime_error("benchmark case " + name + ", " + b.label + text);
  }
}

void Add(std::vector<BenchCase> &cases, const std::string &key, const BondTerms &b) {
  const std::string name = "floor/" + key;
  Check(name, b);
  auto bond = std::make_shared<FloorBond>(FloorOf(b));
  const double clean = b.clean;
  cases.push_back({name, 1, [bond, clean](std::size_t) {
                     double cells[31];
                     FloorRowFromClean(*bond, clean, cells);
                     return cells[0] + cells[9] + cells[14];
                   }});
}

}  // namespace

std::vector<BenchCase> FloorCases() {
  std::vector<BenchCase> cases;
  for (int cpa : RowFrequencies()) Add(cases, "row/cpa" + std::to_string(cpa), RegularBond(cpa));
  for (int years : ScalingYears()) {
    char key[32];
    std::snprintf(key, sizeof key, "scaling/%02dy", years);
    Add(cases, key, BondOfYears(years));
  }
  // One clean price from the AIBD yield of the 10-year row.
  const BondTerms ten = RegularBond(2);
  const double aibd = LibraryRow(ten)->array[0];
  auto bond = std::make_shared<FloorBond>(FloorOf(ten));
  cases.push_back({"floor/price_from_yield", 1,
                   [bond, aibd](std::size_t) { return FloorDirtyFromAibd(*bond, aibd); }});
  return cases;
}

void PrintFloorAgreement() {
  std::printf("\n%-12s %14s %14s %12s\n", "floor", "AIBD floor", "AIBD library", "worst/limit");
  std::vector<BondTerms> bonds;
  for (int cpa : RowFrequencies()) bonds.push_back(RegularBond(cpa));
  for (int years : ScalingYears()) bonds.push_back(BondOfYears(years));
  for (const BondTerms &b : bonds) {
    double cells[31];
    if (!FloorRowFromClean(FloorOf(b), b.clean, cells)) throw std::runtime_error("floor: " + b.label);
    const FpArray *r = LibraryRow(b);
    int cell = 0;
    const double d = Disagreement(cells, r->array, cell);
    std::printf("%-12s %14.10f %14.10f %8.3f (%d)\n", b.label.c_str(), cells[0], r->array[0], d, cell);
  }
}

}  // namespace bench

// A workload for the threaded tests: thousands of different bonds, each run
// through the single-value, range, cash-flow, true-yield and forward-price
// functions, every returned number kept in call order so that two runs can
// be compared bit for bit.
//
// The functions are reached through a table of pointers, so that the same
// workload runs on the library linked into the test and on the shared
// library loaded with dlopen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "belvane/belvane.h"

struct WorksheetApi {
  decltype(&KVB_YC_STRAIGHT) straight;
  decltype(&KVB_YC_OMNIVAR2) omnivar2;
  decltype(&KVB_YC_STR_RANGE) str_range;
  decltype(&KVB_YC_OMN2_RANGE) omn2_range;
  decltype(&KVB_YC_CF_RANGE) cf_range;
  decltype(&KVB_YC_CF) cf;
  decltype(&KVB_TRUE_YIELD) true_yield;
  decltype(&KVB_FORWARD_PRICE) forward_price;
};

// The cells of a returned array, read through the host's layout (the record
// declares one double but carries rows x columns of them from 8 bytes in).
inline const double *Cells(const FpArray *a) {
  return reinterpret_cast<const double *>(reinterpret_cast<const unsigned char *>(a) + 8);
}

// A worksheet range of rows x columns cells, owned by the holder.
class OwnedRange {
 public:
  OwnedRange(int rows, int columns)
      : storage_(1 + static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0) {
    FpArray *a = get();
    a->rows = static_cast<uint16_t>(rows);
    a->columns = static_cast<uint16_t>(columns);
  }
  // The host's layout: the two counts, then the cells from 8 bytes in.
  FpArray *get() { return reinterpret_cast<FpArray *>(storage_.data()); }
  double *cells() { return storage_.data() + 1; }

 private:
  std::vector<double> storage_;
};

// One bond and the values that drive it; every field follows from its index.
struct BondCase {
  double value_date, cpa, coupon, maturity, redemption, accrual, instrument, mmkt_dpa;
  double call_date, call_price, trade_date, frn_short, frn_long, frn_margin;
  int16_t drive_type;
  double drive_value;
  int16_t ret_type;
};

inline uint64_t NextRandom(uint64_t &state) {
  // SplitMix64: every index gives its own well-spread sequence.
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

inline BondCase MakeBondCase(uint64_t index) {
  uint64_t s = index * 7919 + 17;
  auto pick = [&s](uint64_t n) { return NextRandom(s) % n; };
  static constexpr double kCpa[] = {1, 2, 2, 4, 12, 3, 6};
  static constexpr double kAccrual[] = {0, 1, 2, 3, 4, 4, 6, 10};
  static constexpr double kInstrument[] = {4, 4, 4, 4, 1, 2, 3, 5, 0};
  static constexpr double kMmkt[] = {0, 360, 365, 366};
  static constexpr int16_t kDrive[] = {0, 1, 2, 3, 4, 5, 7, 7, 8};
  BondCase b{};
  b.value_date = 45306.0 + static_cast<double>(pick(3650));  // 2024 to 2033
  b.cpa = kCpa[pick(7)];
  b.coupon = static_cast<double>(pick(1200)) / 100.0;
  b.maturity = b.value_date + 60.0 + static_cast<double>(pick(30 * 365));
  b.redemption = pick(5) == 0 ? 102.5 : 100.0;
  b.accrual = kAccrual[pick(8)];
  b.instrument = kInstrument[pick(9)];
  b.mmkt_dpa = kMmkt[pick(4)];
  if (pick(6) == 0 && b.maturity - b.value_date > 800) {
    b.call_date = b.value_date + 400.0 + static_cast<double>(pick(300));
    b.call_price = 101.0;
  }
  b.frn_short = b.instrument == 0 ? 3.25 : 0.0;
  b.frn_long = b.instrument == 0 ? 4.0 : 0.0;
  b.frn_margin = b.instrument == 0 ? 0.35 : 0.0;
  b.drive_type = kDrive[pick(9)];
  b.drive_value = b.drive_type >= 7 ? 85.0 + static_cast<double>(pick(3000)) / 100.0
                                    : 0.25 + static_cast<double>(pick(900)) / 100.0;
  b.ret_type = static_cast<int16_t>(pick(33) - 1);  // -1 .. 31: bad types fail too
  // Some bonds fail their checks, so that failure statuses are met as well.
  if (index % 37 == 5) b.cpa = 5.0;
  if (index % 41 == 7) b.mmkt_dpa = 364.0;
  return b;
}

// Prices bonds first .. first + count - 1 through every function and returns
// every number they gave, in call order.
inline std::vector<double> PriceBonds(const WorksheetApi &api, uint64_t first, uint64_t count) {
  std::vector<double> out;
  out.reserve(count * 120);
  OwnedRange holidays(4, 1);
  for (uint64_t index = first; index < first + count; ++index) {
    const BondCase b = MakeBondCase(index);
    auto keep = [&out](const FpArray *a) {
      out.push_back(static_cast<double>(a->rows) * 1000.0 + a->columns);
      for (int k = 0; k < a->rows * a->columns; ++k) out.push_back(Cells(a)[k]);
    };
    // Single-value functions: the chosen return type, its status, a price.
    out.push_back(api.omnivar2(b.ret_type, b.drive_type, b.drive_value, b.value_date, b.cpa,
                               b.coupon, b.maturity, b.redemption, b.accrual, b.instrument,
                               b.mmkt_dpa, b.call_date, b.call_price, 0, 0, 0, 0, b.trade_date,
                               b.frn_short, b.frn_long, b.frn_margin));
    out.push_back(api.straight(27, b.drive_type, b.drive_value, b.value_date, b.cpa, b.coupon,
                               b.maturity, b.redemption, b.accrual));
    out.push_back(api.straight(7, b.drive_type, b.drive_value, b.value_date, b.cpa, b.coupon,
                               b.maturity, b.redemption, b.accrual));
    // Range functions.
    keep(api.omn2_range(b.drive_type, b.drive_value, b.value_date, b.cpa, b.coupon, b.maturity,
                        b.redemption, b.accrual, b.instrument, b.mmkt_dpa, b.call_date,
                        b.call_price, 0, 0, 0, 0, b.trade_date, b.frn_short, b.frn_long,
                        b.frn_margin));
    keep(api.str_range(b.drive_type, b.drive_value, b.value_date, b.cpa, b.coupon, b.maturity,
                       b.redemption, b.accrual));
    // Cash flows: the bond's coupons dated half a year apart, horizontal or
    // (negative value date) vertical, and one cell of the same.
    const int flows = 2 + static_cast<int>(index % 30);
    OwnedRange stream(flows, 2);
    for (int j = 0; j < flows; ++j) {
      stream.cells()[2 * j] = b.value_date + 20.0 + 182.0 * j;
      stream.cells()[2 * j + 1] = b.coupon / 2.0 + (j == flows - 1 ? 100.0 : 0.0);
    }
    OwnedRange value_date(1, 1);
    value_date.cells()[0] = index % 3 == 0 ? -b.value_date : b.value_date;
    const int16_t cf_drive = index % 2 == 0 ? 0 : 7;
    const double cf_value = cf_drive == 0 ? b.drive_value : 100.0 + (b.coupon - 5.0);
    keep(api.cf_range(cf_drive, cf_value, stream.get(), value_date.get()));
    out.push_back(api.cf(static_cast<int16_t>(index % 31), cf_drive, cf_value, stream.get(),
                         b.value_date));
    // True yield and forward price, which run the bond and the cash-flow
    // calculations in turn, for every fourth bond.
    if (index % 4 == 0) {
      for (int h = 0; h < 4; ++h) holidays.cells()[h] = b.value_date + 180.0 * (h + 1);
      out.push_back(api.true_yield(b.drive_type, b.drive_value, b.value_date, b.cpa, b.coupon,
                                   b.maturity, b.redemption, b.accrual, b.instrument, b.mmkt_dpa,
                                   b.call_date, b.call_price, 0, 0, 0, 0, b.trade_date,
                                   b.frn_short, b.frn_long, b.frn_margin, holidays.get()));
      out.push_back(api.forward_price(b.value_date + 30.0 + static_cast<double>(index % 200), 3.5,
                                      b.drive_type, b.drive_value, b.value_date, b.cpa, b.coupon,
                                      b.maturity, b.redemption, b.accrual, b.instrument,
                                      b.mmkt_dpa, b.call_date, b.call_price, 0, 0, 0, 0,
                                      b.trade_date, b.frn_short, b.frn_long, b.frn_margin,
                                      holidays.get()));
    }
  }
  return out;
}

// "" when both runs gave the same bits everywhere, else where they first
// differ.
inline std::string FirstDifference(const std::vector<double> &got,
                                   const std::vector<double> &wanted) {
  if (got.size() != wanted.size())
    return "lengths differ: " + std::to_string(got.size()) + " against " +
           std::to_string(wanted.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::memcmp(&got[i], &wanted[i], sizeof(double)) != 0)
      return "number " + std::to_string(i) + ": " + std::to_string(got[i]) + " against " +
             std::to_string(wanted[i]);
  return "";
}

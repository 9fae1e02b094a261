// The 18 bond arguments after the driving value, read from a fuzzer's bytes.
#pragma once

#include "fuzz_input.h"

struct FuzzBond {
  double v[18];  // VALUE_DATE .. FRN_MARGIN in worksheet order
};

// Leans towards bonds the engine accepts (a value date before the maturity,
// an allowed coupon frequency) so that its later stages are reached too.
inline FuzzBond TakeBond(FuzzInput &in) {
  FuzzBond b{};
  for (double &x : b.v) x = TakeDouble(in);
  const uint8_t shape = TakeByte(in);
  if (shape & 1) {
    static const double kCpa[] = {1, 2, 3, 4, 6, 12, 0, 2};
    b.v[1] = kCpa[(shape >> 1) % 8];           // CPA
    b.v[0] = 36000 + TakeByte(in) * 3;         // VALUE_DATE
    b.v[3] = b.v[0] + 1 + TakeInt16(in) % 20000;  // MAT_DATE
    if (shape & 16) b.v[7] = 0;                // MMKT_DPA
    if (shape & 32) b.v[4] = 100;              // REDEM_PRICE
  }
  return b;
}

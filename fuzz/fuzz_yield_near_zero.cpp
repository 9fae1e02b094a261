// Fuzz target: any bond driven by a yield near 0 or below it (or any yield
// at all), then by the clean price that run gave. Both runs must return
// finite cells whenever their status is 0, and zeros with a catalogued
// status otherwise.
#include "bond_args.h"

namespace {

// Yields where the closed forms once divided 0 by 0, lost their precision or
// took the slope of another yield.
const double kYields[] = {0.0, 1e-9, -1e-9, 1e-13, -1e-13, 0.01, -0.01, 1.0, -1.0,
                          0.5, -0.5, -3.0, -5.0, -30.0, -99.9, 1e-300};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const uint8_t pick = TakeByte(in);
  const size_t n = sizeof kYields / sizeof kYields[0];
  const double y = pick < 4 * n ? kYields[pick % n] : TakeDouble(in);
  const int16_t drive = TakeByte(in) % 2;  // the AIBD or the semi-annual yield
  const FuzzBond b = TakeBond(in);
  const FpArray *r = KVB_YC_OMN2_RANGE(drive, y, b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5], b.v[6], b.v[7], b.v[8], b.v[9], b.v[10], b.v[11], b.v[12], b.v[13], b.v[14], b.v[15], b.v[16], b.v[17]);
  CheckRangeResult(r, false);
  if (FpValues(r)[RT_STATUS] != 0.0) return 0;
  const double clean = FpValues(r)[PT_CLEAN_PRICE];
  const FpArray *back = KVB_YC_OMN2_RANGE(PT_CLEAN_PRICE, clean, b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5], b.v[6], b.v[7], b.v[8], b.v[9], b.v[10], b.v[11], b.v[12], b.v[13], b.v[14], b.v[15], b.v[16], b.v[17]);
  CheckRangeResult(back, false);
  return 0;
}

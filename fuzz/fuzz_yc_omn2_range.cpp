// Fuzz target: KVB_YC_OMN2_RANGE with any arguments.
#include "bond_args.h"

// Drives a fuzzed bond by a type from -11 to 11, invalid ones included, and accepts a horizontal 1
// x 31 result only.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const int16_t drive = TakeInt16(in) % 12;
  const double value = TakeDouble(in);
  const FuzzBond b = TakeBond(in);
  CheckRangeResult(KVB_YC_OMN2_RANGE(drive, value, b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5], b.v[6], b.v[7], b.v[8], b.v[9], b.v[10], b.v[11], b.v[12], b.v[13], b.v[14], b.v[15], b.v[16], b.v[17]), false);
  return 0;
}

// Fuzz target: KVB_YC_STRAIGHT with any arguments.
#include "bond_args.h"

// Uses just the first six bond values, with return types from -39 to 39 so that invalid ones are
// tried too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const int16_t ret = TakeInt16(in) % 40, drive = TakeInt16(in) % 12;
  const double value = TakeDouble(in);
  const FuzzBond b = TakeBond(in);
  CheckSingleValue(KVB_YC_STRAIGHT(ret, drive, value, b.v[0], b.v[1], b.v[2], b.v[3], b.v[4], b.v[5]), ret);
  return 0;
}

// Fuzz target: KVB_EQ_BOND_YIELD with any arguments.
#include "bond_args.h"

// Passes three arbitrary doubles and requires exactly 0 for a discount above 99.9; a NaN discount
// skips that check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const double d = TakeDouble(in), v = TakeDouble(in), m = TakeDouble(in);
  const double y = KVB_EQ_BOND_YIELD(d, v, m);
  if (d > 99.9 && y != 0.0) FuzzFail("discount above 99.9 accepted", d);
  return 0;
}

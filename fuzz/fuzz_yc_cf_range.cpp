// Fuzz target: KVB_YC_CF_RANGE with arrays of any shape, or none.
#include "bond_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const int16_t drive = TakeInt16(in) % 12;
  const double value = TakeDouble(in);
  std::vector<double> s1, s2;
  FpArray *flows = TakeFpArray(in, s1);
  FpArray *valueDate = TakeFpArray(in, s2);
  CheckRangeResult(KVB_YC_CF_RANGE(drive, value, flows, valueDate), true);
  return 0;
}

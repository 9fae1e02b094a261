// Fuzz target: KVB_YC_OMNV_RANGE with an array of any shape, or none.
#include "bond_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const int16_t drive = TakeInt16(in) % 12;
  const double value = TakeDouble(in);
  std::vector<double> storage;
  FpArray *array = TakeFpArray(in, storage);
  CheckRangeResult(KVB_YC_OMNV_RANGE(drive, value, array), false);
  return 0;
}

// Fuzz target: KVB_YC_OMNIVAR with an array of any shape, or none.
#include "bond_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const int16_t ret = TakeInt16(in) % 40, drive = TakeInt16(in) % 12;
  const double value = TakeDouble(in);
  std::vector<double> storage;
  FpArray *array = TakeFpArray(in, storage);
  CheckSingleValue(KVB_YC_OMNIVAR(ret, drive, value, array), ret);
  return 0;
}

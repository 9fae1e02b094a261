// Fuzz target: KVB_YC_CF with an array of any shape, or none.
#include "bond_args.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  const int16_t ret = TakeInt16(in) % 40, drive = TakeInt16(in) % 12;
  const double value = TakeDouble(in);
  std::vector<double> storage;
  FpArray *flows = TakeFpArray(in, storage);
  const double valueDate = TakeDouble(in);
  const double result = KVB_YC_CF(ret, drive, value, flows, valueDate);
  // With the array missing the status lives only in the result's cell 27.
  if (flows != nullptr) CheckSingleValue(result, ret);
  else if (result != 0.0 && ret != RT_STATUS) FuzzFail("non-zero result without flows", result);
  return 0;
}

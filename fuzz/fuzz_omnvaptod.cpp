// Fuzz target: KVB_OMNVAPTOD with an array of any shape, or none, and any index.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  std::vector<double> storage;
  FpArray *a = TakeFpArray(in, storage);
  const int16_t index = TakeInt16(in);
  const double v = KVB_OMNVAPTOD(a, index);
  if (a == nullptr || index < 1 || index > FpCellCount(a)) {
    if (v != -99999999.9) FuzzFail("index outside the array read", index);
  } else {
    const double expected = FpValues(a)[index - 1];
    if (!(v == expected || (v != v && expected != expected))) FuzzFail("wrong element", index);
  }
  return 0;
}

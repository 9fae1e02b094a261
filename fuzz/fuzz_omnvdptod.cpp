// Fuzz target: KVB_OMNVDPTOD with any double behind the pointer, or none.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in = MakeFuzzInput(data, size);
  double x = TakeDouble(in);
  const bool given = TakeByte(in) & 1;
  const double y = KVB_OMNVDPTOD(given ? &x : nullptr);
  if (!given && y != -99999999.9) FuzzFail("null pointer read", y);
  if (given && !(y == x || (y != y && x != x))) FuzzFail("pointer read", y);
  return 0;
}

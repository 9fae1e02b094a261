// Fuzz target: KVB_GETVERSION, which takes nothing and must always answer 800.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) {
  if (KVB_GETVERSION() != 800) FuzzFail("version", KVB_GETVERSION());
  return 0;
}

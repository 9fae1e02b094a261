// Fuzz target: KVB_GETVERSION, which takes nothing and must always answer
// the project's version as one number (800 for 8.0.0).
#include "belvane_version.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) {
  if (KVB_GETVERSION() != BELVANE_VERSION_NUMBER) FuzzFail("version", KVB_GETVERSION());
  return 0;
}

// The exported worksheet functions by name, as a program linked with the
// library finds them: the native side of every corpus run (the expected
// results, the stand-in host's recalculation in the native tests).
#pragma once

#include <cstring>

#include "belvane/belvane.h"
#include "corpus.h"

// The address of the worksheet function `name`; null when there is none.
inline UntypedFunction NativeFunction(const char *name) {
  struct Entry {
    const char *name;
    UntypedFunction address;
  };
#define BELVANE_NATIVE(f) {#f, reinterpret_cast<UntypedFunction>(&f)},
  static const Entry kNative[] = {BELVANE_CORPUS_FUNCTIONS(BELVANE_NATIVE)};
#undef BELVANE_NATIVE
  for (const Entry &e : kNative)
    if (std::strcmp(name, e.name) == 0) return e.address;
  return nullptr;
}

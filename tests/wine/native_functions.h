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
#define BELVANE_NATIVE(f) \
  { #f, reinterpret_cast<UntypedFunction>(&f) }
  static const Entry kNative[] = {
      BELVANE_NATIVE(KVB_YC_STRAIGHT),   BELVANE_NATIVE(KVB_YC_OMNIVAR),
      BELVANE_NATIVE(KVB_YC_STR_RANGE),  BELVANE_NATIVE(KVB_YC_OMNV_RANGE),
      BELVANE_NATIVE(KVB_YC_CF_RANGE),   BELVANE_NATIVE(KVB_YC_CF),
      BELVANE_NATIVE(KVB_YC_OMNIVAR2),   BELVANE_NATIVE(KVB_TRUE_YIELD),
      BELVANE_NATIVE(KVB_FORWARD_PRICE), BELVANE_NATIVE(KVB_YC_OMN2_RANGE),
      BELVANE_NATIVE(KVB_EQ_BOND_YIELD), BELVANE_NATIVE(KVB_GETVERSION),
      BELVANE_NATIVE(KVB_OMNVDPTOD),     BELVANE_NATIVE(KVB_OMNVAPTOD),
  };
#undef BELVANE_NATIVE
  for (const Entry &e : kNative)
    if (std::strcmp(name, e.name) == 0) return e.address;
  return nullptr;
}

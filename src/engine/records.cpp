// The bond records and the range result array, one set per thread.
#include "engine/records.h"

#include <cstdlib>
#include <new>

namespace {

// Everything a calculation writes, kept together so that one per-thread
// lookup reaches it all.
struct ThreadRecords {
  BondArguments arguments;
  BondResults results;
  EngineState engine;
  RangeResultArray range;
};

#if !defined(__ELF__)

// The Windows compiler we build with (mingw-w64 GCC) has only emulated
// thread-local storage: each thread's copy is allocated on the heap the first
// time the thread touches it and released when the thread ends. That works
// in an add-in loaded with LoadLibrary, and for threads that existed before
// the add-in was loaded, since nothing depends on the loader.
thread_local ThreadRecords tRecords{};

inline ThreadRecords &Records() { return tRecords; }

#else

// The shared library may be loaded with dlopen, where a large initial-exec
// block could exhaust the C library's small static reserve (glibc keeps
// about 1.5 KB for every library loaded later, and these records take
// nearly 900 bytes), while the general dynamic model costs a call into the
// C library on every access, which the engine makes dozens of times per
// bond (11 % more instructions per range call; TLS descriptors 5 %). So
// only a pointer lives in initial-exec storage, a load and a test per
// access; the records themselves are allocated once per thread, on its
// first calculation, and released when the thread ends.
[[gnu::tls_model("initial-exec")]] thread_local ThreadRecords *tRecords = nullptr;

// Releases the calling thread's records when it ends; touched once per
// thread, when they are allocated, which registers the release.
struct ThreadRecordsRelease {
  bool armed = false;
  ~ThreadRecordsRelease() {
    delete tRecords;
    tRecords = nullptr;
  }
};
thread_local ThreadRecordsRelease tRelease;

[[gnu::noinline, gnu::cold]] ThreadRecords &NewThreadRecords() {
  // Zeroed, as the records of a freshly loaded module are. Without memory
  // for them the thread cannot calculate at all; the C library fails the
  // same way when it cannot allocate a thread's own storage.
  ThreadRecords *records = new (std::nothrow) ThreadRecords{};
  if (records == nullptr) std::abort();
  tRecords = records;
  tRelease.armed = true;
  return *records;
}

inline ThreadRecords &Records() {
  ThreadRecords *records = tRecords;
  return records != nullptr ? *records : NewThreadRecords();
}

#endif

}  // namespace

double *BondResultSlot(BondResults &r, int iSlot) {
  switch (iSlot) {
    case 0: return &r.dAIBDYield;
    case 1: return &r.dSemiAnnualYield;
    case 2: return &r.dMMKTYield;
    case 3: return &r.dSimpleYield;
    case 4: return &r.dCurrentYield;
    case 5: return &r.dMMKTCurrentYield;
    case 6: return &r.dDiscountYield;
    case 7: return &r.dCleanPrice;
    case 8: return &r.dDirtyPrice;
    case 9: return &r.dDuration;
    case 10: return &r.dModifiedDuration;
    case 11: return &r.dDollarDuration;
    case 12: return &r.dModifiedDurationSA;
    case 13: return &r.dDollarDurationSA;
    case 14: return &r.dConvexity;
    case 15: return &r.dConvexityGain;
    case 16: return &r.dConvexitySA;
    case 17: return &r.dConvexityGainSA;
    default: return nullptr;
  }
}

const double *BondResultSlot(const BondResults &r, int iSlot) {
  return BondResultSlot(const_cast<BondResults &>(r), iSlot);
}

BondArguments &ModuleBondArguments() { return Records().arguments; }
BondResults &ModuleBondResults() { return Records().results; }
EngineState &ModuleEngineState() { return Records().engine; }
RangeResultArray &ModuleRangeResult() { return Records().range; }

FpArray *RangeResultAsFpArray() { return reinterpret_cast<FpArray *>(&Records().range); }

void ResetRangeResult() {
  RangeResultArray &range = Records().range;
  range.rows = 1;
  range.columns = kRangeCells;
  for (double &v : range.values) v = 0.0;
}

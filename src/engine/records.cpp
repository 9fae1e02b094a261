// The bond records and the range result array, one set per thread.
#include "engine/records.h"

#include <cstdlib>
#include <new>

namespace records_detail {

#if !defined(__ELF__)

constinit thread_local ThreadRecords tRecords{};

#else

[[gnu::tls_model("initial-exec")]] constinit thread_local ThreadRecords *tRecords = nullptr;

namespace {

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

}  // namespace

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

#endif

}  // namespace records_detail

using records_detail::Records;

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

FpArray *RangeResultAsFpArray() { return reinterpret_cast<FpArray *>(&Records().range); }

void ResetRangeResult() {
  RangeResultArray &range = Records().range;
  range.rows = 1;
  range.columns = kRangeCells;
  for (double &v : range.values) v = 0.0;
}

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

void ResetRangeResult() {
  RangeResultArray &range = Records().range;
  range.rows = 1;
  range.columns = kRangeCells;
  for (double &v : range.values) v = 0.0;
}

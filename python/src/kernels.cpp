// The element loops of the Python binding, split over threads. Each thread
// takes one contiguous run of elements and writes only its own outputs; the
// engine keeps its working records per thread, so the runs do not meet.
#include "kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <thread>

#include "status/status.h"

namespace belvane_python {

namespace {

// Calls body(begin, end) over [0, n) split into `threads` contiguous runs,
// the first on the calling thread.
template <class Body>
void ForRuns(std::size_t n, int threads, const Body &body) {
  // A count of zero or below becomes 1, so the cast to an unsigned type never turns a negative
  // number into a huge one.
  std::size_t t = threads < 1 ? 1 : static_cast<std::size_t>(threads);
  // No more runs than elements, so none is empty. The inner max keeps t at 1 when n is 0: body is
  // then called once with (0, 0), and the division below never meets a zero.
  t = std::min(t, std::max<std::size_t>(n, 1));
  if (t == 1) {
    body(std::size_t{0}, n);
    return;
  }
  std::vector<std::thread> workers;
  std::vector<std::pair<std::size_t, std::size_t>> inline_runs;
  workers.reserve(t - 1);
  // The first `extra` runs take one element more than the others. With n = 10 and t = 4, base is 2
  // and extra is 2, which gives [0,3), [3,6), [6,8) and [8,10).
  const std::size_t base = n / t, extra = n % t;
  std::size_t begin = 0;
  for (std::size_t k = 0; k < t; ++k) {
    const std::size_t end = begin + base + (k < extra ? 1 : 0);
    bool started = false;
    if (k > 0) {
      // A thread the system refuses to start leaves its run to this one.
      try {
        // begin and end are captured by value because the loop changes them. body is captured by
        // reference, which holds because every worker is joined before this function returns.
        workers.emplace_back([&body, begin, end] { body(begin, end); });
        started = true;
      } catch (const std::system_error &) {
      }
    }
    if (!started) inline_runs.emplace_back(begin, end);
    begin = end;
  }
  // Runs kept for this thread wait until every worker has been started, so that they proceed side
  // by side.
  for (const auto &[b, e] : inline_runs) body(b, e);
  // The workers use the caller's body and arrays, and destroying a std::thread that is still
  // joinable ends the process.
  for (std::thread &w : workers) w.join();
}

}  // namespace

// A null result is stored as 31 zeros, its status cell included.
void RangeOut::Store(std::size_t i, const FpArray *result) const {
  // A result of another size than 31 cells (none is expected) leaves the rest 0.
  std::size_t cells = 0;
  // The counts are widened before they are multiplied: 65535 x 65535 does not fit a 32-bit int.
  if (result != nullptr) cells = std::size_t(result->rows) * std::size_t(result->columns);
  cells = std::min(cells, kRangeCells);
  const double *values = result != nullptr ? result->array : nullptr;
  for (std::size_t c = 0; c < kRangeCells; ++c) {
    // With n = 100 and row_of_cell[27] = 27, the status of element 5 lands at 2705. As the rows
    // are a permutation and i stays below n, two elements never share a slot, and threads can
    // store without a lock.
    data[std::size_t(row_of_cell[c]) * n + i] = c < cells ? values[c] : 0.0;
  }
}

void RangeOut::StoreFailure(std::size_t i, int32_t status) const {
  for (std::size_t c = 0; c < kRangeCells; ++c) {
    data[std::size_t(row_of_cell[c]) * n + i] = c == kStatusCell ? double(status) : 0.0;
  }
}

HostArray::HostArray(std::size_t rows, std::size_t columns) : size_(rows * columns) {
  // An array of no values still gets one cell, since the record itself declares one and get() and
  // values() must point at real storage.
  const std::size_t cells = size_ > 0 ? size_ : 1;
  // sizeof(FpArray) already covers the first double, hence cells - 1. A 1 x 18 array takes the
  // record plus 17 doubles.
  void *bytes = ::operator new(sizeof(FpArray) + (cells - 1) * sizeof(double));
  array_.reset(static_cast<FpArray *>(bytes));
  // A count above 65535 would wrap here, so the caller must check the extents first, as the module
  // does before it builds or asks for an array.
  array_->rows = static_cast<uint16_t>(rows);
  array_->columns = static_cast<uint16_t>(columns);
  std::fill(array_->array, array_->array + cells, 0.0);
}

// Pairs with the raw ::operator new in the constructor. The block is larger than one FpArray, so a
// plain delete of the typed pointer would not match its allocation.
void HostArray::Free::operator()(FpArray *array) const { ::operator delete(static_cast<void *>(array)); }

void ParallelRuns(std::size_t n, int threads,
                  const std::function<void(std::size_t, std::size_t)> &body) {
  ForRuns(n, threads, body);
}

// Drops the fraction towards zero, then clamps: 2.9 gives 2, -2.9 gives -2 and 40000 gives 32767.
// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined.
int16_t ToInt16(double value) {
  const double whole = std::trunc(value);
  if (!(whole >= -32768.0)) return whole > 0 ? 32767 : -32768;  // NaN to the low end
  if (whole > 32767.0) return 32767;
  return static_cast<int16_t>(whole);
}

// Each count must be one more than the highest column index RunValues reads for that function.
// RunValues does not check the length of args itself; the module does so with this number. Shared
// holidays are not counted.
std::size_t ArgumentCount(ValueFunction f) {
  switch (f) {
    case ValueFunction::kStraight: return 9;
    case ValueFunction::kOmnivar2: return 21;
    case ValueFunction::kTrueYield: return 20;
    case ValueFunction::kForwardPrice: return 22;
    case ValueFunction::kEqBondYield: return 3;
  }
  return 0;
}

std::size_t ArgumentCount(RangeFunction f) {
  return f == RangeFunction::kStrRange ? 8 : 20;
}

void RunValues(ValueFunction f, std::size_t n, int threads, const std::vector<Column> &args,
               const FpArray *holidays, const int32_t *skip, double *out, int32_t *statuses) {
  // The library takes the list as a non-const pointer but only reads it, so
  // every thread may share it.
  FpArray *hols = const_cast<FpArray *>(holidays);
  const Column *a = args.data();
  ForRuns(n, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      // A skipped element never reaches the library, so its arguments may hold anything.
      if (skip != nullptr && skip[i] != 0) {
        out[i] = 0.0;
        statuses[i] = skip[i];
        continue;
      }
      double v = 0.0;
      // The status read below is this call's own, never an earlier one's.
      SetStatus("OK;0");
      switch (f) {
        case ValueFunction::kStraight:
          v = KVB_YC_STRAIGHT(ToInt16(a[0][i]), ToInt16(a[1][i]), a[2][i], a[3][i], a[4][i],
                              a[5][i], a[6][i], a[7][i], a[8][i]);
          break;
        case ValueFunction::kOmnivar2:
          v = KVB_YC_OMNIVAR2(ToInt16(a[0][i]), ToInt16(a[1][i]), a[2][i], a[3][i], a[4][i],
                              a[5][i], a[6][i], a[7][i], a[8][i], a[9][i], a[10][i], a[11][i],
                              a[12][i], a[13][i], a[14][i], a[15][i], a[16][i], a[17][i],
                              a[18][i], a[19][i], a[20][i]);
          break;
        case ValueFunction::kTrueYield:
          // There is no return type here, so the drive type is column 0.
          v = KVB_TRUE_YIELD(ToInt16(a[0][i]), a[1][i], a[2][i], a[3][i], a[4][i], a[5][i],
                             a[6][i], a[7][i], a[8][i], a[9][i], a[10][i], a[11][i], a[12][i],
                             a[13][i], a[14][i], a[15][i], a[16][i], a[17][i], a[18][i],
                             a[19][i], hols);
          break;
        case ValueFunction::kForwardPrice:
          // The forward date and the repo rate come first, which puts the drive type at column 2.
          v = KVB_FORWARD_PRICE(a[0][i], a[1][i], ToInt16(a[2][i]), a[3][i], a[4][i], a[5][i],
                                a[6][i], a[7][i], a[8][i], a[9][i], a[10][i], a[11][i],
                                a[12][i], a[13][i], a[14][i], a[15][i], a[16][i], a[17][i],
                                a[18][i], a[19][i], a[20][i], a[21][i], hols);
          break;
        case ValueFunction::kEqBondYield:
          v = KVB_EQ_BOND_YIELD(a[0][i], a[1][i], a[2][i]);
          break;
      }
      out[i] = v;
      // Every function records its own status, those that return a bare
      // number (0 when they fail) too.
      statuses[i] = LastStatus();
    }
  });
}

void RunRanges(RangeFunction f, std::size_t n, int threads, const std::vector<Column> &args,
               const int32_t *skip, const RangeOut &out) {
  const Column *a = args.data();
  ForRuns(n, threads, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      if (skip != nullptr && skip[i] != 0) {
        out.StoreFailure(i, skip[i]);
        continue;
      }
      const FpArray *result =
          f == RangeFunction::kStrRange
              ? KVB_YC_STR_RANGE(ToInt16(a[0][i]), a[1][i], a[2][i], a[3][i], a[4][i], a[5][i],
                                 a[6][i], a[7][i])
              : KVB_YC_OMN2_RANGE(ToInt16(a[0][i]), a[1][i], a[2][i], a[3][i], a[4][i], a[5][i],
                                  a[6][i], a[7][i], a[8][i], a[9][i], a[10][i], a[11][i],
                                  a[12][i], a[13][i], a[14][i], a[15][i], a[16][i], a[17][i],
                                  a[18][i], a[19][i]);
      // Copied out at once, because the library reuses this thread's array on its next call.
      out.Store(i, result);
    }
  });
}

// The module leaves values_out and statuses null in the range form, so they are touched only when
// ret_type is given.
void RunOmnivar(std::size_t n, int threads, const Column *ret_type, Column drive_type,
                Column drive_value, const Block &description, const int32_t *skip,
                double *values_out, int32_t *statuses, const RangeOut &ranges) {
  ForRuns(n, threads, [&](std::size_t begin, std::size_t end) {
    // One array per thread, refilled for each element.
    HostArray array(1, description.count);
    double *values = array.values();
    for (std::size_t i = begin; i < end; ++i) {
      if (skip != nullptr && skip[i] != 0) {
        if (ret_type != nullptr) {
          values_out[i] = 0.0;
          statuses[i] = skip[i];
        } else {
          ranges.StoreFailure(i, skip[i]);
        }
        continue;
      }
      // An element stride of 0 gives every element the same description. With 18 values packed per
      // element, element 2 starts at data + 36.
      const double *src = description.data + static_cast<std::ptrdiff_t>(i) * description.element_stride;
      for (std::size_t k = 0; k < description.count; ++k) {
        values[k] = src[static_cast<std::ptrdiff_t>(k) * description.value_stride];
      }
      if (ret_type != nullptr) {
        SetStatus("OK;0");
        values_out[i] = KVB_YC_OMNIVAR(ToInt16((*ret_type)[i]), ToInt16(drive_type[i]), drive_value[i],
                                array.get());
        statuses[i] = LastStatus();
      } else {
        ranges.Store(i, KVB_YC_OMNV_RANGE(ToInt16(drive_type[i]), drive_value[i], array.get()));
      }
    }
  });
}

void RunCashFlows(std::size_t n, int threads, const Column *ret_type, Column drive_type,
                  Column drive_value, const FpArray *time_cf, const Column *value_date,
                  const FpArray *amounts, const int32_t *skip, double *values,
                  int32_t *statuses, const RangeOut &ranges) {
  FpArray *flows = const_cast<FpArray *>(time_cf);  // read only, as the holidays above
  ForRuns(n, threads, [&](std::size_t begin, std::size_t end) {
    HostArray date(1, 1);
    // The date cell belongs to this run and changes per element, whereas the amounts are shared by
    // all threads.
    FpArray *second = value_date != nullptr ? date.get() : const_cast<FpArray *>(amounts);
    for (std::size_t i = begin; i < end; ++i) {
      if (skip != nullptr && skip[i] != 0) {
        if (ret_type != nullptr) {
          values[i] = 0.0;
          statuses[i] = skip[i];
        } else {
          ranges.StoreFailure(i, skip[i]);
        }
        continue;
      }
      const int16_t dt = ToInt16(drive_type[i]);
      // Only the dated form has a single-value export, and it takes the date as a plain number.
      // Every other combination goes through the range function below.
      if (ret_type != nullptr && value_date != nullptr) {
        SetStatus("OK;0");
        values[i] = KVB_YC_CF(ToInt16((*ret_type)[i]), dt, drive_value[i], flows, (*value_date)[i]);
        statuses[i] = LastStatus();
        continue;
      }
      // `second` points at this cell, so the call below sees the new date.
      if (value_date != nullptr) date.values()[0] = (*value_date)[i];
      const FpArray *result = KVB_YC_CF_RANGE(dt, drive_value[i], flows, second);
      if (ret_type == nullptr) {
        ranges.Store(i, result);
      } else {
        // One cell of the two-range form, chosen as KVB_YC_CF chooses it.
        const int16_t r = ToInt16((*ret_type)[i]);
        // The bound is tested before indexing. Cells run from 0 to 30, so return type 31 gives 0.
        const double cell = r >= 0 && r < int(kRangeCells) ? result->array[r] : 0.0;
        // Negative zero compares equal to 0.0, so it is stored as plain 0.
        values[i] = cell == 0.0 ? 0.0 : cell;
        statuses[i] = static_cast<int32_t>(result->array[kStatusCell]);
      }
    }
  });
}

}  // namespace belvane_python

// The loops of the Python binding: each calls one exported worksheet function
// once per element, over plain C++ views of the caller's arrays, so that the
// binding can run them without the interpreter lock and on several threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "belvane/belvane.h"

namespace belvane_python {

// The cells of one result row, as the range functions return them.
inline constexpr std::size_t kRangeCells = KVB_RANGE_CELLS;
inline constexpr std::size_t kStatusCell = KVB_STATUS_CELL;

// One argument over the elements: element i is data[i * stride]; a stride of
// 0 repeats one value for every element.
struct Column {
  const double *data = nullptr;
  std::ptrdiff_t stride = 0;
  double operator[](std::size_t i) const { return data[static_cast<std::ptrdiff_t>(i) * stride]; }
};

// Per element, a block of `count` values of an array argument (the 18 or
// more values of a bond description): element i starts at
// data + i * element_stride and its values lie value_stride apart.
struct Block {
  const double *data = nullptr;
  std::ptrdiff_t element_stride = 0;
  std::ptrdiff_t value_stride = 1;
  std::size_t count = 0;
};

// Where the range results go: cell c of element i is stored at
// data[row_of_cell[c] * n + i], so that every result is one contiguous run of
// n values (a column of a frame) and the caller chooses the order of the runs.
struct RangeOut {
  double *data = nullptr;
  std::size_t n = 0;
  std::array<int, kRangeCells> row_of_cell{};
  // Stores the cells of a range result; cells beyond its size are 0.
  void Store(std::size_t i, const FpArray *result) const;
  // Stores zeros and `status` in the status cell.
  void StoreFailure(std::size_t i, int32_t status) const;
};

// A worksheet array laid out as the host lays it out: the counts in the
// first 8 bytes, then rows x columns doubles row by row.
class HostArray {
 public:
  HostArray(std::size_t rows, std::size_t columns);
  FpArray *get() const { return array_.get(); }
  double *values() const { return array_->array; }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(FpArray *array) const;
  };
  std::unique_ptr<FpArray, Free> array_;
  std::size_t size_ = 0;
};

// Calls body(begin, end) over [0, n) split into `threads` contiguous runs.
void ParallelRuns(std::size_t n, int threads,
                  const std::function<void(std::size_t, std::size_t)> &body);

// A 16-bit integer argument from a double that the caller has checked to
// be a whole number in range; anything else saturates rather than wraps.
int16_t ToInt16(double value);

// The functions whose loops are shared: each takes its arguments in the
// order of the exported function, one Column each.
enum class ValueFunction {
  kStraight,      // RET_TYPE + 8 bond arguments
  kOmnivar2,      // RET_TYPE + 20
  kTrueYield,     // 20, then the shared holidays
  kForwardPrice,  // FORWARD_VD, REPO_RATE + 20, then the shared holidays
  kEqBondYield,   // BILL_DISCOUNT, VALUE_DATE, MATURITY_DATE
};
enum class RangeFunction {
  kStrRange,   // DRIVE_TYPE + 7
  kOmn2Range,  // DRIVE_TYPE + 19
};

// Number of Column arguments each function takes.
std::size_t ArgumentCount(ValueFunction f);
std::size_t ArgumentCount(RangeFunction f);

// Every loop takes `skip`, null or one code per element: an element whose
// code is not 0 is not calculated, its value 0 (its cells 0) and its status
// that code. The single-value loops store each element's status (the one
// its calculation recorded) in `statuses`.

// out[i] = the function at element i, for i in [0, n). `holidays` may be
// null (no list).
void RunValues(ValueFunction f, std::size_t n, int threads, const std::vector<Column> &args,
               const FpArray *holidays, const int32_t *skip, double *out, int32_t *statuses);

// The cells of the function's result at element i go to `out`.
void RunRanges(RangeFunction f, std::size_t n, int threads, const std::vector<Column> &args,
               const int32_t *skip, const RangeOut &out);

// KVB_YC_OMNIVAR (ret_type given, one value per element in `values`) or
// KVB_YC_OMNV_RANGE (ret_type null, results in `ranges`) with the bond
// description of each element passed as a 1 x count array.
void RunOmnivar(std::size_t n, int threads, const Column *ret_type, Column drive_type,
                Column drive_value, const Block &description, const int32_t *skip,
                double *values, int32_t *statuses, const RangeOut &ranges);

// KVB_YC_CF (ret_type given, one value per element in `values`) or
// KVB_YC_CF_RANGE (results in `ranges`). `time_cf` is shared; the second
// array is either the element's value date as a 1 x 1 array (value_date
// given) or the shared `amounts` array.
void RunCashFlows(std::size_t n, int threads, const Column *ret_type, Column drive_type,
                  Column drive_value, const FpArray *time_cf, const Column *value_date,
                  const FpArray *amounts, const int32_t *skip, double *values,
                  int32_t *statuses, const RangeOut &ranges);

}  // namespace belvane_python

// Reads worksheet arguments from a fuzzer's bytes, and the checks every
// worksheet function's result must pass whatever it was given.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "belvane/belvane.h"
#include "engine/records.h"
#include "status/status.h"

// A cursor over the fuzzer's bytes; reading past the end gives zeros, so
// every input, however short, describes a complete call.
struct FuzzInput {
  const uint8_t *data;
  size_t size;
  size_t pos;
};

inline FuzzInput MakeFuzzInput(const uint8_t *data, size_t size) { return FuzzInput{data, size, 0}; }

inline uint8_t TakeByte(FuzzInput &in) { return in.pos < in.size ? in.data[in.pos++] : 0; }

inline void TakeBytes(FuzzInput &in, void *out, size_t n) {
  auto *p = static_cast<uint8_t *>(out);
  for (size_t i = 0; i < n; ++i) p[i] = TakeByte(in);
}

inline int16_t TakeInt16(FuzzInput &in) {
  uint16_t v = 0;
  TakeBytes(in, &v, sizeof v);
  return static_cast<int16_t>(v);
}

// Any double at all (NaN, infinities, denormals), or, more often, a value
// of the kind a sheet passes, so that the engine's inner stages are reached:
// a small code, a rate, a price, a serial date between 1900 and 2100.
inline double TakeDouble(FuzzInput &in) {
  const uint8_t kind = TakeByte(in);
  switch (kind % 8) {
    case 0: {
      double v;
      TakeBytes(in, &v, sizeof v);
      return v;
    }
    case 1:
      return static_cast<double>(static_cast<int8_t>(TakeByte(in)));  // codes, counts
    case 2:
      return TakeInt16(in) / 100.0;  // rates and yields
    case 3:
      return 50.0 + static_cast<uint16_t>(TakeInt16(in)) / 500.0;  // prices
    case 4:
    case 5: {
      const uint16_t day = static_cast<uint16_t>(TakeInt16(in));
      return 1.0 + static_cast<double>(day) + (kind & 8 ? 0.5 : 0.0);  // serials to 1079
    }
    case 6:
      return 30000.0 + static_cast<uint16_t>(TakeInt16(in)) / 2.0;  // 1982 .. 2071
    default:
      return 0.0;  // the empty cell
  }
}

// An FpArray argument, or missing. Most shapes are read cell by cell (up to
// 96 cells); one in sixteen is a long list made from a few bytes, so that
// holiday lists and cash-flow schedules reach thousands of cells: rows of
// (start + r x step, amount), the last amount its own, and a few cells then
// overwritten with any value at all (a NaN date in the middle of a schedule).
// The record is built in `storage`, which owns it for the call.
inline FpArray *TakeFpArray(FuzzInput &in, std::vector<double> &storage) {
  const uint8_t shape = TakeByte(in);
  if (shape % 16 == 0) return nullptr;
  int rows = 0;
  int cols = 0;
  const bool generated = shape % 16 == 15;
  if (generated) {
    rows = 1 + static_cast<uint16_t>(TakeInt16(in)) % 4096;
    cols = 1 + TakeByte(in) % 2;
  } else {
    constexpr int kMaxCells = 96;
    rows = 1 + TakeByte(in) % kMaxCells;
    cols = 1 + TakeByte(in) % kMaxCells;
    while (rows * cols > kMaxCells) (rows > cols ? rows : cols) /= 2;
  }
  const int cells = rows * cols;
  storage.assign(1 + static_cast<size_t>(cells), 0.0);
  auto *a = reinterpret_cast<FpArray *>(storage.data());
  a->rows = static_cast<uint16_t>(rows);
  a->columns = static_cast<uint16_t>(cols);
  double *v = FpValues(a);
  if (!generated) {
    for (int i = 0; i < cells; ++i) v[i] = TakeDouble(in);
    return a;
  }
  const double start = TakeDouble(in);
  const double step = TakeDouble(in);
  const double amount = TakeDouble(in);
  const double last = TakeDouble(in);
  for (int r = 0; r < rows; ++r) {
    v[r * cols] = start + r * step;
    if (cols > 1) v[r * cols + 1] = r + 1 == rows ? last : amount;
  }
  for (int k = TakeByte(in) % 8; k > 0; --k) {
    const int at = static_cast<uint16_t>(TakeInt16(in)) % cells;
    v[at] = TakeDouble(in);
  }
  return a;
}

[[noreturn]] inline void FuzzFail(const char *what, double value) {
  std::fprintf(stderr, "promise broken: %s (%g)\n", what, value);
  std::abort();
}

// A range result: 1 x 31 (31 x 1 when allowed), a catalogued status in
// cell 27, and zeros in every other cell after a failure.
inline void CheckRangeResult(const FpArray *a, bool verticalAllowed) {
  if (a == nullptr) FuzzFail("range result is null", 0);
  const bool horizontal = a->rows == 1 && a->columns == kRangeCells;
  const bool vertical = a->rows == kRangeCells && a->columns == 1;
  if (!horizontal && !(verticalAllowed && vertical)) FuzzFail("range result shape", a->rows);
  const double *v = FpValues(a);
  const double status = v[RT_STATUS];
  if (!(status >= 0 && status < 65536) || status != static_cast<int>(status) ||
      !StatusIsCatalogued(static_cast<StatusCode>(status)))
    FuzzFail("status not in the catalogue", status);
  if (status != 0) {
    for (int i = 0; i < kRangeCells; ++i)
      if (i != RT_STATUS && v[i] != 0.0) FuzzFail("non-zero cell after a failure", i);
  } else {
    // A number is either right or an honest failure.
    for (int i = 0; i < kRangeCells; ++i)
      if (!std::isfinite(v[i])) FuzzFail("non-finite cell with status 0", i);
  }
}

// A single value: 0 after a failure unless the status itself was asked for.
inline void CheckSingleValue(double result, int16_t retType) {
  const StatusCode status = LastStatus();
  if (!StatusIsCatalogued(status)) FuzzFail("status not in the catalogue", status);
  if (retType == RT_STATUS) {
    if (result != static_cast<double>(status)) FuzzFail("return type 27 is not the status", result);
    return;
  }
  if (status != 0 && result != 0.0) FuzzFail("non-zero result after a failure", result);
  if (!std::isfinite(result)) FuzzFail("non-finite result", result);
}

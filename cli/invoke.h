// Calling a registered worksheet function by name with the values its cells
// would hold, and the names of the 31 cells of an array result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "belvane/belvane.h"
#include "registry.h"
#include "status/status.h"

// One argument as the host passes it: a number (B), a 16-bit integer (I) or
// an array (K; null when the argument is missing).
struct ArgValue {
  double number = 0.0;
  int16_t integer = 0;
  FpArray *array = nullptr;
};

// What a worksheet function returned: a number, or the address of the
// calling thread's result array in the library (valid until that thread's
// next call, whatever other batch workers call meanwhile).
struct CallOutcome {
  bool ok = false;  // false when no exported function matches the registration
  double number = 0.0;
  const FpArray *array = nullptr;
  std::string error;
};

// Calls the exported function registered as `info`, with exactly one
// ArgValue per letter of its type text. The argument letters of the
// exported prototype are checked against the registration's type text, so a
// table and a header that disagree give an error instead of a wrong call.
CallOutcome InvokeFunction(const FunctionInfo &info, const std::vector<ArgValue> &args);

// A registered function bound to its export once, for calling it row after
// row with `arguments` ArgValues: `invoke` is null and `error` says why
// when InvokeFunction would refuse every such call.
struct BoundFunction {
  CallOutcome (*invoke)(const std::vector<ArgValue> &) = nullptr;
  std::string error;
};
BoundFunction BindFunction(const FunctionInfo &info, std::size_t arguments);

// The letters (result first) of the exported prototype of `name`; empty when
// the library exports no worksheet function of that name.
std::string PrototypeLetters(std::string_view name);

// Cells of a bond array result, and the three of them that hold dates.
inline constexpr int kResultCells = KVB_RANGE_CELLS;
inline constexpr int kStatusCell = KVB_STATUS_CELL;
const char *ResultName(int cell);
bool IsDateResult(int cell);

// The value that a cell of the batch output, or a line of `call`, shows for
// a status code: "OK" for 0, else the code, its category and its message
// ("519 Data: Bad MMKT DPA").
std::string StatusText(int32_t code);

// The code a row that cannot be read is given: the catalogue's reserved
// "Invalid Parameter In Range", which no calculation records.
inline constexpr int32_t kUnreadableRowStatus = kStatusInvalidInRange;

// The sub-commands of the belvane program: listing the worksheet functions,
// calling one, and pricing a portfolio file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "result_text.h"

// A command that cannot run as asked (unknown function, an argument that
// cannot be read, a file that cannot be opened). main reports it and exits 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};


// `functions [NAME]`: every registered function, or the one named.
int RunFunctions(const std::optional<std::string> &name, std::FILE *out);

// `call NAME ARG...`: one worksheet function evaluated as a cell would be.
// Returns 0 when the calculation reports no failure, 1 when it does.
int RunCall(const std::string &name, const std::vector<std::string> &args,
            const ResultStyle &style, std::FILE *out, std::FILE *err);

// The worksheet function that prices each row of a batch.
inline constexpr const char *kBatchFunctionName = "KVB_YC_OMN2_RANGE";

enum class BatchFormat { kCsv, kJson, kTable };

struct BatchOptions {
  BatchFormat format = BatchFormat::kCsv;
  ResultStyle style;
  std::string input_name = "-";  // for messages
  uint64_t input_size = 0;       // bytes, when known, for progress
  bool progress = false;         // progress on the error stream
  std::vector<std::string> columns;  // output columns to write; empty: all
};

struct BatchSummary {
  int64_t rows = 0;        // output rows written
  int64_t failed = 0;      // rows whose status is not 0, unreadable ones included
  int64_t unreadable = 0;  // rows that could not be read
};

// `batch FILE`: prices every row of a portfolio read from `in` and writes
// one output row for each. Throws UsageError when the header is unusable.
BatchSummary RunBatch(std::istream &in, std::FILE *out, std::FILE *err,
                      const BatchOptions &options);

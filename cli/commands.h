// The sub-commands of the belvane program: listing the worksheet functions,
// calling one, and pricing a portfolio file.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "blank_fields.h"
#include "cell_values.h"
#include "registry.h"
#include "result_text.h"

// A command that cannot run as asked (unknown function, an argument that
// cannot be read, a file that cannot be opened). main reports it and exits 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};


// `functions [NAME]`: every registered function, or the one named.
int RunFunctions(const std::optional<std::string> &name, std::FILE *out);
// `functions --markdown`: every function as the reference page
// docs/reference/functions.md holds it.
int RunFunctionsMarkdown(std::FILE *out);

// `codes`: every table, then the basis mapping with its differences.
int RunCodes(std::FILE *out);
// `codes --markdown`: every table as the reference page
// docs/reference/codes.md holds it.
int RunCodesMarkdown(std::FILE *out);

// `call NAME ARG...`: one worksheet function evaluated as a cell would be.
// Returns 0 when the calculation reports no failure, 1 when it does or when
// a function whose only failure signal is 0 returns 0.
int RunCall(const std::string &name, const std::vector<std::string> &args,
            const ResultStyle &style, const std::string &date_format, std::FILE *out,
            std::FILE *err);

enum class BatchFormat { kCsv, kJson, kTable };

struct BatchOptions {
  BatchFormat format = BatchFormat::kCsv;
  ResultStyle style;
  std::string input_name = "-";  // for messages
  uint64_t input_size = 0;       // bytes, when known, for progress
  bool progress = false;         // progress on the error stream
  std::vector<std::string> columns;   // output columns to write; empty: all
  std::vector<std::string> defaults;  // "NAME=VALUE" for arguments without a column
  char delimiter = '\0';              // ',' ';' '\t', or '\0' to tell from the header
  std::string date_format;            // beside ISO dates; empty for ISO only
  BlankRule blanks = BlankRule::kMissing;  // what an empty field means
  bool raw = false;                   // carried-through text as given, even =1+1
  int jobs = 1;                       // worker threads; 1 prices every row on the calling thread
  // Input columns named like a result or "status message" (by their loose
  // names): refused when false; when true, dropped before pricing.
  bool replace_results = false;
  // Set to a signal's number by its handler: the reading stops there and
  // the rows read before it are written (see CsvReader::stop).
  const volatile std::sig_atomic_t *stop = nullptr;
};

struct BatchSummary {
  int64_t rows_read = 0;     // records after the header, blank lines not counted
  int64_t rows_written = 0;  // output rows that reached the output
  int64_t lines = 0;         // input lines read, the header's included
  int64_t failed = 0;        // rows whose status is not 0, unreadable ones included
  int64_t unreadable = 0;    // rows that could not be read
  std::string stopped;       // why the file could not be read to its end; empty when it was
  std::string write_error;   // why the output could not be written; empty when it was
};

// `batch FILE`: prices every row of a portfolio read from `in` and writes
// one output row for each, until the end of the file, a record that ends
// the reading (a quote never closed, a record over 1 MiB), a failed read,
// a stop asked for, or a failed write.
// Throws UsageError when the header is unusable or a column that a bond
// cannot do without is missing.
BatchSummary RunBatch(std::istream &in, std::FILE *out, std::FILE *err,
                      const BatchOptions &options);

// The same, reading the descriptor `fd`. When it is a regular file, a size
// or modification time that differs at the end from the start (a file
// rewritten, cut or still being written) stops the run as unread.
BatchSummary RunBatch(int fd, std::FILE *out, std::FILE *err, const BatchOptions &options);

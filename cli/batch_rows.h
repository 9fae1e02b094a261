// One batch row at a time: what the header decides once (which column feeds
// each argument, the values of the arguments without a column), and one
// record turned into the 31 results. Pricing a record touches only the
// calling thread's library state, so workers may price records in parallel.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blank_fields.h"
#include "cell_values.h"
#include "invoke.h"
#include "registry.h"

// Arguments a bond cannot do without: a file without one of these columns
// is refused unless --default gives its value.
inline constexpr const char *kRequiredColumns[] = {
    "DRIVE_TYPE", "DRIVE_VALUE", "VALUE_DATE", "CPA",
    "COUPON",     "MAT_DATE",    "REDEM_PRICE", "ACC_TYPE"};

// An argument read from a column of every record.
struct ColumnArgument {
  std::size_t argument;  // its index among the function's arguments
  std::size_t column;    // the input column that feeds it
  bool integer;          // a 16-bit integer (I) argument
};

struct BatchPlan {
  const FunctionInfo *info = nullptr;  // the function each row is priced with
  BoundFunction function;              // that function bound to its export
  std::size_t columns = 0;             // fields each record must have
  std::vector<int> source;             // input column of each argument; -1 when none
  std::vector<ColumnArgument> inputs;  // the arguments with a column, in argument order
  std::vector<ArgValue> fixed;         // value of each argument without a column
  std::vector<CellReading> reading;    // how each argument's text is read
  std::vector<BlankMeaning> blank;     // what an empty field of each argument means
  // Texts for the one line on standard error that says what is in force:
  std::vector<std::string> defaults;   // "INST_TYPE=4 (plain bond)", ...
  std::vector<std::string> blanks;     // arguments without a column, left blank
  std::vector<std::string> unused;     // --default names whose column the file has
  std::vector<std::string> empty_values;  // "INST_TYPE=4 (plain bond)": what an empty field is
  std::vector<std::string> loose;      // columns taken by their loose name: "\"Call Date\" as CALL_DATE"
  std::vector<std::string> warnings;   // arguments that make sense only together, one without the other
};

// The plan for a header. A column names an argument in any letter case with
// blanks around it, or failing that by its loose name (LooseName), which the
// plan lists. Throws UsageError for a column named twice, a --default that
// names no argument or holds an unreadable value, and for missing required
// columns (all named in one message).
BatchPlan PlanBatch(const std::vector<std::string> &header, const std::vector<std::string> &defaults,
                    const std::string &date_format, const std::string &input_name,
                    BlankRule blanks = BlankRule::kMissing);

struct PricedRow {
  std::array<double, kResultCells> results{};
  int32_t status = 0;
  std::string problem;  // why the record could not be read; empty when it was priced
  std::string message;  // the status message when the status alone does not say it; else empty
};

// Reads the arguments of one record and prices it. A record that cannot be
// read (`read_error` from the reader, a field count that differs from the
// header's, an unreadable field) gets zeros, kUnreadableRowStatus and its
// problem. Otherwise a record with an empty field that the plan's blank
// rule fails gets zeros, the status of the first such argument and a
// message naming it. Throws UsageError only when the library itself does not answer
// as registered.
void PriceRecord(const BatchPlan &plan, const std::vector<std::string_view> &fields,
                 std::string_view read_error, PricedRow &row);

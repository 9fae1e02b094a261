// Pricing the rows of a batch: each record's fields read as the cells of
// the pricing function's arguments, the function called, and the chunk's
// rows formatted for the writer.
#include <fmt/format.h>

#include <cstring>
#include <iterator>

#include "batch_parts.h"
#include "batch_rows.h"
#include "commands.h"

namespace {

// The first argument whose empty field fails the row.
struct MissingField {
  // Null while no empty field has failed the row; otherwise it points into the plan's
  // FunctionInfo, so the name is not copied.
  const std::string *argument = nullptr;
  int32_t status = 0;
};

// The arguments with a column read from the record's fields into `values`.
// A field that cannot be read makes the row unreadable (row.problem) and
// ends the reading; an empty field takes its blank meaning, and the first
// one that fails the row is kept in `missing`.
void ReadArguments(const BatchPlan &plan, const std::vector<std::string_view> &fields,
                   ArgValue *values, PricedRow &row, MissingField &missing) {
  const FunctionInfo &info = *plan.info;
  // The inputs run in argument order, not in the file's column order, and that decides which empty
  // field counts as the first. PriceRecord has already compared the field count with the header's,
  // so every column index is in range here.
  for (const ColumnArgument &input : plan.inputs) {
    const std::size_t a = input.argument;
    const std::string_view text = fields[input.column];
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // (Most fields are settled by their first byte.)
    if (text.empty() || (blank(text.front()) &&
                         text.find_first_not_of(" \t\r\n") == std::string_view::npos)) {
      const BlankMeaning &blank = plan.blank[a];
      // The reading goes on after a failing blank, because a later unreadable field outranks it in
      // PriceRecord.
      if (blank.status != 0 && missing.argument == nullptr) missing = {&info.arguments[a], blank.status};
      values[a].number = blank.value.value_or(0.0);
      values[a].integer = static_cast<int16_t>(values[a].number);
      continue;
    }
    double value = 0.0;
    // A false here is no error yet: ReadCell then reads the text in full, and its error is the one
    // reported.
    if (!ReadPlainCell(text, plan.reading[a], value)) {
      const CellRead cell = ReadCell(text, plan.reading[a]);
      if (!cell.value) {
        row.problem = fmt::format("{}: {}", info.arguments[a], cell.error);
        return;
      }
      value = *cell.value;
    }
    values[a].number = value;
    if (input.integer) {
      // The range is checked before the value is narrowed: 40000 fails the row here, where a plain
      // 16-bit cast would wrap it to -25536.
      const auto integer = CellToInteger(value);
      if (!integer) {
        row.problem = fmt::format("{}: {} is outside the whole numbers -32768 to 32767",
                                  info.arguments[a], text);
        return;
      }
      values[a].integer = *integer;
    }
  }
}

}  // namespace

// The checks run in order of rank: the reader's error, the field count, an unreadable field, then
// a failing blank. Each path that returns sets both the results and the status, since the caller
// reuses `row` from record to record.
void PriceRecord(const BatchPlan &plan, const std::vector<std::string_view> &fields,
                 std::string_view read_error, PricedRow &row) {
  const FunctionInfo &info = *plan.info;
  row.problem.assign(read_error);
  row.message.clear();
  if (row.problem.empty() && fields.size() != plan.columns) {
    row.problem = fmt::format("{} fields where the header has {}", fields.size(), plan.columns);
  }
  thread_local std::vector<ArgValue> args;
  // Starting from the fixed values wipes out what the previous record on this thread left;
  // ReadArguments then overwrites only the arguments that have a column.
  args = plan.fixed;
  MissingField missing;
  if (row.problem.empty()) ReadArguments(plan, fields, args.data(), row, missing);
  if (!row.problem.empty() || missing.argument != nullptr) {
    row.results.fill(0.0);
    row.status = row.problem.empty() ? missing.status : kUnreadableRowStatus;
    // The status goes into its result cell too, so that the written column and row.status agree.
    row.results[kStatusCell] = row.status;
    if (row.problem.empty()) row.message = MissingArgumentText(missing.status, *missing.argument);
    return;
  }
  // Reached only by a record that can be priced, so a failed binding goes unreported while every
  // row is unreadable or fails on a blank.
  if (!plan.function.invoke) throw UsageError(plan.function.error);
  const CallOutcome outcome = plan.function.invoke(args);
  const FpArray *array = outcome.array;
  // The copy below takes kResultCells doubles whatever the array's shape, so the size must be
  // checked first.
  if (!array || int(array->rows) * int(array->columns) != kResultCells) {
    throw UsageError(fmt::format("{} did not return {} cells", info.name, kResultCells));
  }
  std::memcpy(row.results.data(), array->array, sizeof(double) * kResultCells);
  row.status = static_cast<int32_t>(row.results[kStatusCell]);
}

namespace batch {

// Everything a worker produces stays in its chunk (text, messages, counts), and the writer's
// settings are only read, so chunks can be priced side by side.
void PriceChunk(const RowPricing &p, RowChunk &chunk) {
  chunk.text.Clear();
  // Asked once a chunk, so its rows are either all finished lines or all loose cells. The acquire
  // load orders the reading of the column widths after that of the flag.
  chunk.table_lines = p.writer->format == BatchFormat::kTable &&
                      p.table_widths_known->load(std::memory_order_acquire);
  chunk.messages.clear();
  chunk.failed = 0;
  chunk.unreadable = 0;
  chunk.utf8_replaced = 0;
  chunk.first_replacement_line = 0;
  PricedRow priced;
  thread_local std::vector<std::string_view> fields;
  for (std::size_t r = 0; r < chunk.count; ++r) {
    InputRow &row = chunk.rows[r];
    fields.resize(row.fields);
    bool as_read = false;
    if (row.unsplit) {
      const std::string_view text(chunk.records.bytes.data() + row.first_field,
                                  row.line_end - row.first_field);
      // SplitCsvLine must come first in this chain: it fills `fields`, which are needed for each
      // output format, while the tests after it only decide whether the bytes may be copied whole.
      as_read = SplitCsvLine(text, p.delimiter, row.fields, fields.data()) && p.delimiter == ',' &&
                p.writer->format == BatchFormat::kCsv &&
                InputsAreCsvAsRead(fields.data(), fields.size());
    } else {
      for (std::size_t f = 0; f < row.fields; ++f) fields[f] = chunk.records.Field(row.first_field + f);
    }
    chunk.messages += row.warning;
    PriceRecord(*p.plan, fields, row.read_error, priced);
    if (!priced.problem.empty()) {
      fmt::format_to(std::back_inserter(chunk.messages), "{}:{}: {}\n", p.input_name, row.line,
                     priced.problem);
      // Output rows need the header's width. With 10 columns, a record of 7 fields gains three
      // empty views and one of 12 loses its last two. This has to follow PriceRecord, which
      // reports the true count.
      fields.resize(p.plan->columns);
      as_read = false;  // padded with fields of no line
      ++chunk.unreadable;
    }
    if (priced.status != 0) ++chunk.failed;
    const std::size_t replaced = FormatRow(
        *p.writer, OutputRow{&fields, priced.results.data(), priced.status, priced.message, as_read},
        chunk.text,
        row.cells);
    // Before the widths are known the cells stay in row.cells, where EmitRow can gather them as
    // the sample that sets the widths.
    if (chunk.table_lines) AppendTableLine(*p.writer, chunk.text, row.cells);
    if (replaced > 0 && chunk.first_replacement_line == 0) chunk.first_replacement_line = row.line;
    chunk.utf8_replaced += replaced;
  }
  GiveBack(fields, fields.capacity() * sizeof(std::string_view));
}

}  // namespace batch

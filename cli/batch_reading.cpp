// Reading a batch's input: the header, the columns that hold a batch's own
// results, and the records in chunks for the workers.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "batch_parts.h"
#include "registry.h"

namespace batch {
namespace {

const char *SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT (an interrupt)";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}

// Runs as a slot is about to be refilled, when the writer has finished with it and no view into
// these buffers is in use. Sizes are passed in bytes, hence the factors for spans and strings.
void GiveBackWideBuffers(RowChunk &chunk) {
  GiveBack(chunk.records.bytes, chunk.records.bytes.capacity());
  GiveBack(chunk.records.spans, chunk.records.spans.capacity() * sizeof(CsvSpan));
  GiveBack(chunk.text.storage, chunk.text.storage.capacity());
  // The buffer keeps its length apart from its storage, so the length is reset once the storage
  // may have gone.
  chunk.text.Clear();
  for (InputRow &row : chunk.rows) GiveBack(row.cells, row.cells.capacity() * sizeof(std::string));
}

// Reads the next record into `chunk` as its next row; false when the
// reading ends there (the end of the input, a stop asked for, a record that
// ends the reading).
bool ReadRow(BatchRun &run, RowChunk &chunk) {
  CsvReader &reader = run.reader;
  const BatchOptions &options = run.options;
  // `rows` only grows and `count` says how many are valid, so a row usually still holds an earlier
  // chunk's values, and each member used later must be set again below.
  if (chunk.rows.size() == chunk.count) chunk.rows.emplace_back();
  InputRow &row = chunk.rows[chunk.count];
  // Records are appended to shared buffers that may move as they grow, so a row keeps offsets
  // rather than pointers.
  const std::size_t bytes_before = chunk.records.bytes.size();
  const std::size_t spans_before = chunk.records.spans.size();
  // A stop request becomes a fatal failure of the reader, placed at the line reached. An earlier
  // failure is left as it is, and rows already in the chunk are still priced.
  if (options.stop != nullptr && *options.stop != 0 && !reader.failed) {
    reader.failed = reader.fatal = true;
    reader.record_line = reader.line;
  }
  std::size_t fields = 0;
  if (!TakeCsvRecord(reader, chunk.records, row.unsplit, fields)) {
    // A plain end of input leaves `failed` unset and gives no reason; a reason already recorded is
    // kept.
    if (reader.failed && run.summary.stopped.empty()) {
      run.summary.stopped = ReadingStopped(reader, options);
    }
    return false;
  }
  if (row.unsplit) {
    // The worker splits it; its bytes bound what its fields hold.
    row.first_field = bytes_before;
    row.line_end = chunk.records.bytes.size();
    row.fields = fields;
    chunk.cost += row.line_end - bytes_before;
  } else {
    // Here first_field is an index into the spans, while for an unsplit row it is a byte offset;
    // PriceChunk tells them apart by row.unsplit.
    row.first_field = spans_before;
    row.fields = chunk.records.spans.size() - spans_before;
    for (std::size_t k = spans_before; k < chunk.records.spans.size(); ++k) {
      chunk.cost += chunk.records.spans[k].end - chunk.records.spans[k].begin;
    }
  }
  // Fields cost something even when empty: a split record of 1000 empty fields adds no bytes but
  // still 1000 times field_cost.
  chunk.cost += row.fields * run.field_cost;
  // Returning before the count goes up leaves this record out of the chunk, so it is neither
  // priced nor written.
  if (reader.fatal) {
    run.summary.stopped =
        fmt::format("{}:{}: {}", options.input_name, reader.record_line, reader.error);
    return false;
  }
  ++run.summary.rows_read;
  row.line = reader.record_line;
  // An error that is not fatal travels with its row: PriceRecord turns it into an unreadable row
  // and the reading goes on.
  row.read_error = reader.error;
  row.warning.clear();
  // The count goes up only for records that span lines, and continues past the limit so that
  // FinishSummary can tell how many were not shown.
  if (reader.record_end_line > reader.record_line && ++run.spans <= kSpanWarnings) {
    row.warning = fmt::format(
        "{}:{}: warning: a quoted field runs from line {} to line {}, and its line breaks "
        "are kept in one row (a stray quote?)\n",
        options.input_name, reader.record_line, reader.record_line, reader.record_end_line);
  }
  ++chunk.count;
  return true;
}

}  // namespace

std::string ReadingStopped(const CsvReader &reader, const BatchOptions &options) {
  // The stop is tested first because ReadRow marks the reader as failed for it without giving an
  // error text.
  if (options.stop != nullptr && *options.stop != 0) {
    return fmt::format("{}: stopped by {} at line {}",
                       options.input_name, SignalName(*options.stop), reader.record_line);
  }
  return fmt::format("{}:{}: {}", options.input_name, reader.record_line, reader.error);
}

std::vector<std::string> ReadHeader(CsvReader &reader, const BatchOptions &options) {
  std::vector<std::string> header;
  if (!ReadCsvRecord(reader, header)) {
    if (reader.failed) throw UsageError(ReadingStopped(reader, options));
    throw UsageError(fmt::format("{}: the file is empty; its first line names the columns",
                                 options.input_name));
  }
  // In a record such an error costs one row, but without sound column names nothing can be priced,
  // so here it ends the batch.
  if (!reader.error.empty()) {
    throw UsageError(fmt::format("{}:{}: {}", options.input_name, reader.record_line, reader.error));
  }
  return header;
}

// Both sides are compared by loose name, so a heading spelt a little differently is still found.
// The indexes come back in ascending order, repeated names included.
std::vector<std::size_t> ResultNamedColumns(const std::vector<std::string> &header) {
  std::vector<std::string> added;
  for (int c = 0; c < kResultCells; ++c) added.push_back(LooseName(ResultName(c)));
  added.push_back(LooseName(kStatusMessageColumn));
  std::vector<std::size_t> found;
  for (std::size_t col = 0; col < header.size(); ++col) {
    const std::string loose = LooseName(header[col]);
    if (std::find(added.begin(), added.end(), loose) != added.end()) found.push_back(col);
  }
  return found;
}

// Throws unless replacing was asked for, and otherwise only reports; the columns are left out of
// the output by SetUpWriter, through its `dropped` list.
void CheckResultNamedColumns(const std::vector<std::string> &header,
                             const std::vector<std::size_t> &stale, const BatchOptions &options,
                             std::FILE *err) {
  if (stale.empty()) return;
  const std::string &name = options.input_name;
  if (!options.replace_results) {
    // The first few are named: an output file priced again holds 32.
    constexpr std::size_t kNamed = 6;
    std::vector<std::string> names;
    for (std::size_t col : stale) {
      if (names.size() < kNamed) names.push_back(fmt::format("\"{}\"", header[col]));
    }
    // With 32 such columns, six are named and the text ends in "26 more".
    if (stale.size() > kNamed) names.push_back(fmt::format("{} more", stale.size() - kNamed));
    throw UsageError(fmt::format(
        "{}: the {} {} named like {} the batch writes, which would carry old results beside "
        "the new ones; --replace-results drops such columns before pricing, or rename {}",
        name, stale.size() > 1 ? "columns" : "column", fmt::join(names, ", "),
        stale.size() > 1 ? "results" : "a result", stale.size() > 1 ? "them" : "it"));
  }
  std::vector<std::string> names;
  for (std::size_t col : stale) names.push_back(fmt::format("\"{}\"", header[col]));
  Print(err, "{}: dropped by --replace-results: {}\n", name, fmt::join(names, ", "));
}

// False means that there is no row to work on. A chunk cut short by the end of the input, a stop
// or a fatal record still returns true if it holds rows.
bool ReadChunk(BatchRun &run, RowChunk &chunk) {
  chunk.count = 0;
  chunk.records.Clear();
  GiveBackWideBuffers(chunk);
  chunk.cost = 0;
  // The limits are tested before each record, so the last one may pass kChunkBytes, and a record
  // wider than that still gets a chunk. The relaxed load suffices because the flag only ends the
  // reading and guards no data.
  while (chunk.count < kChunkRows && chunk.cost < kChunkBytes &&
         !run.write_failed.load(std::memory_order_relaxed) && ReadRow(run, chunk)) {
  }
  // Copied with the chunk because the reader moves on to later chunks while this one is worked on.
  chunk.bytes_read = run.reader.bytes_read;
  return chunk.count > 0;
}

}  // namespace batch

// The stages of `belvane batch` and what they share: the rows read in
// chunks, priced and formatted by the workers, and written in input order
// by one writer; the run's notes on standard error. Each stage has a file
// of its own (batch_reading, batch_plan, batch_pricing, batch_writer,
// batch_summary); batch_command runs them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "batch_pipeline.h"
#include "batch_rows.h"
#include "commands.h"
#include "csv_reader.h"
#include "output.h"
#include "result_text.h"

namespace batch {

inline constexpr const char *kStatusMessageColumn = "status message";

// A chunk also ends once its rows cost 256 KiB: their fields' bytes, and
// for each field what holding and writing it takes besides (a span and a
// view, and for a table a string), so that neither long records nor wide
// rows of empty fields multiply the memory a window of chunks takes.
inline constexpr std::size_t kChunkBytes = std::size_t(1) << 18;
inline constexpr std::size_t kFieldCost = 16, kTableFieldCost = 64;
// What the chunks in flight may cost together, whatever the jobs: beyond
// it the reader waits for the writer (a chunk of one record always goes).
inline constexpr std::size_t kBytesInFlight = std::size_t(32) << 20;
// A slot's buffers grown past this by a wide chunk are given back before
// it is filled again, so that a few wide rows do not keep their memory.
inline constexpr std::size_t kKeptBytes = std::size_t(1) << 20;

// Rows whose widths decide the columns of a table; later rows reuse them, so
// the table costs a fixed amount of memory however long the file. Fewer
// when they are wide: the sample holds at most about kTableSampleBytes.
inline constexpr std::size_t kTableSampleRows = 200;
inline constexpr std::size_t kTableSampleBytes = std::size_t(16) << 20;

// Output is written once this much is buffered.
inline constexpr std::size_t kFlushBytes = std::size_t(1) << 16;

// Rows per chunk of the pipeline, and chunks in flight per worker: enough
// that the others keep working while one worker is held up (output waits
// for the oldest chunk), and a bound on the rows held in memory however
// long the file.
inline constexpr std::size_t kChunkRows = 256;
inline constexpr std::size_t kChunksPerJob = 4;

// Records whose quoted field spans lines: the first few are named.
inline constexpr int64_t kSpanWarnings = 10;

struct OutputRow {
  const std::vector<std::string_view> *inputs;  // exactly one per header column
  const double *results;                        // kResultCells values
  int32_t status;
  std::string_view message = {};                // the status message; empty: the status's text
  // The inputs are, end to end, the CSV they are written as: the fields of
  // one plain comma-separated line, split without dropping a blank, none
  // of which needs quotes or an apostrophe (InputsAreCsvAsRead).
  bool inputs_as_read = false;
};

// What an output column holds, decided once for the run.
struct OutputColumn {
  enum class Kind { kInput, kResult, kMessage };
  Kind kind = Kind::kInput;
  std::size_t input = 0;  // kInput: the input column
  int cell = 0;           // kResult: the result cell
  CellForm form = CellForm::kShortest;
};

struct Writer {
  BatchFormat format = BatchFormat::kCsv;
  ResultStyle style;
  bool raw = false;
  std::FILE *out = nullptr;
  std::vector<std::string> columns;  // every output column: inputs, results, message
  std::size_t input_columns = 0;
  std::vector<std::size_t> selected;  // the columns written, in order
  std::vector<OutputColumn> plan;     // what each selected column holds
  // The same as runs of consecutive columns of one kind (inputs k, k+1, ...
  // or cells c, c+1, ...), which a CSV row is written by.
  struct Run {
    OutputColumn::Kind kind;
    std::size_t first;  // the first input column or result cell
    std::size_t count;
    CellForm form;      // results: the form of every cell of the run
  };
  std::vector<Run> runs;
  std::size_t csv_row_room = 0;  // a CSV row's room besides its texts
  // JSON only: "name": of each selected column, escaped once, end to end
  // (key i ends at json_key_ends[i]), so that a wide header costs no string
  // a column.
  std::string json_keys;
  std::vector<std::size_t> json_key_ends;
  TextBuffer buffer;
  // Table only: sample rows held until the widths are known.
  std::vector<std::vector<std::string>> pending;
  std::size_t pending_cost = 0;  // their cells, by the cost a chunk counts
  std::vector<std::size_t> widths;
  std::vector<bool> right_aligned;
  bool table_started = false;
  // Rows handed to the writer and not yet known to have reached the output.
  int64_t rows_pending = 0;
  int64_t rows_written = 0;
  std::size_t utf8_replaced = 0;  // JSON only: bytes shown as U+FFFD
  bool failed = false;            // a write failed; nothing more is written
};

// Progress on a terminal: a line rewritten in place, shown only once a file
// has taken a noticeable time.
struct Progress {
  bool enabled = false;
  std::FILE *err = nullptr;
  uint64_t total_bytes = 0;
  std::chrono::steady_clock::time_point start, last;
  bool shown = false;
};

struct InputRow {
  // A plain line is held unsplit, its bytes at [first_field, line_end) of
  // the chunk's records, for the worker to split into `fields` fields;
  // any other record was split by the reader, its fields at first_field on
  // among the chunk's spans.
  bool unsplit = false;
  std::size_t first_field = 0;
  std::size_t line_end = 0;
  std::size_t fields = 0;
  int64_t line = 0;          // where the record starts, for complaints
  std::string read_error;    // why the record could not be split
  std::string warning;       // a note written before the row's complaints
  std::vector<std::string> cells;  // table output
};

// Rows read in input order, and once worked, their output.
struct RowChunk {
  std::vector<InputRow> rows;  // the first `count` are in use; kept for reuse
  std::size_t count = 0;
  // The fields of all its rows in one buffer: the reader writes a few cache
  // lines per row instead of a string per field, which the workers would
  // have to fetch from its core one by one, and the workers read the fields
  // where they lie.
  CsvRecords records;
  std::size_t cost = 0;        // its rows' bytes and per-field costs, which bound it
  uint64_t bytes_read = 0;     // input consumed when the chunk was read
  TextBuffer text;             // CSV or JSON output, or finished table lines
  bool table_lines = false;    // text holds the table's lines (else each row's cells)
  std::string messages;        // warnings and complaints, in row order
  int64_t failed = 0;
  int64_t unreadable = 0;
  std::size_t utf8_replaced = 0;       // bytes JSON shows as U+FFFD
  int64_t first_replacement_line = 0;  // where the first of them was; 0: none
};

// What every worker reads and none writes.
struct RowPricing {
  const BatchPlan *plan;
  const Writer *writer;
  const std::string &input_name;
  char delimiter;  // the file's, which splits the plain lines
  // Set by the writer once the table's widths are fixed: from then on the
  // workers lay out the table lines themselves.
  const std::atomic<bool> *table_widths_known;
};

// One run: what the stages share. The reader, the plan and the options are
// the caller's; the rest lives as long as the run.
struct BatchRun {
  BatchRun(CsvReader &r, const BatchOptions &o, std::FILE *e) : reader(r), options(o), err(e) {}
  CsvReader &reader;
  const BatchOptions &options;
  std::FILE *err;
  Writer writer;
  Progress progress;
  BatchSummary summary;
  std::vector<RowChunk> chunks;
  std::size_t field_cost = kFieldCost;  // what a chunk counts for each field besides its bytes
  std::atomic<bool> table_widths_known{false};
  std::atomic<bool> write_failed{false};
  int64_t spans = 0;         // records whose quoted field spans lines
  int64_t rows_emitted = 0;  // rows handed to the writer, for progress
  int64_t first_replacement_line = 0;  // where JSON first showed U+FFFD; 0: nowhere
};

template <class T>
void GiveBack(T &buffer, std::size_t bytes) {
  if (bytes > kKeptBytes) T().swap(buffer);
}

// Reading (batch_reading.cpp).

// Why the reading ended before the end of the file, for the summary.
std::string ReadingStopped(const CsvReader &reader, const BatchOptions &options);

// The header, the file's first record. Throws UsageError for an empty
// file and a header that cannot be read.
std::vector<std::string> ReadHeader(CsvReader &reader, const BatchOptions &options);

// The input columns whose loose names are those of output columns the
// batch adds (a result, or "status message"): in a file that is itself a
// batch's output they hold its old results, which re-pricing must not
// carry through beside, or instead of, the new ones.
std::vector<std::size_t> ResultNamedColumns(const std::vector<std::string> &header);

// Refuses such columns (UsageError) unless --replace-results drops them,
// which is then said on `err`.
void CheckResultNamedColumns(const std::vector<std::string> &header,
                             const std::vector<std::size_t> &stale, const BatchOptions &options,
                             std::FILE *err);

// Fills the chunk with the next records, up to a chunk's rows or bytes;
// false when it holds none (the end of the input, a stop, a failed write).
bool ReadChunk(BatchRun &run, RowChunk &chunk);

// Pricing (batch_pricing.cpp).

// Reads, prices and formats the rows of a chunk.
void PriceChunk(const RowPricing &p, RowChunk &chunk);

// Writing (batch_writer.cpp).

// The writer of `options` for a header: every output column, those
// selected by --columns (all but `dropped` when none are), and the header
// line in the buffer. Throws UsageError for a --columns name that names no
// column or more than one.
void SetUpWriter(Writer &w, const BatchOptions &options, std::FILE *out,
                 std::vector<std::string> header, const std::vector<std::size_t> &dropped);

// A CSV or JSON output row appended to `out`; for a table, its cells.
// Returns the bytes shown as U+FFFD. Reads only the writer's settings, so
// workers may call it side by side.
std::size_t FormatRow(const Writer &w, const OutputRow &row, TextBuffer &out,
                      std::vector<std::string> &cells);

// A line of the table appended to `out`. Reads only the widths, which stay
// as they are once the table has started.
void AppendTableLine(const Writer &w, TextBuffer &out, const std::vector<std::string> &cells);

// True when none of `count` fields, taken from one comma-separated line
// that SplitCsvLine split without dropping a blank, needs quotes or an
// apostrophe in CSV output: the line's bytes are then their output.
bool InputsAreCsvAsRead(const std::string_view *fields, std::size_t count);

// One formatted row's table cells into the writer, which holds the first
// rows until the widths are known and sends its buffer out in blocks.
void EmitRow(Writer &w, std::vector<std::string> &cells);

// The formatted text of `rows` rows into the writer.
void EmitText(Writer &w, std::string_view text, int64_t rows);

// The rest of the output: a table not yet started, and the buffer.
void Finish(Writer &w);

// Summary and progress (batch_summary.cpp).

void StartProgress(Progress &p, const BatchOptions &options, std::FILE *err);
void ClearProgress(Progress &p);
void TickProgress(Progress &p, int64_t rows, uint64_t bytes);

// The one line that says which defaults, blank cells and empty-field values
// are in force, and the plan's warnings.
void ReportPlan(const BatchPlan &plan, const std::string &name, std::FILE *err);

// A thread the system refused, and how the rows were priced instead.
void ReportThreads(BatchRun &run, const PipelineThreads &threads, int jobs);

// The summary of a finished run, after its closing warnings on `err`.
BatchSummary FinishSummary(BatchRun &run, std::FILE *out);

}  // namespace batch

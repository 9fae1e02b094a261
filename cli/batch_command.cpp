// `belvane batch`: a portfolio file priced row by row through
// KVB_YC_OMN2_RANGE, streamed so that memory does not grow with the file.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>

#include "cell_values.h"
#include "commands.h"
#include "csv_reader.h"
#include "invoke.h"
#include "registry.h"

namespace {

constexpr const char *kStatusMessageColumn = "status message";

// Rows whose widths decide the columns of a table; later rows reuse them, so
// the table costs a fixed amount of memory however long the file.
constexpr std::size_t kTableSampleRows = 200;

struct OutputRow {
  const std::vector<std::string> *inputs;  // exactly one per header column
  const double *results;                   // kResultCells values
  int32_t status;
};

void AppendJsonString(std::string &out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

struct Writer {
  BatchFormat format;
  ResultStyle style;
  std::FILE *out;
  std::vector<std::string> columns;  // every output column: inputs, results, message
  std::size_t input_columns = 0;
  std::vector<std::size_t> selected;  // the columns written, in order
  std::vector<std::string> json_keys;  // "name": of each selected column, escaped once
  std::string buffer;
  // Table only: sample rows held until the widths are known.
  std::vector<std::vector<std::string>> pending;
  std::vector<std::size_t> widths;
  std::vector<bool> right_aligned;
  bool table_started = false;
};

void Flush(Writer &w) {
  if (!w.buffer.empty()) std::fwrite(w.buffer.data(), 1, w.buffer.size(), w.out);
  w.buffer.clear();
}

// Output column `index` as CSV, JSON or plain text appended to `out`.
void AppendCell(const Writer &w, std::string &out, const OutputRow &row, std::size_t index) {
  if (index < w.input_columns) {
    const std::string &text = (*row.inputs)[index];
    if (w.format == BatchFormat::kCsv) AppendCsvField(out, text);
    else if (w.format == BatchFormat::kJson) AppendJsonString(out, text);
    else out += text;
    return;
  }
  const int cell = static_cast<int>(index - w.input_columns);
  if (cell >= kResultCells) {
    const std::string text = StatusText(row.status);
    if (w.format == BatchFormat::kCsv) AppendCsvField(out, text);
    else if (w.format == BatchFormat::kJson) AppendJsonString(out, text);
    else out += text;
    return;
  }
  const double v = row.results[cell];
  if (w.format == BatchFormat::kJson) {
    const bool iso = IsDateResult(cell) && !w.style.serial;
    if (!std::isfinite(v) || (iso && !(v >= 1.0))) {
      out += "null";
    } else if (iso) {
      out.push_back('"');
      AppendResultCell(out, cell, v, w.style);
      out.push_back('"');
    } else {
      AppendResultCell(out, cell, v, w.style);
    }
    return;
  }
  // Numbers and dates never need CSV quoting; a table shows a missing date
  // as "-" so that the column does not look shifted.
  if (!AppendResultCell(out, cell, v, w.style) && w.format == BatchFormat::kTable) out += "-";
}

void AppendTableLine(Writer &w, const std::vector<std::string> &cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) w.buffer += "  ";
    const std::size_t pad = w.widths[i] > cells[i].size() ? w.widths[i] - cells[i].size() : 0;
    const bool last = i + 1 == cells.size();
    if (w.right_aligned[i]) w.buffer.append(pad, ' ');
    w.buffer += cells[i];
    if (!w.right_aligned[i] && !last) w.buffer.append(pad, ' ');
  }
  w.buffer.push_back('\n');
}

void StartTable(Writer &w) {
  std::vector<std::string> names;
  w.right_aligned.clear();
  for (std::size_t index : w.selected) {
    names.push_back(w.columns[index]);
    // Results are numbers, right-aligned; inputs and the message are text.
    w.right_aligned.push_back(index >= w.input_columns && index + 1 < w.columns.size());
  }
  w.widths.assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) w.widths[i] = names[i].size();
  for (const auto &cells : w.pending) {
    for (std::size_t i = 0; i < cells.size(); ++i) w.widths[i] = std::max(w.widths[i], cells[i].size());
  }
  AppendTableLine(w, names);
  std::vector<std::string> rule;
  for (std::size_t width : w.widths) rule.emplace_back(width, '-');
  AppendTableLine(w, rule);
  for (const auto &cells : w.pending) AppendTableLine(w, cells);
  w.pending.clear();
  w.pending.shrink_to_fit();
  w.table_started = true;
}

void WriteHeader(Writer &w) {
  for (std::size_t index : w.selected) {
    std::string key;
    AppendJsonString(key, w.columns[index]);
    w.json_keys.push_back(key + ':');
  }
  if (w.format == BatchFormat::kCsv) {
    for (std::size_t i = 0; i < w.selected.size(); ++i) {
      if (i > 0) w.buffer.push_back(',');
      AppendCsvField(w.buffer, w.columns[w.selected[i]]);
    }
    w.buffer.push_back('\n');
  }
}

void WriteRow(Writer &w, const OutputRow &row) {
  switch (w.format) {
    case BatchFormat::kCsv:
      for (std::size_t i = 0; i < w.selected.size(); ++i) {
        if (i > 0) w.buffer.push_back(',');
        AppendCell(w, w.buffer, row, w.selected[i]);
      }
      w.buffer.push_back('\n');
      break;
    case BatchFormat::kJson:
      w.buffer.push_back('{');
      for (std::size_t i = 0; i < w.selected.size(); ++i) {
        if (i > 0) w.buffer.push_back(',');
        w.buffer += w.json_keys[i];
        AppendCell(w, w.buffer, row, w.selected[i]);
      }
      w.buffer += "}\n";
      break;
    case BatchFormat::kTable: {
      std::vector<std::string> cells(w.selected.size());
      for (std::size_t i = 0; i < w.selected.size(); ++i) {
        AppendCell(w, cells[i], row, w.selected[i]);
      }
      if (!w.table_started) {
        w.pending.push_back(std::move(cells));
        if (w.pending.size() >= kTableSampleRows) StartTable(w);
      } else {
        AppendTableLine(w, cells);
      }
      break;
    }
  }
  if (w.buffer.size() >= (1u << 16)) Flush(w);
}

void Finish(Writer &w) {
  if (w.format == BatchFormat::kTable && !w.table_started) StartTable(w);
  Flush(w);
  std::fflush(w.out);
}

bool SameColumnName(std::string_view a, std::string_view b) {
  const auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  a = trim(a);
  b = trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Progress on a terminal: a line rewritten in place, shown only once a file
// has taken a noticeable time.
struct Progress {
  bool enabled = false;
  std::FILE *err = nullptr;
  uint64_t total_bytes = 0;
  std::chrono::steady_clock::time_point start, last;
  bool shown = false;
};

void ClearProgress(Progress &p) {
  if (p.shown) {
    std::fputs("\r\x1b[K", p.err);
    p.shown = false;
  }
}

void TickProgress(Progress &p, int64_t rows, uint64_t bytes) {
  if (!p.enabled || rows % 1024 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - p.start < std::chrono::seconds(1) || now - p.last < std::chrono::milliseconds(250)) {
    return;
  }
  p.last = now;
  if (p.total_bytes > 0) {
    const double percent = 100.0 * double(std::min(bytes, p.total_bytes)) / double(p.total_bytes);
    fmt::print(p.err, "\rbelvane: {} rows, {:.0f}%\x1b[K", rows, percent);
  } else {
    fmt::print(p.err, "\rbelvane: {} rows\x1b[K", rows);
  }
  std::fflush(p.err);
  p.shown = true;
}

}  // namespace

BatchSummary RunBatch(std::istream &in, std::FILE *out, std::FILE *err,
                      const BatchOptions &options) {
  const FunctionInfo *info = FindFunction(kBatchFunctionName);
  if (!info) throw UsageError(fmt::format("{} is not registered", kBatchFunctionName));
  const std::size_t arg_count = info->arguments.size();

  CsvReader reader(in);
  std::vector<std::string> header;
  if (!ReadCsvRecord(reader, header)) {
    throw UsageError(fmt::format("{}: the file is empty; its first line names the columns",
                                 options.input_name));
  }
  if (!reader.error.empty()) {
    throw UsageError(fmt::format("{}:{}: {}", options.input_name, reader.record_line,
                                 reader.error));
  }

  // Which input column feeds each argument; missing ones stay blank cells.
  std::vector<int> source(arg_count, -1);
  for (std::size_t col = 0; col < header.size(); ++col) {
    const int arg = FindArgument(*info, header[col]);
    if (arg < 0) continue;
    if (source[std::size_t(arg)] >= 0) {
      throw UsageError(fmt::format("{}:{}: the column {} appears twice", options.input_name,
                                   reader.record_line, info->arguments[std::size_t(arg)]));
    }
    source[std::size_t(arg)] = int(col);
  }

  if (std::all_of(source.begin(), source.end(), [](int col) { return col < 0; })) {
    fmt::print(err,
               "{}: warning: no column of the header names an argument of {} (a file without "
               "a header?); every row is priced from blank cells\n",
               options.input_name, kBatchFunctionName);
  }

  Writer w{options.format, options.style, out, header, header.size(), {}, {}, {}, {}, {}, {}, false};
  for (int c = 0; c < kResultCells; ++c) w.columns.emplace_back(ResultName(c));
  w.columns.emplace_back(kStatusMessageColumn);
  if (options.columns.empty()) {
    for (std::size_t i = 0; i < w.columns.size(); ++i) w.selected.push_back(i);
  }
  for (const std::string &name : options.columns) {
    const auto found = std::find_if(w.columns.begin(), w.columns.end(),
                                    [&](const std::string &c) { return SameColumnName(c, name); });
    if (found == w.columns.end()) {
      throw UsageError(fmt::format("--columns: \"{}\" is neither an input column nor a result",
                                   name));
    }
    w.selected.push_back(static_cast<std::size_t>(found - w.columns.begin()));
  }
  WriteHeader(w);

  Progress progress;
  progress.enabled = options.progress;
  progress.err = err;
  progress.total_bytes = options.input_size;
  progress.start = progress.last = std::chrono::steady_clock::now();

  BatchSummary summary;
  std::vector<std::string> fields;
  std::vector<ArgValue> args(arg_count);
  std::array<double, kResultCells> results{};
  std::string problem;

  while (ReadCsvRecord(reader, fields)) {
    problem.clear();
    if (!reader.error.empty()) {
      problem = reader.error;
    } else if (fields.size() != header.size()) {
      problem = fmt::format("{} fields where the header has {}", fields.size(), header.size());
    }
    for (std::size_t a = 0; a < arg_count && problem.empty(); ++a) {
      args[a] = ArgValue{};
      if (source[a] < 0) continue;
      const CellRead cell = ReadCell(fields[std::size_t(source[a])]);
      if (!cell.value) {
        problem = fmt::format("{}: {}", info->arguments[a], cell.error);
        break;
      }
      args[a].number = *cell.value;
      if (ArgumentLetter(*info, a) == 'I') {
        const auto integer = CellToInteger(*cell.value);
        if (!integer) {
          problem = fmt::format("{}: {} is outside the whole numbers -32768 to 32767",
                                info->arguments[a], fields[std::size_t(source[a])]);
          break;
        }
        args[a].integer = *integer;
      }
    }

    int32_t status = 0;
    if (problem.empty()) {
      const CallOutcome outcome = InvokeFunction(*info, args);
      if (!outcome.ok) throw UsageError(outcome.error);
      const FpArray *array = outcome.array;
      if (!array || int(array->rows) * int(array->columns) != kResultCells) {
        throw UsageError(fmt::format("{} did not return {} cells", kBatchFunctionName, kResultCells));
      }
      std::memcpy(results.data(), array->array, sizeof(double) * kResultCells);
      status = static_cast<int32_t>(results[kStatusCell]);
    } else {
      ClearProgress(progress);
      fmt::print(err, "{}:{}: {}\n", options.input_name, reader.record_line, problem);
      results.fill(0.0);
      status = kUnreadableRowStatus;
      results[kStatusCell] = status;
      fields.resize(header.size());
      ++summary.unreadable;
    }
    if (status != 0) ++summary.failed;

    WriteRow(w, OutputRow{&fields, results.data(), status});
    ++summary.rows;
    TickProgress(progress, summary.rows, reader.bytes_read);
  }
  ClearProgress(progress);
  Finish(w);
  return summary;
}

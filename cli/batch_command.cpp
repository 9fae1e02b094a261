// `belvane batch`: a portfolio file priced row by row through
// KVB_YC_OMN2_RANGE, streamed so that memory does not grow with the file.
#include "batch_rows.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "batch_pipeline.h"
#include "cell_values.h"
#include "commands.h"
#include "csv_reader.h"
#include "fast_format.h"
#include "invoke.h"
#include "output.h"
#include "registry.h"

namespace {

constexpr const char *kStatusMessageColumn = "status message";

// A chunk also ends once its rows cost 256 KiB: their fields' bytes, and
// for each field what holding and writing it takes besides (a span and a
// view, and for a table a string), so that neither long records nor wide
// rows of empty fields multiply the memory a window of chunks takes.
constexpr std::size_t kChunkBytes = std::size_t(1) << 18;
constexpr std::size_t kFieldCost = 16, kTableFieldCost = 64;
// What the chunks in flight may cost together, whatever the jobs: beyond
// it the reader waits for the writer (a chunk of one record always goes).
constexpr std::size_t kBytesInFlight = std::size_t(32) << 20;
// A slot's buffers grown past this by a wide chunk are given back before
// it is filled again, so that a few wide rows do not keep their memory.
constexpr std::size_t kKeptBytes = std::size_t(1) << 20;

// Rows whose widths decide the columns of a table; later rows reuse them, so
// the table costs a fixed amount of memory however long the file. Fewer
// when they are wide: the sample holds at most about kTableSampleBytes.
constexpr std::size_t kTableSampleRows = 200;
constexpr std::size_t kTableSampleBytes = std::size_t(16) << 20;

struct OutputRow {
  const std::vector<std::string_view> *inputs;  // exactly one per header column
  const double *results;                        // kResultCells values
  int32_t status;
  std::string_view message = {};                // the status message; empty: the status's text
};

// Length of the well-formed UTF-8 sequence at the start of `text`, or 0
// when its first byte does not begin one (a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF, a cut sequence).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) n = 2;
  else if (b0 == 0xE0) n = 3, low = 0xA0;
  else if (b0 == 0xED) n = 3, high = 0x9F;
  else if (b0 >= 0xE1 && b0 <= 0xEF) n = 3;
  else if (b0 == 0xF0) n = 4, low = 0x90;
  else if (b0 == 0xF4) n = 4, high = 0x8F;
  else if (b0 >= 0xF1 && b0 <= 0xF3) n = 4;
  else return 0;
  if (text.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return n;
}

// Appends `text` as a JSON string. Bytes that are not UTF-8 become U+FFFD,
// so that every line stays valid JSON; returns how many were replaced.
std::size_t AppendJsonString(TextBuffer &out, std::string_view text) {
  std::size_t replaced = 0;
  // Room for the worst case: every byte a control character (\u00XX).
  char *p = out.Room(6 * text.size() + 2);
  *p++ = '"';
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t n = Utf8SequenceLength(text.substr(i));
      if (n == 0) {
        std::memcpy(p, "\xEF\xBF\xBD", 3);
        p += 3;
        ++replaced;
        ++i;
      } else {
        std::memcpy(p, text.data() + i, n);
        p += n;
        i += n;
      }
      continue;
    }
    const auto escape = [&](char e) {
      p[0] = '\\';
      p[1] = e;
      p += 2;
    };
    switch (c) {
      case '"': escape('"'); break;
      case '\\': escape('\\'); break;
      case '\n': escape('n'); break;
      case '\r': escape('r'); break;
      case '\t': escape('t'); break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          constexpr char kHex[] = "0123456789abcdef";
          std::memcpy(p, "\\u00", 4);
          p[4] = kHex[static_cast<unsigned char>(c) >> 4];
          p[5] = kHex[static_cast<unsigned char>(c) & 15];
          p += 6;
        } else {
          *p++ = c;
        }
    }
    ++i;
  }
  *p++ = '"';
  out.Commit(p);
  return replaced;
}

// A set of bytes, one table look-up a byte.
struct ByteSet {
  bool has[256];
};
constexpr ByteSet MakeByteSet(std::string_view bytes) {
  ByteSet set{};
  for (const char c : bytes) set.has[static_cast<unsigned char>(c)] = true;
  return set;
}
constexpr ByteSet kFormulaStart = MakeByteSet("=+-@\t\r");

// Text carried through from the input starts a formula when a spreadsheet
// opens the CSV: =, +, - and @ start one, and a leading tab or CR is
// dropped before the rest is read. Such text gets a leading apostrophe, as
// spreadsheet-safe CSV writers do; text that reads wholly as a number (-0.5,
// +2) is a number to the spreadsheet as well and is left alone.
bool StartsAFormula(std::string_view text) {
  if (text.empty() || !kFormulaStart.has[static_cast<unsigned char>(text.front())]) return false;
  return !ParseNumber(text).has_value();
}

void AppendCsvText(TextBuffer &out, std::string_view text, bool apostrophe) {
  out.Commit(WriteCsvField(out.Room(CsvFieldRoom(text.size())), text, apostrophe));
}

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

// Output is written once this much is buffered.
constexpr std::size_t kFlushBytes = std::size_t(1) << 16;

// Writes `text` out and flushes the stream, so that the count of rows
// written stays true when the output fails (a full disk, a closed pipe).
void WriteOut(Writer &w, std::string_view text) {
  if (w.failed) return;
  const bool ok = Write(w.out, text) && StreamIsSound(w.out);
  if (!ok) {
    w.failed = true;
    return;
  }
  w.rows_written += w.rows_pending;
  w.rows_pending = 0;
}

void Flush(Writer &w) {
  if (w.failed) return;
  WriteOut(w, w.buffer.View());
  w.buffer.Clear();
}

// Text from the input as a CSV field, a JSON string or a table cell.
// Returns how many bytes that are not UTF-8 a JSON string shows as U+FFFD.
// Reads only the writer's settings, so workers may call it side by side.
std::size_t AppendText(const Writer &w, TextBuffer &out, std::string_view text) {
  if (w.format == BatchFormat::kJson) return AppendJsonString(out, text);
  const bool apostrophe = !w.raw && StartsAFormula(text);
  if (w.format == BatchFormat::kCsv) {
    AppendCsvText(out, text, apostrophe);
  } else {
    if (apostrophe) out.Push('\'');
    out.Append(text);
  }
  return 0;
}

// A result cell as AppendResultCell writes it; false (nothing appended) for
// a date cell without a date.
bool AppendResult(TextBuffer &out, const OutputColumn &column, double value,
                  const ResultStyle &style) {
  char *const p = out.Room(kNumberTextRoom);
  if (const char *end = WriteResultCell(p, column.form, value)) {
    out.Commit(end);
    return end != p;
  }
  thread_local std::string text;
  text.clear();
  const bool any = AppendResultCell(text, column.cell, value, style);
  out.Append(text);
  return any;
}

// An output column as JSON or as a table's cell appended to `out` (a CSV
// row is written whole by AppendCsvRow); returns the bytes shown as
// U+FFFD, as AppendText does.
std::size_t AppendCell(const Writer &w, TextBuffer &out, const OutputRow &row,
                       const OutputColumn &column) {
  switch (column.kind) {
    case OutputColumn::Kind::kInput:
      return AppendText(w, out, (*row.inputs)[column.input]);
    case OutputColumn::Kind::kMessage: {
      thread_local std::string message;
      const std::string_view text = !row.message.empty() ? row.message
                                    : row.status == 0    ? std::string_view("OK")
                                                         : (message = StatusText(row.status));
      if (w.format == BatchFormat::kJson) AppendJsonString(out, text);
      else out.Append(text);
      return 0;
    }
    case OutputColumn::Kind::kResult:
      break;
  }
  const double v = row.results[column.cell];
  if (w.format == BatchFormat::kJson) {
    const bool iso = column.form == CellForm::kIsoDate;
    if (!std::isfinite(v) || (iso && !(v >= 1.0))) {
      out.Append("null");
    } else if (iso) {
      out.Push('"');
      AppendResult(out, column, v, w.style);
      out.Push('"');
    } else {
      AppendResult(out, column, v, w.style);
    }
    return 0;
  }
  // A table shows a missing date as "-" so that the column does not look
  // shifted.
  if (!AppendResult(out, column, v, w.style)) out.Push('-');
  return 0;
}

// A line of the table appended to `out`. Reads only the widths, which stay
// as they are once the table has started.
void AppendTableLine(const Writer &w, TextBuffer &out, const std::vector<std::string> &cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const std::size_t pad = w.widths[i] > cells[i].size() ? w.widths[i] - cells[i].size() : 0;
    const bool last = i + 1 == cells.size();
    char *p = out.Room(2 + pad + cells[i].size());
    if (i > 0) {
      p[0] = p[1] = ' ';
      p += 2;
    }
    if (w.right_aligned[i]) p = static_cast<char *>(std::memset(p, ' ', pad)) + pad;
    std::memcpy(p, cells[i].data(), cells[i].size());
    p += cells[i].size();
    if (!w.right_aligned[i] && !last) p = static_cast<char *>(std::memset(p, ' ', pad)) + pad;
    out.Commit(p);
  }
  out.Push('\n');
}

void StartTable(Writer &w) {
  std::vector<std::string> names;
  w.right_aligned.clear();
  TextBuffer name;
  for (std::size_t index : w.selected) {
    name.Clear();
    w.utf8_replaced += AppendText(w, name, w.columns[index]);
    names.emplace_back(name.View());
    // Results are numbers, right-aligned; inputs and the message are text.
    w.right_aligned.push_back(index >= w.input_columns && index + 1 < w.columns.size());
  }
  w.widths.assign(names.size(), 0);
  for (std::size_t i = 0; i < names.size(); ++i) w.widths[i] = names[i].size();
  for (const auto &cells : w.pending) {
    for (std::size_t i = 0; i < cells.size(); ++i) w.widths[i] = std::max(w.widths[i], cells[i].size());
  }
  AppendTableLine(w, w.buffer, names);
  names.clear();
  names.shrink_to_fit();
  // The rule: each column's width in dashes, two blanks between.
  for (std::size_t i = 0; i < w.widths.size(); ++i) {
    char *p = w.buffer.Room(2 + w.widths[i]);
    if (i > 0) {
      p[0] = p[1] = ' ';
      p += 2;
    }
    w.buffer.Commit(static_cast<char *>(std::memset(p, '-', w.widths[i])) + w.widths[i]);
  }
  w.buffer.Push('\n');
  for (const auto &cells : w.pending) AppendTableLine(w, w.buffer, cells);
  w.pending.clear();
  w.pending.shrink_to_fit();
  w.table_started = true;
}

// What each selected column holds, and the header line of a CSV file.
void WriteHeader(Writer &w) {
  TextBuffer key;
  for (std::size_t index : w.selected) {
    // Only JSON output has keys; CSV and the table write the header's bytes
    // as they are read.
    if (w.format == BatchFormat::kJson) {
      key.Clear();
      w.utf8_replaced += AppendJsonString(key, w.columns[index]);
      key.Push(':');
      w.json_keys.append(key.View());
      w.json_key_ends.push_back(w.json_keys.size());
    }
    OutputColumn column;
    if (index < w.input_columns) {
      column.kind = OutputColumn::Kind::kInput;
      column.input = index;
    } else if (index - w.input_columns < std::size_t(kResultCells)) {
      column.kind = OutputColumn::Kind::kResult;
      column.cell = int(index - w.input_columns);
      column.form = ResultCellForm(column.cell, w.style);
    } else {
      column.kind = OutputColumn::Kind::kMessage;
    }
    w.plan.push_back(column);
    const bool continues =
        !w.runs.empty() && w.runs.back().kind == column.kind &&
        ((column.kind == OutputColumn::Kind::kInput &&
          column.input == w.runs.back().first + w.runs.back().count) ||
         (column.kind == OutputColumn::Kind::kResult && column.form == w.runs.back().form &&
          std::size_t(column.cell) == w.runs.back().first + w.runs.back().count) ||
         column.kind == OutputColumn::Kind::kMessage);
    if (continues) {
      ++w.runs.back().count;
    } else {
      w.runs.push_back({column.kind,
                        column.kind == OutputColumn::Kind::kInput ? column.input
                                                                  : std::size_t(column.cell),
                        1, column.form});
    }
    // A comma or the line break after each cell, and a number's room.
    w.csv_row_room += 1 + (column.kind == OutputColumn::Kind::kResult ? kNumberTextRoom : 0);
  }
  w.csv_row_room = std::max<std::size_t>(w.csv_row_room, 1);
  if (w.format == BatchFormat::kCsv) {
    for (std::size_t i = 0; i < w.selected.size(); ++i) {
      if (i > 0) w.buffer.Push(',');
      w.utf8_replaced += AppendText(w, w.buffer, w.columns[w.selected[i]]);
    }
    w.buffer.Push('\n');
  }
}

// True when `count` (at least 2) fields are, end to end, the CSV they are
// written as: each follows the one before after a single comma in the same
// buffer (so the reader took them from one plain line of a comma-separated
// file, which holds no quote, CR or LF, and dropped no blank before them),
// and none needs quotes for a trailing blank or may start a formula. Their
// output is then the bytes they lie in, copied once.
bool IsCsvAsRead(const std::string_view *fields, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view t = fields[k];
    if (!t.empty() && (kFormulaStart.has[static_cast<unsigned char>(t.front())] || t.back() == ' ')) {
      return false;
    }
    if (k > 0) {
      const std::string_view before = fields[k - 1];
      // (A row padded to the header's width holds views of no buffer.)
      if (before.data() == nullptr || t.data() != before.data() + before.size() + 1 ||
          before.data()[before.size()] != ',') {
        return false;
      }
    }
  }
  return true;
}

// A CSV output row appended to `out`, with room for the whole row taken
// once and every cell written through one pointer, run by run of the
// writer's columns.
void AppendCsvRow(const Writer &w, const OutputRow &row, TextBuffer &out) {
  thread_local std::string message;
  const std::string_view status = !row.message.empty() ? row.message
                                  : row.status == 0    ? std::string_view("OK")
                                                       : (message = StatusText(row.status));
  // Locals, which the bytes written through `p` cannot alias.
  const Writer::Run *const runs = w.runs.data();
  const std::size_t run_count = w.runs.size();
  const std::string_view *const inputs = row.inputs->data();
  const double *const results = row.results;
  const bool raw = w.raw;

  // The texts as quoted text at worst; the rest is fixed.
  std::size_t room = w.csv_row_room;
  for (std::size_t r = 0; r < run_count; ++r) {
    const Writer::Run run = runs[r];
    if (run.kind == OutputColumn::Kind::kInput) {
      for (std::size_t k = run.first; k < run.first + run.count; ++k) {
        room += CsvFieldRoom(inputs[k].size());
      }
    } else if (run.kind == OutputColumn::Kind::kMessage) {
      room += run.count * CsvFieldRoom(status.size());
    }
  }
  char *const start = out.Room(room);
  char *p = start;
  // Each cell followed by a comma; the last comma becomes the line break.
  for (std::size_t r = 0; r < run_count; ++r) {
    const Writer::Run run = runs[r];
    const std::size_t end = run.first + run.count;
    switch (run.kind) {
      case OutputColumn::Kind::kInput:
        if (run.count > 1 && IsCsvAsRead(inputs + run.first, run.count)) {
          const char *const from = inputs[run.first].data();
          const std::size_t bytes = std::size_t(inputs[end - 1].data() - from) + inputs[end - 1].size();
          std::memcpy(p, from, bytes);
          p += bytes;
          *p++ = ',';
          break;
        }
        for (std::size_t k = run.first; k < end; ++k) {
          p = WriteCsvField(p, inputs[k], !raw && StartsAFormula(inputs[k]));
          *p++ = ',';
        }
        break;
      case OutputColumn::Kind::kResult: {
        // A bond paying twice a year has semi-annual measures equal to its
        // own, two cells before them: a cell that holds the same double as
        // the cell two before it in the run is that cell's text, copied.
        const char *text2 = nullptr, *end2 = nullptr;  // the cell two before
        const char *text1 = nullptr, *end1 = nullptr;  // the cell before
        for (std::size_t cell = run.first; cell < end; ++cell) {
          const double v = results[cell];
          char *const at = p;
          if (text2 && std::memcmp(&v, &results[cell - 2], sizeof v) == 0) {
            std::memcpy(p, text2, std::size_t(end2 - text2));
            p += end2 - text2;
          } else if (char *const text_end = WriteResultCell(p, run.form, v)) {
            p = text_end;
          } else {
            // The general road, which may write more than the number room
            // (fixed decimals of a large number): the room is taken anew,
            // which may move the text written so far.
            out.Commit(p);
            thread_local std::string text;
            text.clear();
            AppendResultCell(text, int(cell), v, w.style);
            out.Append(text);
            p = out.Room(room);
            text2 = end2 = text1 = end1 = nullptr;
            *p++ = ',';
            continue;
          }
          text2 = text1;
          end2 = end1;
          text1 = at;
          end1 = p;
          *p++ = ',';
        }
        break;
      }
      case OutputColumn::Kind::kMessage:
        for (std::size_t k = run.first; k < end; ++k) {
          p = WriteCsvField(p, status, false);
          *p++ = ',';
        }
        break;
    }
  }
  if (run_count > 0) p[-1] = '\n';
  else *p++ = '\n';
  out.Commit(p);
}

// A CSV or JSON output row appended to `out`; for a table, its cells.
// Returns the bytes shown as U+FFFD. Reads only the writer's settings, so
// workers may call it side by side.
std::size_t FormatRow(const Writer &w, const OutputRow &row, TextBuffer &out,
                      std::vector<std::string> &cells) {
  std::size_t replaced = 0;
  switch (w.format) {
    case BatchFormat::kCsv:
      AppendCsvRow(w, row, out);  // CSV shows every byte as it is
      break;
    case BatchFormat::kJson:
      out.Push('{');
      for (std::size_t i = 0; i < w.plan.size(); ++i) {
        if (i > 0) out.Push(',');
        const std::size_t begin = i > 0 ? w.json_key_ends[i - 1] : 0;
        out.Append(std::string_view(w.json_keys).substr(begin, w.json_key_ends[i] - begin));
        replaced += AppendCell(w, out, row, w.plan[i]);
      }
      out.Append("}\n");
      break;
    case BatchFormat::kTable: {
      thread_local TextBuffer cell;
      cells.resize(w.plan.size());
      for (std::size_t i = 0; i < w.plan.size(); ++i) {
        cell.Clear();
        replaced += AppendCell(w, cell, row, w.plan[i]);
        cells[i].assign(cell.View());
      }
      break;
    }
  }
  return replaced;
}

// One formatted row into the writer's buffer, which goes out in blocks.
void EmitRow(Writer &w, std::vector<std::string> &cells) {
  if (w.format == BatchFormat::kTable) {
    if (!w.table_started) {
      for (const std::string &cell : cells) w.pending_cost += kTableFieldCost + cell.size();
      w.pending.push_back(std::move(cells));
      cells.clear();
      if (w.pending.size() >= kTableSampleRows || w.pending_cost >= kTableSampleBytes) StartTable(w);
    } else {
      AppendTableLine(w, w.buffer, cells);
    }
  }
  ++w.rows_pending;
  if (w.buffer.size >= kFlushBytes) Flush(w);
}

void Finish(Writer &w) {
  if (w.format == BatchFormat::kTable && !w.table_started) StartTable(w);
  Flush(w);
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
    Write(p.err, "\r\x1b[K");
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
    Print(p.err, "\rbelvane: {} rows, {:.0f}%\x1b[K", rows, percent);
  } else {
    Print(p.err, "\rbelvane: {} rows\x1b[K", rows);
  }
  std::fflush(p.err);
  p.shown = true;
}

// Rows per chunk of the pipeline, and chunks in flight per worker: enough
// that the others keep working while one worker is held up (output waits
// for the oldest chunk), and a bound on the rows held in memory however
// long the file.
constexpr std::size_t kChunkRows = 256;
constexpr std::size_t kChunksPerJob = 4;

struct InputRow {
  std::size_t first_field = 0;  // its fields among the chunk's spans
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

template <class T>
void GiveBack(T &buffer, std::size_t bytes) {
  if (bytes > kKeptBytes) T().swap(buffer);
}

void GiveBackWideBuffers(RowChunk &chunk) {
  GiveBack(chunk.records.bytes, chunk.records.bytes.capacity());
  GiveBack(chunk.records.spans, chunk.records.spans.capacity() * sizeof(CsvSpan));
  GiveBack(chunk.text.storage, chunk.text.storage.capacity());
  chunk.text.Clear();
  for (InputRow &row : chunk.rows) GiveBack(row.cells, row.cells.capacity() * sizeof(std::string));
}

// What every worker reads and none writes.
struct RowPricing {
  const BatchPlan *plan;
  const Writer *writer;
  const std::string &input_name;
  // Set by the writer once the table's widths are fixed: from then on the
  // workers lay out the table lines themselves.
  const std::atomic<bool> *table_widths_known;
};

// Reads, prices and formats the rows of a chunk.
void PriceChunk(const RowPricing &p, RowChunk &chunk) {
  chunk.text.Clear();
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
    for (std::size_t f = 0; f < row.fields; ++f) fields[f] = chunk.records.Field(row.first_field + f);
    chunk.messages += row.warning;
    PriceRecord(*p.plan, fields, row.read_error, priced);
    if (!priced.problem.empty()) {
      fmt::format_to(std::back_inserter(chunk.messages), "{}:{}: {}\n", p.input_name, row.line,
                     priced.problem);
      fields.resize(p.plan->columns);
      ++chunk.unreadable;
    }
    if (priced.status != 0) ++chunk.failed;
    const std::size_t replaced = FormatRow(
        *p.writer, OutputRow{&fields, priced.results.data(), priced.status, priced.message},
        chunk.text,
        row.cells);
    if (chunk.table_lines) AppendTableLine(*p.writer, chunk.text, row.cells);
    if (replaced > 0 && chunk.first_replacement_line == 0) chunk.first_replacement_line = row.line;
    chunk.utf8_replaced += replaced;
  }
  GiveBack(fields, fields.capacity() * sizeof(std::string_view));
}

}  // namespace


namespace {

// Which input column feeds each argument: its name in any letter case, or
// its loose name ("Call Date", "CALL_DATE" with a tab or a no-break space
// after it), which would otherwise be carried through unread and price
// every bond as if the argument were blank.
void BindArgumentColumns(BatchPlan &plan, const std::vector<std::string> &header,
                         const std::string &input_name) {
  const FunctionInfo &info = *plan.info;
  for (std::size_t col = 0; col < header.size(); ++col) {
    int arg = FindArgument(info, header[col]);
    const bool loose = arg < 0;
    if (loose) arg = FindArgumentLoosely(info, header[col]);
    if (arg < 0) continue;
    const std::size_t a = std::size_t(arg);
    if (plan.source[a] >= 0) {
      throw UsageError(fmt::format("{}: the column {} appears twice{}", input_name,
                                   info.arguments[a],
                                   loose || header[std::size_t(plan.source[a])] != info.arguments[a]
                                       ? fmt::format(" (as \"{}\" and \"{}\")",
                                                     header[std::size_t(plan.source[a])],
                                                     header[col])
                                       : ""));
    }
    plan.source[a] = int(col);
    if (loose) plan.loose.push_back(fmt::format("\"{}\" as {}", header[col], info.arguments[a]));
  }
}

// A call needs its date and its price: one without the other is data that
// is probably cut, not a bond meant to be priced to maturity. `given`: the
// arguments --default gives.
void WarnOfHalfACall(BatchPlan &plan, const std::vector<bool> &given) {
  const FunctionInfo &info = *plan.info;
  const int call_date = FindArgument(info, "CALL_DATE"), call_price = FindArgument(info, "CALL_PRICE");
  if (call_date < 0 || call_price < 0) return;
  const auto has = [&](int a) { return plan.source[std::size_t(a)] >= 0 || given[std::size_t(a)]; };
  const bool has_date = has(call_date), has_price = has(call_price);
  if (has_date == has_price) return;
  plan.warnings.push_back(fmt::format(
      "{} is given but {} is not: {} is a blank cell in every row{}",
      has_date ? "CALL_DATE" : "CALL_PRICE", has_date ? "CALL_PRICE" : "CALL_DATE",
      has_date ? "CALL_PRICE" : "CALL_DATE", has_date ? "" : ", so no bond is priced to a call"));
}

}  // namespace

BatchPlan PlanBatch(const std::vector<std::string> &header, const std::vector<std::string> &defaults,
                    const std::string &date_format, const std::string &input_name,
                    BlankRule blanks) {
  const FunctionInfo *info = FindFunction(kBatchFunctionName);
  if (!info) throw UsageError(fmt::format("{} is not registered", kBatchFunctionName));
  const std::size_t n = info->arguments.size();
  BatchPlan plan;
  plan.info = info;
  plan.columns = header.size();
  plan.source.assign(n, -1);
  plan.fixed.assign(n, ArgValue{});
  plan.reading.resize(n);
  plan.blank.resize(n);
  for (std::size_t a = 0; a < n; ++a) {
    plan.reading[a].date_format = date_format;
    plan.reading[a].date_argument = IsDateArgument(info->arguments[a]);
    plan.blank[a] = BlankMeaningOf(info->arguments[a], blanks);
  }

  // Step 1: which input column feeds each argument.
  BindArgumentColumns(plan, header, input_name);

  // Step 2: values given with --default, read as a cell of that argument.
  std::vector<bool> given(n, false);
  for (const std::string &item : defaults) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      throw UsageError(fmt::format("--default {}: write NAME=VALUE, e.g. --default ACC_TYPE=0",
                                   item));
    }
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    const int arg = FindArgument(*info, name);
    if (arg < 0) {
      throw UsageError(fmt::format("--default {}: {} has no argument \"{}\"", item,
                                   kBatchFunctionName, name));
    }
    const std::size_t a = std::size_t(arg);
    if (given[a]) throw UsageError(fmt::format("--default {} is given twice", info->arguments[a]));
    given[a] = true;
    const CellRead cell = ReadCell(value, plan.reading[a]);
    if (!cell.value) throw UsageError(fmt::format("--default {}: {}", item, cell.error));
    ArgValue v;
    v.number = *cell.value;
    if (ArgumentLetter(*info, a) == 'I') {
      const auto integer = CellToInteger(*cell.value);
      if (!integer) {
        throw UsageError(fmt::format("--default {}: outside the whole numbers -32768 to 32767",
                                     item));
      }
      v.integer = *integer;
    }
    if (plan.source[a] >= 0) {
      plan.unused.push_back(info->arguments[a]);
      continue;
    }
    plan.fixed[a] = v;
    plan.defaults.push_back(fmt::format("{}={} (--default)", info->arguments[a],
                                        value.empty() ? "blank" : value));
  }

  WarnOfHalfACall(plan, given);

  // Step 3: the values KVB_YC_STRAIGHT fixes for a plain bond, where the
  // file and --default are silent. A blank INST_TYPE would be a
  // floating-rate note, which no plain-bond file means.
  const struct {
    const char *name;
    double value;
    const char *why;
  } kPlainBond[] = {{"INST_TYPE", 4, "plain bond"}, {"MMKT_DPA", 360, "money-market days"}};
  for (const auto &d : kPlainBond) {
    const int arg = FindArgument(*info, d.name);
    if (arg < 0 || plan.source[std::size_t(arg)] >= 0 || given[std::size_t(arg)]) continue;
    plan.fixed[std::size_t(arg)].number = d.value;
    given[std::size_t(arg)] = true;
    plan.defaults.push_back(fmt::format("{}={} ({})", d.name, d.value, d.why));
  }

  // Step 4: refuse a file without a column that a bond cannot do without.
  std::vector<std::string> missing;
  for (const char *name : kRequiredColumns) {
    const int arg = FindArgument(*info, name);
    if (arg >= 0 && plan.source[std::size_t(arg)] < 0 && !given[std::size_t(arg)]) {
      missing.emplace_back(name);
    }
  }
  if (!missing.empty()) {
    const bool headless = std::all_of(plan.source.begin(), plan.source.end(),
                                      [](int col) { return col < 0; });
    throw UsageError(fmt::format(
        "{}: no column {}, which a bond cannot do without; add {} or give {} value for every "
        "row with --default NAME=VALUE (belvane codes explains the codes){}",
        input_name, fmt::join(missing, ", "), missing.size() > 1 ? "the columns" : "the column",
        missing.size() > 1 ? "their" : "its",
        headless ? fmt::format(". No column of the first line names an argument of {}: does "
                               "the file lack a header?",
                               kBatchFunctionName)
                 : ""));
  }
  for (std::size_t a = 0; a < n; ++a) {
    if (plan.source[a] < 0 && !given[a]) plan.blanks.push_back(info->arguments[a]);
    if (plan.source[a] >= 0 && plan.blank[a].value) {
      plan.empty_values.push_back(
          fmt::format("{}={} ({})", info->arguments[a], *plan.blank[a].value, plan.blank[a].why));
    }
  }

  // Step 5: what every record repeats, decided once: the arguments read
  // from columns, and the export called.
  for (std::size_t a = 0; a < n; ++a) {
    if (plan.source[a] < 0) continue;
    plan.inputs.push_back({a, std::size_t(plan.source[a]), ArgumentLetter(*info, a) == 'I'});
  }
  plan.function = BindFunction(*info, n);
  return plan;
}

void PriceRecord(const BatchPlan &plan, const std::vector<std::string_view> &fields,
                 std::string_view read_error, PricedRow &row) {
  const FunctionInfo &info = *plan.info;
  row.problem.assign(read_error);
  row.message.clear();
  if (row.problem.empty() && fields.size() != plan.columns) {
    row.problem = fmt::format("{} fields where the header has {}", fields.size(), plan.columns);
  }
  thread_local std::vector<ArgValue> args;
  args = plan.fixed;
  ArgValue *const values = args.data();
  const std::size_t count = row.problem.empty() ? plan.inputs.size() : 0;
  // The first argument whose empty field fails the row; a field that cannot
  // be read still makes the row unreadable.
  const std::string *missing = nullptr;
  int32_t missing_status = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const ColumnArgument &input = plan.inputs[i];
    const std::size_t a = input.argument;
    const std::string_view text = fields[input.column];
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      const BlankMeaning &blank = plan.blank[a];
      if (blank.status != 0 && missing == nullptr) {
        missing = &info.arguments[a];
        missing_status = blank.status;
      }
      values[a].number = blank.value.value_or(0.0);
      values[a].integer = static_cast<int16_t>(values[a].number);
      continue;
    }
    double value = 0.0;
    if (!ReadPlainCell(text, plan.reading[a], value)) {
      const CellRead cell = ReadCell(text, plan.reading[a]);
      if (!cell.value) {
        row.problem = fmt::format("{}: {}", info.arguments[a], cell.error);
        break;
      }
      value = *cell.value;
    }
    values[a].number = value;
    if (input.integer) {
      const auto integer = CellToInteger(value);
      if (!integer) {
        row.problem = fmt::format("{}: {} is outside the whole numbers -32768 to 32767",
                                  info.arguments[a], text);
        break;
      }
      values[a].integer = *integer;
    }
  }
  if (!row.problem.empty() || missing != nullptr) {
    row.results.fill(0.0);
    row.status = row.problem.empty() ? missing_status : kUnreadableRowStatus;
    row.results[kStatusCell] = row.status;
    if (row.problem.empty()) row.message = MissingArgumentText(missing_status, *missing);
    return;
  }
  if (!plan.function.invoke) throw UsageError(plan.function.error);
  const CallOutcome outcome = plan.function.invoke(args);
  const FpArray *array = outcome.array;
  if (!array || int(array->rows) * int(array->columns) != kResultCells) {
    throw UsageError(fmt::format("{} did not return {} cells", info.name, kResultCells));
  }
  std::memcpy(row.results.data(), array->array, sizeof(double) * kResultCells);
  row.status = static_cast<int32_t>(row.results[kStatusCell]);
}

namespace {

const char *SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT (an interrupt)";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
  }
}

// Why the reading ended before the end of the file, for the summary.
std::string ReadingStopped(const CsvReader &reader, const BatchOptions &options) {
  if (options.stop != nullptr && *options.stop != 0) {
    return fmt::format("{}: stopped by {} at line {}",
                       options.input_name, SignalName(*options.stop), reader.record_line);
  }
  return fmt::format("{}:{}: {}", options.input_name, reader.record_line, reader.error);
}

// The input columns whose loose names are those of output columns the
// batch adds (a result, or "status message"): in a file that is itself a
// batch's output they hold its old results, which re-pricing must not
// carry through beside, or instead of, the new ones.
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

BatchSummary RunBatchOn(CsvReader &reader, std::FILE *out, std::FILE *err,
                        const BatchOptions &options) {
  const std::string &name = options.input_name;
  reader.stop = options.stop;
  std::vector<std::string> header;
  if (!ReadCsvRecord(reader, header)) {
    if (reader.failed) throw UsageError(ReadingStopped(reader, options));
    throw UsageError(fmt::format("{}: the file is empty; its first line names the columns", name));
  }
  if (!reader.error.empty()) {
    throw UsageError(fmt::format("{}:{}: {}", name, reader.record_line, reader.error));
  }
  const std::vector<std::size_t> stale = ResultNamedColumns(header);
  if (!stale.empty() && !options.replace_results) {
    // The first few are named: an output file priced again holds 32.
    constexpr std::size_t kNamed = 6;
    std::vector<std::string> names;
    for (std::size_t col : stale) {
      if (names.size() < kNamed) names.push_back(fmt::format("\"{}\"", header[col]));
    }
    if (stale.size() > kNamed) names.push_back(fmt::format("{} more", stale.size() - kNamed));
    throw UsageError(fmt::format(
        "{}: the {} {} named like {} the batch writes, which would carry old results beside "
        "the new ones; --replace-results drops such columns before pricing, or rename {}",
        name, stale.size() > 1 ? "columns" : "column", fmt::join(names, ", "),
        stale.size() > 1 ? "results" : "a result", stale.size() > 1 ? "them" : "it"));
  }
  if (!stale.empty()) {
    std::vector<std::string> names;
    for (std::size_t col : stale) names.push_back(fmt::format("\"{}\"", header[col]));
    Print(err, "{}: dropped by --replace-results: {}\n", name, fmt::join(names, ", "));
  }
  const BatchPlan plan =
      PlanBatch(header, options.defaults, options.date_format, name, options.blanks);
  if (!plan.defaults.empty() || !plan.blanks.empty() || !plan.empty_values.empty()) {
    std::vector<std::string> parts;
    if (!plan.defaults.empty()) {
      parts.push_back(fmt::format("defaults in force: {}", fmt::join(plan.defaults, ", ")));
    }
    if (!plan.blanks.empty()) {
      parts.push_back(fmt::format("blank cells (no column): {}", fmt::join(plan.blanks, ", ")));
    }
    if (!plan.empty_values.empty()) {
      parts.push_back(fmt::format("empty fields read as {}", fmt::join(plan.empty_values, ", ")));
    }
    Write(err, fmt::format("{}: {}\n", name, fmt::join(parts, "; ")));
  }
  for (const std::string &unused : plan.unused) {
    Print(err, "{}: warning: --default {} is not used: the file has that column\n", name, unused);
  }
  if (!plan.loose.empty()) {
    Print(err, "{}: columns taken by a name spelt otherwise: {}\n", name, fmt::join(plan.loose, ", "));
  }
  for (const std::string &warning : plan.warnings) Print(err, "{}: warning: {}\n", name, warning);

  Writer w;
  w.format = options.format;
  w.style = options.style;
  w.raw = options.raw;
  w.out = out;
  // The header is the writer's from here (one copy of a wide header).
  w.input_columns = header.size();
  w.columns = std::move(header);
  for (int c = 0; c < kResultCells; ++c) w.columns.emplace_back(ResultName(c));
  w.columns.emplace_back(kStatusMessageColumn);
  // The columns that may be written: all but the dropped ones.
  std::vector<bool> writable(w.columns.size(), true);
  for (std::size_t col : stale) writable[col] = false;
  if (options.columns.empty()) {
    for (std::size_t i = 0; i < w.columns.size(); ++i) {
      if (writable[i]) w.selected.push_back(i);
    }
  }
  for (const std::string &column : options.columns) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < w.columns.size(); ++i) {
      if (writable[i] && SameColumnName(w.columns[i], column)) found.push_back(i);
    }
    if (found.empty()) {
      throw UsageError(fmt::format("--columns: \"{}\" is neither an input column nor a result",
                                   column));
    }
    if (found.size() > 1) {
      std::vector<std::string> names;
      for (std::size_t i : found) names.push_back(fmt::format("\"{}\"", w.columns[i]));
      throw UsageError(fmt::format("--columns: \"{}\" is ambiguous: it names the columns {}",
                                   column, fmt::join(names, " and ")));
    }
    w.selected.push_back(found.front());
  }
  WriteHeader(w);
  // Bytes of the header shown as U+FFFD come first: they are on its line.
  int64_t first_replacement_line = w.utf8_replaced > 0 ? reader.record_line : 0;

  Progress progress;
  progress.enabled = options.progress;
  progress.err = err;
  progress.total_bytes = options.input_size;
  progress.start = progress.last = std::chrono::steady_clock::now();

  // Rows go through in chunks: read in order, priced and formatted by the
  // workers, written in order. With --jobs 1 one chunk at a time, all on
  // this thread.
  const int jobs = std::max(1, options.jobs);
  std::vector<RowChunk> chunks(jobs > 1 ? kChunksPerJob * std::size_t(jobs) : 1);
  std::atomic<bool> table_widths_known{false};
  const RowPricing pricing{&plan, &w, name, &table_widths_known};
  // Records whose quoted field spans lines: the first few are named.
  constexpr int64_t kSpanWarnings = 10;
  int64_t spans = 0;
  std::atomic<bool> write_failed{false};
  int64_t rows_emitted = 0;

  const std::size_t field_cost = w.format == BatchFormat::kTable ? kTableFieldCost : kFieldCost;

  BatchSummary summary;
  PipelineStages stages;
  stages.read = [&](std::size_t slot) {
    RowChunk &chunk = chunks[slot];
    chunk.count = 0;
    chunk.records.Clear();
    GiveBackWideBuffers(chunk);
    chunk.cost = 0;
    while (chunk.count < kChunkRows && chunk.cost < kChunkBytes &&
           !write_failed.load(std::memory_order_relaxed)) {
      if (chunk.rows.size() == chunk.count) chunk.rows.emplace_back();
      InputRow &row = chunk.rows[chunk.count];
      row.first_field = chunk.records.spans.size();
      if (options.stop != nullptr && *options.stop != 0 && !reader.failed) {
        reader.failed = reader.fatal = true;
        reader.record_line = reader.line;
      }
      if (!ReadCsvRecord(reader, chunk.records)) {
        if (reader.failed && summary.stopped.empty()) summary.stopped = ReadingStopped(reader, options);
        break;
      }
      row.fields = chunk.records.spans.size() - row.first_field;
      for (std::size_t k = row.first_field; k < chunk.records.spans.size(); ++k) {
        chunk.cost += chunk.records.spans[k].end - chunk.records.spans[k].begin;
      }
      chunk.cost += row.fields * field_cost;
      if (reader.fatal) {
        summary.stopped = fmt::format("{}:{}: {}", name, reader.record_line, reader.error);
        break;
      }
      ++summary.rows_read;
      row.line = reader.record_line;
      row.read_error = reader.error;
      row.warning.clear();
      if (reader.record_end_line > reader.record_line && ++spans <= kSpanWarnings) {
        row.warning = fmt::format(
            "{}:{}: warning: a quoted field runs from line {} to line {}, and its line breaks "
            "are kept in one row (a stray quote?)\n",
            name, reader.record_line, reader.record_line, reader.record_end_line);
      }
      ++chunk.count;
    }
    chunk.bytes_read = reader.bytes_read;
    return chunk.count > 0;
  };
  stages.work = [&](std::size_t slot) { PriceChunk(pricing, chunks[slot]); };
  stages.held = [&](std::size_t slot) { return chunks[slot].cost; };
  stages.write = [&](std::size_t slot) {
    RowChunk &chunk = chunks[slot];
    if (w.failed) return;
    if (!chunk.messages.empty()) {
      ClearProgress(progress);
      Write(err, chunk.messages);
    }
    if (w.format == BatchFormat::kTable && !chunk.table_lines) {
      for (std::size_t r = 0; r < chunk.count; ++r) EmitRow(w, chunk.rows[r].cells);
      if (w.table_started) table_widths_known.store(true, std::memory_order_release);
    } else {
      w.rows_pending += int64_t(chunk.count);
      if (w.buffer.Empty() && chunk.text.size >= kFlushBytes) {
        WriteOut(w, chunk.text.View());  // what appending and flushing would write
      } else {
        w.buffer.Append(chunk.text.View());
        if (w.buffer.size >= kFlushBytes) Flush(w);
      }
    }
    summary.failed += chunk.failed;
    summary.unreadable += chunk.unreadable;
    w.utf8_replaced += chunk.utf8_replaced;
    if (first_replacement_line == 0) first_replacement_line = chunk.first_replacement_line;
    if (w.failed) write_failed.store(true, std::memory_order_relaxed);
    for (std::size_t r = 0; r < chunk.count; ++r) {
      TickProgress(progress, ++rows_emitted, chunk.bytes_read);
    }
  };
  const PipelineThreads threads = RunPipeline(jobs, chunks.size(), stages, kBytesInFlight);
  if (!threads.refused.empty()) {
    ClearProgress(progress);
    Print(err, "belvane: warning: the system refused a thread ({}); the rows were priced {}\n",
          threads.refused,
          threads.workers > 0 ? fmt::format("by {} of the {} workers asked for", threads.workers, jobs)
                              : std::string("on one thread"));
  }
  ClearProgress(progress);
  Finish(w);
  summary.lines = reader.Lines();
  summary.rows_written = w.rows_written;
  if (w.failed) summary.write_error = WriteError(out);
  if (spans > kSpanWarnings) {
    Print(err, "{}: warning: {} more rows hold a quoted field that spans lines\n", name,
          spans - kSpanWarnings);
  }
  if (w.utf8_replaced > 0) {
    const bool one = w.utf8_replaced == 1;
    Print(err,
          "{}: warning: {} {} not UTF-8 (the first on line {}) {} written as "
          "U+FFFD, so that the JSON output stays valid\n",
          name, w.utf8_replaced, one ? "byte that is" : "bytes that are",
          first_replacement_line, one ? "is" : "are");
  }
  return summary;
}

}  // namespace

BatchSummary RunBatch(std::istream &in, std::FILE *out, std::FILE *err,
                      const BatchOptions &options) {
  CsvReader reader(in, options.delimiter);
  return RunBatchOn(reader, out, err, options);
}

BatchSummary RunBatch(int fd, std::FILE *out, std::FILE *err, const BatchOptions &options) {
  struct stat before {};
  const bool regular = fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  // Standard input may start part-way into its file.
  const off_t offset = regular ? std::max<off_t>(lseek(fd, 0, SEEK_CUR), 0) : 0;
  CsvReader reader(fd, options.delimiter);
  BatchSummary summary = RunBatchOn(reader, out, err, options);
  struct stat after {};
  // (A file that says it is empty and is not, such as those of /proc, has
  // no size to compare.)
  if (regular && summary.stopped.empty() && summary.write_error.empty() &&
      fstat(fd, &after) == 0 && (before.st_size > 0 || after.st_size > 0)) {
    const bool resized = after.st_size != before.st_size ||
                         reader.bytes_read + uint64_t(offset) != uint64_t(before.st_size);
    const bool touched = after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                         after.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
    if (resized || touched) {
      summary.stopped = fmt::format(
          "{}: the file changed while it was read ({} bytes at the start, {} read, {} at the "
          "end{}): rows may be cut, missing or from two versions; run again on a finished file",
          options.input_name, before.st_size, reader.bytes_read, after.st_size,
          touched && !resized ? ", and it was written to" : "");
    }
  }
  return summary;
}

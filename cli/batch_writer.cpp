// Writing the batch's output: CSV, JSON lines or an aligned table, from
// the header's columns, the 31 results and the status message.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "batch_parts.h"
#include "fast_format.h"
#include "invoke.h"

namespace batch {
namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

bool InputsAreCsvAsRead(const std::string_view *fields, std::size_t count) {
  bool plain = true;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view t = fields[k];
    plain &= t.empty() || (!kFormulaStart.has[static_cast<unsigned char>(t.front())] && t.back() != ' ');
  }
  return plain;
}

namespace {

// The texts of a CSV row as quoted text at worst, besides the room that is
// fixed for every row. Inputs as read (see WriteCsvInputRun) take the bytes
// they lie in.
std::size_t CsvRowRoom(const Writer &w, const std::string_view *inputs, std::string_view status,
                       bool as_read) {
  std::size_t room = w.csv_row_room;
  for (const Writer::Run &run : w.runs) {
    if (run.kind == OutputColumn::Kind::kInput) {
      if (as_read && run.count > 1) {
        const std::size_t end = run.first + run.count;
        room += std::size_t(inputs[end - 1].data() - inputs[run.first].data()) + inputs[end - 1].size();
        continue;
      }
      for (std::size_t k = run.first; k < run.first + run.count; ++k) {
        room += CsvFieldRoom(inputs[k].size());
      }
    } else if (run.kind == OutputColumn::Kind::kMessage) {
      room += run.count * CsvFieldRoom(status.size());
    }
  }
  return room;
}

// A run of input columns at `p`, each cell followed by a comma.
char *WriteCsvInputRun(char *p, const Writer::Run run, const std::string_view *inputs, bool raw,
                       bool as_read) {
  const std::size_t end = run.first + run.count;
  if (run.count > 1 && (as_read || IsCsvAsRead(inputs + run.first, run.count))) {
    const char *const from = inputs[run.first].data();
    const std::size_t bytes = std::size_t(inputs[end - 1].data() - from) + inputs[end - 1].size();
    std::memcpy(p, from, bytes);
    p += bytes;
    *p++ = ',';
    return p;
  }
  for (std::size_t k = run.first; k < end; ++k) {
    p = WriteCsvField(p, inputs[k], !raw && StartsAFormula(inputs[k]));
    *p++ = ',';
  }
  return p;
}

// A run of result cells at `p` in `out`, each followed by a comma. A bond
// paying twice a year has semi-annual measures equal to its own, two cells
// before them: a cell that holds the same double as the cell two before it
// in the run is that cell's text, copied.
template <CellForm kForm>
char *WriteCsvResultRunAs(const Writer &w, char *p, const Writer::Run run, const double *results,
                          TextBuffer &out, std::size_t room) {
  const char *text2 = nullptr, *end2 = nullptr;  // the cell two before
  const char *text1 = nullptr, *end1 = nullptr;  // the cell before
  for (std::size_t cell = run.first; cell < run.first + run.count; ++cell) {
    const double v = results[cell];
    char *const at = p;
    if (text2 && std::memcmp(&v, &results[cell - 2], sizeof v) == 0) {
      std::memcpy(p, text2, std::size_t(end2 - text2));
      p += end2 - text2;
    } else if (char *const text_end = WriteResultCell(p, kForm, v)) {
      p = text_end;
    } else {
      // The general road, which may write more than the number room
      // (fixed decimals of a large number): the room is taken anew, which
      // may move the text written so far.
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
  return p;
}

// The same, the form of the run's cells decided once for the run.
char *WriteCsvResultRun(const Writer &w, char *p, const Writer::Run run, const double *results,
                        TextBuffer &out, std::size_t room) {
  switch (run.form) {
    case CellForm::kShortest:
      return WriteCsvResultRunAs<CellForm::kShortest>(w, p, run, results, out, room);
    case CellForm::kWhole:
      return WriteCsvResultRunAs<CellForm::kWhole>(w, p, run, results, out, room);
    case CellForm::kIsoDate:
      return WriteCsvResultRunAs<CellForm::kIsoDate>(w, p, run, results, out, room);
    case CellForm::kFixed:
      break;
  }
  return WriteCsvResultRunAs<CellForm::kFixed>(w, p, run, results, out, room);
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
  const std::size_t room = CsvRowRoom(w, inputs, status, row.inputs_as_read);
  char *p = out.Room(room);
  // Each cell followed by a comma; the last comma becomes the line break.
  for (std::size_t r = 0; r < run_count; ++r) {
    const Writer::Run run = runs[r];
    switch (run.kind) {
      case OutputColumn::Kind::kInput:
        p = WriteCsvInputRun(p, run, inputs, w.raw, row.inputs_as_read);
        break;
      case OutputColumn::Kind::kResult:
        p = WriteCsvResultRun(w, p, run, row.results, out, room);
        break;
      case OutputColumn::Kind::kMessage:
        for (std::size_t k = 0; k < run.count; ++k) {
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

// The columns --columns names, by their names in any letter case with
// blanks around them; all writable ones when it names none.
void SelectColumns(Writer &w, const std::vector<std::string> &wanted,
                   const std::vector<bool> &writable) {
  if (wanted.empty()) {
    for (std::size_t i = 0; i < w.columns.size(); ++i) {
      if (writable[i]) w.selected.push_back(i);
    }
  }
  for (const std::string &column : wanted) {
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
}

}  // namespace

void SetUpWriter(Writer &w, const BatchOptions &options, std::FILE *out,
                 std::vector<std::string> header, const std::vector<std::size_t> &dropped) {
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
  for (std::size_t col : dropped) writable[col] = false;
  SelectColumns(w, options.columns, writable);
  WriteHeader(w);
}

void EmitText(Writer &w, std::string_view text, int64_t rows) {
  w.rows_pending += rows;
  if (w.buffer.Empty() && text.size() >= kFlushBytes) {
    WriteOut(w, text);  // what appending and flushing would write
  } else {
    w.buffer.Append(text);
    if (w.buffer.size >= kFlushBytes) Flush(w);
  }
}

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

}  // namespace batch

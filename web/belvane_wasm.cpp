// The WebAssembly module's entry points: the worksheet functions called by
// name as `belvane call` takes them, the registered functions and code
// tables as JSON, and a portfolio priced with the batch tool's rules. Each
// answer is a string owned by the module until the next call of the same
// kind; belvane_api.js copies it out at once.
#include <emscripten/emscripten.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "belvane_version.h"
#include "blank_fields.h"
#include "cell_values.h"
#include "codes.h"
#include "commands.h"
#include "invoke.h"
#include "registry.h"
#include "status/status.h"

namespace {

// Text as a JSON string, quotes included. Bytes that are not UTF-8 pass
// through: the tables are ASCII, and outputs go out as bytes, not JSON.
std::string Json(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// A stream written into memory, read back as one string.
struct MemoryStream {
  char *data = nullptr;
  std::size_t size = 0;
  std::FILE *file = open_memstream(&data, &size);
  std::string Take() {
    if (file) std::fclose(file);
    file = nullptr;
    std::string text(data ? data : "", size);
    std::free(data);
    data = nullptr;
    return text;
  }
  ~MemoryStream() { Take(); }
};

std::string g_answer;  // the last JSON answer

const char *Answer(std::string text) {
  g_answer = std::move(text);
  return g_answer.c_str();
}

// Fields split at the unit separator (0x1F), which no argument text holds.
std::vector<std::string> SplitFields(const char *joined, int count) {
  std::vector<std::string> fields;
  if (count <= 0) return fields;
  std::string_view rest(joined ? joined : "");
  for (int i = 0; i < count; ++i) {
    const std::size_t end = rest.find('\x1f');
    fields.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return fields;
}

// Bytes of a portfolio read so far, of `total`, to Module.onBatchProgress
// when the caller set one (the page's worker does).
EM_JS(void, bw_report_progress, (double done, double total), {
  if (Module["onBatchProgress"]) Module["onBatchProgress"](done, total);
});

// A portfolio's bytes as an input stream, handed out in pieces so that the
// page can show how far the reading has come.
class ProgressBuffer : public std::streambuf {
 public:
  ProgressBuffer(const char *data, std::size_t size) : data_(data), size_(size) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (offset_ >= size_) return traits_type::eof();
    const std::size_t piece = std::min<std::size_t>(kPiece, size_ - offset_);
    char *begin = const_cast<char *>(data_ + offset_);
    setg(begin, begin, begin + piece);
    offset_ += piece;
    ReportProgress(double(offset_), double(size_));
    return traits_type::to_int_type(*gptr());
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;
  static void ReportProgress(double done, double total) { bw_report_progress(done, total); }
  const char *data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

struct BatchOutput {
  std::string out;
  std::string err;
} g_batch;

// The closing line of a batch on standard error, as the tool writes it.
std::string SummaryLine(const BatchSummary &s) {
  std::string text = fmt::format("belvane: {} rows read ({} lines), {} written", s.rows_read,
                                 s.lines, s.rows_written);
  if (s.failed > 0) {
    text += fmt::format("; {} of {} rows failed ({} could not be read)", s.failed, s.rows_read,
                        s.unreadable);
  } else {
    text += "; every row has status 0";
  }
  if (!s.stopped.empty()) text += "; the file was not read to its end";
  return text + "\n";
}

}  // namespace

extern "C" {

// The library's version, as `belvane --version` reads it.
EMSCRIPTEN_KEEPALIVE const char *bw_version() { return BELVANE_VERSION_TEXT; }

// Every code table: [{argument, title, rows: [{code, meaning, name}]}].
EMSCRIPTEN_KEEPALIVE const char *bw_codes_json() {
  std::string out = "[";
  bool first_table = true;
  for (const CodeTable &table : CodeTables()) {
    if (!first_table) out += ",";
    first_table = false;
    out += fmt::format("{{\"argument\":{},\"title\":{},\"text\":{},\"rows\":[", Json(table.argument),
                       Json(table.title), Json(CodeTableText(table)));
    bool first_row = true;
    for (const CodeMeaning &row : table.rows) {
      if (!first_row) out += ",";
      first_row = false;
      out += fmt::format("{{\"code\":{},\"meaning\":{},\"name\":{}}}", Json(row.code),
                         Json(row.meaning), Json(row.name));
    }
    out += "]}";
  }
  return Answer(out + "]");
}

// `belvane codes` as the tool prints it.
EMSCRIPTEN_KEEPALIVE const char *bw_codes_text() {
  MemoryStream out;
  RunCodes(out.file);
  return Answer(out.Take());
}

// The registered functions and the cells of a range result:
// {functions: [{name, type, category, help, array, arguments: [{name,
// letter, description, codes (the index of its code table in bw_codes_json), date,
// blank_status, blank_value, blank_why}]}], results: [{cell, name, date,
// count}]}.
EMSCRIPTEN_KEEPALIVE const char *bw_functions_json() {
  std::string out = "{\"functions\":[";
  bool first = true;
  for (const FunctionInfo &info : RegisteredFunctions()) {
    if (!first) out += ",";
    first = false;
    out += fmt::format("{{\"name\":{},\"type\":{},\"category\":{},\"help\":{},\"array\":{},"
                       "\"arguments\":[",
                       Json(info.name), Json(info.type_text), Json(info.category), Json(info.help),
                       ReturnsArray(info) ? "true" : "false");
    for (std::size_t i = 0; i < info.arguments.size(); ++i) {
      const CodeTable *table = CodeTableFor(info, i);
      // What an empty field of this argument means under the batch's rule:
      // a status that fails the row, or the value it stands for.
      const BlankMeaning blank = BlankMeaningOf(info.arguments[i], BlankRule::kMissing);
      out += fmt::format("{}{{\"name\":{},\"letter\":\"{}\",\"description\":{},\"codes\":{},"
                         "\"date\":{},\"blank_status\":{},\"blank_value\":{},\"blank_why\":{}}}",
                         i ? "," : "", Json(info.arguments[i]), ArgumentLetter(info, i),
                         Json(ArgumentDescription(info, i)),
                         table ? std::to_string(table - CodeTables().data()) : std::string("null"),
                         IsDateArgument(info.arguments[i]) ? "true" : "false", blank.status,
                         blank.value ? FormatNumber(*blank.value, -1) : std::string("null"),
                         blank.why ? Json(blank.why) : std::string("null"));
    }
    out += "]}";
  }
  out += "],\"results\":[";
  for (int c = 0; c < kResultCells; ++c) {
    out += fmt::format("{}{{\"cell\":{},\"name\":{},\"date\":{},\"count\":{}}}", c ? "," : "", c,
                       Json(ResultName(c)), IsDateResult(c) ? "true" : "false",
                       IsCountResult(c) ? "true" : "false");
  }
  return Answer(out + "]}");
}

// One worksheet function called as `belvane call NAME ARG...` calls it:
// `count` argument texts joined by 0x1F; `serial` keeps dates as serial
// numbers; `decimals` fixes decimals (negative: the shortest exact form).
// Answers {exit, out, err, status}: the tool's exit code, standard output
// and standard error, and the calling thread's last status.
EMSCRIPTEN_KEEPALIVE const char *bw_call(const char *name, const char *joined, int count,
                                         int serial, int decimals, const char *date_format) {
  MemoryStream out, err;
  int exit_code = 2;
  ResultStyle style;
  style.serial = serial != 0;
  style.decimals = decimals;
  try {
    exit_code = RunCall(name ? name : "", SplitFields(joined, count), style,
                        date_format ? date_format : "", out.file, err.file);
  } catch (const std::bad_alloc &) {
    std::fputs("belvane: out of memory\n", err.file);
  } catch (const std::exception &e) {
    std::fputs(fmt::format("belvane: {}\n", e.what()).c_str(), err.file);
  }
  const int status = static_cast<int>(LastStatus());
  return Answer(fmt::format("{{\"exit\":{},\"out\":{},\"err\":{},\"status\":{}}}", exit_code,
                            Json(out.Take()), Json(err.Take()), status));
}

// A portfolio priced as `belvane batch` prices it, on this thread: `size`
// bytes of CSV text; `name` for messages; `format` 0 CSV, 1 JSON, 2 table;
// `defaults` and `columns` lists split by 0x1F ("NAME=VALUE" and column
// names); `delimiter` ',' ';' '\t' or 0; `blanks_zero` the sheet's rule for
// empty fields; `raw` carried-through text as given; `replace_results`
// input columns named like a result dropped. The output and standard error
// are read with bw_batch_out and bw_batch_err; returns the tool's exit
// code.
EMSCRIPTEN_KEEPALIVE int bw_batch(const char *data, int size, const char *name, int format,
                                  const char *defaults, const char *columns, int delimiter,
                                  const char *date_format, int blanks_zero, int raw,
                                  int replace_results) {
  g_batch = BatchOutput{};
  MemoryStream out, err;
  int exit_code = 2;
  try {
    BatchOptions options;
    options.format = format == 1   ? BatchFormat::kJson
                     : format == 2 ? BatchFormat::kTable
                                   : BatchFormat::kCsv;
    if (options.format == BatchFormat::kTable) options.style.decimals = 6;
    options.input_name = name && *name ? name : "-";
    options.input_size = size > 0 ? uint64_t(size) : 0;
    options.delimiter = char(delimiter);
    options.date_format = date_format ? date_format : "";
    options.blanks = blanks_zero ? BlankRule::kZero : BlankRule::kMissing;
    options.raw = raw != 0;
    options.replace_results = replace_results != 0;
    options.jobs = 1;
    for (const char *list : {defaults, columns}) {
      std::string_view rest(list ? list : "");
      while (!rest.empty()) {
        const std::size_t end = rest.find('\x1f');
        std::string field(rest.substr(0, end));
        if (!field.empty()) (list == defaults ? options.defaults : options.columns).push_back(field);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      }
    }
    ProgressBuffer buffer(data, size > 0 ? std::size_t(size) : 0);
    std::istream in(&buffer);
    const BatchSummary summary = RunBatch(in, out.file, err.file, options);
    if (!summary.stopped.empty()) std::fputs(fmt::format("belvane: {}\n", summary.stopped).c_str(), err.file);
    if (!summary.write_error.empty()) {
      std::fputs(fmt::format("belvane: writing the output failed: {}\n", summary.write_error).c_str(),
                 err.file);
    }
    std::fputs(SummaryLine(summary).c_str(), err.file);
    exit_code = !summary.stopped.empty() || !summary.write_error.empty() ? 2
                : summary.failed > 0                                     ? 1
                                                                         : 0;
  } catch (const std::bad_alloc &) {
    std::fputs("belvane: out of memory\n", err.file);
  } catch (const std::exception &e) {
    std::fputs(fmt::format("belvane: {}\n", e.what()).c_str(), err.file);
  }
  g_batch.out = out.Take();
  g_batch.err = err.Take();
  return exit_code;
}

EMSCRIPTEN_KEEPALIVE const char *bw_batch_out() { return g_batch.out.data(); }
EMSCRIPTEN_KEEPALIVE int bw_batch_out_size() { return int(g_batch.out.size()); }
EMSCRIPTEN_KEEPALIVE const char *bw_batch_err() { return g_batch.err.data(); }
EMSCRIPTEN_KEEPALIVE int bw_batch_err_size() { return int(g_batch.err.size()); }
// Gives the last batch's output back.
EMSCRIPTEN_KEEPALIVE void bw_batch_free() { g_batch = BatchOutput{}; }

}  // extern "C"

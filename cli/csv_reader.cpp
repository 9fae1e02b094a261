// Streaming CSV records with line numbers, and CSV field quoting.
#include "csv_reader.h"

#include <fmt/format.h>

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 16;

// What Next returns besides a byte.
constexpr int kEnd = -1;
constexpr int kBreak = 256;

// The byte at the read position, or kEnd; refills the buffer when it is used up.
int Peek(CsvReader &r) {
  if (r.pos >= r.buffer.size()) {
    if (r.at_end) return kEnd;
    r.buffer.resize(kChunk);
    r.in->read(r.buffer.data(), std::streamsize(kChunk));
    r.buffer.resize(std::size_t(r.in->gcount()));
    r.pos = 0;
    if (r.buffer.empty()) {
      r.at_end = true;
      return kEnd;
    }
    r.bytes_read += r.buffer.size();
  }
  return static_cast<unsigned char>(r.buffer[r.pos]);
}

int Break(CsvReader &r) {
  ++r.line;
  r.mid_line = false;
  return kBreak;
}

// Consumes the next byte, or the line break that starts at it (one unit for
// CR LF). The first break of the file decides which bytes end lines.
int Next(CsvReader &r) {
  // Most bytes are in the buffer already and end no line.
  if (r.pos < r.buffer.size()) {
    const unsigned char b = static_cast<unsigned char>(r.buffer[r.pos]);
    if (b != '\n' && b != '\r') {
      ++r.pos;
      r.mid_line = true;
      return b;
    }
  }
  const int c = Peek(r);
  if (c == kEnd) return kEnd;
  ++r.pos;
  r.mid_line = true;
  if (c == '\n') {
    if (r.line_end == LineEnd::kCr) return c;
    if (r.line_end == LineEnd::kUnknown) r.line_end = LineEnd::kLf;
    return Break(r);
  }
  if (c == '\r') {
    if (r.line_end == LineEnd::kCr) return Break(r);
    if (Peek(r) == '\n') {
      ++r.pos;
      if (r.line_end == LineEnd::kUnknown) r.line_end = LineEnd::kCrLf;
      return Break(r);
    }
    if (r.line_end == LineEnd::kUnknown) {
      r.line_end = LineEnd::kCr;
      return Break(r);
    }
    return c;  // a CR inside a line of an LF file is text
  }
  return c;
}

// The delimiter that appears most often outside quotes on the first line
// held in the buffer; ',' when none does or on a tie.
char DetectDelimiter(CsvReader &r) {
  Peek(r);
  std::size_t comma = 0, semicolon = 0, tab = 0;
  bool quoted = false;
  for (std::size_t i = r.pos; i < r.buffer.size(); ++i) {
    const char c = r.buffer[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    comma += c == ',';
    semicolon += c == ';';
    tab += c == '\t';
  }
  if (semicolon > comma && semicolon >= tab) return ';';
  if (tab > comma && tab > semicolon) return '\t';
  return ',';
}

// Appends to `field` the bytes of an unquoted field that follow in the
// buffer, up to the delimiter, a line break or `room` bytes, in one step
// rather than one byte at a time: inside such a field a quote is text and
// no other byte means anything. Returns the bytes taken.
std::size_t TakePlainRun(CsvReader &r, std::string &field, std::size_t room) {
  const char *const begin = r.buffer.data() + r.pos;
  const char *end = r.buffer.data() + r.buffer.size();
  if (std::size_t(end - begin) > room) end = begin + room;
  // One table look-up a byte: the bytes that end a run are marked.
  struct Stops {
    bool at[256];
  };
  const auto make = [](char delimiter) {
    Stops s{};
    for (const char c : {delimiter, '\n', '\r'}) s.at[static_cast<unsigned char>(c)] = true;
    return s;
  };
  static const Stops kComma = make(','), kSemicolon = make(';'), kTab = make('\t');
  const char delimiter = r.delimiter;
  const Stops *stops = delimiter == ',' ? &kComma : delimiter == ';' ? &kSemicolon
                       : delimiter == '\t' ? &kTab : nullptr;
  const char *p = begin;
  if (stops) {
    while (p < end && !stops->at[static_cast<unsigned char>(*p)]) ++p;
  } else {
    while (p < end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
  }
  const std::size_t taken = std::size_t(p - begin);
  field.append(begin, taken);
  r.pos += taken;
  return taken;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

bool ReadCsvRecord(CsvReader &r, std::vector<std::string> &fields) {
  r.error.clear();
  if (r.fatal) {
    fields.clear();
    return false;
  }
  if (r.line == 1 && !r.mid_line && r.bytes_read == 0) {
    Peek(r);
    if (r.buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) r.pos = 3;
  }
  if (r.delimiter == '\0') r.delimiter = DetectDelimiter(r);
  const int delimiter = static_cast<unsigned char>(r.delimiter);

  enum class State { kFieldStart, kPlain, kQuoted, kAfterQuote, kSkipToDelimiter };
  // Fields are written in place into the strings `fields` already holds, so
  // that a record costs no string constructions once the first is read.
  std::size_t n = 0;  // fields finished
  const auto next_field = [&]() -> std::string & {
    if (fields.size() <= n) fields.emplace_back();
    std::string &f = fields[n];
    f.clear();
    return f;
  };
  std::string *field = nullptr;
  for (;;) {  // until a record that is not a blank line
    n = 0;
    field = &next_field();
    r.record_line = r.line;
    State state = State::kFieldStart;
    bool any_quoted = false;
    int64_t quote_line = 0;
    std::size_t bytes = 0;
    int c = Next(r);
    if (c == kEnd) {
      fields.clear();
      return false;
    }
    for (;; c = Next(r)) {
      if (++bytes > r.max_record_bytes) {
        r.error = fmt::format("a record longer than {} bytes (1 MiB) is refused; is this a "
                              "CSV file?", r.max_record_bytes);
        r.fatal = true;
        fields.resize(++n);
        r.record_end_line = r.line;
        return true;
      }
      if (state == State::kQuoted) {
        if (c == kEnd) {
          r.error = fmt::format("a quoted field opened on line {} is never closed", quote_line);
          r.fatal = true;
          fields.resize(++n);
          r.record_end_line = r.Lines();
          return true;
        }
        if (c == kBreak) {
          field->push_back('\n');
        } else if (c != '"') {
          field->push_back(char(c));
        } else if (Peek(r) == '"') {
          Next(r);
          ++bytes;
          field->push_back('"');
        } else {
          state = State::kAfterQuote;
        }
        continue;
      }
      if (c == kEnd || c == kBreak) {
        fields.resize(++n);
        break;
      }
      if (c == delimiter) {
        ++n;
        field = &next_field();
        state = State::kFieldStart;
        continue;
      }
      switch (state) {
        case State::kFieldStart:
          if (c == ' ') break;  // blanks before a field are dropped
          if (c == '"') {
            state = State::kQuoted;
            any_quoted = true;
            quote_line = r.line;
            break;
          }
          field->push_back(char(c));
          state = State::kPlain;
          bytes += TakePlainRun(r, *field, r.max_record_bytes - bytes);
          break;
        case State::kPlain:
          field->push_back(char(c));
          bytes += TakePlainRun(r, *field, r.max_record_bytes - bytes);
          break;
        case State::kAfterQuote:
          if (c == ' ') break;
          if (r.error.empty()) r.error = "text after the closing quote of a field";
          state = State::kSkipToDelimiter;
          break;
        default:
          break;
      }
    }
    r.record_end_line = c == kBreak ? r.line - 1 : r.line;
    if (fields.size() == 1 && !any_quoted && IsBlank(fields[0])) continue;
    return true;
  }
}

void AppendCsvField(std::string &out, std::string_view field) {
  bool quote = !field.empty() && (field.front() == ' ' || field.back() == ' ');
  for (std::size_t i = 0; i < field.size() && !quote; ++i) {
    const char c = field[i];
    quote = c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  if (!quote) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

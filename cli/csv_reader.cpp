// Streaming CSV records with line numbers, and CSV field quoting.
#include "csv_reader.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kChunk = std::size_t(1) << 16;

// What Next returns besides a byte.
constexpr int kEnd = -1;
constexpr int kBreak = 256;

// Ends the reading for good: the input itself failed at the current line.
void Fail(CsvReader &r, std::string why) {
  if (r.failed) return;
  r.failed = r.fatal = true;
  r.error = std::move(why);
  r.record_line = r.line;
  r.buffer.clear();
  r.pos = 0;
  r.at_end = true;
}

bool StopAsked(const CsvReader &r) { return r.stop != nullptr && *r.stop != 0; }

// Up to `room` bytes from the descriptor into `to`: their count, 0 at the
// end, -1 when the read failed or a stop was asked for (the reader failed).
// The wait is spent in poll, which a signal always interrupts, so that a
// stop is seen even while a pipe holds nothing to read.
long ReadDescriptor(CsvReader &r, char *to, std::size_t room) {
  for (;;) {
    if (StopAsked(r)) {
      Fail(r, "stopped");
      return -1;
    }
    pollfd wait{r.fd, POLLIN, 0};
    if (poll(&wait, 1, -1) < 0) {
      if (errno == EINTR) continue;
      Fail(r, fmt::format("reading failed: {}", std::strerror(errno)));
      return -1;
    }
    const ssize_t n = read(r.fd, to, room);
    if (n >= 0) return long(n);
    if (errno == EINTR || errno == EAGAIN) continue;
    Fail(r, fmt::format("reading failed: {}", std::strerror(errno)));
    return -1;
  }
}

// The byte at the read position, or kEnd; refills the buffer when it is used up.
int Peek(CsvReader &r) {
  if (r.pos >= r.buffer.size()) {
    if (r.at_end) return kEnd;
    r.buffer.resize(kChunk);
    long got = 0;
    if (r.fd >= 0) {
      got = ReadDescriptor(r, r.buffer.data(), kChunk);
      if (got < 0) return kEnd;
    } else {
      r.in->read(r.buffer.data(), std::streamsize(kChunk));
      got = long(r.in->gcount());
      if (r.in->bad()) {
        Fail(r, "reading failed");
        return kEnd;
      }
    }
    r.buffer.resize(std::size_t(got));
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
    if (r.line_end == LineEnd::kCr) {
      // Right after a CR break the LF ends the line before.
      const int64_t line = r.pos >= 2 && r.buffer[r.pos - 2] == '\r' ? r.line - 1 : r.line;
      Fail(r, fmt::format("line {} ends in CR LF or LF, but line 1 ends in CR alone; a file "
                          "with mixed line ends is refused (save it with one kind)",
                          line));
      r.record_line = line;
      return kEnd;
    }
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

// The bytes that end a run of an unquoted field, one table look-up a byte.
struct Stops {
  bool at[256];
};

constexpr Stops MakeStops(char delimiter) {
  Stops s{};
  s.at[static_cast<unsigned char>(delimiter)] = true;
  s.at[static_cast<unsigned char>('\n')] = true;
  s.at[static_cast<unsigned char>('\r')] = true;
  return s;
}

constexpr Stops kCommaStops = MakeStops(','), kSemicolonStops = MakeStops(';'),
                kTabStops = MakeStops('\t');

// The table for a delimiter; nullptr for one outside the three.
const Stops *StopsFor(char delimiter) {
  return delimiter == ',' ? &kCommaStops : delimiter == ';' ? &kSemicolonStops
         : delimiter == '\t' ? &kTabStops : nullptr;
}

// The same with the quote marked: the bytes that need quotes in a field of
// a comma-separated line.
constexpr Stops WithQuote(Stops s) {
  s.at[static_cast<unsigned char>('"')] = true;
  return s;
}
constexpr Stops kCommaQuoteStops = WithQuote(kCommaStops);

// Appends to the current field the bytes of an unquoted field that follow
// in the buffer, up to the delimiter, a line break or `room` bytes, in one
// step rather than one byte at a time: inside such a field a quote is text
// and no other byte means anything. Returns the bytes taken.
template <class Sink>
std::size_t TakePlainRun(CsvReader &r, Sink &sink, std::size_t room) {
  const char *const begin = r.buffer.data() + r.pos;
  const char *end = r.buffer.data() + r.buffer.size();
  if (std::size_t(end - begin) > room) end = begin + room;
  const char delimiter = r.delimiter;
  const char *p = begin;
  if (const Stops *stops = StopsFor(delimiter)) {
    while (p < end && !stops->at[static_cast<unsigned char>(*p)]) ++p;
  } else {
    while (p < end && *p != delimiter && *p != '\n' && *p != '\r') ++p;
  }
  const std::size_t taken = std::size_t(p - begin);
  sink.Append(begin, taken);
  r.pos += taken;
  return taken;
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Where the reading puts the fields of a record: one string each.
// Fields are written in place into the strings `fields` already holds, so
// that a record costs no string constructions once the first is read.
struct StringFields {
  std::vector<std::string> &fields;
  std::size_t n = 0;  // fields finished
  std::string *field = nullptr;

  void Open() {
    if (fields.size() <= n) fields.emplace_back();
    field = &fields[n];
    field->clear();
  }
  void StartRecord() {
    n = 0;
    Open();
  }
  void Push(char c) { field->push_back(c); }
  void Append(const char *p, std::size_t k) { field->append(p, k); }
  void NextField() {
    ++n;
    Open();
  }
  void EndRecord() { fields.resize(++n); }
  bool OneBlankField() const { return fields.size() == 1 && IsBlank(fields[0]); }
  void Discard() { fields.clear(); }
};

// Or: spans of one buffer, after the records it holds already.
struct SpanFields {
  CsvRecords &records;
  const std::size_t bytes_before = records.bytes.size();
  const std::size_t spans_before = records.spans.size();
  std::size_t begin = 0;  // of the current field

  void StartRecord() {
    Discard();
    begin = bytes_before;
  }
  void Push(char c) { records.bytes.push_back(c); }
  void Append(const char *p, std::size_t k) { records.bytes.append(p, k); }
  void NextField() {
    records.spans.push_back({uint32_t(begin), uint32_t(records.bytes.size())});
    begin = records.bytes.size();
  }
  void EndRecord() { NextField(); }
  bool OneBlankField() const {
    return records.spans.size() == spans_before + 1 && IsBlank(records.Field(spans_before));
  }
  void Discard() {
    records.bytes.resize(bytes_before);
    records.spans.resize(spans_before);
  }
};

// Reads what every record needs first: the byte-order mark of the file and
// its delimiter. False when the reader has stopped for good.
bool StartRecord(CsvReader &r) {
  if (r.failed) return false;  // its error stays to be reported
  r.error.clear();
  if (r.fatal) return false;
  if (r.line == 1 && !r.mid_line && r.bytes_read == 0) {
    Peek(r);
    if (r.failed) return false;
    if (r.buffer.compare(0, 3, "\xEF\xBB\xBF") == 0) r.pos = 3;
    // UTF-16 text: its byte-order mark, or a zero byte beside each of the
    // first two ASCII characters.
    const std::string_view b = r.buffer;
    const bool utf16 = b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF" ||
                       (b.size() >= 4 && ((b[1] == 0 && b[3] == 0 && b[0] != 0 && b[2] != 0) ||
                                          (b[0] == 0 && b[2] == 0 && b[1] != 0 && b[3] != 0)));
    if (utf16) {
      Fail(r, "the file is UTF-16 text, which is not read; save it as UTF-8 (\"CSV UTF-8\" "
              "in a spreadsheet)");
      return false;
    }
  }
  if (r.delimiter == '\0') r.delimiter = DetectDelimiter(r);
  return true;
}

enum class FieldState { kFieldStart, kPlain, kQuoted, kAfterQuote, kSkipToDelimiter };

// Where the reading of one record is.
struct RecordState {
  FieldState state = FieldState::kFieldStart;
  bool any_quoted = false;
  int64_t quote_line = 0;  // where the open quote is
  std::size_t bytes = 0;   // bytes of the record so far, line breaks counted
};

// How a record's fields ended.
enum class RecordEnd { kLine, kFatal, kFailed };

// Ends the record at a fault that ends the reading, with the fields read.
template <class Sink>
RecordEnd EndFatally(CsvReader &r, Sink &sink, std::string error, int64_t end_line) {
  r.error = std::move(error);
  r.fatal = true;
  sink.EndRecord();
  r.record_end_line = end_line;
  return RecordEnd::kFatal;
}

// A byte inside a quoted field: text, a line break, a doubled quote, or
// the closing quote.
template <class Sink>
void QuotedByte(CsvReader &r, Sink &sink, int c, RecordState &s) {
  if (c == kBreak) {
    sink.Push('\n');
  } else if (c != '"') {
    sink.Push(char(c));
  } else if (Peek(r) == '"') {
    Next(r);
    ++s.bytes;
    sink.Push('"');
  } else {
    s.state = FieldState::kAfterQuote;
  }
}

// A byte outside quotes that ends neither the field nor the record.
template <class Sink>
void UnquotedByte(CsvReader &r, Sink &sink, int c, RecordState &s) {
  switch (s.state) {
    case FieldState::kFieldStart:
      if (c == ' ') break;  // blanks before a field are dropped
      if (c == '"') {
        s.state = FieldState::kQuoted;
        s.any_quoted = true;
        s.quote_line = r.line;
        break;
      }
      sink.Push(char(c));
      s.state = FieldState::kPlain;
      s.bytes += TakePlainRun(r, sink, r.max_record_bytes - s.bytes);
      break;
    case FieldState::kPlain:
      sink.Push(char(c));
      s.bytes += TakePlainRun(r, sink, r.max_record_bytes - s.bytes);
      break;
    case FieldState::kAfterQuote:
      if (c == ' ') break;
      if (r.error.empty()) r.error = "text after the closing quote of a field";
      s.state = FieldState::kSkipToDelimiter;
      break;
    default:
      break;
  }
}

// The fields of a record from its byte `c` on, until the line break or
// the end of the input outside quotes (`c` is then that byte), a fault
// that ends the reading, or a failed read (the record discarded).
template <class Sink>
RecordEnd ReadFields(CsvReader &r, Sink &sink, int &c, RecordState &s) {
  const int delimiter = static_cast<unsigned char>(r.delimiter);
  for (;; c = Next(r)) {
    if (c == kEnd && r.failed) {
      sink.Discard();
      return RecordEnd::kFailed;
    }
    if (++s.bytes > r.max_record_bytes) {
      return EndFatally(r, sink,
                        fmt::format("a record longer than {} bytes (1 MiB) is refused; is this a "
                                    "CSV file?", r.max_record_bytes),
                        r.line);
    }
    if (s.state == FieldState::kQuoted) {
      if (c == kEnd) {
        return EndFatally(
            r, sink, fmt::format("a quoted field opened on line {} is never closed", s.quote_line),
            r.Lines());
      }
      QuotedByte(r, sink, c, s);
      continue;
    }
    if (c == kEnd || c == kBreak) {
      sink.EndRecord();
      return RecordEnd::kLine;
    }
    if (c == delimiter) {
      sink.NextField();
      s.state = FieldState::kFieldStart;
      continue;
    }
    UnquotedByte(r, sink, c, s);
  }
}

// The reading of one record, byte by byte through Next, for any record.
template <class Sink>
bool ReadRecord(CsvReader &r, Sink &sink) {
  for (;;) {  // until a record that is not a blank line
    sink.StartRecord();
    r.record_line = r.line;
    RecordState s;
    int c = Next(r);
    if (c == kEnd) {
      sink.Discard();
      return false;
    }
    const RecordEnd end = ReadFields(r, sink, c, s);
    if (end == RecordEnd::kFailed) return false;
    if (end == RecordEnd::kFatal) return true;
    r.record_end_line = c == kBreak ? r.line - 1 : r.line;
    if (!s.any_quoted && sink.OneBlankField()) continue;
    return true;
  }
}

// The delimiters of `length` bytes at `text`, or -1 when a quote or a CR
// lies among them: sixteen bytes a step where the machine has the vector
// instructions.
int64_t PlainLineDelimiters(const char *text, std::size_t length, char delimiter) {
  int64_t count = 0;
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), cr = _mm_set1_epi8('\r'),
                sep = _mm_set1_epi8(delimiter);
  if (length >= 16) {
    // Each delimiter a 1 in its byte, summed across the bytes into two
    // 64-bit lanes (at most 16 a step: no lane overflows).
    __m128i sums = _mm_setzero_si128();
    const auto step = [&](__m128i bytes, __m128i counted) {
      const __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, cr));
      const __m128i ones = _mm_and_si128(_mm_cmpeq_epi8(bytes, sep), counted);
      sums = _mm_add_epi64(sums, _mm_sad_epu8(ones, _mm_setzero_si128()));
      return _mm_movemask_epi8(stop) != 0;
    };
    for (; i + 16 <= length; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
      if (step(bytes, _mm_set1_epi8(1))) return -1;
    }
    if (i < length) {
      // The last sixteen bytes of the line, of which the first
      // 16 - (length - i) were counted above: only the others count.
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + length - 16));
      const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m128i fresh = _mm_cmpgt_epi8(index, _mm_set1_epi8(char(15 - (length - i))));
      if (step(bytes, _mm_and_si128(fresh, _mm_set1_epi8(1)))) return -1;
      i = length;
    }
    count = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
  }
#endif
  for (; i < length; ++i) {
    const char c = text[i];
    if (c == '"' || c == '\r') return -1;
    count += c == delimiter;
  }
  return count;
}

// The common record found in one pass over the buffer: a whole line
// already in it, ended by LF or CR LF, without quotes or other CRs, not
// blank and within the length limit, which ReadRecord would split into the
// fields SplitCsvLine finds. Its bytes are copied once, unsplit, and the
// lines and counts are what ReadRecord leaves. False, with nothing
// appended or consumed, for any other line, which ReadRecord then reads.
bool TakePlainLine(CsvReader &r, CsvRecords &records, std::size_t &fields) {
  // A CR alone ends lines in a CR file; in the others a CR is text unless
  // an LF follows.
  if (r.line_end != LineEnd::kLf && r.line_end != LineEnd::kCrLf) return false;
  if (!StopsFor(r.delimiter) || r.pos >= r.buffer.size()) return false;
  const char *const begin = r.buffer.data() + r.pos;
  const char *const newline =
      static_cast<const char *>(std::memchr(begin, '\n', r.buffer.size() - r.pos));
  if (!newline) return false;  // the line goes on past the buffer, or ends the input
  std::size_t length = std::size_t(newline - begin);
  if (length > 0 && begin[length - 1] == '\r') --length;
  // ReadRecord counts the bytes and one for the line break.
  if (length + 1 > r.max_record_bytes) return false;
  const int64_t delimiters = PlainLineDelimiters(begin, length, r.delimiter);
  if (delimiters < 0) return false;  // a quote or a CR inside the line
  // A line of blanks alone is skipped by ReadRecord.
  if (delimiters == 0 && IsBlank(std::string_view(begin, length))) return false;
  records.bytes.append(begin, length);
  fields = std::size_t(delimiters) + 1;
  r.record_line = r.line;
  r.record_end_line = r.line;
  ++r.line;
  r.mid_line = false;
  r.pos += std::size_t(newline - begin) + 1;
  return true;
}

}  // namespace

bool ReadCsvRecord(CsvReader &r, std::vector<std::string> &fields) {
  if (!StartRecord(r)) {
    fields.clear();
    return false;
  }
  StringFields sink{fields};
  return ReadRecord(r, sink);
}

bool TakeCsvRecord(CsvReader &r, CsvRecords &records, bool &line, std::size_t &fields) {
  line = false;
  if (!StartRecord(r)) return false;
  if (TakePlainLine(r, records, fields)) {
    line = true;
    return true;
  }
  SpanFields sink{records};
  return ReadRecord(r, sink);
}

namespace {

// The field from `start` to the delimiter (or the end) at `at` into
// `out`, blanks before it dropped; the start of the next field.
[[gnu::always_inline]] inline const char *EndField(const char *start, const char *at,
                                                   std::string_view *out, bool &blanks_dropped) {
  if (start < at && *start == ' ') {
    blanks_dropped = true;
    while (start < at && *start == ' ') ++start;
  }
  *out = std::string_view(start, std::size_t(at - start));
  return at + 1;
}

}  // namespace

bool SplitCsvLine(std::string_view text, char delimiter, std::size_t count, std::string_view *out) {
  const char *const base = text.data();
  const std::size_t size = text.size();
  std::string_view *const last = out + count - 1;  // the field after the last delimiter
  std::string_view *field = out;
  const char *start = base;
  bool blanks_dropped = false;
  std::size_t i = 0;
#if defined(__SSE2__)
  // The delimiters of sixteen bytes at a time, as the bits of a mask; the
  // last bytes as the sixteen that end the line, those already seen
  // shifted out.
  const __m128i sep = _mm_set1_epi8(delimiter);
  const auto delimiters = [&](std::size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(base + at));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, sep)));
  };
  while (size >= 16 && i < size) {
    unsigned mask;
    if (i + 16 <= size) {
      mask = delimiters(i);
    } else {
      const std::size_t back = size - 16;
      mask = delimiters(back) >> (i - back);
    }
    if (std::size_t(last - field) >= 16) {
      // Room for every delimiter of the block. Each field's first byte
      // lies in the line, at or before its delimiter, which is no blank.
      for (; mask != 0; mask &= mask - 1) {
        const char *const at = base + i + std::size_t(__builtin_ctz(mask));
        if (*start == ' ') {
          blanks_dropped = true;
          while (*start == ' ') ++start;
        }
        *field++ = std::string_view(start, std::size_t(at - start));
        start = at + 1;
      }
    } else {
      for (; mask != 0 && field < last; mask &= mask - 1) {
        start = EndField(start, base + i + std::size_t(__builtin_ctz(mask)), field++, blanks_dropped);
      }
    }
    i += 16;
  }
#endif
  for (; i < size && field < last; ++i) {
    if (base[i] == delimiter) start = EndField(start, base + i, field++, blanks_dropped);
  }
  EndField(start, base + size, last, blanks_dropped);
  return !blanks_dropped;
}

char *WriteCsvField(char *p, std::string_view field, bool apostrophe) {
  // The bytes that need quotes anywhere in a field are those that end a
  // plain run of a comma-separated line: the comma, the quote, CR and LF.
  bool quote = !field.empty() && ((!apostrophe && field.front() == ' ') || field.back() == ' ');
  for (std::size_t i = 0; i < field.size() && !quote; ++i) {
    quote = kCommaQuoteStops.at[static_cast<unsigned char>(field[i])];
  }
  if (!quote) {
    if (apostrophe) *p++ = '\'';
    // (The empty fields of a row padded to the header's width lie nowhere.)
    if (!field.empty()) std::memcpy(p, field.data(), field.size());
    return p + field.size();
  }
  *p++ = '"';
  if (apostrophe) *p++ = '\'';
  for (const char c : field) {
    if (c == '"') *p++ = '"';
    *p++ = c;
  }
  *p++ = '"';
  return p;
}

void AppendCsvField(std::string &out, std::string_view field) {
  const std::size_t size = out.size();
  out.resize(size + CsvFieldRoom(field.size()));
  out.resize(std::size_t(WriteCsvField(out.data() + size, field, false) - out.data()));
}

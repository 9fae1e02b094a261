// Streaming CSV reading and writing: one record at a time, with the lines on
// which each record starts and ends, so that a file of any length runs in
// constant memory and every complaint can name its line.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// The longest record read: a longer one is refused, so that a file without
// line breaks (a binary file, /dev/zero) cannot take all memory.
inline constexpr std::size_t kMaxRecordBytes = std::size_t(1) << 20;

// How a file ends its lines, decided by its first line break: LF, CR LF, or
// CR alone (older spreadsheet exports). With LF or CR LF a line ends at LF
// and a CR just before it is dropped; with CR alone a line ends at CR, and
// an LF anywhere after it (CR LF rows under a CR header) is refused, since
// either reading of it would shift or merge the rows.
enum class LineEnd { kUnknown, kLf, kCrLf, kCr };

// Reading state over one input stream or file descriptor. Fields are split
// at the delimiter; a field in double quotes may hold delimiters, doubled
// quotes and line breaks (each kept as LF). Blank lines are skipped and a
// leading UTF-8 byte-order mark is dropped; UTF-16 text is refused.
struct CsvReader {
  // `delimiter` ',' ';' or '\t'; '\0' chooses among them from the first
  // record, the one that appears most often outside quotes (',' on a tie).
  explicit CsvReader(std::istream &input, char delimiter = ',')
      : in(&input), delimiter(delimiter) {}
  // Reads the descriptor itself, so that a read error keeps its errno and a
  // read waiting on a pipe can be stopped (see `stop`).
  explicit CsvReader(int descriptor, char delimiter = ',') : fd(descriptor), delimiter(delimiter) {}
  std::istream *in = nullptr;
  int fd = -1;
  char delimiter;
  // When set and non-zero (a signal handler stores its signal there), the
  // reading stops as if the input had failed: `failed`, with `error` naming
  // the stop. A descriptor is watched while a read waits.
  const volatile std::sig_atomic_t *stop = nullptr;
  LineEnd line_end = LineEnd::kUnknown;
  std::size_t max_record_bytes = kMaxRecordBytes;

  int64_t record_line = 0;      // line on which the last record started
  int64_t record_end_line = 0;  // line on which it ended (later when a quoted field spans lines)
  uint64_t bytes_read = 0;      // for progress over a file of known size
  std::string error;            // why the last record could not be read
  bool fatal = false;           // the error ends the file: nothing after it can be trusted
  // The input itself failed (a read error, a stop, UTF-16 text, mixed line
  // ends): `fatal`, and the record being read is dropped, not returned cut.
  bool failed = false;

  // Lines seen so far, the last one counted even without a line break.
  int64_t Lines() const { return line + (mid_line ? 1 : 0) - 1; }

  // Buffered input, private to the reader.
  std::string buffer;
  std::size_t pos = 0;
  bool at_end = false;
  int64_t line = 1;       // line of the next byte
  bool mid_line = false;  // bytes read on `line` already
};

// Reads the next record into `fields`. Returns false at the end of input.
// A record that cannot be split returns true with `reader.error` set and
// `fields` as far as read:
// - text after a closing quote spoils only its record; reading goes on;
// - a quote never closed, or a record longer than `max_record_bytes`, sets
//   `reader.fatal`; the next call returns false.
// When the input fails (`reader.failed`) it returns false with
// `reader.error` and `reader.record_line` naming what failed and where.
bool ReadCsvRecord(CsvReader &reader, std::vector<std::string> &fields);

// Where one field lies in CsvRecords::bytes: [begin, end).
struct CsvSpan {
  uint32_t begin;
  uint32_t end;
};

// Many records held end to end, each field a span of one byte buffer, so
// that a block of rows costs no string per field. The spans of a record are
// consecutive. Offsets are 32-bit: the batch holds at most a few hundred
// records of at most 1 MiB each (kMaxRecordBytes) in one block.
struct CsvRecords {
  std::string bytes;
  std::vector<CsvSpan> spans;

  std::string_view Field(std::size_t k) const {
    return {bytes.data() + spans[k].begin, std::size_t(spans[k].end - spans[k].begin)};
  }
  void Clear() {
    bytes.clear();
    spans.clear();
  }
};

// The same reading for a reader that hands records to others to split:
// the next record appended to `records`. Returns false at the end of
// input, with errors as above (nothing appended). A plain line, the common
// record (whole in the buffer, of a file whose lines end in LF or CR LF,
// without a quote or other CR, not blank, within the length limit), is
// appended as its bytes only, without the line break: `line` is set, with
// `fields` its delimiters plus one, and SplitCsvLine finds its fields. Any
// other record is split here: its field bytes and spans are appended, and
// `line` is false.
bool TakeCsvRecord(CsvReader &reader, CsvRecords &records, bool &line, std::size_t &fields);

// The `count` fields of a line TakeCsvRecord appended unsplit, into `out`,
// as ReadCsvRecord splits it: at each `delimiter`, blanks before a field
// dropped. Each view lies in `text`. True when no blank was dropped: the
// fields are then `text` itself, one delimiter between each two.
bool SplitCsvLine(std::string_view text, char delimiter, std::size_t count, std::string_view *out);

// Room WriteCsvField needs at `p` for a field of `bytes` bytes: every
// byte doubled, two quotes and an apostrophe.
constexpr std::size_t CsvFieldRoom(std::size_t bytes) { return 2 * bytes + 3; }

// `field` as a CSV field at `p`, after an apostrophe when `apostrophe`:
// quoted when it holds a comma, a quote or a line break or begins or ends
// with a blank (never begins, after an apostrophe). Returns the end.
char *WriteCsvField(char *p, std::string_view field, bool apostrophe);

// The same field, without an apostrophe, appended to `out`.
void AppendCsvField(std::string &out, std::string_view field);

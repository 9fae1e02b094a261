// The batch command's reader, pricing and writers on any file: one job and
// three give the same bytes on standard output and standard error, and
// every row read is written (an unreadable one as a refused row), unless
// the reading stopped, which is then said.
//
// The first byte chooses the format, the delimiter and whether a valid
// header comes before the rest, so that most inputs reach the rows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "commands.h"
#include "csv_reader.h"

namespace {

struct Outcome {
  std::string out, err, refused;  // refused: the UsageError, when the file was refused
  BatchSummary summary;
};

Outcome Run(const std::string &text, const BatchOptions &options) {
  Outcome o;
  char *out_text = nullptr, *err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  std::FILE *out = open_memstream(&out_text, &out_size);
  std::FILE *err = open_memstream(&err_text, &err_size);
  if (!out || !err) std::abort();
  std::istringstream in(text);
  try {
    o.summary = RunBatch(in, out, err, options);
  } catch (const UsageError &e) {
    o.refused = e.what();
  }
  std::fclose(out);
  std::fclose(err);
  o.out.assign(out_text, out_size);
  o.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return o;
}

// Records in CSV output: its header and one a row.
int64_t CountCsvRecords(const std::string &text) {
  std::istringstream in(text);
  CsvReader reader(in);
  std::vector<std::string> fields;
  int64_t n = 0;
  while (ReadCsvRecord(reader, fields)) ++n;
  return n;
}

int64_t Lines(const std::string &text) {
  int64_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0 || size > 64 * 1024) return 0;
  const uint8_t control = data[0];
  std::string text;
  if (control & 8) {
    text = "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE,"
           "INST_TYPE,CALL_DATE,CALL_PRICE\n";
  }
  text.append(reinterpret_cast<const char *>(data) + 1, size - 1);

  BatchOptions options;
  options.input_name = "fuzz.csv";
  options.format = static_cast<BatchFormat>((control & 3) % 3);
  constexpr char kDelimiters[] = {'\0', ',', ';', '\t'};
  options.delimiter = kDelimiters[(control >> 4) & 3];
  options.replace_results = (control & 64) != 0;
  if (options.format == BatchFormat::kTable) options.style.decimals = 6;

  options.jobs = 1;
  const Outcome one = Run(text, options);
  options.jobs = 3;
  const Outcome three = Run(text, options);

  if (one.out != three.out || one.err != three.err || one.refused != three.refused) {
    std::fprintf(stderr, "--jobs 1 and --jobs 3 differ\n");
    std::abort();
  }
  if (!one.refused.empty()) return 0;
  const BatchSummary &s = one.summary;
  // The reading may stop (a quote never closed, mixed line ends, UTF-16
  // text); what was read before is still written whole.
  if (s.rows_written != s.rows_read || s.failed < s.unreadable || s.failed > s.rows_read) {
    std::fprintf(stderr, "rows read %lld, written %lld, failed %lld, unreadable %lld\n",
                 static_cast<long long>(s.rows_read), static_cast<long long>(s.rows_written),
                 static_cast<long long>(s.failed), static_cast<long long>(s.unreadable));
    std::abort();
  }
  // (A table shows text as it is, line breaks too, so its lines are not
  // counted.)
  if (options.format == BatchFormat::kTable) return 0;
  const int64_t shown = options.format == BatchFormat::kCsv ? CountCsvRecords(one.out) - 1 : Lines(one.out);
  if (shown != s.rows_written) {
    std::fprintf(stderr, "%lld rows in the output, %lld counted as written\n",
                 static_cast<long long>(shown), static_cast<long long>(s.rows_written));
    std::abort();
  }
  return 0;
}

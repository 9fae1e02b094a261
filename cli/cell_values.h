// Cell values of the command-line tool: reading numbers, ISO dates and
// arrays as a worksheet cell or range would hold them, and writing results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "belvane/belvane.h"
#include "fast_format.h"

// The outcome of reading one value: the number, or why it could not be read.
struct CellRead {
  std::optional<double> value;
  std::string error;  // set when value is empty
};

// A plain decimal number ("105", "-0.5", "1e-3", "+2"); surrounding blanks
// are ignored. Text that is not wholly a finite number is rejected.
std::optional<double> ParseNumber(std::string_view text);

// An ISO calendar date ("2000-03-15") as the sheet's serial day number
// (36600). Dates before 1 January 1900 and impossible days are rejected.
std::optional<double> ParseIsoDate(std::string_view text);

// How text is read beyond plain numbers and ISO dates.
struct CellReading {
  // A date layout such as "%d/%m/%Y" (%d day, %m month, %Y four-digit year,
  // %% a percent sign, anything else itself), accepted beside ISO dates;
  // empty for ISO dates only.
  std::string date_format;
  // The cell is a date argument: a number after the sheet's last day
  // (serial 2958465, 31 December 9999) is refused there, an 8-digit whole
  // number with the hint that it is likely a date written YYYYMMDD.
  bool date_argument = false;
};

// What a cell holding `text` passes to a worksheet function: a blank cell
// is 0, a date its serial number, otherwise the number.
CellRead ReadCell(std::string_view text, const CellReading &how = {});

// ReadCell's value for the cells a portfolio mostly holds, without the
// cost of an outcome that may carry an error text: true with `value` set
// when `text` (without blanks around it) is empty, a plain decimal number
// or an ISO date, exactly as ReadCell reads it; false when ReadCell must
// decide, which includes every text it refuses.
// Inline: a batch reads every cell of every row through it.
inline bool ReadPlainCell(std::string_view text, const CellReading &how, double &value) {
  if (text.empty()) {
    value = 0.0;
    return true;
  }
  // The steps of ReadCell for trimmed text: a date layout comes first in a
  // date argument; then ParseNumber (one leading "+" allowed) and the last
  // serial day; then an ISO date. Blanks around the text, an exponent, long
  // digit strings and every refusal take ReadCell's own road.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  if (blank(text.front()) || blank(text.back())) return false;
  if (how.date_argument && !how.date_format.empty()) return false;
  // "yyyy-mm-dd" never reads as a number: a '-' after four characters
  // starts no exponent and no fraction, and a second one ends any number.
  const bool iso_shape = text.size() == 10 && text[4] == '-' && text[7] == '-';
  if (!iso_shape) {
    std::string_view number = text;
    if (number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.front() == '+') return false;
    const FastNumber fast = ParseDecimalText(number);
    if (!fast.done) return false;
    if (fast.value) {
      if (how.date_argument && *fast.value >= 2958466.0) return false;
      value = *fast.value;
      return true;
    }
  }
  if (const auto serial = ParseIsoDateText(text)) {
    value = *serial;
    return true;
  }
  return false;
}

// Empty when `format` is a date layout ReadCell can use, else why not.
std::string CheckDateFormat(std::string_view format);

// A date in the layout `format` (see CellReading) as its serial number.
std::optional<double> ParseFormattedDate(std::string_view text, std::string_view format);

// The 16-bit integer the host passes for a cell given to an integer (I)
// argument: truncated toward zero; nothing when it does not fit, which the
// host refuses rather than wraps.
std::optional<int16_t> CellToInteger(double value);

// A rectangular block of cells, row by row.
struct CellBlock {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> values;
};

struct BlockRead {
  std::optional<CellBlock> block;
  std::string error;
};

// An inline array "[36600,105;36965,105]": rows split by ";", cells by ",".
BlockRead ReadInlineArray(std::string_view text, const CellReading &how = {});

// A CSV file of numbers and dates (comma, semicolon or tab separated, told
// apart by its first line). A first line none of whose fields is a number or
// a date is taken as a header and skipped; blank lines are skipped.
BlockRead ReadArrayFile(const std::string &path, const CellReading &how = {});

// An array argument as typed: an inline list, a single number or date (a
// one-cell range), or else the name of a CSV file.
BlockRead ReadArrayArgument(std::string_view text, const CellReading &how = {});

// The host's floating-point array holding a block, laid out as the host
// lays it out (counts in the first 8 bytes, then the doubles).
struct FpArrayDeleter {
  void operator()(FpArray *array) const;
};
using FpArrayPtr = std::unique_ptr<FpArray, FpArrayDeleter>;
FpArrayPtr MakeFpArray(const CellBlock &block);

// Largest row or column count the host's array record can carry.
inline constexpr std::size_t kMaxArrayExtent = 65535;

// A serial day number as an ISO date; a serial with a time of day is shown
// as the number itself so that nothing is lost. Serials below 1 (no date)
// give std::nullopt.
std::optional<std::string> SerialToIsoDate(double serial);
// The same appended to `out`; false (and nothing appended) for no date.
bool AppendIsoDate(std::string &out, double serial);

// A number as text: the shortest form that reads back to the same double
// when `decimals` is negative, else fixed with that many decimals. Integral
// values never show a fraction in the shortest form.
std::string FormatNumber(double value, int decimals);
void AppendNumber(std::string &out, double value, int decimals);

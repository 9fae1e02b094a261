// Reading and writing the cell values of the command-line tool.
#include "cell_values.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>

#include "csv_reader.h"
#include "dates/caldate.h"
#include "fast_format.h"

namespace {

// Turns typed text into the doubles a worksheet cell would hold, and doubles back into text.
// ReadCell decides what a single text means; ReadInlineArray and ReadArrayFile only split their
// input into rows of strings, which ReadRows passes to ReadCell one by one, giving up at the first
// refusal. ReadArrayArgument chooses between an inline list, a single value and a file. A finished
// CellBlock can then go to MakeFpArray, which relies on the size limit ReadRows has checked.
// Refused text is reported in the returned value, as an empty optional or an error text.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Quoted(std::string_view text) { return fmt::format("\"{}\"", text); }

// The serial number of a calendar day; nothing for impossible days and days
// before 1 January 1900.
std::optional<double> SerialOfDay(int year, int month, int day) {
  // Also catches the -1 that ParseFormattedDate leaves in a field its layout never mentions.
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1900 || year > 9999) {
    return std::nullopt;
  }
  // MakeDate takes the day first, the reverse of this function's own parameter order.
  const double serial = CalDateToSerial(MakeDate(day, month, year));
  if (serial < 1.0) return std::nullopt;
  // The conversion accepts out-of-month days by rolling into the next
  // month; reading the serial back rejects them (and keeps the sheet's own
  // 29 February 1900).
  CalDate back = CalDateInvalid();
  CalDateFromSerial(back, serial);
  // 31 April, for example, comes back as 1 May, so day and month both differ and the date is
  // refused.
  if (back.iDay != day || back.iMonth != month || back.iYear != year) return std::nullopt;
  return serial;
}

// True for text laid out like a day-month-year or month-day-year date
// ("15/03/2000", "3.15.2000"), to give a hint when it is refused.
bool LooksLikeOtherDate(std::string_view text) {
  // Walks digit groups divided by one repeated separator. Only the shape counts, not the values:
  // "99/99/99" passes, "15/03" has too few groups and "15/03-2000" mixes separators.
  std::size_t i = 0, groups = 0;
  char separator = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    // An empty group, from a leading or doubled separator, rules the text out.
    if (i == start) return false;
    ++groups;
    if (i == text.size()) break;
    if (separator == 0) separator = text[i];
    if (text[i] != separator || (separator != '/' && separator != '.' && separator != '-')) {
      return false;
    }
    ++i;
  }
  return groups == 3;
}

// Splits an inline array body into rows of cells and reads each cell.
BlockRead ReadRows(const std::vector<std::vector<std::string>> &rows, const CellReading &how) {
  BlockRead out;
  if (rows.empty()) {
    out.error = "the array is empty";
    return out;
  }
  CellBlock block;
  block.rows = rows.size();
  block.columns = rows.front().size();
  // MakeFpArray casts both counts to uint16_t, so a larger block must be stopped here. The test
  // also comes before the reserve, which multiplies the two.
  if (block.rows > kMaxArrayExtent || block.columns > kMaxArrayExtent) {
    out.error = fmt::format("the array is larger than {} rows or columns", kMaxArrayExtent);
    return out;
  }
  block.values.reserve(block.rows * block.columns);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The values are stored flat, row after row, so one short or long row would shift every cell
    // behind it.
    if (rows[r].size() != block.columns) {
      out.error = fmt::format("row {} of the array has {} cells, the first row {}", r + 1,
                              rows[r].size(), block.columns);
      return out;
    }
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      CellRead cell = ReadCell(rows[r][c], how);
      if (!cell.value) {
        out.error = fmt::format("row {}, cell {} of the array: {}", r + 1, c + 1, cell.error);
        return out;
      }
      block.values.push_back(*cell.value);
    }
  }
  // The block is handed over only once every cell has been read; a failure never returns a partly
  // filled one.
  out.block = std::move(block);
  return out;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  // std::from_chars does not accept a leading plus, so one is removed here; the next test then
  // refuses "++5".
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  // `done` means the quick parser has decided, which includes deciding that the text is no number:
  // `value` may be empty and is still the final answer.
  if (const FastNumber fast = ParseDecimalText(text); fast.done) return fast.value;
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars stops quietly at the first character it cannot use and reads "inf" and "nan" as
  // numbers. Hence the checks that all the text was consumed ("12abc" fails) and that the result
  // is finite.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseIsoDate(std::string_view text) {
  return ParseIsoDateText(Trim(text));
}

std::string CheckDateFormat(std::string_view format) {
  bool day = false, month = false, year = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (i + 1 >= format.size()) return "a date format cannot end with %";
    // Steps over the letter as well, so in "%%d" the second % starts no field and the d is plain
    // text, which leaves the day still missing.
    const char c = format[++i];
    if (c == 'd') day = true;
    else if (c == 'm') month = true;
    else if (c == 'Y') year = true;
    else if (c != '%') return fmt::format("%{} is not a date field here; use %d, %m and %Y", c);
  }
  if (!day || !month || !year) return "a date format needs %d, %m and %Y";
  return {};
}

namespace {

// Reads `least` to `most` digits of `text` at position `t` into `out`,
// moving `t` past them.
bool ReadDigits(std::string_view text, std::size_t &t, std::size_t least, std::size_t most,
                int &out) {
  // Stops after `most` digits even if more follow, which lets %Y%m%d cut 20000315 into 2000, 03
  // and 15 without separators. The callers ask for at most four digits, so `value` cannot
  // overflow. `out` is written even when too few digits were found.
  std::size_t n = 0;
  int value = 0;
  while (n < most && t < text.size() && text[t] >= '0' && text[t] <= '9') {
    value = value * 10 + (text[t++] - '0');
    ++n;
  }
  out = value;
  return n >= least;
}

// A number read as a cell of `how`: a date argument takes no number past
// the sheet's calendar, which ends with serial 2958465, 31 December 9999.
CellRead NumberCell(std::string_view trimmed, double number, const CellReading &how) {
  // The bound is the day after the last one, so 2958465.75, a time on the last day, still passes.
  if (!how.date_argument || !(number >= 2958466.0)) return {number, {}};
  const std::string_view digits = trimmed.front() == '+' ? trimmed.substr(1) : trimmed;
  // Only text of exactly eight digits gets this hint: 20000315 is offered back as 2000-03-15,
  // while "20000315.0" gets the general message below.
  if (digits.size() == 8 && AllDigits(digits)) {
    return {std::nullopt,
            fmt::format("{} is not taken as a serial day number (that would be after the "
                        "year 9999); for a date written YYYYMMDD give {}-{}-{} or "
                        "--date-format %Y%m%d",
                        Quoted(trimmed), digits.substr(0, 4), digits.substr(4, 2),
                        digits.substr(6, 2))};
  }
  return {std::nullopt, fmt::format("{} is after the last serial day number, 2958465 "
                                    "(9999-12-31)",
                                    Quoted(trimmed))};
}

// Why text that is neither a number nor a date cannot be read.
CellRead UnreadableCell(std::string_view trimmed, const CellReading &how) {
  // Eight characters is the shortest year-first form, as in "2000-3-5"; the length test also makes
  // reading trimmed[4] valid.
  const bool looks_like_date = trimmed.size() >= 8 && AllDigits(trimmed.substr(0, 4)) &&
                               trimmed[4] == '-';
  if (looks_like_date) return {std::nullopt, fmt::format("bad date {}", Quoted(trimmed))};
  if (how.date_format.empty() && LooksLikeOtherDate(trimmed)) {
    return {std::nullopt,
            fmt::format("not a number {}; dates are ISO dates (2000-03-15) unless "
                        "--date-format gives their layout, e.g. --date-format %d/%m/%Y",
                        Quoted(trimmed))};
  }
  return {std::nullopt, fmt::format("not a number {}", Quoted(trimmed))};
}

}  // namespace

// Moves through layout and text together, `f` in the one and `t` in the other, and never goes
// back. Day and month take two digits whenever two are there, so without separators they need
// leading zeros: under %d%m%Y "1122000" reads as day 11, month 22 and then fails on a three-digit
// year.
std::optional<double> ParseFormattedDate(std::string_view text, std::string_view format) {
  text = Trim(text);
  int day = -1, month = -1, year = -1;
  std::size_t t = 0;
  for (std::size_t f = 0; f < format.size(); ++f) {
    if (format[f] == '%' && f + 1 < format.size() && format[f + 1] != '%') {
      const char c = format[++f];
      const bool ok = c == 'd'   ? ReadDigits(text, t, 1, 2, day)
                      : c == 'm' ? ReadDigits(text, t, 1, 2, month)
                      : c == 'Y' ? ReadDigits(text, t, 4, 4, year)
                                 : false;
      if (!ok) return std::nullopt;
      continue;
    }
    if (format[f] == '%') ++f;  // %% is a percent sign
    if (t >= text.size() || text[t] != format[f]) return std::nullopt;
    ++t;
  }
  // Text left over after the layout is used up makes the whole date invalid.
  if (t != text.size()) return std::nullopt;
  return SerialOfDay(year, month, day);
}

CellRead ReadCell(std::string_view text, const CellReading &how) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return {0.0, {}};
  // A date argument tries the given layout first, so that %Y%m%d reads
  // 20000315 as a date before it could be a number.
  if (how.date_argument && !how.date_format.empty()) {
    if (auto serial = ParseFormattedDate(trimmed, how.date_format)) return {serial, {}};
  }
  // Outside date arguments a number wins over the layout: with %Y%m%d, 20000315 stays the number
  // 20000315.
  if (auto number = ParseNumber(trimmed)) return NumberCell(trimmed, *number, how);
  if (auto serial = ParseIsoDate(trimmed)) return {serial, {}};
  if (!how.date_format.empty()) {
    // For a date argument this repeats a try that has already failed; it matters for the other
    // cells, where the layout has not been tried yet.
    if (auto serial = ParseFormattedDate(trimmed, how.date_format)) return {serial, {}};
    if (LooksLikeOtherDate(trimmed)) {
      return {std::nullopt, fmt::format("bad date {} (not a day in the layout {})",
                                        Quoted(trimmed), how.date_format)};
    }
  }
  return UnreadableCell(trimmed, how);
}

std::optional<int16_t> CellToInteger(double value) {
  const double whole = std::trunc(value);
  // Tested after truncation, so 32767.9 passes as 32767 and 32768 does not. The negated form also
  // refuses NaN, and the cast is reached only with a value that fits.
  if (!(whole >= -32768.0 && whole <= 32767.0)) return std::nullopt;
  return static_cast<int16_t>(whole);
}

BlockRead ReadInlineArray(std::string_view text, const CellReading &how) {
  text = Trim(text);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    return {std::nullopt, fmt::format("an inline array is written [a,b;c,d], not {}",
                                      Quoted(text))};
  }
  text = text.substr(1, text.size() - 2);
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  // The <= here and in the inner loop keeps an empty last piece: "[1,2,]" has three cells, the
  // last one blank and so read as 0.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string> cells;
    const std::string_view row = text.substr(start, end - start);
    std::size_t cell_start = 0;
    while (cell_start <= row.size()) {
      std::size_t cell_end = row.find(',', cell_start);
      if (cell_end == std::string_view::npos) cell_end = row.size();
      cells.emplace_back(row.substr(cell_start, cell_end - cell_start));
      cell_start = cell_end + 1;
    }
    rows.push_back(std::move(cells));
    start = end + 1;
  }
  // "[]" arrives here as one row with one blank cell, which would otherwise pass as the value 0.
  if (rows.size() == 1 && rows[0].size() == 1 && Trim(rows[0][0]).empty()) {
    return {std::nullopt, "the array is empty"};
  }
  return ReadRows(rows, how);
}

BlockRead ReadArrayFile(const std::string &path, const CellReading &how) {
  std::error_code ec;
  // The error_code form does not throw; a path that does not exist gives false and is reported by
  // the open below.
  if (std::filesystem::is_directory(path, ec)) {
    return {std::nullopt, fmt::format("\"{}\" is a directory", path)};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, fmt::format("cannot open {}", Quoted(path))};
  CsvReader reader(in, '\0');
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> fields;
  bool first = true;
  while (ReadCsvRecord(reader, fields)) {
    if (!reader.error.empty()) {
      return {std::nullopt, fmt::format("{}:{}: {}", path, reader.record_line, reader.error)};
    }
    if (first) {
      first = false;
      // One readable field is enough to make the first line data, and blank fields do not count.
      // Only this line can be skipped as a header, so text in a later line is refused by ReadRows,
      // whose row numbers count from the first row kept.
      bool any_value = false;
      for (const auto &f : fields) {
        if (ParseNumber(f) || ParseIsoDate(f) ||
            (!how.date_format.empty() && ParseFormattedDate(f, how.date_format))) {
          any_value = true;
        }
      }
      if (!any_value) continue;
    }
    rows.push_back(fields);
    // Row 65536 is kept so that the size check trips, and the rest of a huge file is not read.
    if (rows.size() > kMaxArrayExtent) break;  // ReadRows reports the size
  }
  BlockRead out = ReadRows(rows, how);
  if (!out.block) out.error = fmt::format("{}: {}", path, out.error);
  return out;
}

BlockRead ReadArrayArgument(std::string_view text, const CellReading &how) {
  const std::string_view trimmed = Trim(text);
  if (!trimmed.empty() && trimmed.front() == '[') return ReadInlineArray(trimmed, how);
  // Text that reads as a value is never tried as a file name; a file called 105 needs a path such
  // as ./105.
  if (ParseNumber(trimmed) || ParseIsoDate(trimmed) ||
      (!how.date_format.empty() && ParseFormattedDate(trimmed, how.date_format))) {
    // Read again through ReadCell because only it applies the date argument's limit. 20000315
    // passes the tests above as a number, yet is refused here with its hint instead of being
    // looked up as a file.
    CellRead cell = ReadCell(trimmed, how);
    if (!cell.value) return {std::nullopt, cell.error};
    return {CellBlock{1, 1, {*cell.value}}, {}};
  }
  return ReadArrayFile(std::string(text), how);
}

// Matches the plain ::operator new in MakeFpArray; a delete expression would not fit memory
// obtained with a size of its own.
void FpArrayDeleter::operator()(FpArray *array) const {
  ::operator delete(static_cast<void *>(array));
}

FpArrayPtr MakeFpArray(const CellBlock &block) {
  const std::size_t cells = block.values.size();
  // FpArray already has room for one double, so four cells need three more. The test for zero
  // keeps the unsigned subtraction from wrapping, and an empty block still gets a whole record.
  const std::size_t bytes = sizeof(FpArray) + (cells > 0 ? cells - 1 : 0) * sizeof(double);
  FpArray *array = static_cast<FpArray *>(::operator new(bytes));
  array->rows = static_cast<uint16_t>(block.rows);
  array->columns = static_cast<uint16_t>(block.columns);
  for (std::size_t i = 0; i < cells; ++i) array->array[i] = block.values[i];
  return FpArrayPtr(array);
}

bool AppendIsoDate(std::string &out, double serial) {
  // Written as a negation so that NaN counts as no date too.
  if (!(serial >= 1.0)) return false;
  if (serial <= double(kLastIsoSerial) && serial == std::trunc(serial)) {
    char text[10];
    AppendChars(out, text, WriteSerialDate(text, static_cast<int64_t>(serial)));
    return true;
  }
  CalDate date = CalDateInvalid();
  CalDateFromSerial(date, serial);
  // A time of day or a year past 9999 does not fit yyyy-mm-dd, so the serial is written as a
  // number; the result is still true because something was appended.
  if (CalDateIsInvalid(date) || date.dTimeOfDay != 0.0 || date.iYear > 9999) {
    AppendNumber(out, serial, -1);
  } else {
    // Ten characters without a terminating zero, which is why the append below gives the size.
    const char text[10] = {char('0' + date.iYear / 1000),     char('0' + date.iYear / 100 % 10),
                           char('0' + date.iYear / 10 % 10),  char('0' + date.iYear % 10),
                           '-',
                           char('0' + date.iMonth / 10),      char('0' + date.iMonth % 10),
                           '-',
                           char('0' + date.iDay / 10),        char('0' + date.iDay % 10)};
    out.append(text, sizeof text);
  }
  return true;
}

std::optional<std::string> SerialToIsoDate(double serial) {
  std::string out;
  if (!AppendIsoDate(out, serial)) return std::nullopt;
  return out;
}

void AppendNumber(std::string &out, double value, int decimals) {
  if (value == 0.0) value = 0.0;  // no "-0"
  char text[kNumberTextRoom];
  // Infinities and NaN are dealt with first, so WriteShortest and AppendFixed get only finite
  // values from here.
  if (!std::isfinite(value)) {
    // "inf", "-inf", "nan" as the general writers spell them.
    if (decimals < 0) {
      AppendChars(out, text, std::to_chars(text, text + sizeof text, value).ptr);
    } else {
      fmt::format_to(std::back_inserter(out), "{:.{}f}", value, decimals);
    }
  } else if (decimals < 0) {
    AppendChars(out, text, WriteShortest(text, value));
  } else {
    AppendFixed(out, value, decimals);
  }
}

std::string FormatNumber(double value, int decimals) {
  std::string out;
  AppendNumber(out, value, decimals);
  return out;
}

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

namespace {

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

// Splits an inline array body into rows of cells and reads each cell.
BlockRead ReadRows(const std::vector<std::vector<std::string>> &rows) {
  BlockRead out;
  if (rows.empty()) {
    out.error = "the array is empty";
    return out;
  }
  CellBlock block;
  block.rows = rows.size();
  block.columns = rows.front().size();
  if (block.rows > kMaxArrayExtent || block.columns > kMaxArrayExtent) {
    out.error = fmt::format("the array is larger than {} rows or columns", kMaxArrayExtent);
    return out;
  }
  block.values.reserve(block.rows * block.columns);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() != block.columns) {
      out.error = fmt::format("row {} of the array has {} cells, the first row {}", r + 1,
                              rows[r].size(), block.columns);
      return out;
    }
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      CellRead cell = ReadCell(rows[r][c]);
      if (!cell.value) {
        out.error = fmt::format("row {}, cell {} of the array: {}", r + 1, c + 1, cell.error);
        return out;
      }
      block.values.push_back(*cell.value);
    }
  }
  out.block = std::move(block);
  return out;
}

}  // namespace

std::optional<double> ParseNumber(std::string_view text) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> ParseIsoDate(std::string_view text) {
  text = Trim(text);
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::string_view y = text.substr(0, 4), m = text.substr(5, 2), d = text.substr(8, 2);
  if (!AllDigits(y) || !AllDigits(m) || !AllDigits(d)) return std::nullopt;
  const int year = std::stoi(std::string(y)), month = std::stoi(std::string(m)),
            day = std::stoi(std::string(d));
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const double serial = CalDateToSerial(MakeDate(day, month, year));
  if (serial < 1.0) return std::nullopt;
  // The conversion accepts out-of-month days by rolling into the next
  // month; reading the serial back rejects them (and keeps the sheet's own
  // 29 February 1900).
  CalDate back = CalDateInvalid();
  CalDateFromSerial(back, serial);
  if (back.iDay != day || back.iMonth != month || back.iYear != year) return std::nullopt;
  return serial;
}

CellRead ReadCell(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  if (trimmed.empty()) return {0.0, {}};
  if (auto number = ParseNumber(trimmed)) return {number, {}};
  if (auto serial = ParseIsoDate(trimmed)) return {serial, {}};
  const bool looks_like_date = trimmed.size() >= 8 && AllDigits(trimmed.substr(0, 4)) &&
                               trimmed[4] == '-';
  return {std::nullopt, fmt::format("{} {}", looks_like_date ? "bad date" : "not a number",
                                    Quoted(trimmed))};
}

std::optional<int16_t> CellToInteger(double value) {
  const double whole = std::trunc(value);
  if (!(whole >= -32768.0 && whole <= 32767.0)) return std::nullopt;
  return static_cast<int16_t>(whole);
}

BlockRead ReadInlineArray(std::string_view text) {
  text = Trim(text);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
    return {std::nullopt, fmt::format("an inline array is written [a,b;c,d], not {}",
                                      Quoted(text))};
  }
  text = text.substr(1, text.size() - 2);
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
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
  if (rows.size() == 1 && rows[0].size() == 1 && Trim(rows[0][0]).empty()) {
    return {std::nullopt, "the array is empty"};
  }
  return ReadRows(rows);
}

BlockRead ReadArrayFile(const std::string &path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return {std::nullopt, fmt::format("\"{}\" is a directory", path)};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return {std::nullopt, fmt::format("cannot open {}", Quoted(path))};
  CsvReader reader(in);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> fields;
  bool first = true;
  while (ReadCsvRecord(reader, fields)) {
    if (!reader.error.empty()) {
      return {std::nullopt, fmt::format("{}: line {}: {}", path, reader.record_line, reader.error)};
    }
    if (first) {
      first = false;
      bool any_value = false;
      for (const auto &f : fields) {
        if (ParseNumber(f) || ParseIsoDate(f)) any_value = true;
      }
      if (!any_value) continue;
    }
    rows.push_back(fields);
    if (rows.size() > kMaxArrayExtent) break;  // ReadRows reports the size
  }
  BlockRead out = ReadRows(rows);
  if (!out.block) out.error = fmt::format("{}: {}", path, out.error);
  return out;
}

BlockRead ReadArrayArgument(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  if (!trimmed.empty() && trimmed.front() == '[') return ReadInlineArray(trimmed);
  if (ParseNumber(trimmed) || ParseIsoDate(trimmed)) {
    CellRead cell = ReadCell(trimmed);
    return {CellBlock{1, 1, {*cell.value}}, {}};
  }
  return ReadArrayFile(std::string(text));
}

void FpArrayDeleter::operator()(FpArray *array) const {
  ::operator delete(static_cast<void *>(array));
}

FpArrayPtr MakeFpArray(const CellBlock &block) {
  const std::size_t cells = block.values.size();
  const std::size_t bytes = sizeof(FpArray) + (cells > 0 ? cells - 1 : 0) * sizeof(double);
  FpArray *array = static_cast<FpArray *>(::operator new(bytes));
  array->rows = static_cast<uint16_t>(block.rows);
  array->columns = static_cast<uint16_t>(block.columns);
  for (std::size_t i = 0; i < cells; ++i) array->array[i] = block.values[i];
  return FpArrayPtr(array);
}

bool AppendIsoDate(std::string &out, double serial) {
  if (!(serial >= 1.0)) return false;
  CalDate date = CalDateInvalid();
  CalDateFromSerial(date, serial);
  if (CalDateIsInvalid(date) || date.dTimeOfDay != 0.0 || date.iYear > 9999) {
    AppendNumber(out, serial, -1);
  } else {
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
  if (decimals < 0) {
    // The shortest exact form of a double never exceeds 24 characters.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
  } else {
    fmt::format_to(std::back_inserter(out), "{:.{}f}", value, decimals);
  }
}

std::string FormatNumber(double value, int decimals) {
  std::string out;
  AppendNumber(out, value, decimals);
  return out;
}

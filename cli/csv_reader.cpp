// Streaming CSV records with line numbers, and CSV field quoting.
#include "csv_reader.h"

namespace {

bool NextLine(CsvReader &reader) {
  if (!std::getline(*reader.in, reader.line)) return false;
  reader.bytes_read += reader.line.size() + 1;
  ++reader.line_number;
  if (reader.line_number == 1 && reader.line.rfind("\xEF\xBB\xBF", 0) == 0) {
    reader.line.erase(0, 3);
  }
  if (!reader.line.empty() && reader.line.back() == '\r') reader.line.pop_back();
  return true;
}

bool IsBlank(const std::string &line) {
  return line.find_first_not_of(" \t") == std::string::npos;
}

}  // namespace

bool ReadCsvRecord(CsvReader &reader, std::vector<std::string> &fields) {
  fields.clear();
  reader.error.clear();
  do {
    if (!NextLine(reader)) return false;
  } while (IsBlank(reader.line));
  reader.record_line = reader.line_number;

  std::string field;
  std::size_t i = 0;
  for (;;) {
    // At the start of a field.
    field.clear();
    while (i < reader.line.size() && reader.line[i] == ' ') ++i;
    if (i < reader.line.size() && reader.line[i] == '"') {
      ++i;
      for (;;) {
        const std::size_t quote = reader.line.find('"', i);
        if (quote == std::string::npos) {
          field.append(reader.line, i, std::string::npos);
          if (!NextLine(reader)) {
            fields.push_back(field);
            reader.error = "a quoted field is never closed";
            return true;
          }
          field.push_back('\n');
          i = 0;
          continue;
        }
        field.append(reader.line, i, quote - i);
        i = quote + 1;
        if (i < reader.line.size() && reader.line[i] == '"') {
          field.push_back('"');
          ++i;
          continue;
        }
        break;
      }
      while (i < reader.line.size() && reader.line[i] == ' ') ++i;
      if (i < reader.line.size() && reader.line[i] != ',') {
        reader.error = "text after the closing quote of a field";
        const std::size_t comma = reader.line.find(',', i);
        i = comma == std::string::npos ? reader.line.size() : comma;
      }
    } else {
      const std::size_t comma = reader.line.find(',', i);
      const std::size_t end = comma == std::string::npos ? reader.line.size() : comma;
      field.assign(reader.line, i, end - i);
      i = end;
    }
    fields.push_back(field);
    if (i >= reader.line.size()) return true;
    ++i;  // the comma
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

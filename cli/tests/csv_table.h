// A CSV text read whole into its header and rows, for tests that check what
// the tool wrote.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "csv_reader.h"

struct CsvTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Reads the first record as the header and every further record as a row,
// with the tool's own reader.
inline CsvTable ReadCsv(const std::string &text) {
  std::istringstream in(text);
  CsvReader reader(in);
  CsvTable table;
  std::vector<std::string> fields;
  if (ReadCsvRecord(reader, fields)) table.header = fields;
  while (ReadCsvRecord(reader, fields)) table.rows.push_back(fields);
  return table;
}

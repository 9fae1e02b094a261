// Streaming CSV reading and writing: one record at a time, with the line on
// which each record starts, so that a file of any length runs in constant
// memory and every complaint can name its line.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// Reading state over one input stream. Fields are split at commas; a field
// in double quotes may hold commas, doubled quotes and line breaks. Blank
// lines are skipped, a leading UTF-8 byte-order mark and CR line ends are
// dropped.
struct CsvReader {
  explicit CsvReader(std::istream &input) : in(&input) {}
  std::istream *in;
  std::string line;             // the physical line being split
  int64_t line_number = 0;      // physical lines read so far
  int64_t record_line = 0;      // line on which the last record started
  uint64_t bytes_read = 0;      // for progress over a file of known size
  std::string error;            // why the last record could not be split
};

// Reads the next record into `fields`. Returns false at the end of input.
// A record that cannot be split (text after a closing quote, a quote never
// closed) returns true with `reader.error` set and `fields` as far as read;
// reading goes on with the next line.
bool ReadCsvRecord(CsvReader &reader, std::vector<std::string> &fields);

// Appends `field` to `out`, quoted when it holds a comma, a quote, a line
// break or leading or trailing blanks.
void AppendCsvField(std::string &out, std::string_view field);

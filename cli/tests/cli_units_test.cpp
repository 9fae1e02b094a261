// Tests of the command-line tool's readers and writers: cell values, ISO
// dates, inline arrays, CSV records, and the binding of registered names to
// the exported functions.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cell_values.h"
#include "csv_reader.h"
#include "invoke.h"
#include "registry.h"
#include "result_text.h"

namespace {

// Feeds short literal texts to the readers and formatters and compares the outcome with worked
// results, many of them in tables walked by one loop. ASSERT guards a value that later lines
// dereference or index, while EXPECT lets the remaining checks run on. Two pairs of readers are
// held to each other instead of to fixed answers: ReadPlainCell to ReadCell, and TakeCsvRecord
// with SplitCsvLine to ReadCsvRecord. A CsvReader carries line numbers, delimiter, line end and
// error from call to call, so records are read in order and its fields are looked at right after
// the call that set them. Each test builds its own readers and shares nothing with the others.
TEST(CellValues, NumbersAndDatesAsACellHoldsThem) {
  struct Case {
    const char *text;
    double value;
  };
  // Blank text reads as 0 and is no error. Serials count 1900-01-01 as 1 and keep the
  // spreadsheet's 1900-02-29 as day 60, a day the real calendar lacks, so 1900-03-01 is 61 and not
  // 60; later dates depend on that extra day.
  const Case cases[] = {
      {"105", 105},           {" -0.5 ", -0.5},      {"+2", 2},
      {"1e-3", 0.001},        {"", 0},               {"   ", 0},
      {"2000-03-15", 36600},  {"1900-01-01", 1},     {"1900-02-28", 59},
      {"1900-02-29", 60},     {"1900-03-01", 61},    {"2024-02-29", 45351},
  };
  for (const Case &c : cases) {
    const CellRead read = ReadCell(c.text);
    ASSERT_TRUE(read.value.has_value()) << c.text << ": " << read.error;
    EXPECT_EQ(*read.value, c.value) << c.text;
  }
}

TEST(CellValues, TextThatIsNeitherIsRefusedWithItsReason) {
  struct Case {
    const char *text;
    const char *error;
  };
  // The reason depends on the shape of the text: dashed dates such as 2024-1-5 are "bad date",
  // while 15/03/2000, with no layout given, is "not a number". Words such as nan and inf are
  // refused, and so is 1e999, which would overflow a double.
  const Case cases[] = {
      {"five", "not a number \"five\""},  {"1,5", "not a number"},
      {"nan", "not a number"},            {"inf", "not a number"},
      {"1e999", "not a number"},          {"++1", "not a number"},
      {"0x10", "not a number"},           {"5%", "not a number"},
      {"2023-02-29", "bad date"},         {"2024-04-31", "bad date"},
      {"2024-13-01", "bad date"},         {"2024-00-10", "bad date"},
      {"1899-12-31", "bad date"},         {"2024-1-5", "bad date"},
      {"2024-01-05x", "bad date"},        {"15/03/2000", "not a number"},
  };
  for (const Case &c : cases) {
    const CellRead read = ReadCell(c.text);
    EXPECT_FALSE(read.value.has_value()) << c.text;
    // Looks for the reason anywhere in the message, so a case may give just the part that matters
    // and leave out the quoted text.
    EXPECT_NE(read.error.find(c.error), std::string::npos) << c.text << ": " << read.error;
  }
}

// The batch reads cells through ReadPlainCell first: whatever it decides
// must be ReadCell's value, bit for bit, under every way of reading, and it
// must leave to ReadCell every text that ReadCell refuses.
TEST(CellValues, PlainCellsReadAsReadCellReadsThem) {
  // Picked for the edges of number reading: 9007199254740993 is 2^53 + 1, which a double cannot
  // hold, 12345678901234567890 is too large for a signed 64-bit integer, and 2958465 and 2958466
  // lie on either side of the last day a date argument takes.
  const char *const texts[] = {
      "", "0", "-0", "105", "99.167", "+2", "++2", "+", "-", ".", "5.", ".5", "-.5", "007",
      "1e-3", "1E5", "12345678901234567", "1234567890123456789", "12345678901234567890",
      "0.00000000000000000000001", "9007199254740993", "2958465", "2958466", "20000315",
      "+20000315", " 5", "5 ", "\t5", "5\r", "2000-03-15", "2000-02-30", "1899-12-31",
      "2000-3-15", "2000-03-15x", "+2000-03-15", "-2000-03-15", "15/03/2000", "2000/03/15",
      "nan", "inf", "-inf", "1e999", "0x10", "five", "1,5", "12-34-5678",
  };
  // The same text can change meaning with the reading: 20000315 is a plain number with no layout,
  // a date under %Y%m%d, and refused in a date argument that has no layout.
  const CellReading readings[] = {{"", false}, {"", true}, {"%d/%m/%Y", false},
                                  {"%d/%m/%Y", true}, {"%Y%m%d", true}, {"%Y-%m-%d", true}};
  for (const CellReading &how : readings) {
    for (const char *text : texts) {
      SCOPED_TRACE(std::string(text) + " with \"" + how.date_format + "\"" +
                   (how.date_argument ? " in a date argument" : ""));
      double value = -1.0;
      // False means that the plain reader leaves the text alone, whatever the reason, so there is
      // no value to compare.
      if (!ReadPlainCell(text, how, value)) continue;  // ReadCell decides
      const CellRead read = ReadCell(text, how);
      ASSERT_TRUE(read.value.has_value()) << read.error;
      // Compares bytes because == takes -0.0 and 0.0 for equal, and the text "-0" must give the
      // same sign bit both ways.
      EXPECT_EQ(std::memcmp(&value, &*read.value, sizeof value), 0) << value << " " << *read.value;
    }
  }
}

// Serials of 0 or below have no date and give nullopt, which differs from a number that is shown
// as text because it carries a time of day.
TEST(CellValues, SerialsShowAsIsoDates) {
  EXPECT_EQ(SerialToIsoDate(36600), "2000-03-15");
  EXPECT_EQ(SerialToIsoDate(60), "1900-02-29");
  EXPECT_EQ(SerialToIsoDate(61), "1900-03-01");
  EXPECT_EQ(SerialToIsoDate(1), "1900-01-01");
  EXPECT_EQ(SerialToIsoDate(0), std::nullopt);
  EXPECT_EQ(SerialToIsoDate(-36600), std::nullopt);
  // A time of day is kept by showing the number itself.
  EXPECT_EQ(SerialToIsoDate(36600.5), "36600.5");
  // Starts just after the 1900-02-29 oddity and runs into 2119, so the round trip crosses both
  // 2000, a leap year, and 2100, which is not one. The step of 7 keeps the loop short while it
  // still lands on varying days of the month.
  for (double serial = 61; serial < 80000; serial += 7) {
    const auto iso = SerialToIsoDate(serial);
    ASSERT_TRUE(iso);
    ASSERT_EQ(ParseIsoDate(*iso), serial) << *iso;
  }
}

// A decimals argument of -1 asks for text that reads back to the same double, which is why 0.1 +
// 0.2 shows all its digits; 0 or more asks for that many places. Negative zero loses its sign in
// both forms.
TEST(CellValues, NumbersShowExactlyOrWithFixedDecimals) {
  EXPECT_EQ(FormatNumber(182.0, -1), "182");
  EXPECT_EQ(FormatNumber(-0.0, -1), "0");
  EXPECT_EQ(FormatNumber(-0.0, 2), "0.00");
  EXPECT_EQ(FormatNumber(0.1 + 0.2, -1), "0.30000000000000004");
  EXPECT_EQ(FormatNumber(104.845134, 3), "104.845");
  const double tricky = 104.84513452337708;
  EXPECT_EQ(ParseNumber(FormatNumber(tricky, -1)), tricky);
}

// The first argument selects how the value is shown. Types 18 and 26 are dates: ISO text by
// default, the bare serial when the style's first member is true, and no text for a date of 0.
// Fixed decimals touch neither dates nor types 25 and 27, so 11 stays "11", while type 7 turns
// 104.5 into "104.500000".
TEST(CellValues, ResultCellsShowDatesAndCounts) {
  const ResultStyle iso{}, serial{true, -1}, fixed{false, 6};
  EXPECT_EQ(ResultCellText(18, 36509, iso), "1999-12-15");
  EXPECT_EQ(ResultCellText(18, 0, iso), std::nullopt);
  EXPECT_EQ(ResultCellText(26, 38518, serial), "38518");
  EXPECT_EQ(ResultCellText(26, 38518, {true, 6}), "38518");
  EXPECT_EQ(ResultCellText(25, 11, fixed), "11");
  EXPECT_EQ(ResultCellText(27, 519, fixed), "519");
  EXPECT_EQ(ResultCellText(7, 104.5, fixed), "104.500000");
}

TEST(InlineArrays, RowsAndCells) {
  // Commas part cells and semicolons part rows, and the values are stored row by row. Cells may be
  // dates: 2001-03-15 is 365 days after 36600, hence 36965.
  const BlockRead two = ReadInlineArray("[36600,105;2001-03-15,105]");
  ASSERT_TRUE(two.block) << two.error;
  EXPECT_EQ(two.block->rows, 2u);
  EXPECT_EQ(two.block->columns, 2u);
  EXPECT_EQ(two.block->values, (std::vector<double>{36600, 105, 36965, 105}));

  // A blank cell between commas keeps its place and counts as 0; dropping it would shift the cells
  // after it.
  const BlockRead blanks = ReadInlineArray("[ 1 , ,3]");
  ASSERT_TRUE(blanks.block) << blanks.error;
  EXPECT_EQ(blanks.block->values, (std::vector<double>{1, 0, 3}));

  const BlockRead column = ReadInlineArray("[1;2;3]");
  ASSERT_TRUE(column.block);
  EXPECT_EQ(column.block->rows, 3u);
  EXPECT_EQ(column.block->columns, 1u);

  // In order: no cells, rows of unequal length, a cell that is not a number, no brackets, and a
  // bracket left open.
  for (const char *bad : {"[]", "[1,2;3]", "[1,x]", "1,2", "[1,2"}) {
    EXPECT_FALSE(ReadInlineArray(bad).block) << bad;
  }
  EXPECT_NE(ReadInlineArray("[1,2;3]").error.find("row 2 of the array has 1 cells"),
            std::string::npos);
}

TEST(InlineArrays, ArrayArgumentsTakeOneValueAsOneCell) {
  const BlockRead one = ReadArrayArgument("-36600");
  ASSERT_TRUE(one.block);
  EXPECT_EQ(one.block->rows, 1u);
  EXPECT_EQ(one.block->values, std::vector<double>{-36600});
  // With three columns, the last cell of the second row is at 1 * 3 + 2 = 5, which the check on
  // array[5] relies on.
  const FpArrayPtr array = MakeFpArray(*ReadInlineArray("[1,2,3;4,5,6]").block);
  EXPECT_EQ(array->rows, 2);
  EXPECT_EQ(array->columns, 3);
  EXPECT_EQ(array->array[5], 6.0);
  // Pins the memory layout: the doubles begin eight bytes into the block that holds rows and
  // columns. A change of the header's types or padding would move the cells for code that reads
  // the block by its layout.
  EXPECT_EQ(reinterpret_cast<const char *>(&array->array[0]) -
                reinterpret_cast<const char *>(array.get()),
            8);
}

struct Record {
  int64_t line;
  std::vector<std::string> fields;
  std::string error;
};

// Gathers every record until the reader gives no more. The one fields vector is refilled by each
// read, so its contents are copied into the result, together with the line and error that belong
// to that record.
std::vector<Record> ReadAll(const std::string &text) {
  std::istringstream in(text);
  CsvReader reader(in);
  std::vector<Record> out;
  std::vector<std::string> fields;
  while (ReadCsvRecord(reader, fields)) out.push_back({reader.record_line, fields, reader.error});
  return out;
}

TEST(CsvRecords, QuotesBlankLinesAndLineEnds) {
  const auto records = ReadAll(
      "\xEF\xBB\xBFID,NOTE\r\n"
      "1,plain\r\n"
      "\n"
      "2,\"with, comma\"\n"
      "3,\"say \"\"hi\"\"\"\n"
      "4,\"two\nlines\"\n"
      "5,\n"
      "6, \"spaced\" \n");
  ASSERT_EQ(records.size(), 7u);
  const std::vector<Record> want = {
      {1, {"ID", "NOTE"}, ""},           {2, {"1", "plain"}, ""},
      {4, {"2", "with, comma"}, ""},     {5, {"3", "say \"hi\""}, ""},
      {6, {"4", "two\nlines"}, ""},      {8, {"5", ""}, ""},
      {9, {"6", "spaced"}, ""},
  };
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(records[i].line, want[i].line) << i;
    EXPECT_EQ(records[i].fields, want[i].fields) << i;
    EXPECT_EQ(records[i].error, "") << i;
  }
}

// What a reader gives for each record, read either way.
struct TakenRecord {
  int64_t line, end_line;
  std::vector<std::string> fields;
  std::string error;
  // A fatal record, such as one with an unclosed quote, is still handed out, but the next read
  // gives nothing. The failed flag is looked at once reading has stopped, as it does on mixed line
  // ends.
  bool fatal, failed;
  // Lets whole vectors of records be compared with one ASSERT_EQ, so a member added later is
  // compared too.
  bool operator==(const TakenRecord &) const = default;
};

std::vector<TakenRecord> ReadEveryRecord(const std::string &text, char delimiter) {
  std::istringstream in(text);
  CsvReader reader(in, delimiter);
  std::vector<TakenRecord> out;
  std::vector<std::string> fields;
  while (ReadCsvRecord(reader, fields)) {
    out.push_back({reader.record_line, reader.record_end_line, fields, reader.error, reader.fatal,
                   reader.failed});
  }
  // One closing entry without fields keeps the reader's state after the last call, so the two ways
  // of reading must also agree on the line count and on how the text ended.
  out.push_back({reader.record_line, reader.Lines(), {}, reader.error, reader.fatal, reader.failed});
  return out;
}

// The same records taken for splitting elsewhere: plain lines split by
// SplitCsvLine, the others as the reader split them.
std::vector<TakenRecord> TakeEveryRecord(const std::string &text, char delimiter) {
  // Each round clears the store, takes one record and rebuilds its fields. When line is true the
  // record is still unsplit text in records.bytes with count fields; otherwise the reader has
  // split it and the fields come from records.spans.
  std::istringstream in(text);
  CsvReader reader(in, delimiter);
  std::vector<TakenRecord> out;
  CsvRecords records;
  bool line = false;
  std::size_t count = 0;
  for (;;) {
    // Without this the bytes and spans of earlier records would still be there, and the code below
    // treats the whole store as one record.
    records.Clear();
    if (!TakeCsvRecord(reader, records, line, count)) break;
    TakenRecord r{reader.record_line, reader.record_end_line, {}, reader.error, reader.fatal,
                  reader.failed};
    if (line) {
      std::vector<std::string_view> views(count);
      // Takes the delimiter from the reader, not from the parameter: when '\0' is passed, the
      // reader works out the real one from the first line. The views array must already have room
      // for count fields.
      SplitCsvLine(records.bytes, reader.delimiter, count, views.data());
      // The views own no bytes, so each field is copied into a string before the store is cleared
      // for the next record.
      for (std::string_view v : views) r.fields.emplace_back(v);
    } else {
      for (std::size_t k = 0; k < records.spans.size(); ++k) r.fields.emplace_back(records.Field(k));
    }
    out.push_back(r);
  }
  out.push_back({reader.record_line, reader.Lines(), {}, reader.error, reader.fatal, reader.failed});
  return out;
}

// Finding records and splitting them apart gives what reading them whole
// gives: fields, lines, errors and the end, for every delimiter and line
// end, lines shorter and longer than the sixteen bytes looked at a time,
// blanks before and after fields, blank lines, quotes and stray CRs, and
// many random texts of the bytes that matter.
TEST(CsvRecords, RecordsTakenForSplittingAreTheRecordsRead) {
  // The long digits give fields of 15 and 16 bytes, just under and right at the block size, and
  // the row of commas fills whole blocks with delimiters. The last text ends inside an open quote.
  std::vector<std::string> texts = {
      "a,b\n1,2\n",
      "a,b\r\n1,2\r\n,\r\n",
      "a;b;c\n 1; 2 ;3 \n\n  \n;;\n",
      "a\tb\n1\t \t2\n\t\n",
      "x,y\n0123456789abcde,f\n0123456789abcdef,0123456789abcdef,0123456789abcde\n",
      "x,y\n,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n   ,   ,   ,   ,   ,   ,  x\n",
      "x,y\n\"q\",1\n1,\"a\nb\"\n2,a\rb\n3,4",
      "x\ry\rz\r",
      "x,y\r\n1,2\n3,4\r\n",
      "x,y\n1,\"never closed\n2,3\n",
  };
  // The seed is fixed and the output of mt19937 is set by the C++ standard, so a failing text
  // comes up again on the next run.
  std::mt19937 random(20270102);
  // LF and comma are repeated to make them likelier: of twelve characters, three are commas and
  // two are LF, so the texts break into many short records.
  const std::string alphabet = "ab ,;\t\"\r\n\n,,";
  for (int t = 0; t < 3000; ++t) {
    // A clean header settles the line end as LF and, for the '\0' delimiter, the comma before the
    // random bytes start.
    std::string text = "h1,h2,h3\n";
    const int length = int(random() % 200);
    for (int i = 0; i < length; ++i) text.push_back(alphabet[random() % alphabet.size()]);
    texts.push_back(text);
  }
  // Wide rows of short fields, most of them plain lines, many fields in
  // each sixteen bytes.
  const std::string field_bytes = "ab  1";
  for (int t = 0; t < 300; ++t) {
    std::string text = "h1,h2\n";
    for (int row = 0; row < 5; ++row) {
      const int fields = 1 + int(random() % 60);
      for (int f = 0; f < fields; ++f) {
        // About one separator in ten is a semicolon, which is text to a reader set to commas and
        // the sole delimiter to one set to semicolons.
        if (f > 0) text.push_back(random() % 10 == 0 ? ';' : ',');
        const int length = int(random() % 4);
        for (int i = 0; i < length; ++i) text.push_back(field_bytes[random() % field_bytes.size()]);
      }
      // Roughly one row in fifty gets a quote at its end, so plain lines are mixed with some that
      // may need the reader's own splitting.
      if (random() % 50 == 0) text.push_back('"');
      text += random() % 4 == 0 ? "\r\n" : "\n";
    }
    texts.push_back(text);
  }
  for (const std::string &text : texts) {
    // '\0' asks the reader to find the delimiter itself; the other three are used as given, even
    // where the text does not contain them.
    for (char delimiter : {',', ';', '\t', '\0'}) {
      ASSERT_EQ(TakeEveryRecord(text, delimiter), ReadEveryRecord(text, delimiter))
          << "delimiter " << int(delimiter) << " in " << testing::PrintToString(text);
    }
  }
}

TEST(CsvRecords, BrokenQuotingIsReported) {
  // Text after a closing quote spoils one record; a quote never closed ends
  // the file, since every later line would be swallowed into one field.
  std::istringstream in("\"a\"b,c\nnext,row\n\"never closed,x\nmore\n");
  CsvReader reader(in);
  std::vector<std::string> fields;
  ASSERT_TRUE(ReadCsvRecord(reader, fields));
  EXPECT_EQ(reader.error, "text after the closing quote of a field");
  EXPECT_FALSE(reader.fatal);
  // The stray b is dropped, yet the comma after it still parts the fields, so the rest of the
  // record and the next line are read as usual.
  EXPECT_EQ(fields, (std::vector<std::string>{"a", "c"}));
  ASSERT_TRUE(ReadCsvRecord(reader, fields));
  EXPECT_EQ(fields, (std::vector<std::string>{"next", "row"}));
  // The error belongs to one record and has to be empty again after a good one.
  EXPECT_EQ(reader.error, "");
  ASSERT_TRUE(ReadCsvRecord(reader, fields));
  EXPECT_EQ(reader.record_line, 3);
  EXPECT_EQ(reader.error, "a quoted field opened on line 3 is never closed");
  EXPECT_TRUE(reader.fatal);
  EXPECT_EQ(reader.Lines(), 4);
  EXPECT_FALSE(ReadCsvRecord(reader, fields));
}

// The first break fixes the rule for the whole text. After LF, a CR inside a line is plain text;
// after CR LF, a lone LF also ends a line; after CR alone, an LF outside quotes stops the reading.
// A quoted CR in a CR file becomes LF in the field.
TEST(CsvRecords, LineEndsAreTakenFromTheFirstBreak) {
  struct Case {
    const char *label;
    std::string text;
    LineEnd end;
    std::vector<std::vector<std::string>> records;
    std::string error = "";  // why the reading failed, with the line it names
  };
  const std::string mixed = "ends in CR LF or LF, but line 1 ends in CR alone";
  const std::vector<Case> cases = {
      {"LF", "a,b\n1,2\n", LineEnd::kLf, {{"a", "b"}, {"1", "2"}}},
      {"CR LF, a lone LF too", "a,b\r\n1,2\n3,4\r\n", LineEnd::kCrLf,
       {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"CR alone, no break at the end", "a,b\r1,2\r3,4", LineEnd::kCr,
       {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"a CR inside a line of an LF file is text", "a,b\n1\r2,3\n", LineEnd::kLf,
       {{"a", "b"}, {"1\r2", "3"}}},
      {"a quoted break in a CR file is kept as LF", "a\r\"x\ry\",2\r", LineEnd::kCr,
       {{"a"}, {"x\ny", "2"}}},
      // Read as CR lines, each ID would start with the LF; read as LF
      // lines, the header would swallow the first row.
      {"a CR header with CR LF rows is refused at the first LF", "a,b\r1,2\r\n3,4\r\n",
       LineEnd::kCr, {{"a", "b"}, {"1", "2"}}, "2: line 2 " + mixed},
      {"a CR header with LF rows", "a,b\r1,2\n3,4\n", LineEnd::kCr, {{"a", "b"}},
       "2: line 2 " + mixed},
      {"an LF inside a line of a CR file", "a,b\r1\n2,3\r", LineEnd::kCr, {{"a", "b"}},
       "2: line 2 " + mixed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    std::istringstream in(c.text);
    CsvReader reader(in);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    while (ReadCsvRecord(reader, fields)) records.push_back(fields);
    EXPECT_EQ(reader.line_end, c.end);
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(reader.failed, !c.error.empty());
    if (reader.failed) {
      // rfind with position 0 can match just at the start, so this tests a prefix and the message
      // may go on after the expected part.
      EXPECT_EQ(fmt::format("{}: {}", reader.record_line, reader.error).rfind(c.error, 0), 0u)
          << reader.error;
    }
  }
}

TEST(CsvRecords, RecordsThatSpanLinesKeepBothLineNumbers) {
  std::istringstream in("h\n\"one\ntwo\nthree\",x\nnext\n");
  CsvReader reader(in);
  std::vector<std::string> fields;
  ASSERT_TRUE(ReadCsvRecord(reader, fields));
  ASSERT_TRUE(ReadCsvRecord(reader, fields));
  EXPECT_EQ(reader.record_line, 2);
  EXPECT_EQ(reader.record_end_line, 4);
  EXPECT_EQ(fields, (std::vector<std::string>{"one\ntwo\nthree", "x"}));
  ASSERT_TRUE(ReadCsvRecord(reader, fields));
  EXPECT_EQ(reader.record_line, 5);
  EXPECT_EQ(reader.record_end_line, 5);
  EXPECT_EQ(reader.Lines(), 5);
}

TEST(CsvRecords, ARecordOverTheCapEndsTheFile) {
  // Quoted or not, a record may not outgrow the cap; what follows it is
  // never read, so a file without line breaks costs no more memory.
  for (const std::string &text : {std::string("a,b\n12345678901,x\nc,d\n"),
                                  std::string("a,b\n\"1234\n5678901\",x\nc,d\n")}) {
    std::istringstream in(text);
    CsvReader reader(in);
    // Set before the first read. The header fits within 10 bytes; in the second record the first
    // field alone has 11 bytes unquoted, or 12 between the quotes with its line break.
    reader.max_record_bytes = 10;
    std::vector<std::string> fields;
    ASSERT_TRUE(ReadCsvRecord(reader, fields));
    EXPECT_FALSE(reader.fatal);
    ASSERT_TRUE(ReadCsvRecord(reader, fields));
    EXPECT_TRUE(reader.fatal);
    // The number is that of the line where the record starts, even when the quoted text has
    // already passed a break.
    EXPECT_EQ(reader.record_line, 2);
    EXPECT_NE(reader.error.find("a record longer than 10 bytes"), std::string::npos);
    EXPECT_FALSE(ReadCsvRecord(reader, fields));
  }
}

TEST(CsvRecords, DelimiterIsToldFromTheFirstLine) {
  struct Case {
    const char *text;
    char delimiter;
  };
  // Delimiters inside quotes do not count, so "x;y;z",b gives a comma. A tie, as in a;b,c, and a
  // line with no delimiter also give a comma, and the commas on a second line have no say.
  const Case cases[] = {
      {"a,b,c\n", ','},           {"a;b;c\n", ';'},   {"a\tb\tc\n", '\t'},
      {"a\n", ','},               {"a;b,c\n", ','},   {"\"x;y;z\",b\n", ','},
      {"a;\"x,y,z\";c\n", ';'},  {"a;b\n1,2,3,4\n", ';'},
  };
  for (const Case &c : cases) {
    std::istringstream in(c.text);
    CsvReader reader(in, '\0');
    std::vector<std::string> fields;
    ASSERT_TRUE(ReadCsvRecord(reader, fields)) << c.text;
    EXPECT_EQ(reader.delimiter, c.delimiter) << c.text;
  }
}

TEST(CellValues, DatesInAGivenLayout) {
  struct Case {
    const char *text;
    const char *format;
    double serial;  // 0: refused
  };
  // ISO dates are accepted beside the given layout, and day and month may have one digit. Other
  // separators than the layout's, a two-digit year, text left over and days that do not exist are
  // refused.
  const Case cases[] = {
      {"15/03/2000", "%d/%m/%Y", 36600}, {"5/3/2000", "%d/%m/%Y", 36590},
      {"03/15/2000", "%m/%d/%Y", 36600}, {"20000315", "%Y%m%d", 36600},
      {"15.03.2000", "%d.%m.%Y", 36600}, {"2000-03-15", "%d/%m/%Y", 36600},
      {"31/04/2000", "%d/%m/%Y", 0},     {"15/03/00", "%d/%m/%Y", 0},
      {"15/03/2000x", "%d/%m/%Y", 0},    {"15-03-2000", "%d/%m/%Y", 0},
      {"29/02/1900", "%d/%m/%Y", 60},    {"100%/03/2000", "%d%%/%m/%Y", 0},
  };
  for (const Case &c : cases) {
    CellReading how;
    how.date_format = c.format;
    how.date_argument = true;
    const CellRead read = ReadCell(c.text, how);
    if (c.serial == 0) {
      EXPECT_FALSE(read.value.has_value()) << c.text << " as " << c.format;
    } else {
      EXPECT_EQ(read.value, c.serial) << c.text << " as " << c.format << ": " << read.error;
    }
  }
  // Without a layout, a date argument takes serial numbers up to the sheet's
  // last day, and no further.
  struct Serial {
    const char *text;
    bool read;
    const char *error;
  };
  // The limit is 2958465, which is 9999-12-31; a fraction of a day is allowed below it. Eight bare
  // digits that spell a date get a hint with the ISO form, but 20000315.0 gets just the plain
  // limit message.
  const Serial serials[] = {
      {"2958465", true, ""},
      {"36600.5", true, ""},
      {"2958466", false, "after the last serial day number"},
      {"20000315", false, "for a date written YYYYMMDD give 2000-03-15"},
      {"20000315.0", false, "after the last serial day number"},
  };
  for (const Serial &c : serials) {
    CellReading date;
    date.date_argument = true;
    const CellRead read = ReadCell(c.text, date);
    EXPECT_EQ(read.value.has_value(), c.read) << c.text;
    // For the accepted serials the expected text is empty, which find matches in any string, so
    // one check serves both kinds of case.
    EXPECT_NE(read.error.find(c.error), std::string::npos) << c.text << ": " << read.error;
    // The limit belongs to date arguments: read without that flag, even 20000315 is an ordinary
    // number.
    EXPECT_EQ(ReadCell(c.text).value, ParseNumber(c.text)) << "a plain number argument";
  }
  // CheckDateFormat returns its complaint, and empty text means the layout can be used. These lack
  // a year, use the two-digit %y, or end in a lone percent sign.
  for (const char *bad : {"%d/%m", "%d/%m/%y", "%Y%m%d%"}) {
    EXPECT_FALSE(CheckDateFormat(bad).empty()) << bad;
  }
  EXPECT_TRUE(CheckDateFormat("%d.%m.%Y").empty());
}

TEST(CsvRecords, FieldsAreQuotedOnlyWhenNeeded) {
  const std::pair<const char *, const char *> cases[] = {
      {"plain", "plain"},     {"a,b", "\"a,b\""},   {"say \"x\"", "\"say \"\"x\"\"\""},
      {"two\nlines", "\"two\nlines\""}, {" lead", "\" lead\""}, {"", ""},
  };
  for (const auto &[field, written] : cases) {
    std::string out;
    AppendCsvField(out, field);
    EXPECT_EQ(out, written);
    // The second field keeps the line from being blank. An empty field alone would write an empty
    // line, which the reader skips, and at(0) would throw.
    EXPECT_EQ(ReadAll(out + ",end\n").at(0).fields.at(0), field) << "round trip of " << written;
  }
}

TEST(Registry, EveryRegisteredFunctionIsBoundToItsExport) {
  // The count is pinned, so adding or removing a registered function means changing this number as
  // well.
  ASSERT_EQ(RegisteredFunctions().size(), 11u);
  for (const FunctionInfo &info : RegisteredFunctions()) {
    SCOPED_TRACE(info.name);
    EXPECT_EQ(PrototypeLetters(info.name), info.type_text);
    // The type text has one letter more than there are arguments, for the result.
    EXPECT_EQ(info.arguments.size() + 1, info.type_text.size());
    EXPECT_FALSE(info.category.empty());
    EXPECT_FALSE(info.help.empty());
  }
}

// Lookup ignores case, and for arguments also the blanks around the name, but it needs the whole
// name: KVB_YC_C, a mere beginning of KVB_YC_CF, finds nothing. An unknown function gives nullptr
// and an unknown argument gives -1, so callers must test for these before using the result.
TEST(Registry, NamesAndArgumentsMatchWithoutRegardToCase) {
  const FunctionInfo *cf = FindFunction("kvb_yc_cf");
  ASSERT_NE(cf, nullptr);
  EXPECT_EQ(cf->name, "KVB_YC_CF");
  EXPECT_EQ(FindFunction("KVB_YC_C"), nullptr);
  EXPECT_EQ(FindArgument(*cf, " value date "), 4);
  EXPECT_EQ(cf->arguments[3], "Time&CF Array");
  const FunctionInfo *batch = FindFunction("KVB_YC_OMN2_RANGE");
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(FindArgument(*batch, "frn_margin"), 19);
  EXPECT_EQ(FindArgument(*batch, "RET_TYPE"), -1);
  EXPECT_TRUE(ReturnsArray(*batch));
  EXPECT_EQ(ArgumentLetter(*batch, 0), 'I');
}

// Zero gives a bare OK without its number. A code that has no known message still shows the
// number, as 1795 does, so it can be looked up.
TEST(Registry, StatusTextNamesCodeCategoryAndMessage) {
  EXPECT_EQ(StatusText(0), "OK");
  EXPECT_EQ(StatusText(519), "519 Data: Bad MMKT DPA");
  EXPECT_EQ(StatusText(kUnreadableRowStatus), "1281 Interface: Invalid Parameter In Range");
  EXPECT_EQ(StatusText(1795), "1795 Unknown Error");
}

}  // namespace

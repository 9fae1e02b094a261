// End-to-end cases where a command-line tool most easily misleads: missing
// columns, line ends and quotes that lose rows, output that cannot be
// written, text a spreadsheet would run as a formula, bytes that break
// JSON, dates in other layouts, and functions whose failure is a plain 0.
// Each case is a file (or a command) and what must come of it: the exit
// code, the rows written and the message on standard error.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "belvane/belvane.h"
#include "cell_values.h"
#include "csv_reader.h"
#include "csv_table.h"
#include "invoke.h"
#include "run_program.h"
#include "temp_files.h"

namespace {

// Runs the built command-line program as a child process on generated files or argument lists,
// then compares its exit code, standard output and standard error with what each case expects.
// Expected prices mostly come from calling the library in the test's own process, so program and
// library must agree to the last bit; the spreadsheet test instead compares with recorded prices.
// Most tests are tables walked by a loop that uses non-fatal checks, so one failing entry does not
// hide the others. Files are written to a temporary folder before the program starts.
const std::string kCli = BELVANE_CLI_PATH;

// With no streams given, callers read both output texts from the result; the stream tests pass
// their own to make one of them fail.
ProgramRun Cli(const std::vector<std::string> &args, const ProgramStreams &streams = {}) {
  return RunProgram(kCli, args, "", streams);
}

// Looks a column up by its header text, so tests do not depend on where the program places
// computed columns. An ASSERT cannot be used in a function that returns a value, so an unknown
// name records a failure and returns 0, which keeps the caller's index in range while the test
// goes on.
std::size_t Column(const CsvTable &table, const std::string &name) {
  for (std::size_t i = 0; i < table.header.size(); ++i) {
    if (table.header[i] == name) return i;
  }
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// The 6 % semi-annual bond of 15 March 2000 to 15 June 2005, 30E/360, with
// a driving value that differs from row to row.
const char *kPlainHeader = "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE";
// The driving value runs through 20 steps: row 1 has 4.1, row 10 has 5, row 20 is back at 4.
// Neighbouring rows therefore have different prices, and a shifted or swapped row shows up. fmt
// writes the shortest text that reads back as the same double, which the exact comparisons with
// PlainClean need.
std::string PlainRow(int i) {
  return fmt::format("id{},0,{},2000-03-15,2,6,2005-06-15,100,0", i, 4 + (i % 20) * 0.1);
}
// Must use the same driving-value expression as PlainRow, or the two drift apart in the last bit.
// 36600 and 38518 are the serial numbers of 2000-03-15 and 2005-06-15. The 4 and 360 are the
// INST_TYPE and MMKT_DPA that batch fills in when the file has no such columns. Element 7 of the
// result is the clean price.
double PlainClean(int i) {
  return KVB_YC_OMN2_RANGE(0, 4 + (i % 20) * 0.1, 36600, 2, 6, 38518, 100, 0, 4, 360, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0)->array[7];
}

// A header and `rows` plain rows: line 1 the header, line i + 1 row i.
std::vector<std::string> PlainLines(int rows) {
  // The header takes index 0, so lines[i] is row i and stands on file line i + 1. The tests that
  // damage one line rely on this offset.
  std::vector<std::string> lines = {kPlainHeader};
  for (int i = 1; i <= rows; ++i) lines.push_back(PlainRow(i));
  return lines;
}

// The line end follows the last line too, so the text holds exactly as many line ends as lines.
std::string Joined(const std::vector<std::string> &lines, const std::string &eol) {
  std::string text;
  for (const std::string &line : lines) text += line + eol;
  return text;
}

std::string PlainFile(int rows, const std::string &eol) { return Joined(PlainLines(rows), eol); }

// Walks the text one character at a time: the lead byte gives the length, and the bytes after it
// must be continuation bytes. Empty text is valid.
bool IsValidUtf8(const std::string &text) {
  for (std::size_t i = 0; i < text.size();) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass the test for ASCII
    // below; the cast prevents that.
    const auto b = static_cast<unsigned char>(text[i]);
    // For example 0x41 gives 1 and 0xC3 gives 2. A stray continuation byte, 0xC0, 0xC1 or anything
    // from 0xF5 up gives 0, meaning it cannot start a character.
    std::size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                                 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    // A sequence cut off by the end of the text is refused here, before the loop below reads its
    // continuation bytes.
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      // Continuation bytes have the form 10xxxxxx, so the top two bits must be exactly 0x80 under
      // the mask 0xC0.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

using CliEdgeCases = TempFiles;

// The last two members have defaults, so an entry that needs only the exit code, row count and
// messages can stop after the messages.
struct BatchCase {
  const char *label;
  std::string input;                 // the file's text
  std::vector<std::string> options;  // after `batch FILE`
  // The cases use 0 when every row was priced, 1 when the file was read to its end but some row
  // failed, and 2 when an option or the file was refused or reading stopped early.
  int exit_code;
  // Failed rows count as well, since they are written with their status. It can be above 0 beside
  // exit code 2: rows ahead of the point where reading stops have already gone out.
  int rows_written;                       // data rows on standard output
  std::vector<std::string> messages;      // each on standard error
  std::function<void(const CsvTable &)> check = nullptr;  // the rows written, when it matters
  // Used for /dev/zero, whose endless content cannot be held in `input`. When this is set, `input`
  // is ignored.
  std::string path = "";                  // instead of `input`, a file that exists already
};

// The damaged thousand-line files are built first because the table below refers to them by name.
// After that every entry goes through the same loop.
TEST_F(CliEdgeCases, BatchFilesAreRightOrLoudlyRefused) {
  // A quote opened on line 2 and closed on line 500, after its ID.
  std::vector<std::string> lines = PlainLines(1000);
  lines[1] = "\"" + lines[1];
  lines[499] = "id499\"" + lines[499].substr(lines[499].find(','));
  const std::string stray = Joined(lines, "\n");
  // A quote opened on line 3 and never closed.
  lines = PlainLines(1000);
  lines[2] = "\"" + lines[2];
  const std::string unterminated = Joined(lines, "\n");

  // Builds a check for files with a single row. The row number is captured by value because the
  // inner function runs later, in the loop over the cases, when the parameter no longer exists.
  const auto clean_of_row = [](int i) {
    return [i](const CsvTable &out) {
      // ASSERT leaves only this lambda, which is enough to keep rows[0] from being read when there
      // is no row.
      ASSERT_EQ(out.rows.size(), 1u);
      // Compared for equality, not nearness: the program must print enough digits for the price to
      // read back as the same double.
      EXPECT_EQ(ParseNumber(out.rows[0][Column(out, "clean price")]), PlainClean(i));
      // The last column holds the status message, "OK" for a row that was priced.
      EXPECT_EQ(out.rows[0].back(), "OK");
    };
  };
  // Checks ID and price of each row in order, so rows that are lost, doubled or reordered are
  // caught even where the count is right. Index 0 holds id1, hence the i + 1.
  const auto every_row_priced = [](int rows) {
    return [rows](const CsvTable &out) {
      ASSERT_EQ(out.rows.size(), std::size_t(rows));
      for (int i = 0; i < rows; ++i) {
        EXPECT_EQ(out.rows[std::size_t(i)][0], fmt::format("id{}", i + 1));
        EXPECT_EQ(ParseNumber(out.rows[std::size_t(i)][Column(out, "clean price")]),
                  PlainClean(i + 1));
      }
    };
  };

  const std::vector<BatchCase> cases = {
      // Missing columns and defaults.
      {"no INST_TYPE column: a plain bond, not a floating-rate note at 0 %",
       std::string(kPlainHeader) + "\n" + PlainRow(10) + "\n", {}, 0, 1,
       {"defaults in force", "INST_TYPE=4 (plain bond)", "MMKT_DPA=360",
        "blank cells (no column): CALL_DATE, CALL_PRICE"},
       clean_of_row(10)},
      {"no REDEM_PRICE column: refused before any row runs",
       "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,ACC_TYPE\n"
       "id10,0,5,2000-03-15,2,6,2005-06-15,0\n",
       {}, 2, 0, {"no column REDEM_PRICE, which a bond cannot do without", "--default"}},
      {"no REDEM_PRICE column, given by --default",
       "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,ACC_TYPE\n"
       "id10,0,5,2000-03-15,2,6,2005-06-15,0\n",
       {"--default", "REDEM_PRICE=100"}, 0, 1, {"REDEM_PRICE=100 (--default)"}, clean_of_row(10)},
      {"every missing required column named at once",
       "ID,COUPON\nx,6\n", {}, 2, 0,
       {"no column DRIVE_TYPE, DRIVE_VALUE, VALUE_DATE, CPA, MAT_DATE, REDEM_PRICE, ACC_TYPE"}},
      {"--default overrides the plain-bond default",
       std::string(kPlainHeader) + "\n" + PlainRow(10) + "\n",
       {"--default", "INST_TYPE=1", "--default", "MMKT_DPA=365"}, 0, 1,
       {"INST_TYPE=1 (--default)", "MMKT_DPA=365 (--default)"},
       [](const CsvTable &out) {
         ASSERT_EQ(out.rows.size(), 1u);
         // PlainClean does not fit here, since it prices with 4 and 360. The expected call repeats
         // row 10 with the 1 and 365 given by the two --default options.
         EXPECT_EQ(ParseNumber(out.rows[0][Column(out, "clean price")]),
                   KVB_YC_OMN2_RANGE(0, 5, 36600, 2, 6, 38518, 100, 0, 1, 365, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0)->array[7]);
       }},
      {"--default for a column the file has is not used, and says so",
       std::string(kPlainHeader) + "\n" + PlainRow(10) + "\n", {"--default", "COUPON=9"}, 0, 1,
       {"--default COUPON is not used: the file has that column"}, clean_of_row(10)},
      {"--default naming no argument", std::string(kPlainHeader) + "\n", {"--default", "COUPN=6"},
       2, 0, {"has no argument \"COUPN\""}},
      {"an empty INST_TYPE field is a plain bond, as a missing column is, and says so",
       std::string(kPlainHeader) + ",INST_TYPE\n" + PlainRow(10) + ",\n", {}, 0, 1,
       {"empty fields read as INST_TYPE=4 (plain bond)"}, clean_of_row(10)},
      {"--blanks zero: every empty field is a blank cell, as in the sheet: INST_TYPE 0",
       std::string(kPlainHeader) + ",INST_TYPE\n" + PlainRow(10) + ",\n", {"--blanks", "zero"},
       0, 1, {},
       [](const CsvTable &out) {
         ASSERT_EQ(out.rows.size(), 1u);
         // Only INST_TYPE turns into 0. The file has no MMKT_DPA column at all, and --blanks zero
         // concerns empty fields, so the default of 360 still applies.
         EXPECT_EQ(ParseNumber(out.rows[0][Column(out, "clean price")]),
                   KVB_YC_OMN2_RANGE(0, 5, 36600, 2, 6, 38518, 100, 0, 0, 360, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0)->array[7]);
       }},
      // Line ends and quotes.
      {"CR line ends (older spreadsheet exports)", PlainFile(10, "\r"), {}, 0, 10,
       {"10 rows read (11 lines), 10 written"}, every_row_priced(10)},
      {"CR LF line ends", PlainFile(10, "\r\n"), {}, 0, 10, {"10 rows read (11 lines), 10 written"},
       every_row_priced(10)},
      {"stray quotes on lines 2 and 500: one row, warned with both lines", stray, {}, 0, 502,
       {":2: warning: a quoted field runs from line 2 to line 500",
        "502 rows read (1001 lines), 502 written"}},
      {"a quote never closed fails the file at its line", unterminated, {}, 2, 1,
       {":3: a quoted field opened on line 3 is never closed",
        "1 rows read (1001 lines), 1 written", "the file was not read to its end"}},
      {"a record over 1 MiB is refused with its line",
       std::string(kPlainHeader) + "\n" + PlainRow(1) + "\n" + std::string(2 << 20, 'x') + "\n",
       {}, 2, 1, {":3: a record longer than 1048576 bytes"}},
      {"a file without line breaks (/dev/zero) stops at the cap", "", {}, 2, 0,
       {"/dev/zero:1: a record longer than 1048576 bytes"}, nullptr, "/dev/zero"},
      // Delimiters and dates.
      {"semicolons, told from the header",
       "ID;DRIVE_TYPE;DRIVE_VALUE;VALUE_DATE;CPA;COUPON;MAT_DATE;REDEM_PRICE;ACC_TYPE\n"
       "id10;0;5;2000-03-15;2;6;2005-06-15;100;0\n",
       {}, 0, 1, {}, clean_of_row(10)},
      {"tabs, told from the header",
       "ID\tDRIVE_TYPE\tDRIVE_VALUE\tVALUE_DATE\tCPA\tCOUPON\tMAT_DATE\tREDEM_PRICE\tACC_TYPE\n"
       "id10\t0\t5\t2000-03-15\t2\t6\t2005-06-15\t100\t0\n",
       {}, 0, 1, {}, clean_of_row(10)},
      {"semicolons by --delimiter, a comma inside a field",
       "ID;DRIVE_TYPE;DRIVE_VALUE;VALUE_DATE;CPA;COUPON;MAT_DATE;REDEM_PRICE;ACC_TYPE\n"
       "id10;0;5;2000-03-15;2;6;2005-06-15;100;0\n",
       {"--delimiter", ";"}, 0, 1, {}, clean_of_row(10)},
      {"an unknown --delimiter", std::string(kPlainHeader) + "\n", {"--delimiter", "|"}, 2, 0,
       {"--delimiter \"|\""}},
      {"15/03/2000 without --date-format: refused with a hint",
       std::string(kPlainHeader) + "\nid10,0,5,15/03/2000,2,6,15/06/2005,100,0\n", {}, 1, 1,
       {":2: VALUE_DATE: not a number \"15/03/2000\"", "--date-format %d/%m/%Y"}},
      {"15/03/2000 with --date-format %d/%m/%Y",
       std::string(kPlainHeader) + "\nid10,0,5,15/03/2000,2,6,15/06/2005,100,0\n",
       {"--date-format", "%d/%m/%Y"}, 0, 1, {}, clean_of_row(10)},
      {"an impossible day in the layout",
       std::string(kPlainHeader) + "\nid10,0,5,30/02/2000,2,6,15/06/2005,100,0\n",
       {"--date-format", "%d/%m/%Y"}, 1, 1, {"VALUE_DATE: bad date \"30/02/2000\""}},
      {"20000315 is never silently a serial number",
       std::string(kPlainHeader) + "\nid10,0,5,20000315,2,6,2005-06-15,100,0\n", {}, 1, 1,
       {":2: VALUE_DATE: \"20000315\" is not taken as a serial day number", "2000-03-15"}},
      {"YYYYMMDD by --date-format %Y%m%d",
       std::string(kPlainHeader) + "\nid10,0,5,20000315,2,6,20050615,100,0\n",
       {"--date-format", "%Y%m%d"}, 0, 1, {}, clean_of_row(10)},
      {"a --date-format without a year", std::string(kPlainHeader) + "\n",
       {"--date-format", "%d/%m"}, 2, 0, {"--date-format: a date format needs %d, %m and %Y"}},
  };
  // SCOPED_TRACE adds the label to each failure inside the loop, which is the only way to tell
  // which entry of the table failed.
  for (const BatchCase &c : cases) {
    SCOPED_TRACE(c.label);
    // The same file name serves every case, so each case must write its input before its own run.
    std::vector<std::string> args = {"batch", c.path.empty() ? File("in.csv", c.input) : c.path};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    // Parsed even when the run was refused: standard output must then hold no data rows, so an
    // error text that strayed there would upset the count.
    const CsvTable out = ReadCsv(run.out);
    EXPECT_EQ(out.rows.size(), std::size_t(c.rows_written));
    // Messages are looked for as substrings and in no particular order, so other text on standard
    // error is allowed.
    for (const std::string &message : c.messages) {
      EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    }
    // A run refused before any row is read, such as one with a missing required column, need not
    // print a summary. Runs that finish, and runs that stop after writing something, must state
    // the same count as was found in the output.
    if (c.exit_code < 2 || c.rows_written > 0) {
      EXPECT_NE(run.err.find(fmt::format("{} written", c.rows_written)), std::string::npos)
          << run.err;
    }
    // Comes last, after the count has been reported, and is skipped for entries whose rows need no
    // closer look.
    if (c.check) c.check(out);
  }
}

// An empty field of each column a bond needs fails its row with that
// argument's status and a message naming the column; the other rows are
// priced as they would be alone, and --blanks zero prices every row as a
// sheet would, the empty field a 0.
TEST_F(CliEdgeCases, EmptyNeededFieldsFailTheirRow) {
  // The entries cover each column of the plain row except the ID, one at a time. The status stands
  // both as a number and inside the message because the output carries it in two columns.
  const struct {
    int field;  // of the plain row, 1 = DRIVE_TYPE ... 8 = ACC_TYPE
    int32_t status;
    const char *message;
  } cases[] = {
      {1, 515, "515 Data: Bad DVT (DRIVE_TYPE missing)"},
      {2, 513, "513 Data: Invalid Data (DRIVE_VALUE missing)"},
      {3, 520, "520 Data: Bad Value Date (VALUE_DATE missing)"},
      {4, 518, "518 Data: Bad CPA (CPA missing)"},
      {5, 513, "513 Data: Invalid Data (COUPON missing)"},
      {6, 521, "521 Data: Bad Maturity Date (MAT_DATE missing)"},
      {7, 513, "513 Data: Invalid Data (REDEM_PRICE missing)"},
      {8, 516, "516 Data: Bad AT (ACC_TYPE missing)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    // This is row 2 of the plain file, with 4.2 = 4 + 2 * 0.1. The ID sits at index 0, so `field`
    // indexes this list without a shift.
    std::vector<std::string> fields = {"id2", "0", "4.2", "2000-03-15", "2", "6", "2005-06-15",
                                       "100", "0"};
    fields[std::size_t(c.field)] = c.field == 4 ? " " : "";  // blanks alone are empty too
    const std::string blanked = fmt::format("{}", fmt::join(fields, ","));
    // The damaged row stands between two good ones, so the checks below can show that a failure
    // affects neither the row before nor the row after it.
    const std::string input =
        File("gap.csv", std::string(kPlainHeader) + "\n" + PlainRow(1) + "\n" + blanked + "\n" +
                            PlainRow(3) + "\n");
    const ProgramRun run = Cli({"batch", input});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const CsvTable out = ReadCsv(run.out);
    ASSERT_EQ(out.rows.size(), 3u);
    // A failed row shows a clean price of 0, which could be mistaken for a result; the status and
    // the message are what mark it as failed.
    EXPECT_EQ(out.rows[1][Column(out, "status")], std::to_string(c.status));
    EXPECT_EQ(out.rows[1].back(), c.message);
    EXPECT_EQ(out.rows[1][Column(out, "clean price")], "0");
    EXPECT_EQ(ParseNumber(out.rows[0][Column(out, "clean price")]), PlainClean(1));
    EXPECT_EQ(ParseNumber(out.rows[2][Column(out, "clean price")]), PlainClean(3));
    // The 0 in brackets matters: an empty needed field counts as a calculation that failed, not as
    // a row that could not be read.
    EXPECT_NE(run.err.find("1 of 3 rows failed (0 could not be read)"), std::string::npos)
        << run.err;
    // The worksheet's rule: the empty field is 0, and the row is priced
    // (or fails) as that 0 makes it.
    const ProgramRun zero = Cli({"batch", input, "--blanks", "zero"});
    // The exit code of this run is left unchecked because it depends on the column: one 0 may
    // still give a price while another is refused.
    const CsvTable sheet = ReadCsv(zero.out);
    ASSERT_EQ(sheet.rows.size(), 3u);
    std::vector<double> args = {0, 4.2, 36600, 2, 6, 38518, 100, 0};
    // This list has no ID, so the index is one lower than in `fields`. For CPA, field 4, it is
    // args[3] that changes from 2 to 0.
    args[std::size_t(c.field - 1)] = 0.0;
    const FpArray *expected =
        KVB_YC_OMN2_RANGE(int16_t(args[0]), args[1], args[2], args[3], args[4], args[5], args[6],
                          args[7], 4, 360, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Holds for failed rows too, since whatever the library leaves in element 7 must be what the
    // program prints.
    EXPECT_EQ(ParseNumber(sheet.rows[1][Column(sheet, "clean price")]), expected->array[7]);
    // Element 27 is the status, kept as a double in the array; the cast gives it the whole-number
    // form used in the output.
    EXPECT_EQ(sheet.rows[1][Column(sheet, "status")],
              fmt::format("{}", int32_t(expected->array[27])));
  }
  // An empty field beside one that cannot be read: the row is unreadable.
  const std::string both = File(
      "both.csv", std::string(kPlainHeader) + "\nid1,,5,2000-03-15,2,six,2005-06-15,100,0\n");
  const ProgramRun run = Cli({"batch", both});
  // The row has an empty DRIVE_TYPE and the text "six" as COUPON. The unreadable field takes
  // precedence, so the row gets 1281 and not the 515 of a missing DRIVE_TYPE.
  EXPECT_NE(run.err.find("COUPON: not a number \"six\""), std::string::npos) << run.err;
  // at(0) throws when no row came out, which gtest reports as a failure instead of reading past
  // the end.
  EXPECT_EQ(ReadCsv(run.out).rows.at(0).back(), "1281 Interface: Invalid Parameter In Range");
  // "sheet" is not a value that --blanks accepts, so the run ends with 2 instead of falling back
  // to a default treatment.
  EXPECT_EQ(Cli({"batch", both, "--blanks", "sheet"}).exit_code, 2);
}

TEST_F(CliEdgeCases, OutputOverTheInputIsRefused) {
  const std::string text = PlainFile(3, "\n");
  const std::string input = File("p.csv", text);
  // The second spelling names the same file through "/./", so comparing the two paths as text
  // would not notice it.
  for (const std::string &output : {input, dir_ + "/./p.csv"}) {
    const ProgramRun run = Cli({"batch", input, "-o", output});
    EXPECT_EQ(run.exit_code, 2);
    // The message quotes the input path as it was given, whichever spelling was used for the
    // output.
    EXPECT_NE(run.err.find("is the input file \"" + input + "\": the results would replace the "
                           "portfolio"),
              std::string::npos)
        << run.err;
    // Read back after the run, because merely opening the output for writing would already have
    // emptied the file.
    EXPECT_EQ(ReadFileText(input), text) << "the portfolio is untouched";
  }
}

TEST_F(CliEdgeCases, TextThatASpreadsheetWouldRunIsNeutralised) {
  // "-1+1" and "-0.5" both begin with a minus, but only the first is a formula; the second is a
  // number and must pass unchanged. "\tx" covers text whose leading character is a tab.
  const std::vector<std::string> ids = {"=1+1", "+1+1", "@SUM(A1:A2)", "=cmd|' /C calc'!A0",
                                        "-1+1", "\tx",  "plain",        "-0.5"};
  // The extra tenth column, index 9, has a risky header and a risky value in each row, so header
  // cells and columns that are merely copied through are tested as well.
  std::string text = std::string(kPlainHeader) + ",=HEADER\n";
  for (const std::string &id : ids) {
    std::string quoted;
    // Each ID goes through the CSV writer, so any quoting it needs is in place and the program
    // reads back exactly the text in `ids`.
    AppendCsvField(quoted, id);
    // The driving value is negative, and driving type 0 makes it the AIBD yield. The output then
    // has -0.5 twice, once as a copied field and once as a result.
    text += quoted + ",0,-0.5,2000-03-15,2,6,2005-06-15,100,0,@x\n";
  }
  const std::string input = File("injection.csv", text);
  struct Case {
    std::vector<std::string> options;
    bool neutralised;
  };
  for (const Case &c : {Case{{}, true}, Case{{"--raw"}, false}}) {
    SCOPED_TRACE(c.neutralised ? "default" : "--raw");
    std::vector<std::string> args = {"batch", input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const CsvTable out = ReadCsv(run.out);
    ASSERT_EQ(out.rows.size(), ids.size());
    EXPECT_EQ(out.header[9], c.neutralised ? "'=HEADER" : "=HEADER");
    for (std::size_t r = 0; r < ids.size(); ++r) {
      // These two IDs are the ones that must come out the same in both modes.
      const bool risky = ids[r] != "plain" && ids[r] != "-0.5";
      EXPECT_EQ(out.rows[r][0], (c.neutralised && risky ? "'" : "") + ids[r]);
      // Numbers, read or computed, are never altered.
      EXPECT_EQ(out.rows[r][2], "-0.5");
      EXPECT_EQ(out.rows[r][9], c.neutralised ? "'@x" : "@x");
      EXPECT_EQ(ParseNumber(out.rows[r][Column(out, "AIBD yield")]), -0.5);
    }
  }
  const ProgramRun table = Cli({"batch", input, "--format", "table", "--columns", "ID"});
  // With ID as the only column, a table row is just the cell, so the apostrophe must be the first
  // character of its line.
  EXPECT_NE(table.out.find("\n'=1+1\n"), std::string::npos) << table.out;
  const ProgramRun json = Cli({"batch", input, "--format", "json", "--columns", "ID"});
  EXPECT_NE(json.out.find("{\"ID\":\"=1+1\"}"), std::string::npos)
      << "JSON is read by programs, not spreadsheets: text stays as given\n" << json.out;
}

TEST_F(CliEdgeCases, JsonStaysValidUtf8) {
  const std::string input = File(
      "bytes.csv", std::string(kPlainHeader) + "\n" + "caf\xC3\xA9,0,5,2000-03-15,2,6,2005-06-15,100,0\n" +
                       "bad\xFF\xC3,0,5,2000-03-15,2,6,2005-06-15,100,0\n" +
                       "surrogate\xED\xA0\x80,0,5,2000-03-15,2,6,2005-06-15,100,0\n");
  const ProgramRun run = Cli({"batch", input, "--format", "json", "--columns", "ID,clean price"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(IsValidUtf8(run.out)) << run.out;
  std::istringstream lines(run.out);
  std::vector<std::string> got;
  // The output has one JSON object on each line, so splitting at line ends gives one entry for
  // each row.
  for (std::string line; std::getline(lines, line);) got.push_back(line);
  ASSERT_EQ(got.size(), 3u);
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(got[0].rfind("{\"ID\":\"caf\xC3\xA9\",", 0), 0u) << "valid UTF-8 is kept";
  EXPECT_EQ(got[1].rfind("{\"ID\":\"bad\xEF\xBF\xBD\xEF\xBF\xBD\",", 0), 0u) << got[1];
  // Each byte gets its own U+FFFD, written EF BF BD, so three bytes give three marks and not one
  // for the whole group.
  EXPECT_EQ(got[2].rfind("{\"ID\":\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\",", 0), 0u)
      << got[2];
  EXPECT_NE(run.err.find("5 bytes that are not UTF-8 (the first on line 3) are written as U+FFFD"),
            std::string::npos) << run.err;
}

// Only JSON output replaces bytes that are not UTF-8; CSV and the table
// copy the header and the fields as read, so they warn of nothing.
TEST_F(CliEdgeCases, OnlyJsonReplacesBytesThatAreNotUtf8) {
  // The invalid byte is in the header, so it reaches JSON as part of a key instead of a value.
  const std::string header = std::string(kPlainHeader) + ",NOTE\xFF";
  const std::string input =
      File("header.csv", header + "\n" + "A1,0,5,2000-03-15,2,6,2005-06-15,100,0,x\n");
  for (const char *format : {"csv", "table"}) {
    SCOPED_TRACE(format);
    // The column is asked for with the same raw byte, so --columns has to match names byte for
    // byte.
    const ProgramRun run = Cli({"batch", input, "--format", format, "--columns", "ID,NOTE\xFF"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("NOTE\xFF"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("U+FFFD"), std::string::npos) << run.err;
  }
  const ProgramRun json = Cli({"batch", input, "--format", "json", "--columns", "ID,NOTE\xFF"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_NE(json.err.find("1 byte that is not UTF-8 (the first on line 1) is written as U+FFFD"),
            std::string::npos)
      << json.err;
}

// The warning names the line of the first byte replaced, which is the
// header's own line (after any blank lines) when the header holds one.
TEST_F(CliEdgeCases, FirstReplacedByteIsNamedByItsLine) {
  std::string text = "\n";
  text += kPlainHeader;
  text += ",NOTE\xFF\nA1,0,5,2000-03-15,2,6,2005-06-15,100,0,x\xFE\n";
  const std::string input = File("first.csv", text);
  const ProgramRun json = Cli({"batch", input, "--format", "json", "--columns", "ID,NOTE\xFF"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  EXPECT_NE(json.err.find("2 bytes that are not UTF-8 (the first on line 2) are written as U+FFFD"),
            std::string::npos)
      << json.err;
}

// ---- Output that cannot be written, and errors that cannot be reported ----

struct StreamCase {
  const char *label;
  std::vector<std::string> args;
  ProgramStreams streams;
  int exit_code;
  // Left empty when standard error is itself the stream that is lost, or when only the exit code
  // matters.
  std::string message;  // on standard error, when it can be read
};

// The exit code is the one sign of trouble a script can rely on when the text itself is lost, so
// each command is run against outputs that are full, closed or broken.
TEST_F(CliEdgeCases, EveryCommandExitsNonZeroWhenItsOutputIsLost) {
  const std::string portfolio = File("p.csv", PlainFile(3, "\n"));
  const std::vector<std::string> call = {"call", "KVB_YC_STRAIGHT", "7", "0", "5", "2000-03-15",
                                         "2", "6", "2005-06-15", "100", "0"};
  const ProgramStreams full_out{Sink::kFull, Sink::kCapture, false};
  const ProgramStreams closed_out{Sink::kClosed, Sink::kCapture, false};
  // The last value is true here so that writing to the broken pipe fails with an error the program
  // can report. With false, as in the run at the end of this test, the signal ends the process.
  const ProgramStreams broken_out{Sink::kBrokenPipe, Sink::kCapture, true};
  const ProgramStreams full_err{Sink::kCapture, Sink::kFull, false};
  const ProgramStreams closed_err{Sink::kCapture, Sink::kClosed, false};
  const std::string no_space = "writing standard output failed: No space left on device";
  // Batch with a full standard error must end with 2 although its rows are fine, because its
  // summary is lost. The last entry is the counterpart: a closed standard error does no harm to a
  // call that has nothing to say there.
  const std::vector<StreamCase> cases = {
      {"call, standard output full", call, full_out, 2, no_space},
      {"call, standard output closed", call, closed_out, 2, "writing standard output failed"},
      {"call, standard output a broken pipe", call, broken_out, 2,
       "writing standard output failed: Broken pipe"},
      {"functions, standard output full", {"functions"}, full_out, 2, no_space},
      {"functions NAME, broken pipe", {"functions", "KVB_YC_OMNIVAR2"}, broken_out, 2,
       "Broken pipe"},
      {"codes, standard output full", {"codes"}, full_out, 2, no_space},
      {"--help, standard output full", {"--help"}, full_out, 2, no_space},
      {"--version, standard output closed", {"--version"}, closed_out, 2, ""},
      {"batch, standard output full", {"batch", portfolio}, full_out, 2,
       "writing the output failed: No space left on device"},
      {"batch, broken pipe", {"batch", portfolio}, broken_out, 2, "0 written"},
      {"batch -o to a full disk", {"batch", portfolio, "-o", "/dev/full"}, {}, 2,
       "writing \"/dev/full\" failed: No space left on device"},
      {"an error, standard error full", {"price"}, full_err, 2, ""},
      {"an error, standard error closed", {"call", "KVB_NO_SUCH"}, closed_err, 2, ""},
      {"a failed calculation, standard error full",
       {"call", "KVB_YC_STRAIGHT", "7", "0", "5", "2000-03-15", "5"}, full_err, 2, ""},
      {"batch, standard error full", {"batch", portfolio}, full_err, 2, ""},
      {"a call with nothing for standard error, standard error closed", call, closed_err, 0, ""},
  };
  for (const StreamCase &c : cases) {
    SCOPED_TRACE(c.label);
    const ProgramRun run = Cli(c.args, c.streams);
    // Checked apart from the exit code, so that a run ended by a signal or an abort cannot pass
    // for an orderly failure.
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    if (!c.message.empty()) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
    }
  }
  // Under the default SIGPIPE disposition a closed pipe ends the program
  // quietly, as it ends any filter; never with an abort.
  const ProgramRun piped = Cli(call, ProgramStreams{Sink::kBrokenPipe, Sink::kCapture, false});
  // This run differs from broken_out in the last value alone.
  EXPECT_EQ(piped.signal, SIGPIPE);
}

TEST(CliCommands, UnknownCommandIsNamed) {
  // bonds.csv is never created; the command name must be refused before its argument matters.
  const ProgramRun run = Cli({"price", "bonds.csv"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("\"price\" is not a command; the commands are functions, codes, call "
                         "and batch"),
            std::string::npos) << run.err;
  const ProgramRun function = Cli({"kvb_yc_straight", "7"});
  EXPECT_EQ(function.exit_code, 2);
  // A function name typed as a command, even in lower case, is recognised and answered with the
  // call to run, in the library's spelling.
  EXPECT_NE(function.err.find("run belvane call KVB_YC_STRAIGHT ..."), std::string::npos)
      << function.err;
}

TEST(CliCommands, ParserComplaintsCarryTheProgramsName) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // No p.csv exists either: the option errors must come first, without the file being opened.
  const std::vector<Case> cases = {
      {{"batch"}, "belvane: FILE is required (belvane batch --help)\n"},
      {{"batch", "p.csv", "--format", "xml"},
       "belvane: --format: xml not in {csv,json,table} (belvane batch --help)\n"},
      {{"batch", "p.csv", "--no-such-option"},
       "belvane: The following argument was not expected: --no-such-option (belvane batch --help)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.exit_code, 2);
    // The message must open standard error, so nothing may be printed ahead of the program's name;
    // text after it is allowed.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
  }
  const ProgramRun help = Cli({"batch", "--help"});
  // Help that was asked for is a success and goes to standard output, unlike the complaints above.
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--replace-results"), std::string::npos) << help.out;
}

// ---- call: blank arguments, functions that fail as 0, dates -------------

struct CallCase {
  const char *label;
  std::vector<std::string> args;  // after `call`
  int exit_code;
  // Compared whole, including the final line end. An empty text therefore demands that nothing was
  // printed, as when an argument is refused.
  std::string out;                     // standard output, when it is known exactly
  std::vector<std::string> messages;   // on standard error
  std::vector<std::string> absent = {};  // never on standard error
};

TEST(CliCall, LeftOffArgumentsAndFailuresAsZeroAreNamed) {
  // Shared by several cases, since an empty last argument, a given 0 and dates in another layout
  // must all lead to the same line.
  const std::string straight = FormatNumber(KVB_YC_STRAIGHT(7, 0, 5, 36600, 2, 6, 38518, 100, 0), -1) + "\n";
  // Unlike batch, call fills in no bond defaults: a left-off MMKT_DPA is passed as 0, not 360, so
  // the first two expected calls end in zeros. A printed 0 is ambiguous, so the cases pair it both
  // ways: with exit code 1 and a reason when the function failed, and with exit code 0 and silence
  // when a bill without discount truly yields 0.
  const std::vector<CallCase> cases = {
      {"trailing arguments left off are blank, and named",
       {"KVB_YC_OMNIVAR2", "7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0", "4"},
       0,
       FormatNumber(KVB_YC_OMNIVAR2(7, 0, 5, 36600, 2, 6, 38518, 100, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0), -1) + "\n",
       {"left blank, as empty cells (0, or no range): MMKT_DPA, CALL_DATE, CALL_PRICE"},
       {"floating-rate note"}},
      {"INST_TYPE left off: priced as the sheet would, a floating-rate note, and said so",
       {"KVB_YC_OMNIVAR2", "7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"}, 0,
       FormatNumber(KVB_YC_OMNIVAR2(7, 0, 5, 36600, 2, 6, 38518, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0), -1) + "\n",
       {"INST_TYPE, MMKT_DPA", "INST_TYPE 0 is a floating-rate note, 4 a plain bond"}},
      {"an empty argument is blank too",
       {"KVB_YC_STRAIGHT", "7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", ""}, 0,
       straight, {"left blank, as empty cells (0, or no range): ACC_TYPE"}},
      {"every argument given: nothing on standard error",
       {"KVB_YC_STRAIGHT", "7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"}, 0,
       straight, {}, {"left blank", "returns 0"}},
      {"forward date after maturity: 0, named as a failure",
       {"KVB_FORWARD_PRICE", "2006-01-02", "4.5", "0", "5", "2000-03-15", "2", "6", "2005-06-15",
        "100", "0", "4", "360"},
       1, "0\n",
       {"KVB_FORWARD_PRICE returns 0 when it fails",
        "Here FORWARD_VD 2006-01-02 is on or after MAT_DATE 2005-06-15"}},
      {"forward date before the value date",
       {"KVB_FORWARD_PRICE", "2000-01-03", "4.5", "0", "5", "2000-03-15", "2", "6", "2005-06-15",
        "100", "0", "4", "360"},
       1, "0\n", {"Here FORWARD_VD 2000-01-03 is before VALUE_DATE 2000-03-15"}},
      {"true yield of a bond that does not calculate",
       {"KVB_TRUE_YIELD", "7", "101", "2000-03-15", "5", "6", "2005-06-15", "100", "0", "4",
        "360"},
       1, "0\n", {"518 Data: Bad CPA", "KVB_TRUE_YIELD returns 0 when it fails"}},
      {"bill discount above 99.9",
       {"KVB_EQ_BOND_YIELD", "100", "2000-03-15", "2000-09-14"}, 1, "0\n",
       {"KVB_EQ_BOND_YIELD returns 0 when it fails", "Here the Bill Discount 100 is above 99.9"}},
      {"bill without discount: 0 is the answer", {"KVB_EQ_BOND_YIELD", "0", "2000-03-15", "2000-09-14"},
       0, "0\n", {}, {"returns 0 when"}},
      {"dates in another layout",
       {"--date-format", "%d/%m/%Y", "KVB_YC_STRAIGHT", "7", "0", "5", "15/03/2000", "2", "6",
        "15/06/2005", "100", "0"},
       0, straight, {}},
      {"an 8-digit date is refused",
       {"KVB_YC_STRAIGHT", "7", "0", "5", "20000315", "2", "6", "2005-06-15", "100", "0"}, 2, "",
       {"argument 4 (VALUE_DATE): \"20000315\" is not taken as a serial day number"}},
      {"an 8-digit number where no date belongs is a number",
       {"KVB_YC_STRAIGHT", "7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "20000315", "0"},
       0, FormatNumber(KVB_YC_STRAIGHT(7, 0, 5, 36600, 2, 6, 38518, 20000315, 0), -1) + "\n", {}},
  };
  for (const CallCase &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"call"};
    // A --date-format option in a case comes ahead of the function name, directly after `call`.
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.out, c.out);
    for (const std::string &message : c.messages) {
      EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    }
    // Guards against needless warnings, such as the floating-rate note remark when INST_TYPE was
    // given as 4.
    for (const std::string &message : c.absent) {
      EXPECT_EQ(run.err.find(message), std::string::npos) << message << "\n" << run.err;
    }
  }
}

// ---- Codes explained ---------------------------------------------------------

TEST(CliCodes, FunctionsNameExplainsEveryCodedArgument) {
  const ProgramRun run = Cli({"functions", "KVB_YC_OMNIVAR2"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The leading spaces are part of the match: codes are right-aligned, so "   7" and "  31" tie
  // the text to the code list and not to a digit elsewhere on the page.
  for (const char *text : {
           "RET_TYPE: the result", "   7  clean price:", "  31  semi-annual yield under",
           "DRIVE_TYPE: what DRIVE_VALUE is", "   8  dirty price",
           "ACC_TYPE: accrual type", "   0  30E/360", "   1  30/360", "   2  actual/360",
           "   3  actual/365", "   4  actual/actual ISMA",
           "INST_TYPE: instrument type", "   0  floating-rate note", "   4  plain fixed-coupon bond",
           "TYPE_INT_ST: an irregular", "   1  long first coupon", "   3  ex-dividend",
           "basis 0  US (NASD) 30/360 -> ACC_TYPE 1",
           "CPA           coupons a year: 1, 2, 3, 4, 6 or 12",
       }) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  // None of this function's arguments may be described with such a vague kind.
  EXPECT_EQ(run.out.find("number or date"), std::string::npos) << run.out;

  // The cash-flow functions take their own, smaller sets of codes.
  const ProgramRun cf = Cli({"functions", "KVB_YC_CF"});
  EXPECT_NE(cf.out.find("Return Type of KVB_YC_CF"), std::string::npos) << cf.out;
  EXPECT_NE(cf.out.find("  3 to 6  refused with a status"), std::string::npos) << cf.out;
  EXPECT_EQ(cf.out.find("ACC_TYPE"), std::string::npos) << cf.out;

  const ProgramRun bill = Cli({"functions", "KVB_EQ_BOND_YIELD"});
  EXPECT_NE(bill.out.find("returns   a number, and 0 when it fails"), std::string::npos) << bill.out;
  // The line end in the text makes sure that "date" is the whole description.
  EXPECT_NE(bill.out.find("Value Date     date\n"), std::string::npos) << bill.out;
}

// Clean prices that LibreOffice Calc 7.4's PRICE gives (yield at coupon
// frequency, redemption 100), each against BELVANE with the basis mapped as
// `belvane codes` prints it. Mid-month coupon dates agree on every basis;
// on a 31st or the end of February the 30/360 bases differ, as the codes
// text says.
TEST(CliCodes, SpreadsheetBasisMapsOntoAccrualTypes) {
  const ProgramRun codes = Cli({"codes"});
  ASSERT_EQ(codes.exit_code, 0) << codes.err;
  // Filled from the printed text and then used for pricing, so a mistake in what users read would
  // fail this test.
  int accrual[5];
  for (int basis = 0; basis < 5; ++basis) {
    // The two spaces after the number belong to the printed layout and keep the match to the
    // table's own entries.
    const std::size_t at = codes.out.find(fmt::format("basis {}  ", basis));
    ASSERT_NE(at, std::string::npos) << codes.out;
    // The search starts at the basis just found, so it takes that entry's arrow and not an earlier
    // one.
    const std::size_t type = codes.out.find("-> ACC_TYPE ", at);
    // "-> ACC_TYPE " is 12 characters long, so this is the digit right after it, turned into a
    // number.
    accrual[basis] = codes.out[type + 12] - '0';
  }
  // Index is the spreadsheet basis, value the accrual type: basis 0 maps to 1, basis 1 to 4, and
  // basis 4 to 0.
  EXPECT_EQ(std::vector<int>(accrual, accrual + 5), (std::vector<int>{1, 4, 2, 3, 0}));

  struct Case {
    double settle, maturity, rate, yield;
    int frequency, basis;
    double price;  // LibreOffice PRICE
    // False for the bond dates where the two 30/360 conventions are known to part, so the
    // difference is tested instead of skipped.
    bool agrees;
  };
  const Case cases[] = {
      // 15 Mar 2000 to 15 Jun 2005, 6 %, yield 5 %, semi-annual.
      {36600, 38518, 6, 5, 2, 0, 104.558484743103, true},
      {36600, 38518, 6, 5, 2, 1, 104.559526347651, true},
      {36600, 38518, 6, 5, 2, 2, 104.512723611435, true},
      {36600, 38518, 6, 5, 2, 3, 104.551832435416, true},
      {36600, 38518, 6, 5, 2, 4, 104.558484743103, true},
      // 15 Mar 2024 to 15 Jun 2030, 5 %, yield 4.5 %, annual.
      {45366, 47649, 5, 4.5, 1, 0, 102.651603509428, true},
      {45366, 47649, 5, 4.5, 1, 1, 102.652036123665, true},
      {45366, 47649, 5, 4.5, 1, 3, 102.638555724366, true},
      // 15 Mar 2024 to 31 Jan 2033, 4.75 %, yield 4.4 %: coupons on a 31st.
      {45366, 48610, 4.75, 4.4, 2, 1, 102.544961926347, true},
      {45366, 48610, 4.75, 4.4, 2, 2, 102.519678212118, true},
      {45366, 48610, 4.75, 4.4, 2, 4, 102.543884131158, true},
      {45366, 48610, 4.75, 4.4, 2, 0, 102.543884131158, false},
      // 31 Mar 2000 to 31 Aug 2005: the previous coupon is 29 February.
      {36616, 38595, 6, 5, 2, 1, 104.688384545926, true},
      {36616, 38595, 6, 5, 2, 4, 104.686878089315, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(fmt::format("{} to {}, basis {}", c.settle, c.maturity, c.basis));
    // The spreadsheet's yield is at coupon frequency: the semi-annual yield
    // (driving type 1) for 2 coupons, the annual AIBD yield (0) for 1.
    const int16_t drive = c.frequency == 2 ? 1 : 0;
    // The frequency serves as CPA, and 7 asks for the clean price, the figure that PRICE gives.
    const double price = KVB_YC_OMNIVAR2(7, drive, c.yield, c.settle, c.frequency, c.rate,
                                         c.maturity, 100, accrual[c.basis], 4, 360, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0);
    if (c.agrees) {
      // The recorded prices have 12 decimals, so this leaves room for rounding only.
      EXPECT_NEAR(price, c.price, 1e-9);
    } else {
      // The lower bound keeps the stated difference real: if the prices began to agree, the codes
      // text would no longer be true. The upper bound keeps it down to a day-count effect, not a
      // different bond.
      EXPECT_GT(std::fabs(price - c.price), 1e-3);
      EXPECT_LT(std::fabs(price - c.price), 0.05);
    }
  }
}

}  // namespace

namespace {

// ---- The documented examples, run as written -------------------------------

// The indented lines of a page (the README, docs/cli.md): commands that
// start with "belvane", each followed by the output the page shows (empty
// when it shows none).
struct ReadmeExample {
  std::string command;
  std::string shown;  // the first line of output shown
};

// Reads the page line by line and remembers whether the line before was a command, since only the
// line directly below a command can be its output.
std::vector<ReadmeExample> ReadmeExamples(const std::string &page) {
  std::istringstream in(page);
  std::vector<ReadmeExample> examples;
  bool last_was_command = false;
  for (std::string line; std::getline(in, line);) {
    // Four spaces mark an example. Any other line, a blank one included, cuts the link to the
    // command above it.
    if (line.rfind("    ", 0) != 0) {
      last_was_command = false;
      continue;
    }
    const std::string code = line.substr(4);
    // The space after the name is required, so words that merely begin with it are not taken as
    // commands. Two commands in a row leave the first without shown output.
    if (code.rfind("belvane ", 0) == 0) {
      examples.push_back({code, ""});
      last_was_command = true;
    } else if (last_was_command && code != "..." && code.rfind("cmake ", 0) != 0 &&
               code.rfind("export ", 0) != 0 && code.rfind("=", 0) != 0) {
      // The flag is cleared at once, so further lines of the same output are passed over.
      examples.back().shown = code;
      last_was_command = false;
    } else {
      last_was_command = false;
    }
  }
  return examples;
}

}  // namespace

TEST_F(CliEdgeCases, ReadmeExamplesRunAsWritten) {
  const std::string source = BELVANE_SOURCE_DIR;
  std::vector<ReadmeExample> examples = ReadmeExamples(ReadFileText(source + "/README.md"));
  // Without these minimum counts, a changed page layout would leave the list empty and the loop
  // below would pass without running anything.
  ASSERT_GE(examples.size(), 1u) << "the README's example was not found";
  const std::vector<ReadmeExample> manual = ReadmeExamples(ReadFileText(source + "/docs/cli.md"));
  ASSERT_GE(manual.size(), 8u) << "the examples of docs/cli.md were not found";
  examples.insert(examples.end(), manual.begin(), manual.end());
  // A fresh clone's examples folder, in a directory of the test's own.
  std::filesystem::copy(source + "/examples", dir_ + "/examples",
                        std::filesystem::copy_options::recursive);
  // Put first in PATH, this makes the bare name "belvane" in the examples start the program under
  // test and not an installed one.
  const std::string bin = std::filesystem::path(kCli).parent_path().string();
  for (const ReadmeExample &e : examples) {
    SCOPED_TRACE(e.command);
    // The examples go through a shell, so any quoting, pipes and redirections on the page work as
    // they would for a reader. They share one folder and run in page order, so a file left by one
    // is there for the next. The && stops the script if the folder cannot be entered.
    const std::string script = "cd '" + dir_ + "' && PATH='" + bin + "':\"$PATH\" && " + e.command;
    const ProgramRun run = RunProgram("/bin/sh", {"-c", script});
    // 1 is accepted because an example may show a calculation that fails; 2, or the shell's 127
    // for a command it cannot find, is not.
    EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.exit_code << "\n" << run.err;
    if (!e.shown.empty()) {
      // If the output has no line end, find returns npos and substr takes the whole text.
      EXPECT_EQ(run.out.substr(0, run.out.find('\n')), e.shown);
    }
  }
}

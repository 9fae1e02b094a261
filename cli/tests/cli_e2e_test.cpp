// End-to-end tests of the belvane program: the built binary is run as a user
// would run it, and what it prints is checked against direct calls of the
// same library.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "belvane/belvane.h"
#include "cell_values.h"
#include "csv_reader.h"
#include "csv_table.h"
#include "host/registration.h"
#include "invoke.h"
#include "run_program.h"
#include "temp_files.h"

namespace {

// Gives the same bond to the program as text or as a CSV file and to the library as numbers, then
// compares the two answers. Cli runs the binary and hands back its exit code and both output
// streams; Lines, NamedLines, ReadCsv and ParseJsonLine turn printed text back into cells, and
// CopyCells takes the library's. Numbers are compared exactly except where the output has fixed
// decimals. In these tests exit code 0 means success, 1 a calculation or row that failed, and 2
// usage or input that was refused.
const std::string kCli = BELVANE_CLI_PATH;
const std::string kExamples = BELVANE_EXAMPLES_DIR;

ProgramRun Cli(const std::vector<std::string> &args, const std::string &stdin_path = "") {
  return RunProgram(kCli, args, stdin_path);
}

// A final newline adds no empty entry, so "7\n" is one line; the tests that assert a line count
// depend on that. A carriage return would stay in the line.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Text that is not a number is reported here and comes back as NaN. NaN equals nothing, so the
// caller's comparison fails too and cannot pass by accident.
double Number(const std::string &text) {
  const auto value = ParseNumber(text);
  EXPECT_TRUE(value.has_value()) << "not a number: \"" << text << "\"";
  return value.value_or(NAN);
}

using Cells = std::array<double, kResultCells>;

// Only the product of rows and columns is checked, so 1 x 31 and 31 x 1 both pass; the vertical
// cash-flow case needs this. The values are copied out, so a caller can compare them later without
// holding the library's array.
Cells CopyCells(const FpArray *array) {
  Cells cells{};
  EXPECT_EQ(int(array->rows) * int(array->columns), kResultCells);
  for (int i = 0; i < kResultCells; ++i) cells[std::size_t(i)] = array->array[i];
  return cells;
}

// The "name  value" lines that `call` prints for an array result.
std::vector<std::pair<std::string, std::string>> NamedLines(const std::string &out) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string &line : Lines(out)) {
    // Result names contain single spaces, so only two in a row end the name: "next coupon date
    // 2000-06-15" splits into "next coupon date" and "2000-06-15". A line without such a gap is
    // kept as a name with an empty value, so it still counts towards the number of lines.
    const std::size_t gap = line.find("  ");
    if (gap == std::string::npos) {
      rows.emplace_back(line, "");
      continue;
    }
    // Skips padding of any width. A line that ends in padding gives npos here, which must become
    // an empty value because substr would throw on it.
    const std::size_t value = line.find_first_not_of(' ', gap);
    rows.emplace_back(line.substr(0, gap), value == std::string::npos ? "" : line.substr(value));
  }
  return rows;
}

// Checks the 31 lines of a range result against the library's cells. With
// serial dates every value is a number; otherwise date cells are compared
// as ISO dates.
void ExpectRangeLines(const std::string &out, const Cells &expected, bool serial) {
  const auto rows = NamedLines(out);
  // Has to stop the check on a wrong count, since the loop indexes rows by cell number.
  ASSERT_EQ(rows.size(), std::size_t(kResultCells)) << out;
  for (int c = 0; c < kResultCells; ++c) {
    SCOPED_TRACE(ResultName(c));
    const auto &[name, text] = rows[std::size_t(c)];
    EXPECT_EQ(name, ResultName(c));
    const double want = expected[std::size_t(c)];
    // Tested before the other branches because a status other than 0 is printed with its message,
    // such as "519 Data: Bad MMKT DPA", which Number would reject. Status 0 drops to the last
    // branch and is read as the plain number 0.
    if (c == kStatusCell && want != 0) {
      EXPECT_EQ(text, StatusText(int32_t(want)));
    } else if (IsDateResult(c) && !serial) {
      // A cell that holds no date, such as the 0 left by a failed calculation, is printed as "-"
      // by call. Batch output shows the same case as an empty CSV field or a JSON null.
      EXPECT_EQ(text, SerialToIsoDate(want).value_or("-"));
    } else {
      EXPECT_EQ(Number(text), want);
    }
  }
}

// ---- The program's own options -------------------------------------------

TEST(CliOptions, VersionIsTheLibraryVersion) {
  const ProgramRun run = Cli({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  const int32_t v = KVB_GETVERSION();
  EXPECT_NE(run.out.find(std::to_string(v)), std::string::npos) << run.out;
  // rfind from position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(run.out.rfind("belvane ", 0), 0u) << run.out;
}

TEST(CliOptions, HelpForTheProgramAndEachCommand) {
  const ProgramRun top = Cli({"--help"});
  EXPECT_EQ(top.exit_code, 0);
  for (const char *command : {"functions", "call", "batch"}) {
    EXPECT_NE(top.out.find(command), std::string::npos) << command;
    const ProgramRun sub = Cli({command, "--help"});
    EXPECT_EQ(sub.exit_code, 0) << command;
    EXPECT_NE(sub.out.find("Usage:"), std::string::npos) << command << "\n" << sub.out;
  }
}

TEST(CliOptions, UsageErrorsExitWithTwo) {
  // The first entry spells out its type because bare braces would give the list no element type to
  // deduce. The cases are no arguments, an unknown command, a batch without input, an unknown
  // format and a call without a function name.
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"price"}, {"batch"}, {"batch", "--format", "xml", "-"},
        {"call"}}) {
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exit_code, 2) << (args.empty() ? "(no arguments)" : args[0]);
    EXPECT_FALSE(run.err.empty());
  }
}

// ---- functions ---------------------------------------------------------------

TEST(CliFunctions, ListsEveryRegisteredFunctionWithItsTexts) {
  const ProgramRun run = Cli({"functions"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const std::string name = RegistrationText(row, RC_PROCEDURE);
    SCOPED_TRACE(name);
    // The bracket marks the end of the name: "KVB_YC_CF(" is not found inside "KVB_YC_CF_RANGE(",
    // so a longer neighbour cannot hide a function that is left out of the list.
    EXPECT_NE(run.out.find(name + "("), std::string::npos);
    EXPECT_NE(run.out.find(RegistrationText(row, RC_FUNCTION_HELP)), std::string::npos);
    EXPECT_NE(run.out.find(RegistrationText(row, RC_CATEGORY)), std::string::npos);
  }
}

TEST(CliFunctions, ShowsOneFunctionWhateverTheLetterCase) {
  const ProgramRun run = Cli({"functions", "kvb_yc_cf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("KVB_YC_CF\n", 0), 0u) << run.out;
  for (const char *argument : {"Return Type", "Driving Type", "Driving Value", "Time&CF Array",
                               "Value Date"}) {
    EXPECT_NE(run.out.find(argument), std::string::npos) << argument;
  }
  // The longer name begins with the requested one, so its absence shows that the lookup takes the
  // whole name and not a prefix.
  EXPECT_EQ(run.out.find("KVB_YC_CF_RANGE"), std::string::npos);
}

TEST(CliFunctions, UnknownNameIsAnError) {
  // The first name is only the beginning of registered ones. The second is a library function that
  // can be called directly, as the version test does, yet the command does not know it.
  for (const char *name : {"KVB_YC_C", "KVB_GETVERSION"}) {
    const ProgramRun run = Cli({"functions", name});
    EXPECT_EQ(run.exit_code, 2) << name;
    EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
  }
}

// ---- call: every worksheet function ---------------------------------------

FpArray *Array(std::vector<double> values, uint16_t rows, uint16_t columns) {
  // Owns the arrays until the process ends, so the raw pointer returned stays valid while the
  // library reads it, also when one call takes two arrays. Values go in row by row: {36784, 3,
  // 36965, 103} as 2 x 2 is the inline text "[2000-09-15,3;2001-03-15,103]".
  static std::vector<FpArrayPtr> keep;
  keep.push_back(MakeFpArray(CellBlock{rows, columns, std::move(values)}));
  return keep.back().get();
}

// 6 % semi-annual bond, 15 March 2000 to 15 June 2005, 30E/360.
const std::vector<double> kBondCells = {36600, 2, 6, 38518, 100, 0, 4, 360, 0,
                                        0,     0, 0, 0, 0,     0,   0, 0, 0};
// The 18 values of kBondCells in the same order, with the dates written as ISO dates: 2000-03-15
// is serial 36600 and 2005-06-15 is 38518. A change to one of the two needs the same change in the
// other.
const char *kBondInline = "[2000-03-15,2,6,2005-06-15,100,0,4,360,0,0,0,0,0,0,0,0,0,0]";

// One bond stated twice: args is what a user would type, direct makes the equivalent library call.
// Nothing ties the two together, so an edit to one must be repeated in the other.
struct SingleCase {
  const char *label;
  std::vector<std::string> args;  // after `call`
  std::function<double()> direct;
};

TEST(CliCall, SingleValueFunctionsPrintTheLibrarysNumber) {
  const std::vector<SingleCase> cases = {
      {"straight clean price",
       {"KVB_YC_STRAIGHT", "7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"},
       [] { return KVB_YC_STRAIGHT(7, 0, 5, 36600, 2, 6, 38518, 100, 0); }},
      {"straight yield from a price, serial dates",
       {"KVB_YC_STRAIGHT", "0", "7", "99.5", "36600", "1", "5.5", "38518", "100", "3"},
       [] { return KVB_YC_STRAIGHT(0, 7, 99.5, 36600, 1, 5.5, 38518, 100, 3); }},
      {"omnivar, inline 1 x 18 array",
       {"KVB_YC_OMNIVAR", "9", "0", "5", kBondInline},
       [] { return KVB_YC_OMNIVAR(9, 0, 5, Array(kBondCells, 1, 18)); }},
      {"omnivar2, all 21 arguments",
       {"KVB_YC_OMNIVAR2", "8", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0", "4",
        "360", "2003-06-15", "101", "0", "0", "0", "0", "0", "0", "0", "0"},
       [] {
         // The call date 2003-06-15 is serial 37787. The eight zeros typed after the call price
         // are passed here too, so no argument is left to a default.
         return KVB_YC_OMNIVAR2(8, 0, 5, 36600, 2, 6, 38518, 100, 0, 4, 360, 37787, 101, 0, 0,
                                0, 0, 0, 0, 0, 0);
       }},
      {"omnivar2, arguments left off are blank cells",
       {"KVB_YC_OMNIVAR2", "7", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0", "4"},
       [] {
         // Ten arguments are typed out of 21, so eleven zeros follow the 4 here: an argument left
         // off must act like a blank cell, which the library receives as 0.
         return KVB_YC_OMNIVAR2(7, 0, 5, 36600, 2, 6, 38518, 100, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0);
       }},
      {"cash-flow single value",
       {"KVB_YC_CF", "7", "0", "5", "[2001-01-01,105]", "2000-01-01"},
       [] { return KVB_YC_CF(7, 0, 5, Array({36892, 105}, 1, 2), 36526); }},
      {"true yield without holidays",
       {"KVB_TRUE_YIELD", "7", "101", "2000-03-15", "2", "6", "2005-06-15", "100", "0", "4",
        "360"},
       [] {
         // No holiday list is typed, and the library gets a null pointer in its place, not an
         // empty array.
         return KVB_TRUE_YIELD(7, 101, 36600, 2, 6, 38518, 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, nullptr);
       }},
      {"true yield with a holiday list",
       {"KVB_TRUE_YIELD", "7", "101", "2000-03-15", "2", "6", "2005-06-15", "100", "0", "4",
        "360", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "[2000-06-15;2000-12-15]"},
       [] {
         // Arguments go by position, so ten zeros have to be typed before the holiday list can
         // take the last place. The semicolon starts a new row, which makes the two dates a 2 x 1
         // column.
         return KVB_TRUE_YIELD(7, 101, 36600, 2, 6, 38518, 100, 0, 4, 360, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, Array({36692, 36875}, 2, 1));
       }},
      {"forward price",
       {"KVB_FORWARD_PRICE", "2000-04-14", "4.5", "0", "5", "2000-03-15", "2", "6", "2005-06-15",
        "100", "0", "4", "360"},
       [] {
         // The forward date 2000-04-14 is serial 36630, 30 days after the value date. Everything
         // from the call date on is left off, hence the zeros and the null holiday list.
         return KVB_FORWARD_PRICE(36630, 4.5, 0, 5, 36600, 2, 6, 38518, 100, 0, 4, 360, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, nullptr);
       }},
      {"bill equivalent yield",
       {"KVB_EQ_BOND_YIELD", "5", "2000-03-15", "2000-09-14"},
       [] { return KVB_EQ_BOND_YIELD(5, 36600, 36783); }},
      {"arguments after --, a negative one among them",
       {"KVB_YC_STRAIGHT", "--", "7", "0", "-0.5", "2000-03-15", "2", "6", "2005-06-15", "100"},
       [] { return KVB_YC_STRAIGHT(7, 0, -0.5, 36600, 2, 6, 38518, 100, 0); }},
      {"bill equivalent yield beyond half a year",
       {"KVB_EQ_BOND_YIELD", "4.8", "2000-03-15", "2001-02-01"},
       [] { return KVB_EQ_BOND_YIELD(4.8, 36600, 36923); }},
  };
  for (const SingleCase &c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"call"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The program runs first and the library is called in this process afterwards; the two share
    // no state.
    const ProgramRun run = Cli(args);
    const double want = c.direct();
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    EXPECT_EQ(Number(lines[0]), want);
    // A failed calculation yields 0 on both sides, so a case with bad data would match and prove
    // nothing. A new case must therefore have a result other than 0.
    EXPECT_NE(want, 0.0) << "a case that computes nothing tests nothing";
  }
}

using CliCallFiles = TempFiles;

// The header line has to be skipped and the empty fields read as 0 for the file to give the 18
// values of kBondCells. The library gets them as 3 x 6 here, not 1 x 18, so the result must not
// depend on the shape.
TEST_F(CliCallFiles, ArrayFromACsvFileServesAsARange) {
  // A 3 x 6 range with a header line, as a sheet would export it.
  const std::string path = File(
      "bond.csv",
      "a,b,c,d,e,f\n2000-03-15,2,6,2005-06-15,100,0\n4,360,,,,\n0,0,0,0,0,0\n");
  const ProgramRun run = Cli({"call", "KVB_YC_OMNIVAR", "10", "0", "5", path});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Number(Lines(run.out).at(0)), KVB_YC_OMNIVAR(10, 0, 5, Array(kBondCells, 3, 6)));
}

// As SingleCase, but direct returns the library's whole array, which the test copies with
// CopyCells before it compares.
struct RangeCase {
  const char *label;
  std::vector<std::string> args;
  std::function<const FpArray *()> direct;
};

TEST(CliCall, RangeFunctionsPrintTheir31NamedResults) {
  const std::vector<RangeCase> cases = {
      {"straight range",
       {"KVB_YC_STR_RANGE", "0", "5", "2000-03-15", "2", "6", "2005-06-15", "100", "0"},
       [] { return KVB_YC_STR_RANGE(0, 5, 36600, 2, 6, 38518, 100, 0); }},
      {"omnivar range, inline array",
       {"KVB_YC_OMNV_RANGE", "7", "101", kBondInline},
       [] { return KVB_YC_OMNV_RANGE(7, 101, Array(kBondCells, 1, 18)); }},
      {"omnivar2 range, a callable bond",
       {"KVB_YC_OMN2_RANGE", "8", "103", "2000-03-15", "2", "6", "2005-06-15", "100", "0", "4",
        "360", "2003-06-15", "101"},
       [] {
         return KVB_YC_OMN2_RANGE(8, 103, 36600, 2, 6, 38518, 100, 0, 4, 360, 37787, 101, 0, 0,
                                  0, 0, 0, 0, 0, 0);
       }},
      {"cash-flow range, dated form",
       {"KVB_YC_CF_RANGE", "0", "5", "[2000-09-15,3;2001-03-15,103]", "2000-03-15"},
       [] {
         // This function takes its second argument as an array, so the single date typed on the
         // command line has to arrive as a 1 x 1 array holding 36600.
         return KVB_YC_CF_RANGE(0, 5, Array({36784, 3, 36965, 103}, 2, 2), Array({36600}, 1, 1));
       }},
      {"cash-flow range, vertical for a negative value date",
       {"KVB_YC_CF_RANGE", "7", "99", "[2000-09-15,3;2001-03-15,103]", "-36600"},
       [] {
         // The minus sign is part of the value and asks for a vertical result. The printed lines
         // are expected in the same order as for a horizontal one.
         return KVB_YC_CF_RANGE(7, 99, Array({36784, 3, 36965, 103}, 2, 2),
                                Array({-36600}, 1, 1));
       }},
      {"cash-flow range, times and amounts as two ranges",
       {"KVB_YC_CF_RANGE", "0", "4", "[0.5,1,1.5]", "[2;2;102]"},
       [] {
         // Commas separate columns and semicolons rows, so the times form a 1 x 3 range and the
         // amounts a 3 x 1 range. The two are matched by position although their shapes differ.
         return KVB_YC_CF_RANGE(0, 4, Array({0.5, 1, 1.5}, 1, 3), Array({2, 2, 102}, 3, 1));
       }},
  };
  for (const RangeCase &c : cases) {
    for (bool serial : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (serial ? ", serial dates" : ", ISO dates"));
      std::vector<std::string> args = {"call"};
      // The option goes before the function name, ahead of the arguments that belong to the
      // function.
      if (serial) args.push_back("--serial");
      args.insert(args.end(), c.args.begin(), c.args.end());
      const ProgramRun run = Cli(args);
      const Cells want = CopyCells(c.direct());
      EXPECT_EQ(run.exit_code, want[kStatusCell] == 0 ? 0 : 1) << run.err;
      // The exit code check above accepts a failure that both sides share; this one demands that
      // the case really computes.
      EXPECT_EQ(want[kStatusCell], 0.0);
      ExpectRangeLines(run.out, want, serial);
    }
  }
}

TEST(CliCall, DatesAmongResultsAreIsoDates) {
  const ProgramRun run = Cli({"call", "KVB_YC_STR_RANGE", "0", "5", "2000-03-15", "2", "6",
                              "2005-06-15", "100", "0"});
  const auto rows = NamedLines(run.out);
  ASSERT_EQ(rows.size(), std::size_t(kResultCells));
  // Coupons fall on 15 June and 15 December, counted from the maturity of 15 June 2005, so the
  // value date of 15 March 2000 lies between these two. The row numbers are the result's cell
  // numbers, and a single-value function takes the same numbers as its return type: 19 below is
  // the next coupon date.
  EXPECT_EQ(rows[18].second, "1999-12-15");
  EXPECT_EQ(rows[19].second, "2000-06-15");
  EXPECT_EQ(rows[26].second, "2005-06-15");
  EXPECT_EQ(rows[27].second, "0");

  // A single-value function asked for a date prints a date, or the number.
  const std::vector<std::string> next = {"KVB_YC_STRAIGHT", "19", "0", "5", "2000-03-15",
                                         "2", "6", "2005-06-15", "100", "0"};
  std::vector<std::string> iso = {"call"}, serial = {"call", "--serial"};
  iso.insert(iso.end(), next.begin(), next.end());
  serial.insert(serial.end(), next.begin(), next.end());
  EXPECT_EQ(Cli(iso).out, "2000-06-15\n");
  // The same date as a serial number: 92 days after 36600.
  EXPECT_EQ(Cli(serial).out, "36692\n");
}

TEST(CliCall, FailedCalculationShowsTheCataloguedStatus) {
  // MMKT_DPA 364 is not a money-market basis.
  const ProgramRun range = Cli({"call", "KVB_YC_OMN2_RANGE", "0", "5", "2000-03-15", "2", "6",
                                "2005-06-15", "100", "0", "4", "364"});
  EXPECT_EQ(range.exit_code, 1);
  const auto rows = NamedLines(range.out);
  ASSERT_EQ(rows.size(), std::size_t(kResultCells));
  EXPECT_EQ(rows[27].second, "519 Data: Bad MMKT DPA");
  // After a failure the other results are 0. A number prints as "0", but 0 is no date, so the date
  // cell below shows "-".
  EXPECT_EQ(rows[7].second, "0");
  EXPECT_EQ(rows[18].second, "-");

  // CPA 5: the single value is 0, as in a cell, and the status goes to stderr.
  const ProgramRun single = Cli({"call", "KVB_YC_STRAIGHT", "7", "0", "5", "2000-03-15", "5",
                                 "6", "2005-06-15", "100", "0"});
  EXPECT_EQ(single.exit_code, 1);
  EXPECT_EQ(single.out, "0\n");
  // The 0 on standard output looks like a value, so the reason is expected on standard error,
  // where it does not disturb a script that reads the number.
  EXPECT_NE(single.err.find("518 Data: Bad CPA"), std::string::npos) << single.err;
}

TEST(CliCall, PrecisionFixesTheDecimals) {
  const ProgramRun run = Cli({"call", "--precision", "3", "KVB_YC_STRAIGHT", "7", "0", "5",
                              "2000-03-15", "2", "6", "2005-06-15", "100", "0"});
  // The expected text is the library's number rounded by the same formatting rule, so it holds for
  // whatever the price is. The whole output is compared, which also rules out further text.
  EXPECT_EQ(run.out, fmt::format("{:.3f}\n", KVB_YC_STRAIGHT(7, 0, 5, 36600, 2, 6, 38518, 100, 0)));
}

TEST(CliCall, ArgumentsThatCannotBeReadAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char *message;
  };
  // Positions in the messages count from 1 after the function name. Several cases stop short of
  // the full argument list, so the unreadable argument must be what is reported and not the ones
  // left off. The last array cases cover uneven rows, no cells and a path that does not open.
  const std::vector<Case> cases = {
      {{"KVB_YC_STRAIGHT", "7", "0", "five"}, "argument 3 (DRIVE_VALUE): not a number \"five\""},
      {{"KVB_YC_STRAIGHT", "7", "0", "5", "2000-02-30"}, "argument 4 (VALUE_DATE): bad date"},
      {{"KVB_YC_STRAIGHT", "40000", "0"}, "argument 1 (RET_TYPE)"},
      {{"KVB_EQ_BOND_YIELD", "5", "36600", "36783", "1"}, "takes 3 arguments, 4 given"},
      {{"KVB_YC_OMNIVAR", "7", "0", "5", "[1,2;3]"}, "row 2 of the array has 1 cells"},
      {{"KVB_YC_OMNIVAR", "7", "0", "5", "[]"}, "the array is empty"},
      {{"KVB_YC_OMNIVAR", "7", "0", "5", "/nonexistent/bond.csv"}, "cannot open"},
      {{"KVB_NO_SUCH"}, "no worksheet function is registered as \"KVB_NO_SUCH\""},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = {"call"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exit_code, 2) << c.message;
    // Nothing may reach standard output when the arguments are refused, so a script cannot take
    // part of an answer for a result.
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(CliCall, TooSmallArrayIsTheLibrarysOwnStatus) {
  // 17 values: the worksheet function itself answers with "IF;0".
  const ProgramRun run = Cli({"call", "KVB_YC_OMNIVAR", "27", "0", "5",
                              "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]"});
  // The arguments were readable and the library turned them down, so this is 1 and not the 2 of a
  // refused command line. Return type 27 asks for the status itself, which is why standard output
  // holds 1280 here and not 0.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "1280\n");
  EXPECT_NE(run.err.find("1280 Interface: Not Enough Parameters In Range"), std::string::npos);
}

// ---- batch -----------------------------------------------------------------

// The 20 arguments of KVB_YC_OMN2_RANGE, DRIVE_TYPE first.
using BondRow = std::array<double, 20>;

// Elements not given in a BondRow are 0, the library's blank cell, so a row may stop at the last
// value it needs. The drive type is the one argument narrowed to 16 bits and must fit in them.
Cells Direct(const BondRow &a) {
  return CopyCells(KVB_YC_OMN2_RANGE(int16_t(a[0]), a[1], a[2], a[3], a[4], a[5], a[6], a[7],
                                     a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15], a[16],
                                     a[17], a[18], a[19]));
}

// Takes the input columns by value and appends to that copy: the inputs keep their place in front,
// then come the 31 results and the message. For 14 inputs this makes 46 columns.
std::vector<std::string> OutputHeader(std::vector<std::string> inputs) {
  for (int c = 0; c < kResultCells; ++c) inputs.emplace_back(ResultName(c));
  inputs.emplace_back("status message");
  return inputs;
}

// Checks the result columns of one CSV output row against the library.
void ExpectResultFields(const std::vector<std::string> &fields, std::size_t first,
                        const Cells &want, bool serial) {
  // `first` is the number of input columns in front of the results. The size is asserted before
  // fields are indexed, and the extra 1 is the status message.
  ASSERT_EQ(fields.size(), first + kResultCells + 1);
  for (int c = 0; c < kResultCells; ++c) {
    SCOPED_TRACE(ResultName(c));
    const std::string &text = fields[first + std::size_t(c)];
    if (IsDateResult(c) && !serial) {
      EXPECT_EQ(text, SerialToIsoDate(want[std::size_t(c)]).value_or(""));
    } else {
      // The status column goes through here as well: in CSV it is a bare number, and its text
      // stands in the last column.
      EXPECT_EQ(Number(text), want[std::size_t(c)]);
    }
  }
  EXPECT_EQ(fields.back(), StatusText(int32_t(want[kStatusCell])));
}

// Columns in an unusual order, some arguments missing (blank cells), and two
// columns that are carried through, one of them with a quoted comma.
const char *kSmallPortfolio =
    "NAME,MAT_DATE,COUPON,DRIVE_VALUE,DRIVE_TYPE,CPA,VALUE_DATE,REDEM_PRICE,ACC_TYPE,INST_TYPE,"
    "MMKT_DPA,CALL_DATE,CALL_PRICE,desk\n"
    "plain,2005-06-15,6,5,0,2,2000-03-15,100,0,4,360,,,\"rates, EUR\"\n"
    "callable,2005-06-15,6,103,8,2,36600,100,0,4,360,2003-06-15,101,rates\n"
    "annual act/365,2010-01-31,4.5,98.25,7,1,2000-03-15,100,3,4,365,,,\n"
    "bad basis,2005-06-15,6,5,0,2,2000-03-15,100,0,4,364,,,\n";

// The bonds of kSmallPortfolio in the same order, rearranged by hand into argument order. Tests
// match them by row index, so a row added to one must be added at the same place in the other. The
// last has the basis 364, which the library rejects with status 519.
const std::vector<BondRow> kSmallRows = {
    BondRow{0, 5, 36600, 2, 6, 38518, 100, 0, 4, 360},
    BondRow{8, 103, 36600, 2, 6, 38518, 100, 0, 4, 360, 37787, 101},
    BondRow{7, 98.25, 36600, 1, 4.5, 40209, 100, 3, 4, 365},
    BondRow{0, 5, 36600, 2, 6, 38518, 100, 0, 4, 364},
};

using CliBatch = TempFiles;

TEST_F(CliBatch, CsvHasInputsResultsAndStatusMessage) {
  const std::string input = File("portfolio.csv", kSmallPortfolio);
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "serial dates" : "ISO dates");
    std::vector<std::string> args = {"batch", input};
    if (serial) args.push_back("--serial");
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exit_code, 1) << "the bad basis row fails";
    const CsvTable out = ReadCsv(run.out);
    const std::vector<std::string> inputs = ReadCsv(kSmallPortfolio).header;
    EXPECT_EQ(out.header, OutputHeader(inputs));
    ASSERT_EQ(out.rows.size(), kSmallRows.size());
    for (std::size_t r = 0; r < kSmallRows.size(); ++r) {
      SCOPED_TRACE(out.rows[r].at(0));
      const auto expected_inputs = ReadCsv(kSmallPortfolio).rows[r];
      // The range is as long as the input row, so this covers only the leading columns, which must
      // come through as text: a value date typed as 36600 stays 36600 and one typed as 2000-03-15
      // is not converted.
      EXPECT_TRUE(std::equal(expected_inputs.begin(), expected_inputs.end(), out.rows[r].begin()));
      ExpectResultFields(out.rows[r], inputs.size(), Direct(kSmallRows[r]), serial);
    }
    EXPECT_EQ(out.rows[3].back(), "519 Data: Bad MMKT DPA");
    EXPECT_NE(run.err.find("1 of 4 rows failed"), std::string::npos) << run.err;
  }
}

TEST_F(CliBatch, ReadsStandardInputAndWritesAFile) {
  const std::string input = File("portfolio.csv", kSmallPortfolio);
  const ProgramRun from_file = Cli({"batch", input});
  const ProgramRun from_stdin = Cli({"batch", "-"}, input);
  EXPECT_EQ(from_stdin.exit_code, 1);
  EXPECT_EQ(from_stdin.out, from_file.out);

  // The output of the first run is the reference for both ways round: reading from "-" and writing
  // to a file must not alter a byte.
  const ProgramRun to_file = Cli({"batch", "-", "--output", Path("out.csv")}, input);
  EXPECT_EQ(to_file.exit_code, 1);
  EXPECT_TRUE(to_file.out.empty());
  EXPECT_EQ(ReadFileText(Path("out.csv")), from_file.out);
}

// A minimal reader of one flat JSON object per line: keys to the raw text
// of their values (strings unescaped, numbers and null as written).
std::map<std::string, std::string> ParseJsonLine(const std::string &line, bool &ok) {
  std::map<std::string, std::string> object;
  std::size_t i = 0;
  // Stays false on each early return and is set only once the closing brace is reached, so a
  // caller must check it before using the map.
  ok = false;
  const auto string = [&](std::string &out) {
    if (i >= line.size() || line[i] != '"') return false;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char e = line[++i];
        out.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e);
      } else {
        out.push_back(line[i]);
      }
    }
    return i++ < line.size();
  };
  if (line.empty() || line[i++] != '{') return object;
  for (;;) {
    std::string key, value;
    if (!string(key) || i >= line.size() || line[i++] != ':') return object;
    if (i < line.size() && line[i] == '"') {
      if (!string(value)) return object;
    } else {
      // A bare value runs to the next comma or brace, which works only because numbers and null
      // contain neither. i is left on that character for the checks below.
      const std::size_t end = line.find_first_of(",}", i);
      if (end == std::string::npos) return object;
      value = line.substr(i, end - i);
      i = end;
    }
    // A repeated key ends the parse as a failure; the map would otherwise drop the second value
    // unnoticed.
    if (!object.emplace(key, value).second) return object;
    if (i >= line.size()) return object;
    if (line[i] == '}') {
      // The brace must be the last character, so two objects on one line are rejected. An empty
      // object fails earlier, because the loop expects a key first.
      ok = i + 1 == line.size();
      return object;
    }
    if (line[i++] != ',') return object;
  }
}

TEST_F(CliBatch, JsonLinesOneObjectPerRow) {
  const std::string input = File("portfolio.csv", kSmallPortfolio);
  const ProgramRun run = Cli({"batch", input, "--format", "json"});
  EXPECT_EQ(run.exit_code, 1);
  const auto lines = Lines(run.out);
  ASSERT_EQ(lines.size(), kSmallRows.size());
  for (std::size_t r = 0; r < lines.size(); ++r) {
    SCOPED_TRACE(lines[r]);
    bool ok = false;
    const auto object = ParseJsonLine(lines[r], ok);
    ASSERT_TRUE(ok);
    // 14 input columns, 31 results and the message. Since repeated keys are refused, this count
    // also shows that no input name collides with a result name.
    EXPECT_EQ(object.size(), 14u + kResultCells + 1);
    const Cells want = Direct(kSmallRows[r]);
    for (int c = 0; c < kResultCells; ++c) {
      const std::string &text = object.at(ResultName(c));
      if (IsDateResult(c)) {
        // The parser strips quotes from strings and leaves null as written, so one text comparison
        // covers both a date and a missing one.
        EXPECT_EQ(text, SerialToIsoDate(want[std::size_t(c)]).value_or("null"));
      } else {
        EXPECT_EQ(Number(text), want[std::size_t(c)]) << ResultName(c);
      }
    }
    EXPECT_EQ(object.at("status message"), StatusText(int32_t(want[kStatusCell])));
  }
  bool ok = false;
  EXPECT_EQ(ParseJsonLine(lines[0], ok).at("desk"), "rates, EUR");
  EXPECT_EQ(ParseJsonLine(lines[1], ok).at("VALUE_DATE"), "36600") << "inputs carried as given";
}

TEST_F(CliBatch, TableIsAlignedForPeople) {
  const std::string input = File("portfolio.csv", kSmallPortfolio);
  const ProgramRun run = Cli({"batch", input, "--format", "table"});
  EXPECT_EQ(run.exit_code, 1);
  const auto lines = Lines(run.out);
  // The header, the rule under it and one line per bond, which is why the rows below start at
  // index 2.
  ASSERT_EQ(lines.size(), 2 + kSmallRows.size()) << run.out;
  // Numbers are right-aligned, so every row ends the clean price column
  // where the header does; the status message starts where its header does.
  const std::size_t price_end = lines[0].find("clean price") + std::string("clean price").size();
  const std::size_t message = lines[0].find("status message");
  ASSERT_NE(message, std::string::npos);
  EXPECT_EQ(lines[1].find_first_not_of("- "), std::string::npos) << "a rule under the header";
  for (std::size_t r = 2; r < lines.size(); ++r) {
    SCOPED_TRACE(lines[r]);
    // price_end is one past the last letter of the header, so the digit must stand just before it
    // and a space at it. A price that is left-aligned or too wide for its column breaks one of the
    // two.
    EXPECT_NE(lines[r][price_end - 1], ' ');
    EXPECT_EQ(lines[r][price_end], ' ');
    EXPECT_EQ(lines[r][message - 1], ' ');
    EXPECT_NE(lines[r][message], ' ');
  }
  const Cells plain = Direct(kSmallRows[0]);
  // A table shows six decimals when no precision is given, so the price is looked for in rounded
  // form here and not compared exactly.
  EXPECT_NE(lines[2].find(fmt::format("{:.6f}", plain[7])), std::string::npos);
  EXPECT_NE(lines[2].find("1999-12-15"), std::string::npos);
  // substr runs to the end of the line, so this also fails if the message is padded with trailing
  // spaces.
  EXPECT_EQ(lines[2].substr(message), "OK");
  EXPECT_EQ(lines[5].substr(message), "519 Data: Bad MMKT DPA");
}

TEST_F(CliBatch, ColumnsChooseWhatIsWrittenAndInWhichOrder) {
  const std::string input = File("portfolio.csv", kSmallPortfolio);
  const ProgramRun run =
      Cli({"batch", input, "--columns", "desk,Clean Price,NAME,next coupon date,status message"});
  EXPECT_EQ(run.exit_code, 1);
  const CsvTable out = ReadCsv(run.out);
  // "Clean Price" was requested in another letter case; the header must show the result's own
  // spelling.
  EXPECT_EQ(out.header, (std::vector<std::string>{"desk", "clean price", "NAME",
                                                  "next coupon date", "status message"}));
  ASSERT_EQ(out.rows.size(), kSmallRows.size());
  EXPECT_EQ(out.rows[0][0], "rates, EUR");
  EXPECT_EQ(Number(out.rows[1][1]), Direct(kSmallRows[1])[7]);
  EXPECT_EQ(out.rows[2][2], "annual act/365");
  EXPECT_EQ(out.rows[3][3], "") << "no date for a failed row";
  EXPECT_EQ(out.rows[3][4], "519 Data: Bad MMKT DPA");

  const ProgramRun unknown = Cli({"batch", input, "--columns", "NAME,yield"});
  // An unknown column is found before anything is written, so the whole command is refused with 2
  // and not row by row with 1.
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("\"yield\" is neither an input column nor a result"),
            std::string::npos) << unknown.err;
  EXPECT_TRUE(unknown.out.empty());
}

TEST_F(CliBatch, UnreadableRowsAreReportedAndTheBatchGoesOn) {
  const std::string input = File(
      "bad.csv",
      "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE,INST_TYPE\n"
      "good,0,5,2000-03-15,2,6,2005-06-15,100,0,4\n"
      "word,0,five,2000-03-15,2,6,2005-06-15,100,0,4\n"
      "\n"
      "date,0,5,2000-03-15,2,6,2005-13-15,100,0,4\n"
      "many,0,5,2000-03-15,2,6,2005-06-15,100,0,4,extra\n"
      "few,0,5,2000-03-15\n"
      "type,99999,5,2000-03-15,2,6,2005-06-15,100,0,4\n"
      "\"quote\"x,0,5,2000-03-15,2,6,2005-06-15,100,0,4\n"
      "last,7,101,2000-03-15,2,6,2005-06-15,100,0,4\n");
  const ProgramRun run = Cli({"batch", input});
  EXPECT_EQ(run.exit_code, 1);
  const std::vector<std::pair<const char *, const char *>> complaints = {
      {":3: ", "DRIVE_VALUE: not a number \"five\""},
      {":5: ", "MAT_DATE: bad date \"2005-13-15\""},
      {":6: ", "11 fields where the header has 10"},
      {":7: ", "4 fields where the header has 10"},
      {":8: ", "DRIVE_TYPE: 99999 is outside the whole numbers"},
      {":9: ", "text after the closing quote"},
  };
  for (const auto &[line, message] : complaints) {
    EXPECT_NE(run.err.find(input + line + message), std::string::npos) << message << "\n" << run.err;
  }
  EXPECT_NE(run.err.find("6 of 8 rows failed (6 could not be read)"), std::string::npos) << run.err;

  const CsvTable out = ReadCsv(run.out);
  ASSERT_EQ(out.rows.size(), 8u);
  const std::vector<std::string> ids = {"good", "word", "date", "many", "few", "type", "quote", "last"};
  for (std::size_t r = 0; r < out.rows.size(); ++r) {
    SCOPED_TRACE(ids[r]);
    // Rows with too many or too few fields still come out at the header's width of 10 inputs: the
    // surplus field is dropped and missing ones are filled up, so the result columns stay in line.
    ASSERT_EQ(out.rows[r].size(), 10u + kResultCells + 1);
    EXPECT_EQ(out.rows[r][0], ids[r]);
    // Only the first and last rows can be read. The others keep their place and ID in the output
    // and carry status 1281, so input and output can still be matched row by row.
    const bool readable = r == 0 || r == 7;
    EXPECT_EQ(out.rows[r][10 + kStatusCell], readable ? "0" : "1281");
    EXPECT_EQ(out.rows[r].back(),
              readable ? "OK" : "1281 Interface: Invalid Parameter In Range");
  }
  // Drive type 7 drives by clean price, so the 101 given as drive value has to return unchanged in
  // cell 7. This shows that the six bad rows before it left nothing behind.
  EXPECT_EQ(Number(out.rows[7][10 + 7]), 101.0) << "the last row is priced";
}

TEST_F(CliBatch, AllRowsPricedExitsWithZero) {
  const std::string input = File(
      "ok.csv", "VALUE_DATE,MAT_DATE,CPA,COUPON,REDEM_PRICE,DRIVE_VALUE,INST_TYPE,DRIVE_TYPE,"
                "ACC_TYPE,MMKT_DPA\n"
                "2000-03-15,2005-06-15,2,6,100,5,4,0,0,360\r\n");
  const ProgramRun run = Cli({"batch", input});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The header ends in \n and the bond in \r\n, so both line endings are read in one file. The
  // summary counts the header among the lines but not among the rows.
  EXPECT_NE(run.err.find("1 rows read (2 lines), 1 written; every row has status 0"),
            std::string::npos) << run.err;
  const CsvTable out = ReadCsv(run.out);
  ASSERT_EQ(out.rows.size(), 1u);
  // The file lists its columns in another order than BondRow, so a match shows that values are
  // assigned by header name and not by position.
  ExpectResultFields(out.rows[0], 10, Direct(BondRow{0, 5, 36600, 2, 6, 38518, 100, 0, 4, 360}),
                     false);
}

TEST_F(CliBatch, FileWithoutHeaderIsRefused) {
  // The first bond would be taken for a header, and every other row priced
  // from blank cells.
  const std::string input = File("headless.csv", "0,5,2000-03-15,2,6,2005-06-15,100,0\n"
                                                 "7,101,2000-03-15,2,6,2005-06-15,100,0\n");
  const ProgramRun run = Cli({"batch", input});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("does the file lack a header?"), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
}

TEST_F(CliBatch, UnusableInputsStopTheBatch) {
  struct Case {
    std::string path;
    const char *message;
  };
  // Building the list creates the first two files; missing.csv is only named and never written,
  // and dir_ is the directory itself. The second case shows that header names are compared without
  // regard to letter case.
  const std::vector<Case> cases = {
      {File("empty.csv", ""), "the file is empty"},
      {File("twice.csv", "COUPON,coupon\n5,6\n"), "the column COUPON appears twice"},
      {Path("missing.csv"), "cannot open"},
      {dir_, "is a directory"},
  };
  for (const Case &c : cases) {
    const ProgramRun run = Cli({"batch", c.path});
    EXPECT_EQ(run.exit_code, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST_F(CliBatch, ExamplePortfolioPricesInEveryFormat) {
  const std::string input = kExamples + "/portfolio.csv";
  for (const char *format : {"csv", "json", "table"}) {
    SCOPED_TRACE(format);
    const ProgramRun run = Cli({"batch", input, "--format", format});
    EXPECT_EQ(run.exit_code, 1) << "the portfolio holds rows with bad data on purpose";
    EXPECT_NE(run.err.find("portfolio.csv:17: MAT_DATE: bad date \"2030-02-30\""),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("16 rows read (17 lines), 16 written; 2 of 16 rows failed (1 could "
                           "not be read)"),
              std::string::npos) << run.err;
    EXPECT_NE(run.out.find("1281 Interface: Invalid Parameter In Range"), std::string::npos);
    EXPECT_NE(run.out.find("518 Data: Bad CPA"), std::string::npos);
    // Counts the rows with status 0 in each format: CSV and table lines end in OK, while JSON
    // holds it in quotes inside the line. The expected 14 are the 16 rows less the unreadable date
    // and the bad CPA.
    const std::size_t oks = [&] {
      std::size_t n = 0;
      for (const std::string &line : Lines(run.out)) n += line.size() >= 2 &&
          (line.compare(line.size() - 2, 2, "OK") == 0 || line.find("\"OK\"") != std::string::npos);
      return n;
    }();
    EXPECT_EQ(oks, 14u) << run.out;
  }
}

// 100,000 generated bonds: every row comes out, and a sample of them matches
// the library called directly.
TEST_F(CliBatch, HundredThousandRows) {
  constexpr int kRows = 100000;
  // Depends on i alone, so the check below can rebuild a bond from its row number and no list of
  // 100,000 has to be kept. Dividing by 4 first varies CPA more slowly than the drive type, so 16
  // rows in sequence cover each pairing. Maturity is at least 400 days after the value date.
  const auto bond = [](int i) {
    BondRow a{};
    const int drive = i % 4;
    a[0] = std::array<double, 4>{0, 1, 7, 8}[std::size_t(drive)];
    a[1] = drive < 2 ? 2.0 + (i % 61) * 0.1 : 92.0 + (i % 23) * 0.5;
    a[2] = 36600 + (i % 400);
    a[3] = std::array<double, 4>{1, 2, 4, 12}[std::size_t(i / 4 % 4)];
    a[4] = 1.0 + (i % 80) * 0.125;
    a[5] = a[2] + 400 + (i * 37) % 9000;
    a[6] = 100;
    a[7] = i % 5;
    a[8] = 4;
    a[9] = 360;
    if (i % 10007 == 0) a[3] = 5;  // rejected: 518
    return a;
  };
  std::string text = "DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,"
                     "ACC_TYPE,INST_TYPE,MMKT_DPA,ROW\n";
  for (int i = 0; i < kRows; ++i) {
    const BondRow a = bond(i);
    // Half the rows give their dates as ISO dates.
    const std::string value_date = i % 2 ? SerialToIsoDate(a[2]).value() : FormatNumber(a[2], -1);
    // Numbers are written in a form that reads back to the same double, which the exact comparison
    // with the library needs. ROW is no argument of the function and is carried through.
    text += fmt::format("{},{},{},{},{},{},{},{},{},{},{}\n", a[0], a[1], value_date, a[3], a[4],
                        a[5], a[6], a[7], a[8], a[9], i);
  }
  const std::string input = File("large.csv", text);
  const std::string output = Path("large_out.csv");
  const ProgramRun run = Cli({"batch", input, "--serial", "-o", output});
  // The rejected rows are 0, 10007 and so on up to 90063: 99999 / 10007 is 9, and row 0 adds one,
  // which makes 10.
  const int expected_failures = (kRows - 1) / 10007 + 1;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find(fmt::format("{} of {} rows failed (0 could not be read)",
                                     expected_failures, kRows)),
            std::string::npos)
      << run.err;

  std::ifstream out(output, std::ios::binary);
  // Reads one record at a time and reuses the fields, so the large output is never held in memory
  // as a whole. The first record is the header and is taken before the count starts.
  CsvReader reader(out);
  std::vector<std::string> fields;
  ASSERT_TRUE(ReadCsvRecord(reader, fields));
  EXPECT_EQ(fields.size(), 11u + kResultCells + 1);
  int rows = 0, failures = 0;
  while (ReadCsvRecord(reader, fields)) {
    ASSERT_EQ(fields.size(), 11u + kResultCells + 1) << "row " << rows;
    // Column 10 is the carried ROW number, so this comparison catches a row that is lost, repeated
    // or out of place at the first one affected.
    ASSERT_EQ(fields[10], std::to_string(rows));
    failures += fields[11 + kStatusCell] != "0";
    // Every 997th row is recomputed, which moves through the cycles above, and so is each rejected
    // row, to compare its status and message. The remaining rows are checked for width, number and
    // status count only.
    if (rows % 997 == 0 || rows % 10007 == 0) {
      SCOPED_TRACE("row " + std::to_string(rows));
      ExpectResultFields(fields, 11, Direct(bond(rows)), true);
    }
    ++rows;
  }
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(failures, expected_failures);
}

}  // namespace

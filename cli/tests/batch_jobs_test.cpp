// `belvane batch --jobs 8` against `--jobs 1` on a generated file many
// times longer than the rows in flight: the same bytes on standard output
// and standard error in every format, and every unreadable row named by its
// own line, in order.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Generates one large bond file, runs the built binary on it and compares what comes back.
// MakePortfolio writes the rows and records the complaint it expects for the rows it spoils, so
// input and expectation come from one loop. The fixture puts the file on disk once for the suite,
// and both tests only read it. The first test takes the one-job run as the reference for the
// eight-job run; the second checks standard error against the recorded complaints.
const std::string kCli = BELVANE_CLI_PATH;

constexpr int kRows = 30000;

struct Portfolio {
  std::string text;
  std::vector<std::pair<int, std::string>> complaints;  // line, message
};

// Bonds of every drive type, frequency and basis; some carried-through text
// needs quoting; every so often a row that cannot be read or that fails.
Portfolio MakePortfolio() {
  Portfolio p;
  p.text = "ID,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE,"
           "INST_TYPE,MMKT_DPA,CALL_DATE,CALL_PRICE,desk\n";
  int line = 1;
  for (int i = 0; i < kRows; ++i) {
    ++line;
    const int drive = std::array<int, 4>{0, 1, 7, 8}[std::size_t(i % 4)];
    const double value = drive < 2 ? 0.5 + (i % 83) * 0.1 : 88.0 + (i % 47) * 0.5;
    const int value_date = 43000 + (i * 7) % 2500;
    // i / 4 moves once in four rows while the drive type moves on every row, so 20 rows in
    // sequence pair each drive type with each entry of this list.
    const int cpa = std::array<int, 5>{1, 2, 4, 12, 2}[std::size_t(i / 4 % 5)];
    const int maturity = value_date + 200 + (i * 37) % 11000;
    // Fills CALL_DATE and CALL_PRICE together; the lone comma is two empty fields, which keeps the
    // row at the header's 14.
    const std::string call = i % 9 == 0 ? fmt::format("{},101", value_date + 700) : ",";
    const std::string desk = i % 5 == 0 ? "\"rates, EUR\"" : "rates";
    std::string drive_text = fmt::format("{}", value);
    std::string maturity_text = std::to_string(maturity);
    std::string extra;
    // The else-if chain gives a row at most one complaint. The CPA of 5 set below can be read and
    // fails only in the calculation, so it is not recorded here.
    if (i % 1009 == 17) {
      drive_text = "n/a";
      p.complaints.emplace_back(line, "DRIVE_VALUE: not a number \"n/a\"");
    } else if (i % 1511 == 29) {
      maturity_text = "2031-02-30";
      p.complaints.emplace_back(line, "MAT_DATE: bad date \"2031-02-30\"");
    } else if (i % 2003 == 41) {
      extra = ",surplus";
      p.complaints.emplace_back(line, "15 fields where the header has 14");
    }
    p.text += fmt::format("bond {},{},{},{},{},{},{},100,{},4,{},{},{}{}\n", i, drive, drive_text,
                          value_date, i % 613 == 5 ? 5 : cpa, 1.0 + (i % 64) * 0.125,
                          maturity_text, i % 5, i % 2 ? 360 : 365, call, desk, extra);
    if (i % 4999 == 100) {
      p.text += "\n";  // a blank line is skipped but counted
      ++line;
    }
  }
  return p;
}

class BatchJobs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new std::string(MakeTempDir());
    portfolio_ = new Portfolio(MakePortfolio());
    WriteFileText(Input(), portfolio_->text);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // The error code keeps a failed removal from throwing. The path is still needed here, so dir_
    // is deleted afterwards.
    std::filesystem::remove_all(*dir_, ec);
    delete dir_;
    delete portfolio_;
  }
  static std::string Input() { return *dir_ + "/portfolio.csv"; }
  static std::string *dir_;
  static Portfolio *portfolio_;
};

std::string *BatchJobs::dir_ = nullptr;
Portfolio *BatchJobs::portfolio_ = nullptr;

TEST_F(BatchJobs, EightThreadsWriteTheBytesOfOne) {
  const std::vector<std::vector<std::string>> variants = {
      {"--format", "csv"},
      {"--format", "json"},
      {"--format", "table"},
      {"--format", "csv", "--serial", "--precision", "4"},
      {"--format", "json", "--columns", "desk,clean price,ID,next coupon date,status message"},
  };
  for (const auto &variant : variants) {
    SCOPED_TRACE(fmt::format("{}", fmt::join(variant, " ")));
    std::vector<std::string> args = {"batch", Input()};
    args.insert(args.end(), variant.begin(), variant.end());
    std::vector<std::string> serial = args, parallel = args;
    serial.insert(serial.end(), {"--jobs", "1"});
    parallel.insert(parallel.end(), {"--jobs", "8"});
    const ProgramRun one = RunProgram(kCli, serial);
    const ProgramRun eight = RunProgram(kCli, parallel);
    EXPECT_EQ(one.exit_code, 1) << one.err;
    EXPECT_EQ(eight.exit_code, one.exit_code);
    ASSERT_GT(one.out.size(), std::size_t(kRows) * 40);
    // Compared inside EXPECT_TRUE so that a difference prints this short text and not two outputs
    // of over a million bytes.
    EXPECT_TRUE(eight.out == one.out) << "standard output differs";
    EXPECT_EQ(eight.err, one.err);
  }
}

TEST_F(BatchJobs, UnreadableRowsAreNamedByTheirLinesInOrder) {
  const ProgramRun run = RunProgram(kCli, {"batch", Input(), "--jobs", "8", "-o", *dir_ + "/out"});
  EXPECT_EQ(run.exit_code, 1);
  std::size_t from = 0;
  for (const auto &[line, message] : portfolio_->complaints) {
    const std::string expected = fmt::format("{}:{}: {}\n", Input(), line, message);
    const std::size_t at = run.err.find(expected, from);
    ASSERT_NE(at, std::string::npos) << expected << "not found in order in\n" << run.err;
    // The next search starts behind this match, so a complaint printed out of order is not found.
    // Other lines may stand between two complaints.
    from = at + expected.size();
  }
  EXPECT_NE(run.err.find(fmt::format("({} could not be read)", portfolio_->complaints.size())),
            std::string::npos)
      << run.err;
}

}  // namespace

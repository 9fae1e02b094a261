// What an empty field (a blank cell of a frame: NaN, None, NaT, empty text)
// of an argument means, shared by `belvane batch` and the Python package so
// that both read a portfolio alike.
//
// Under the default rule a blank in an argument a bond cannot do without is
// no value at all: the row or element is not calculated and fails with the
// status the engine records for that argument being bad (DRIVE_TYPE 515,
// VALUE_DATE 520, ...; 513 "Invalid Data" for an argument without a status
// of its own). A blank INST_TYPE or MMKT_DPA is what a missing column is (a
// plain bond, 360 days); every other blank is the blank cell, 0. Under the
// worksheet rule every blank is 0, as in a sheet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class BlankRule {
  kMissing,  // a needed argument's blank fails the row
  kZero,     // every blank is the blank cell 0
};

// What a blank of `argument` (an argument name in any letter case) does.
struct BlankMeaning {
  int32_t status = 0;             // not 0: the row fails with this status
  std::optional<double> value;    // else the value the blank stands for, when it is not 0
  const char *why = nullptr;      // with `value`: what that value is ("plain bond")
};
BlankMeaning BlankMeaningOf(std::string_view argument, BlankRule rule);

// True for the arguments a bond cannot be priced without (and RET_TYPE,
// FORWARD_VD, REPO_RATE, BILL_DISCOUNT and MATURITY_DATE of the functions
// that take them).
bool IsNeededArgument(std::string_view argument);

// The status of a row that failed because `argument` was blank.
int32_t MissingArgumentStatus(std::string_view argument);

// The status message of such a row: the status text, then which argument
// was blank ("515 Data: Bad DVT (DRIVE_TYPE missing)").
std::string MissingArgumentText(int32_t status, std::string_view argument);

// "missing" or "zero", as the option --blanks and the Python argument
// blanks= spell them; nothing for any other text.
std::optional<BlankRule> BlankRuleNamed(std::string_view name);

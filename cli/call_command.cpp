// `belvane call`: one worksheet function evaluated as a cell would evaluate
// it, its arguments read as cells and ranges are read.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "cell_values.h"
#include "commands.h"
#include "invoke.h"
#include "output.h"
#include "registry.h"
#include "status/status.h"

namespace {

// Turns the texts of one call into typed arguments, runs the function once and prints either its
// single value or its block of named results. RunCall drives this: it finds the function, reads
// each text by its argument letter, invokes, and then branches on whether the function returns an
// array. Input that cannot be used leaves as a UsageError, while a call that ran but failed, or
// may have failed, returns 1. The helpers before it word the messages and decide what a result of
// 0 can mean.
std::string Describe(const FunctionInfo &info, std::size_t i) {
  return fmt::format("argument {} ({})", i + 1, info.arguments.at(i));
}

// The single value of a bond function is a date when RET_TYPE asks for one.
bool ValueIsDate(const FunctionInfo &info, const std::vector<ArgValue> &args) {
  // Index 0 is demanded, not just presence, because the next line reads RET_TYPE straight from
  // args[0].
  if (FindArgument(info, "RET_TYPE") != 0 || args.empty()) return false;
  return IsDateResult(args[0].integer);
}

// An argument the function does not have reads as 0, the same as a blank cell, so callers cannot
// tell the two apart.
double Arg(const FunctionInfo &info, const std::vector<ArgValue> &args, const char *name) {
  const int i = FindArgument(info, name);
  return i < 0 ? 0.0 : args[std::size_t(i)].number;
}

// A blank date is serial 0, which has no ISO form, so it appears in a message as the number 0.
std::string DateText(double serial) {
  return SerialToIsoDate(serial).value_or(FormatNumber(serial, -1));
}

// For the functions whose only failure signal is a result of 0: the checks
// that reject a call, and the one of them that these arguments fail, when
// it can be told from the arguments alone.
struct ZeroMeaning {
  std::string causes;
  // Empty when the arguments alone do not show which check failed; the causes are then printed
  // without a finding.
  std::string found;
};

// Nothing returned means that a 0 is no sign of failure; a ZeroMeaning makes RunCall warn and
// return 1.
std::optional<ZeroMeaning> FailureAsZero(const FunctionInfo &info,
                                         const std::vector<ArgValue> &args) {
  ZeroMeaning z;
  if (info.name == "KVB_FORWARD_PRICE") {
    const double forward = Arg(info, args, "FORWARD_VD"), value = Arg(info, args, "VALUE_DATE"),
                 maturity = Arg(info, args, "MAT_DATE");
    z.causes = "FORWARD_VD before VALUE_DATE or on or after MAT_DATE; a bond that does not "
               "calculate (KVB_YC_OMN2_RANGE shows its status); no coupon left; a REPO_RATE "
               "that makes a discount factor 0";
    // The two bounds differ: a FORWARD_VD equal to VALUE_DATE passes, one equal to MAT_DATE is
    // reported.
    if (forward < value) {
      z.found = fmt::format("FORWARD_VD {} is before VALUE_DATE {}", DateText(forward),
                            DateText(value));
    } else if (forward >= maturity) {
      z.found = fmt::format("FORWARD_VD {} is on or after MAT_DATE {}", DateText(forward),
                            DateText(maturity));
    }
    return z;
  }
  if (info.name == "KVB_TRUE_YIELD") {
    z.causes = "a bond that does not calculate (KVB_YC_OMN2_RANGE shows its status); no coupon "
               "left; a last payment that rolls to more than 7 days after the maturity or call "
               "date (weekends and Hols); a cash-flow yield that cannot be solved";
    return z;
  }
  if (info.name == "KVB_EQ_BOND_YIELD") {
    // These are read by position, so the order discount, value date, maturity date has to match
    // the registered arguments.
    const double d = args.at(0).number, v = args.at(1).number, m = args.at(2).number;
    z.causes = "a Bill Discount above 99.9; a Value Date or Maturity Date not given (serial 1 "
               "or below); a bill price of 0 or less (Bill Discount x days / 360 of 100 or more "
               "over more than half a year)";
    // The order matters: a discount of 0 counts as a real answer only after both dates are known
    // to be given. With discount 0 and a blank Value Date the call is still reported as failing. A
    // discount of exactly 99.9 passes the first test.
    if (d > 99.9) z.found = fmt::format("the Bill Discount {} is above 99.9", FormatNumber(d, -1));
    else if (v <= 1) z.found = "the Value Date is not given";
    else if (m <= 1) z.found = "the Maturity Date is not given";
    else if (d == 0) return std::nullopt;  // a bill without discount: 0 is the answer
    return z;
  }
  return std::nullopt;
}

// The arguments of one call read from their texts. Arguments not given are
// blank cells (0) and missing ranges (no array), as in a sheet, and are
// listed in `blank`; `arrays` holds the ranges the arguments point to.
struct CallArguments {
  std::vector<ArgValue> values;
  std::vector<FpArrayPtr> arrays;
  std::vector<std::string> blank;
};

// Argument `i` read from `text` into `args`; throws UsageError when it
// cannot be read.
void ReadCallArgument(const FunctionInfo &info, std::size_t i, const std::string &text,
                      const std::string &date_format, CallArguments &args) {
  const char letter = ArgumentLetter(info, i);
  CellReading how;
  how.date_format = date_format;
  how.date_argument = IsDateArgument(info.arguments[i]) &&
                      (letter != 'K' || info.arguments[i] == "Hols");
  if (letter == 'K') {
    BlockRead read = ReadArrayArgument(text, how);
    if (!read.block) throw UsageError(fmt::format("{}: {}", Describe(info, i), read.error));
    args.arrays.push_back(MakeFpArray(*read.block));
    args.values[i].array = args.arrays.back().get();
    return;
  }
  const CellRead cell = ReadCell(text, how);
  if (!cell.value) throw UsageError(fmt::format("{}: {}", Describe(info, i), cell.error));
  if (letter == 'I') {
    const auto integer = CellToInteger(*cell.value);
    if (!integer) {
      throw UsageError(fmt::format("{}: {} is outside the whole numbers -32768 to 32767",
                                   Describe(info, i), text));
    }
    args.values[i].integer = *integer;
  }
  args.values[i].number = *cell.value;
}

CallArguments ReadCallArguments(const FunctionInfo &info, const std::vector<std::string> &texts,
                                const std::string &date_format) {
  const std::size_t count = info.arguments.size();
  CallArguments args;
  args.values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= texts.size() || texts[i].find_first_not_of(' ') == std::string::npos) {
      args.blank.push_back(info.arguments[i]);
      continue;
    }
    ReadCallArgument(info, i, texts[i], date_format, args);
  }
  return args;
}

void ReportBlankArguments(const std::vector<std::string> &blank, std::FILE *err) {
  if (blank.empty()) return;
  // A blank INST_TYPE is the floating-rate note, which a plain bond left
  // short of its last arguments never means.
  const bool instrument = std::find(blank.begin(), blank.end(), "INST_TYPE") != blank.end();
  Print(err, "belvane: left blank, as empty cells (0, or no range): {}{}\n",
        fmt::join(blank, ", "),
        instrument ? "; INST_TYPE 0 is a floating-rate note, 4 a plain bond" : "");
}

// A function that returns one number: the number, then its status.
int WriteNumberResult(const FunctionInfo &info, const std::vector<ArgValue> &args,
                      const CallOutcome &outcome, const ResultStyle &style, std::FILE *out,
                      std::FILE *err) {
  const StatusCode status = LastStatus();
  std::string text;
  if (ValueIsDate(info, args) && !style.serial) {
    text = SerialToIsoDate(outcome.number).value_or("-");
  } else {
    text = FormatNumber(outcome.number, style.decimals);
  }
  Print(out, "{}\n", text);
  if (status == 0) return 0;
  Print(err, "belvane: status {}\n", StatusText(status));
  // The functions that return a bare number give 0 when they fail; the
  // status says that they did, and this what their checks reject.
  if (outcome.number == 0.0) {
    if (const auto zero = FailureAsZero(info, args)) {
      Print(err, "belvane: {} returns 0 when it fails; its checks reject {}{}\n", info.name,
            zero->causes, zero->found.empty() ? "" : fmt::format(". Here {}", zero->found));
    }
  }
  return 1;
}

// A function that returns the 31 result cells: one line for each.
int WriteArrayResult(const FunctionInfo &info, const CallOutcome &outcome,
                     const ResultStyle &style, std::FILE *out) {
  const FpArray *array = outcome.array;
  const int cells = array ? int(array->rows) * int(array->columns) : 0;
  if (cells != kResultCells) {
    throw UsageError(fmt::format("{} returned {} cells instead of {}", info.name, cells,
                                 kResultCells));
  }
  const auto status = static_cast<int32_t>(array->array[kStatusCell]);
  std::size_t width = 0;
  for (int c = 0; c < kResultCells; ++c) width = std::max(width, std::char_traits<char>::length(ResultName(c)));
  std::string lines;
  for (int c = 0; c < kResultCells; ++c) {
    std::string text;
    if (c == kStatusCell) {
      text = status == 0 ? "0" : StatusText(status);
    } else {
      text = ResultCellText(c, array->array[c], style).value_or("-");
    }
    lines += fmt::format("{:<{}}  {}\n", ResultName(c), width, text);
  }
  Write(out, lines);
  return status == 0 ? 0 : 1;
}

}  // namespace

int RunCall(const std::string &name, const std::vector<std::string> &texts,
            const ResultStyle &style, const std::string &date_format, std::FILE *out,
            std::FILE *err) {
  const FunctionInfo *info = FindFunction(name);
  if (!info) {
    throw UsageError(fmt::format("no worksheet function is registered as \"{}\" "
                                 "(belvane functions lists them)", name));
  }
  const std::size_t count = info->arguments.size();
  if (texts.size() > count) {
    throw UsageError(fmt::format("{} takes {} arguments, {} given", info->name, count,
                                 texts.size()));
  }
  const CallArguments args = ReadCallArguments(*info, texts, date_format);
  const CallOutcome outcome = InvokeFunction(*info, args.values);
  if (!outcome.ok) throw UsageError(outcome.error);
  ReportBlankArguments(args.blank, err);
  if (!ReturnsArray(*info)) return WriteNumberResult(*info, args.values, outcome, style, out, err);
  return WriteArrayResult(*info, outcome, style, out);
}

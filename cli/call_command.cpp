// `belvane call`: one worksheet function evaluated as a cell would evaluate
// it, its arguments read as cells and ranges are read.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "cell_values.h"
#include "commands.h"
#include "invoke.h"
#include "registry.h"
#include "status/status.h"

namespace {

std::string Describe(const FunctionInfo &info, std::size_t i) {
  return fmt::format("argument {} ({})", i + 1, info.arguments.at(i));
}

// The single value of a bond function is a date when RET_TYPE asks for one.
bool ValueIsDate(const FunctionInfo &info, const std::vector<ArgValue> &args) {
  if (FindArgument(info, "RET_TYPE") != 0 || args.empty()) return false;
  return IsDateResult(args[0].integer);
}

}  // namespace

int RunCall(const std::string &name, const std::vector<std::string> &texts,
            const ResultStyle &style, std::FILE *out, std::FILE *err) {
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

  // Arguments not given are blank cells (0) and missing ranges (no array).
  std::vector<ArgValue> args(count);
  std::vector<FpArrayPtr> arrays;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const char letter = ArgumentLetter(*info, i);
    if (letter == 'K') {
      if (texts[i].find_first_not_of(' ') == std::string::npos) continue;
      BlockRead read = ReadArrayArgument(texts[i]);
      if (!read.block) throw UsageError(fmt::format("{}: {}", Describe(*info, i), read.error));
      arrays.push_back(MakeFpArray(*read.block));
      args[i].array = arrays.back().get();
      continue;
    }
    const CellRead cell = ReadCell(texts[i]);
    if (!cell.value) throw UsageError(fmt::format("{}: {}", Describe(*info, i), cell.error));
    if (letter == 'I') {
      const auto integer = CellToInteger(*cell.value);
      if (!integer) {
        throw UsageError(fmt::format("{}: {} is outside the whole numbers -32768 to 32767",
                                     Describe(*info, i), texts[i]));
      }
      args[i].integer = *integer;
    }
    args[i].number = *cell.value;
  }

  const CallOutcome outcome = InvokeFunction(*info, args);
  if (!outcome.ok) throw UsageError(outcome.error);

  if (!ReturnsArray(*info)) {
    std::string text;
    if (ValueIsDate(*info, args) && !style.serial) {
      text = SerialToIsoDate(outcome.number).value_or("-");
    } else {
      text = FormatNumber(outcome.number, style.decimals);
    }
    fmt::print(out, "{}\n", text);
    const StatusCode status = LastStatus();
    if (status != 0) {
      fmt::print(err, "belvane: status {}\n", StatusText(status));
      return 1;
    }
    return 0;
  }

  const FpArray *array = outcome.array;
  const int cells = array ? int(array->rows) * int(array->columns) : 0;
  if (cells != kResultCells) {
    throw UsageError(fmt::format("{} returned {} cells instead of {}", info->name, cells,
                                 kResultCells));
  }
  const auto status = static_cast<int32_t>(array->array[kStatusCell]);
  std::size_t width = 0;
  for (int c = 0; c < kResultCells; ++c) width = std::max(width, std::char_traits<char>::length(ResultName(c)));
  for (int c = 0; c < kResultCells; ++c) {
    std::string text;
    if (c == kStatusCell) {
      text = status == 0 ? "0" : StatusText(status);
    } else {
      text = ResultCellText(c, array->array[c], style).value_or("-");
    }
    fmt::print(out, "{:<{}}  {}\n", ResultName(c), width, text);
  }
  return status == 0 ? 0 : 1;
}

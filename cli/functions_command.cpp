// `belvane functions`: the registered worksheet functions, from the
// registration table.
#include <fmt/format.h>

#include <algorithm>

#include "commands.h"
#include "invoke.h"
#include "registry.h"

namespace {

const char *KindName(char letter) {
  switch (letter) {
    case 'B': return "number or date";
    case 'I': return "whole number";
    case 'K': return "array: [a,b;c,d], one value, or a CSV file";
    default: return "?";
  }
}

std::string Signature(const FunctionInfo &info) {
  std::string out = info.name + "(";
  for (std::size_t i = 0; i < info.arguments.size(); ++i) {
    if (i > 0) out += ", ";
    out += info.arguments[i];
  }
  return out + ")";
}

const char *Returns(const FunctionInfo &info) {
  return ReturnsArray(info) ? "an array of 31 results" : "a number";
}

}  // namespace

int RunFunctions(const std::optional<std::string> &name, std::FILE *out) {
  if (!name) {
    for (const FunctionInfo &info : RegisteredFunctions()) {
      fmt::print(out, "{}\n    {}; returns {}\n    {}\n\n", Signature(info), info.category,
                 Returns(info), info.help);
    }
    return 0;
  }
  const FunctionInfo *info = FindFunction(*name);
  if (!info) {
    throw UsageError(fmt::format("no worksheet function is registered as \"{}\" "
                                 "(belvane functions lists them)", *name));
  }
  std::size_t width = 0;
  for (const auto &a : info->arguments) width = std::max(width, a.size());
  fmt::print(out, "{}\n\n  category  {}\n  returns   {}\n  help      {}\n\n  arguments\n",
             info->name, info->category, Returns(*info), info->help);
  for (std::size_t i = 0; i < info->arguments.size(); ++i) {
    fmt::print(out, "  {:>4}  {:<{}}  {}\n", i + 1, info->arguments[i], width,
               KindName(ArgumentLetter(*info, i)));
  }
  if (ReturnsArray(*info)) {
    fmt::print(out, "\n  results\n");
    for (int cell = 0; cell < kResultCells; ++cell) {
      fmt::print(out, "  {:>4}  {}\n", cell, ResultName(cell));
    }
  }
  fmt::print(out, "\n  usage     belvane call {}", info->name);
  for (const auto &a : info->arguments) {
    if (a.find(' ') == std::string::npos) {
      fmt::print(out, " {}", a);
    } else {
      fmt::print(out, " \"{}\"", a);
    }
  }
  fmt::print(out, "\n");
  return 0;
}

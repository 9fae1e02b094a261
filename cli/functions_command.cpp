// `belvane functions`: the registered worksheet functions, from the
// registration table, with the meaning of every coded argument.
#include <fmt/format.h>

#include <algorithm>

#include "codes.h"
#include "commands.h"
#include "invoke.h"
#include "output.h"
#include "registry.h"

namespace {

// Joins the argument names with ", " between them, so a function with no arguments still gets its
// empty pair of parentheses.
std::string Signature(const FunctionInfo &info) {
  std::string out = info.name + "(";
  for (std::size_t i = 0; i < info.arguments.size(); ++i) {
    if (i > 0) out += ", ";
    out += info.arguments[i];
  }
  return out + ")";
}

const char *Returns(const FunctionInfo &info) {
  // The count is literal text here, while the result list in RunFunctions is bounded by
  // kResultCells; keep the two in step.
  if (ReturnsArray(info)) return "an array of 31 results";
  // These report most failures only by returning 0.
  for (const char *name : {"KVB_FORWARD_PRICE", "KVB_TRUE_YIELD", "KVB_EQ_BOND_YIELD"}) {
    if (info.name == name) return "a number, and 0 when it fails";
  }
  return "a number";
}

}  // namespace

int RunFunctions(const std::optional<std::string> &name, std::FILE *out) {
  if (!name) {
    for (const FunctionInfo &info : RegisteredFunctions()) {
      Print(out, "{}\n    {}; returns {}\n    {}\n\n", Signature(info), info.category,
            Returns(info), info.help);
    }
    Print(out, "belvane functions NAME shows one in full; belvane codes explains the codes.\n");
    return 0;
  }
  // A null result becomes a UsageError before anything is written to `out`.
  const FunctionInfo *info = FindFunction(*name);
  if (!info) {
    throw UsageError(fmt::format("no worksheet function is registered as \"{}\" "
                                 "(belvane functions lists them)", *name));
  }
  // The longest argument name sets the column width, so the descriptions line up: names of 4 and 9
  // characters are both padded to 9.
  std::size_t width = 0;
  for (const auto &a : info->arguments) width = std::max(width, a.size());
  std::string text = fmt::format(
      "{}\n\n  category  {}\n  returns   {}\n  help      {}\n\n  arguments\n", info->name,
      info->category, Returns(*info), info->help);
  for (std::size_t i = 0; i < info->arguments.size(); ++i) {
    // Shown positions count from 1, but ArgumentDescription takes the index from 0. The nested
    // braces take `width` as the field width.
    text += fmt::format("  {:>4}  {:<{}}  {}\n", i + 1, info->arguments[i], width,
                        ArgumentDescription(*info, i));
  }
  for (std::size_t i = 0; i < info->arguments.size(); ++i) {
    const CodeTable *table = CodeTableFor(*info, i);
    if (table) {
      text += '\n';
      text += CodeTableText(*table);
    }
  }
  // FindArgument gives a position, so 0 means found as the first argument and only a negative
  // value means absent.
  const bool has_accrual = FindArgument(*info, "ACC_TYPE") >= 0;
  if (has_accrual) {
    text += '\n';
    // Picked by position, not by lookup: the table meant for ACC_TYPE has to stay last in
    // CodeTables().
    text += CodeTableText(CodeTables().back());
    text += "  (belvane codes lists where the two conventions differ)\n";
  }
  if (ReturnsArray(*info)) {
    text += "\n  results\n";
    // Cells are numbered from 0, unlike the arguments above.
    for (int cell = 0; cell < kResultCells; ++cell) {
      text += fmt::format("  {:>4}  {}\n", cell, ResultName(cell));
    }
  }
  text += fmt::format("\n  usage     belvane call {}", info->name);
  for (const auto &a : info->arguments) {
    // A name with a space is quoted so that a shell passes it as one argument: names A and B C
    // give A "B C".
    text += a.find(' ') == std::string::npos ? fmt::format(" {}", a) : fmt::format(" \"{}\"", a);
  }
  text += "\n";
  // The text is written only once complete, so an exception while building it leaves no partial
  // output.
  Write(out, text);
  return 0;
}

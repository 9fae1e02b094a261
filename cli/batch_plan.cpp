// The plan of a batch: which input column feeds each argument of the
// pricing function, and the values of those without one.
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "batch_rows.h"
#include "commands.h"

namespace {

// Which input column feeds each argument: its name in any letter case, or
// its loose name ("Call Date", "CALL_DATE" with a tab or a no-break space
// after it), which would otherwise be carried through unread and price
// every bond as if the argument were blank.
void BindArgumentColumns(BatchPlan &plan, const std::vector<std::string> &header,
                         const std::string &input_name) {
  const FunctionInfo &info = *plan.info;
  for (std::size_t col = 0; col < header.size(); ++col) {
    int arg = FindArgument(info, header[col]);
    const bool loose = arg < 0;
    if (loose) arg = FindArgumentLoosely(info, header[col]);
    if (arg < 0) continue;
    const std::size_t a = std::size_t(arg);
    if (plan.source[a] >= 0) {
      throw UsageError(fmt::format("{}: the column {} appears twice{}", input_name,
                                   info.arguments[a],
                                   loose || header[std::size_t(plan.source[a])] != info.arguments[a]
                                       ? fmt::format(" (as \"{}\" and \"{}\")",
                                                     header[std::size_t(plan.source[a])],
                                                     header[col])
                                       : ""));
    }
    plan.source[a] = int(col);
    if (loose) plan.loose.push_back(fmt::format("\"{}\" as {}", header[col], info.arguments[a]));
  }
}

// A call needs its date and its price: one without the other is data that
// is probably cut, not a bond meant to be priced to maturity. `given`: the
// arguments --default gives.
void WarnOfHalfACall(BatchPlan &plan, const std::vector<bool> &given) {
  const FunctionInfo &info = *plan.info;
  const int call_date = FindArgument(info, "CALL_DATE"), call_price = FindArgument(info, "CALL_PRICE");
  if (call_date < 0 || call_price < 0) return;
  const auto has = [&](int a) { return plan.source[std::size_t(a)] >= 0 || given[std::size_t(a)]; };
  const bool has_date = has(call_date), has_price = has(call_price);
  if (has_date == has_price) return;
  plan.warnings.push_back(fmt::format(
      "{} is given but {} is not: {} is a blank cell in every row{}",
      has_date ? "CALL_DATE" : "CALL_PRICE", has_date ? "CALL_PRICE" : "CALL_DATE",
      has_date ? "CALL_PRICE" : "CALL_DATE", has_date ? "" : ", so no bond is priced to a call"));
}

// Values given with --default, each read as a cell of its argument; an
// argument that also has a column keeps the column and is listed as unused.
void ReadDefaults(BatchPlan &plan, const std::vector<std::string> &defaults,
                  std::vector<bool> &given) {
  const FunctionInfo &info = *plan.info;
  for (const std::string &item : defaults) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) {
      throw UsageError(fmt::format("--default {}: write NAME=VALUE, e.g. --default ACC_TYPE=0",
                                   item));
    }
    const std::string name = item.substr(0, eq), value = item.substr(eq + 1);
    const int arg = FindArgument(info, name);
    if (arg < 0) {
      throw UsageError(fmt::format("--default {}: {} has no argument \"{}\"", item,
                                   kBatchFunctionName, name));
    }
    const std::size_t a = std::size_t(arg);
    if (given[a]) throw UsageError(fmt::format("--default {} is given twice", info.arguments[a]));
    given[a] = true;
    const CellRead cell = ReadCell(value, plan.reading[a]);
    if (!cell.value) throw UsageError(fmt::format("--default {}: {}", item, cell.error));
    ArgValue v;
    v.number = *cell.value;
    if (ArgumentLetter(info, a) == 'I') {
      const auto integer = CellToInteger(*cell.value);
      if (!integer) {
        throw UsageError(fmt::format("--default {}: outside the whole numbers -32768 to 32767",
                                     item));
      }
      v.integer = *integer;
    }
    if (plan.source[a] >= 0) {
      plan.unused.push_back(info.arguments[a]);
      continue;
    }
    plan.fixed[a] = v;
    plan.defaults.push_back(fmt::format("{}={} (--default)", info.arguments[a],
                                        value.empty() ? "blank" : value));
  }
}

// The values KVB_YC_STRAIGHT fixes for a plain bond, where the file and
// --default are silent. A blank INST_TYPE would be a floating-rate note,
// which no plain-bond file means.
void FixPlainBondValues(BatchPlan &plan, std::vector<bool> &given) {
  const struct {
    const char *name;
    double value;
    const char *why;
  } kPlainBond[] = {{"INST_TYPE", 4, "plain bond"}, {"MMKT_DPA", 360, "money-market days"}};
  for (const auto &d : kPlainBond) {
    const int arg = FindArgument(*plan.info, d.name);
    if (arg < 0 || plan.source[std::size_t(arg)] >= 0 || given[std::size_t(arg)]) continue;
    plan.fixed[std::size_t(arg)].number = d.value;
    given[std::size_t(arg)] = true;
    plan.defaults.push_back(fmt::format("{}={} ({})", d.name, d.value, d.why));
  }
}

// Refuses a file without a column that a bond cannot do without, all such
// columns named in one message.
void RefuseMissingColumns(const BatchPlan &plan, const std::vector<bool> &given,
                          const std::string &input_name) {
  std::vector<std::string> missing;
  for (const char *name : kRequiredColumns) {
    const int arg = FindArgument(*plan.info, name);
    if (arg >= 0 && plan.source[std::size_t(arg)] < 0 && !given[std::size_t(arg)]) {
      missing.emplace_back(name);
    }
  }
  if (missing.empty()) return;
  const bool headless = std::all_of(plan.source.begin(), plan.source.end(),
                                    [](int col) { return col < 0; });
  throw UsageError(fmt::format(
      "{}: no column {}, which a bond cannot do without; add {} or give {} value for every "
      "row with --default NAME=VALUE (belvane codes explains the codes){}",
      input_name, fmt::join(missing, ", "), missing.size() > 1 ? "the columns" : "the column",
      missing.size() > 1 ? "their" : "its",
      headless ? fmt::format(". No column of the first line names an argument of {}: does "
                             "the file lack a header?",
                             kBatchFunctionName)
               : ""));
}

// The arguments left blank, what an empty field of a column means, and what
// every record repeats, decided once: the arguments read from columns, and
// the export called.
void FinishPlan(BatchPlan &plan, const std::vector<bool> &given) {
  const FunctionInfo &info = *plan.info;
  const std::size_t n = info.arguments.size();
  for (std::size_t a = 0; a < n; ++a) {
    if (plan.source[a] < 0 && !given[a]) plan.blanks.push_back(info.arguments[a]);
    if (plan.source[a] >= 0 && plan.blank[a].value) {
      plan.empty_values.push_back(
          fmt::format("{}={} ({})", info.arguments[a], *plan.blank[a].value, plan.blank[a].why));
    }
  }
  for (std::size_t a = 0; a < n; ++a) {
    if (plan.source[a] < 0) continue;
    plan.inputs.push_back({a, std::size_t(plan.source[a]), ArgumentLetter(info, a) == 'I'});
  }
  plan.function = BindFunction(info, n);
}

}  // namespace

BatchPlan PlanBatch(const std::vector<std::string> &header, const std::vector<std::string> &defaults,
                    const std::string &date_format, const std::string &input_name,
                    BlankRule blanks) {
  const FunctionInfo *info = FindFunction(kBatchFunctionName);
  if (!info) throw UsageError(fmt::format("{} is not registered", kBatchFunctionName));
  const std::size_t n = info->arguments.size();
  BatchPlan plan;
  plan.info = info;
  plan.columns = header.size();
  plan.source.assign(n, -1);
  plan.fixed.assign(n, ArgValue{});
  plan.reading.resize(n);
  plan.blank.resize(n);
  for (std::size_t a = 0; a < n; ++a) {
    plan.reading[a].date_format = date_format;
    plan.reading[a].date_argument = IsDateArgument(info->arguments[a]);
    plan.blank[a] = BlankMeaningOf(info->arguments[a], blanks);
  }
  BindArgumentColumns(plan, header, input_name);
  std::vector<bool> given(n, false);
  ReadDefaults(plan, defaults, given);
  WarnOfHalfACall(plan, given);
  FixPlainBondValues(plan, given);
  RefuseMissingColumns(plan, given, input_name);
  FinishPlan(plan, given);
  return plan;
}

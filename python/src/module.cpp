// The extension module `belvane._belvane`: the element loops over numpy
// arrays, run without the interpreter lock, and the tool's own cell reading,
// result names and status texts. The public functions, their argument
// checks and their broadcasting live in the Python layer beside it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "belvane/belvane.h"
#include "belvane_version.h"
#include "blank_fields.h"
#include "cell_values.h"
#include "codes.h"
#include "invoke.h"
#include "kernels.h"
#include "registry.h"

namespace py = pybind11;
using belvane_python::Column;
using belvane_python::HostArray;
using belvane_python::kRangeCells;

namespace {

using DoubleArray = py::array_t<double, py::array::c_style>;
using StatusArray = py::array_t<int32_t, py::array::c_style>;

// The codes of the elements not to calculate (0: calculate), or null.
const int32_t *SkipCodes(const std::optional<StatusArray> &skip, std::size_t n) {
  if (!skip) return nullptr;
  if (static_cast<std::size_t>(skip->size()) != n) {
    throw py::value_error("the codes of the elements not calculated do not match the elements");
  }
  return skip->data();
}

// A float64 array of 0 or 1 dimensions as an argument over n elements: one
// value repeated, or n values at the array's own stride.
Column ToColumn(const py::array &a, std::size_t n, std::size_t position) {
  // An equivalent dtype, not the same object: arrays that crossed a pickle
  // (a cluster's partitions) carry dtype objects of their own.
  if (!py::isinstance<py::array_t<double>>(a)) {
    throw py::type_error("argument " + std::to_string(position) + " is not a float64 array");
  }
  if (a.ndim() > 1) {
    throw py::value_error("argument " + std::to_string(position) + " has more than one dimension");
  }
  Column c;
  c.data = static_cast<const double *>(a.data());
  if (a.size() == 1) return c;
  if (a.ndim() != 1 || static_cast<std::size_t>(a.shape(0)) != n) {
    throw py::value_error("argument " + std::to_string(position) + " holds " +
                          std::to_string(a.size()) + " values for " + std::to_string(n) +
                          " elements");
  }
  // A view whose elements are not whole doubles apart (a field of a packed
  // record array) cannot be stepped through as doubles.
  if (a.strides(0) % static_cast<py::ssize_t>(sizeof(double)) != 0 ||
      reinterpret_cast<std::uintptr_t>(a.data()) % alignof(double) != 0) {
    throw py::value_error("argument " + std::to_string(position) +
                          " is not an aligned array of doubles");
  }
  c.stride = a.strides(0) / static_cast<py::ssize_t>(sizeof(double));
  return c;
}

std::vector<Column> ToColumns(const std::vector<py::array> &arrays, std::size_t expected,
                              std::size_t n) {
  if (arrays.size() != expected) {
    throw py::value_error("expected " + std::to_string(expected) + " arguments, got " +
                          std::to_string(arrays.size()));
  }
  std::vector<Column> out;
  out.reserve(arrays.size());
  for (std::size_t k = 0; k < arrays.size(); ++k) out.push_back(ToColumn(arrays[k], n, k));
  return out;
}

// A worksheet array from a 2-D float64 array (rows x columns, row by row).
HostArray ToHostArray(const DoubleArray &a) {
  if (a.ndim() != 2) throw py::value_error("a worksheet array has two dimensions");
  const auto rows = static_cast<std::size_t>(a.shape(0));
  const auto columns = static_cast<std::size_t>(a.shape(1));
  if (rows > kMaxArrayExtent || columns > kMaxArrayExtent) {
    throw py::value_error("a worksheet array holds at most 65535 rows and 65535 columns");
  }
  HostArray out(rows, columns);
  const double *src = a.data();
  for (std::size_t i = 0; i < out.size(); ++i) out.values()[i] = src[i];
  return out;
}

belvane_python::ValueFunction ValueFunctionNamed(const std::string &name) {
  using belvane_python::ValueFunction;
  if (name == "yc_straight") return ValueFunction::kStraight;
  if (name == "yc_omnivar2") return ValueFunction::kOmnivar2;
  if (name == "true_yield") return ValueFunction::kTrueYield;
  if (name == "forward_price") return ValueFunction::kForwardPrice;
  if (name == "eq_bond_yield") return ValueFunction::kEqBondYield;
  throw py::value_error("no single-value loop named " + name);
}

// The values and each element's status.
std::pair<py::array_t<double>, StatusArray> Values(const std::string &name,
                                                   const std::vector<py::array> &args,
                                                   std::size_t n, int threads,
                                                   const std::optional<DoubleArray> &holidays,
                                                   const std::optional<StatusArray> &skip) {
  const auto f = ValueFunctionNamed(name);
  const std::vector<Column> columns = ToColumns(args, belvane_python::ArgumentCount(f), n);
  const int32_t *codes = SkipCodes(skip, n);
  std::optional<HostArray> hols;
  if (holidays) hols.emplace(ToHostArray(*holidays));
  py::array_t<double> out(static_cast<py::ssize_t>(n));
  StatusArray statuses(static_cast<py::ssize_t>(n));
  double *dst = out.mutable_data();
  int32_t *status = statuses.mutable_data();
  {
    py::gil_scoped_release unlocked;
    belvane_python::RunValues(f, n, threads, columns, hols ? hols->get() : nullptr, codes, dst,
                              status);
  }
  return {std::move(out), std::move(statuses)};
}

// One element from plain numbers, for calls whose arguments are all
// One column of stride 0 for each of `count` scalar arguments (read in
// place); a ValueError for another number of them.
std::vector<Column> ScalarColumns(const std::vector<double> &args, std::size_t count) {
  if (args.size() != count) {
    throw py::value_error("expected " + std::to_string(count) + " arguments, got " +
                          std::to_string(args.size()));
  }
  std::vector<Column> columns;
  columns.reserve(args.size());
  for (const double &v : args) columns.push_back(Column{&v, 0});
  return columns;
}

// Python scalars: no arrays are made, and the call is too short to be
// worth releasing the interpreter lock.
std::pair<double, int32_t> Value(const std::string &name, const std::vector<double> &args,
                                 const std::optional<DoubleArray> &holidays) {
  const auto f = ValueFunctionNamed(name);
  const std::vector<Column> columns = ScalarColumns(args, belvane_python::ArgumentCount(f));
  std::optional<HostArray> hols;
  if (holidays) hols.emplace(ToHostArray(*holidays));
  double out = 0.0;
  int32_t status = 0;
  belvane_python::RunValues(f, 1, 1, columns, hols ? hols->get() : nullptr, nullptr, &out,
                            &status);
  return {out, status};
}

// The cells of a call's scalar arguments when each is read cheaply, else
// nothing: Python floats and ints here, any other object through `other`
// (the package's scalar reader, which returns None for what it leaves to
// the general reading). A NaN, an infinity and a number after the last
// serial day in a date argument (positions `dates`) are left to it too.
std::optional<std::vector<double>> ScalarCells(const py::sequence &values,
                                               const std::vector<std::size_t> &dates,
                                               const py::sequence &names,
                                               const py::function &other) {
  const std::size_t n = values.size();
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    PyObject *item = PySequence_Fast_GET_ITEM(values.ptr(), i);
    double v = 0.0;
    if (PyFloat_CheckExact(item)) {
      v = PyFloat_AS_DOUBLE(item);
    } else if (PyLong_CheckExact(item)) {
      v = PyLong_AsDouble(item);
      if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        return std::nullopt;
      }
    } else {
      py::object cell = other(py::handle(item), names[i]);
      if (cell.is_none()) return std::nullopt;
      v = cell.cast<double>();
    }
    if (!std::isfinite(v)) return std::nullopt;
    out[i] = v;
  }
  for (const std::size_t i : dates) {
    if (i < n && out[i] > 2958465.0) return std::nullopt;  // after 31 December 9999
  }
  return out;
}

// A 31 x n result: row layout[c] holds cell c of every element, so each
// result is a contiguous run and a frame can take the rows without copying.
using Layout = std::vector<int>;

std::pair<py::array_t<double>, belvane_python::RangeOut> NewRangeResult(std::size_t n,
                                                                        const Layout &layout) {
  belvane_python::RangeOut out;
  if (layout.size() != kRangeCells) throw py::value_error("a layout names a row for each of 31 cells");
  std::vector<bool> used(kRangeCells, false);
  for (std::size_t c = 0; c < kRangeCells; ++c) {
    const int row = layout[c];
    if (row < 0 || row >= int(kRangeCells) || used[std::size_t(row)]) {
      throw py::value_error("a layout is a permutation of the 31 cells");
    }
    used[std::size_t(row)] = true;
    out.row_of_cell[c] = row;
  }
  py::array_t<double> array({static_cast<py::ssize_t>(kRangeCells), static_cast<py::ssize_t>(n)});
  out.data = array.mutable_data();
  out.n = n;
  return {std::move(array), out};
}

// The result of a function that answers either one value an element (a
// return type given) or the 31 range cells an element (none given).
struct Result {
  py::array_t<double> out;
  StatusArray statuses;  // single values: each element's status
  double *values = nullptr;
  int32_t *status = nullptr;
  belvane_python::RangeOut ranges;
  // The values and statuses, or the 31 x n block.
  py::object Returned() {
    if (values != nullptr) return py::make_tuple(out, statuses);
    return out;
  }
};

Result NewResult(bool single_value, std::size_t n, const Layout &layout) {
  Result r;
  if (single_value) {
    r.out = py::array_t<double>(static_cast<py::ssize_t>(n));
    r.values = r.out.mutable_data();
    r.statuses = StatusArray(static_cast<py::ssize_t>(n));
    r.status = r.statuses.mutable_data();
  } else {
    std::tie(r.out, r.ranges) = NewRangeResult(n, layout);
  }
  return r;
}

py::array_t<double> Ranges(const std::string &name, const std::vector<py::array> &args,
                           std::size_t n, int threads, const Layout &layout,
                           const std::optional<StatusArray> &skip) {
  using belvane_python::RangeFunction;
  RangeFunction f;
  if (name == "yc_str_range") {
    f = RangeFunction::kStrRange;
  } else if (name == "yc_omn2_range") {
    f = RangeFunction::kOmn2Range;
  } else {
    throw py::value_error("no range loop named " + name);
  }
  const std::vector<Column> columns = ToColumns(args, belvane_python::ArgumentCount(f), n);
  const int32_t *codes = SkipCodes(skip, n);
  auto [out, ranges] = NewRangeResult(n, layout);
  {
    py::gil_scoped_release unlocked;
    belvane_python::RunRanges(f, n, threads, columns, codes, ranges);
  }
  return out;
}

// One element of a range function from plain numbers: the 31 x 1 block,
// without arrays for the arguments or a release of the interpreter lock.
py::array_t<double> RangeOne(const std::string &name, const std::vector<double> &args,
                             const Layout &layout) {
  const auto f = name == "yc_str_range" ? belvane_python::RangeFunction::kStrRange
                                        : belvane_python::RangeFunction::kOmn2Range;
  if (name != "yc_str_range" && name != "yc_omn2_range") {
    throw py::value_error("no range loop named " + name);
  }
  const std::vector<Column> columns = ScalarColumns(args, belvane_python::ArgumentCount(f));
  auto [out, ranges] = NewRangeResult(1, layout);
  belvane_python::RunRanges(f, 1, 1, columns, nullptr, ranges);
  return out;
}

// KVB_YC_OMNIVAR / KVB_YC_OMNV_RANGE: `description` is (m, k) with m the
// element count or 1 (one description for every element).
py::object Omnivar(const std::optional<py::array> &ret_type, const py::array &drive_type,
                   const py::array &drive_value, const DoubleArray &description, std::size_t n,
                   int threads, const Layout &layout, const std::optional<StatusArray> &skip) {
  if (description.ndim() != 2) throw py::value_error("the descriptions have two dimensions");
  const auto m = static_cast<std::size_t>(description.shape(0));
  const auto k = static_cast<std::size_t>(description.shape(1));
  if (m != 1 && m != n) throw py::value_error("the descriptions do not match the elements");
  if (k > kMaxArrayExtent) throw py::value_error("a description holds at most 65535 values");
  std::optional<Column> ret;
  if (ret_type) ret = ToColumn(*ret_type, n, 0);
  const Column dt = ToColumn(drive_type, n, 1), dv = ToColumn(drive_value, n, 2);
  belvane_python::Block block{description.data(), m == 1 ? 0 : static_cast<std::ptrdiff_t>(k), 1, k};
  const int32_t *codes = SkipCodes(skip, n);
  Result r = NewResult(ret.has_value(), n, layout);
  {
    py::gil_scoped_release unlocked;
    belvane_python::RunOmnivar(n, threads, ret ? &*ret : nullptr, dt, dv, block, codes, r.values,
                               r.status, r.ranges);
  }
  return r.Returned();
}

py::object CashFlows(const std::optional<py::array> &ret_type, const py::array &drive_type,
                     const py::array &drive_value, const DoubleArray &time_cf,
                     const std::optional<py::array> &value_date,
                     const std::optional<DoubleArray> &amounts, std::size_t n, int threads,
                     const Layout &layout, const std::optional<StatusArray> &skip) {
  if (value_date.has_value() == amounts.has_value()) {
    throw py::value_error("give either the value dates or the amounts");
  }
  std::optional<Column> ret, vd;
  if (ret_type) ret = ToColumn(*ret_type, n, 0);
  const Column dt = ToColumn(drive_type, n, 1), dv = ToColumn(drive_value, n, 2);
  if (value_date) vd = ToColumn(*value_date, n, 4);
  const HostArray flows = ToHostArray(time_cf);
  std::optional<HostArray> second;
  if (amounts) second.emplace(ToHostArray(*amounts));
  const int32_t *codes = SkipCodes(skip, n);
  Result r = NewResult(ret.has_value(), n, layout);
  {
    py::gil_scoped_release unlocked;
    belvane_python::RunCashFlows(n, threads, ret ? &*ret : nullptr, dt, dv, flows.get(),
                                 vd ? &*vd : nullptr, second ? second->get() : nullptr, codes,
                                 r.values, r.status, r.ranges);
  }
  return r.Returned();
}

// The text of a date and time that pandas prints for a day at midnight
// ("2024-03-15 00:00:00", "2024-03-15T00:00:00.000"), cut to the date; any
// other text as it is.
std::string_view MidnightDate(std::string_view text) {
  if (text.size() < 19 || (text[10] != ' ' && text[10] != 'T') || text[4] != '-') return text;
  std::string_view time = text.substr(11);
  if (time.substr(0, 8) != "00:00:00") return text;
  time.remove_prefix(8);
  if (!time.empty() && time.front() == '.') {
    time.remove_prefix(1);
    if (time.empty() || time.find_first_not_of('0') != std::string_view::npos) return text;
  } else if (!time.empty()) {
    return text;
  }
  return text.substr(0, 10);
}

// Reads cells as the batch reads its fields: text through the tool's own
// reader (a number, a date), None, NaN and blank text as blanks (NaN),
// numbers as they are; any other object goes to `other`, which returns its
// serial number, None for a blank cell, or raises ValueError for a value
// that is no cell. (The batch's further limit on date columns, no serial
// after 9999, is applied by the caller to every number of a date argument,
// whatever its form, in words that fit a Python caller.) Returns the
// values, and (position, reason) for every
// cell that cannot be read (its value is then 0). The texts are read on
// `threads` threads without the interpreter lock: their UTF-8 bytes stay
// valid while the array holds the strings.
std::pair<py::array_t<double>, std::vector<std::pair<py::ssize_t, std::string>>> ReadCells(
    const py::array &objects, const py::function &other, int threads,
    const std::string &date_format, bool date_argument) {
  const CellReading how{date_format, date_argument};
  constexpr double kBlank = std::numeric_limits<double>::quiet_NaN();
  if (objects.dtype().kind() != 'O' || objects.ndim() != 1) {
    throw py::type_error("cells are read from a one-dimensional object array");
  }
  const py::ssize_t n = objects.shape(0);
  const py::ssize_t stride = objects.strides(0) / static_cast<py::ssize_t>(sizeof(PyObject *));
  PyObject *const *items = static_cast<PyObject *const *>(objects.data());
  py::array_t<double> values(n);
  double *out = values.mutable_data();
  std::vector<std::pair<py::ssize_t, std::string>> problems;
  struct Text {
    py::ssize_t index;
    std::string_view text;
  };
  std::vector<Text> texts;
  for (py::ssize_t i = 0; i < n; ++i) {
    PyObject *item = items[i * stride];
    out[i] = 0.0;
    if (item == Py_None) {
      out[i] = kBlank;
      continue;
    }
    if (PyUnicode_Check(item)) {
      Py_ssize_t size = 0;
      const char *text = PyUnicode_AsUTF8AndSize(item, &size);
      if (text == nullptr) {
        PyErr_Clear();
        problems.emplace_back(i, "text that is not UTF-8");
      } else {
        const std::string_view view(text, static_cast<std::size_t>(size));
        if (view.find_first_not_of(" \t\r\n") == std::string_view::npos) {
          out[i] = kBlank;
        } else {
          texts.push_back({i, view});
        }
      }
      continue;
    }
    if (PyFloat_Check(item) || PyLong_Check(item)) {
      const double v = PyFloat_Check(item) ? PyFloat_AS_DOUBLE(item) : PyLong_AsDouble(item);
      if (v == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        problems.emplace_back(i, "a whole number too large for a cell");
      } else if (std::isnan(v)) {
        out[i] = kBlank;
      } else if (!std::isfinite(v)) {
        problems.emplace_back(i, "not a number \"" + std::string(v > 0 ? "inf" : "-inf") + "\"");
      } else {
        out[i] = v;
      }
      continue;
    }
    try {
      py::object serial = other(py::handle(item));
      out[i] = serial.is_none() ? kBlank : serial.cast<double>();
    } catch (py::error_already_set &e) {
      if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
      problems.emplace_back(i, py::str(e.value()).cast<std::string>());
    }
  }
  std::vector<std::string> errors(texts.size());
  {
    py::gil_scoped_release unlocked;
    belvane_python::ParallelRuns(texts.size(), threads, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        CellRead cell = ReadCell(MidnightDate(texts[k].text), how);
        if (cell.value) {
          out[texts[k].index] = *cell.value;
        } else {
          errors[k] = cell.error.empty() ? std::string("cannot be read") : std::move(cell.error);
        }
      }
    });
  }
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (!errors[k].empty()) problems.emplace_back(texts[k].index, std::move(errors[k]));
  }
  std::sort(problems.begin(), problems.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  return {std::move(values), std::move(problems)};
}

// The argument names that the batch reads from a header, in the order of
// the function that prices each row, with the letter of each (I a 16-bit
// integer, B a number).
std::vector<std::pair<std::string, std::string>> BatchArguments() {
  const FunctionInfo *info = FindFunction(kBatchFunctionName);
  if (info == nullptr) throw std::runtime_error("the batch function is not registered");
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t k = 0; k < info->arguments.size(); ++k) {
    out.emplace_back(info->arguments[k], std::string(1, ArgumentLetter(*info, k)));
  }
  return out;
}

std::vector<std::string> ResultNames() {
  std::vector<std::string> out;
  for (int c = 0; c < kResultCells; ++c) out.emplace_back(ResultName(c));
  return out;
}

}  // namespace

PYBIND11_MODULE(_belvane, m) {
  m.doc() = "The compiled part of the belvane package; use the functions of `belvane` itself.";
  m.def("values", &Values, py::arg("name"), py::arg("args"), py::arg("n"), py::arg("threads"),
        py::arg("holidays") = py::none(), py::arg("skip") = py::none());
  m.def("value", &Value, py::arg("name"), py::arg("args"), py::arg("holidays") = py::none());
  m.def(
      "scalar_cells",
      [](const py::tuple &values, const std::vector<std::size_t> &dates, const py::tuple &names,
         const py::function &other) { return ScalarCells(values, dates, names, other); },
      py::arg("values"), py::arg("dates"), py::arg("names"), py::arg("other"));
  m.def("ranges", &Ranges, py::arg("name"), py::arg("args"), py::arg("n"), py::arg("threads"),
        py::arg("layout"), py::arg("skip") = py::none());
  m.def("range_one", &RangeOne, py::arg("name"), py::arg("args"), py::arg("layout"));
  m.def("omnivar", &Omnivar, py::arg("ret_type"), py::arg("drive_type"), py::arg("drive_value"),
        py::arg("description"), py::arg("n"), py::arg("threads"), py::arg("layout"),
        py::arg("skip") = py::none());
  m.def("cash_flows", &CashFlows, py::arg("ret_type"), py::arg("drive_type"),
        py::arg("drive_value"), py::arg("time_cf"), py::arg("value_date"), py::arg("amounts"),
        py::arg("n"), py::arg("threads"), py::arg("layout"), py::arg("skip") = py::none());
  // The blank rule shared with the batch: (status, value) for a blank of an
  // argument under a rule ("missing" or "zero"), and the message of a row
  // failed by one.
  m.def("blank_meaning", [](const std::string &argument, const std::string &rule) {
    const auto named = BlankRuleNamed(rule);
    if (!named) throw py::value_error("no blank rule named " + rule);
    const BlankMeaning meaning = BlankMeaningOf(argument, *named);
    return std::make_pair(meaning.status, meaning.value.value_or(0.0));
  });
  m.def("missing_text", [](int32_t status, const std::string &argument) {
    return MissingArgumentText(status, argument);
  });
  m.def("read_cells", &ReadCells, py::arg("objects"), py::arg("other"), py::arg("threads") = 1,
        py::arg("date_format") = "", py::arg("date_argument") = false);
  m.def("check_date_format", [](const std::string &format) { return CheckDateFormat(format); });
  m.def("is_date_argument", [](const std::string &name) { return IsDateArgument(name); });
  m.def("getversion", [] { return KVB_GETVERSION(); });
  m.def("status_text", [](int32_t code) { return StatusText(code); });
  m.def("batch_arguments", &BatchArguments);
  m.def("result_names", &ResultNames);
  // The tables `belvane codes` prints: (argument, title, [(code, meaning, name)]).
  m.def("code_tables", [] {
    std::vector<std::tuple<std::string, std::string,
                           std::vector<std::tuple<std::string, std::string, std::string>>>>
        out;
    for (const CodeTable &table : CodeTables()) {
      std::vector<std::tuple<std::string, std::string, std::string>> rows;
      for (const CodeMeaning &row : table.rows) rows.emplace_back(row.code, row.meaning, row.name);
      out.emplace_back(table.argument, table.title, std::move(rows));
    }
    return out;
  });
  m.attr("UNREADABLE_ROW_STATUS") = kUnreadableRowStatus;
  m.attr("RANGE_CELLS") = kRangeCells;
  m.attr("MAX_ARRAY_EXTENT") = kMaxArrayExtent;
  // The project's version as text ("8.0.0"), from the header CMake makes of it.
  m.attr("VERSION") = BELVANE_VERSION_TEXT;
}

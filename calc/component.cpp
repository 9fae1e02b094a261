// The Calc add-in component: one UNO object whose methods are the worksheet
// functions, each converting Calc's arguments as the Excel add-in's host
// would and calling the library's exported function in the same process.
//
// UNO is an interface system of virtual classes and exceptions; they stay in
// this file, at the edge, and never reach the library.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/lang/XServiceName.hpp>
#include <com/sun/star/lang/XSingleComponentFactory.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/Date.hpp>
#include <cppuhelper/factory.hxx>
#include <cppuhelper/implbase3.hxx>
#include <cppuhelper/supportsservice.hxx>
#include <org/belvane/calc/XFunctions.hpp>
#include <uno/lbnames.h>

#include "belvane/belvane.h"
#include "calc_names.h"

namespace css = com::sun::star;
using rtl::OUString;

namespace {

[[noreturn]] void Refuse(const char *what, std::size_t position) {
  throw css::lang::IllegalArgumentException(OUString::createFromAscii(what),
                                            css::uno::Reference<css::uno::XInterface>(),
                                            static_cast<sal_Int16>(position));
}

// Nothing at all, or the empty text in which Calc hands over the blank cells
// of a range.
bool IsBlank(const css::uno::Any &value) {
  if (!value.hasValue()) return true;
  OUString text;
  return (value >>= text) && text.isEmpty();
}

// The single value of an argument given to a number or integer argument:
// nothing (left off) and a blank cell are 0, as in the Excel add-in; a one-
// cell range is its cell. Text, or a range of more than one cell, is refused
// (Calc shows an error in the cell), as Excel refuses them.
double SingleValue(const css::uno::Any &value, std::size_t position) {
  if (IsBlank(value)) return 0.0;
  double number = 0.0;
  if (value >>= number) return number;
  css::uno::Sequence<css::uno::Sequence<css::uno::Any>> rows;
  if ((value >>= rows) && rows.getLength() == 1 && rows[0].getLength() == 1)
    return SingleValue(rows[0][0], position);
  Refuse(value.getValueTypeClass() == css::uno::TypeClass_STRING ? "text is not a number"
                                                                  : "expected a single cell",
         position);
}

double ToNumber(const css::uno::Any &value, std::size_t position) {
  return SingleValue(value, position);
}

// The 16-bit integer the host passes to an I argument: the number truncated
// toward zero, refused (not wrapped) when it does not fit.
sal_Int16 ToInteger(const css::uno::Any &value, std::size_t position) {
  const double number = SingleValue(value, position);
  const double whole = std::trunc(number);
  if (!(whole >= -32768.0 && whole <= 32767.0)) Refuse("outside the 16-bit integer range", position);
  return static_cast<sal_Int16>(whole);
}

// Calc's serial numbers agree with the library's (the Excel add-in's) only
// where the document counts days from 30 December 1899, Calc's default. A
// document set to another null date (1 January 1904, as workbooks from
// Excel for the Mac are, or 1 January 1900) would have every date read days
// or years off, so the functions refuse to calculate there rather than
// return a wrong number.
void RequireSerialDates(const css::uno::Reference<css::beans::XPropertySet> &document) {
  if (!document.is()) return;  // called through the API, not from a sheet
  css::util::Date null_date;
  if (!(document->getPropertyValue("NullDate") >>= null_date)) return;
  if (null_date.Year != 1899 || null_date.Month != 12 || null_date.Day != 30)
    Refuse("the document's dates do not count from 30 December 1899", 0);
}

// The host's floating-point arrays of one call, alive until it returns.
class RangeStore {
 public:
  // The range (or single value) of a K argument as the host lays it out:
  // counts, then the numbers row by row, blank cells 0. Left off, the
  // argument is a missing array (null), which each function documents.
  FpArray *ToArray(const css::uno::Any &value, std::size_t position) {
    if (!value.hasValue()) return nullptr;
    std::size_t rows = 1, columns = 1;
    std::vector<double> cells;
    double number = 0.0;
    css::uno::Sequence<css::uno::Sequence<css::uno::Any>> range;
    if (value >>= number) {
      cells.push_back(number);
    } else if (value >>= range) {
      rows = static_cast<std::size_t>(range.getLength());
      columns = rows ? static_cast<std::size_t>(range[0].getLength()) : 0;
      if (rows > 65535 || columns > 65535) Refuse("more than 65535 rows or columns", position);
      cells.reserve(rows * columns);
      for (const auto &row : range) {
        if (static_cast<std::size_t>(row.getLength()) != columns) Refuse("ragged range", position);
        for (const auto &cell : row) {
          if (IsBlank(cell)) {
            cells.push_back(0.0);
          } else if (cell >>= number) {
            cells.push_back(number);
          } else {
            Refuse("the range holds text", position);
          }
        }
      }
    } else if (IsBlank(value)) {
      cells.push_back(0.0);
    } else {
      Refuse("text is not a number", position);
    }
    // 8 bytes of counts, then the doubles.
    auto block = std::make_unique<double[]>(1 + (cells.empty() ? 1 : cells.size()));
    FpArray *array = reinterpret_cast<FpArray *>(block.get());
    array->rows = static_cast<uint16_t>(rows);
    array->columns = static_cast<uint16_t>(columns);
    if (!cells.empty()) std::memcpy(array->array, cells.data(), cells.size() * sizeof(double));
    blocks_.push_back(std::move(block));
    return array;
  }

 private:
  std::vector<std::unique_ptr<double[]>> blocks_;
};

// An array result, copied out at once as the host does (the library's result
// array is rewritten by the next call).
css::uno::Sequence<css::uno::Sequence<double>> ToRows(const FpArray *result) {
  if (result == nullptr) {
    css::uno::Sequence<css::uno::Sequence<double>> zero(1);
    zero.getArray()[0] = css::uno::Sequence<double>(1);  // zero-filled
    return zero;
  }
  css::uno::Sequence<css::uno::Sequence<double>> rows(result->rows);
  auto *out = rows.getArray();
  for (int r = 0; r < result->rows; ++r) {
    css::uno::Sequence<double> row(result->columns);
    std::memcpy(row.getArray(), result->array + static_cast<std::size_t>(r) * result->columns,
                sizeof(double) * result->columns);
    out[r] = row;
  }
  return rows;
}

class Functions
    : public cppu::WeakImplHelper3<org::belvane::calc::XFunctions, css::lang::XServiceName,
                                   css::lang::XServiceInfo> {
 public:
#include "calc_functions.inc"

  // XServiceName: the name Calc finds in its add-in configuration.
  OUString SAL_CALL getServiceName() override { return OUString::createFromAscii(kCalcServiceName); }

  // XServiceInfo
  OUString SAL_CALL getImplementationName() override {
    return OUString::createFromAscii(kCalcImplementationName);
  }
  sal_Bool SAL_CALL supportsService(const OUString &name) override {
    return cppu::supportsService(this, name);
  }
  css::uno::Sequence<OUString> SAL_CALL getSupportedServiceNames() override {
    return ServiceNames();
  }

  static css::uno::Sequence<OUString> ServiceNames() {
    css::uno::Sequence<OUString> names(2);
    names.getArray()[0] = OUString::createFromAscii(kCalcServiceName);
    names.getArray()[1] = "com.sun.star.sheet.AddIn";
    return names;
  }
};

css::uno::Reference<css::uno::XInterface> SAL_CALL
CreateFunctions(const css::uno::Reference<css::uno::XComponentContext> &) {
  return static_cast<cppu::OWeakObject *>(new Functions);
}

}  // namespace

extern "C" {

SAL_DLLPUBLIC_EXPORT void SAL_CALL component_getImplementationEnvironment(
    const char **environment, uno_Environment **) {
  *environment = CPPU_CURRENT_LANGUAGE_BINDING_NAME;
}

SAL_DLLPUBLIC_EXPORT void *SAL_CALL component_getFactory(const char *implementation, void *,
                                                         void *) {
  if (implementation == nullptr || std::strcmp(implementation, kCalcImplementationName) != 0)
    return nullptr;
  css::uno::Reference<css::lang::XSingleComponentFactory> factory =
      cppu::createSingleComponentFactory(CreateFunctions,
                                         OUString::createFromAscii(kCalcImplementationName),
                                         Functions::ServiceNames());
  if (!factory.is()) return nullptr;
  factory->acquire();
  return factory.get();
}

}  // extern "C"

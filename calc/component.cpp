// The Calc add-in component: one UNO object whose methods are the worksheet
// functions, each converting Calc's arguments as the Excel add-in's host
// would and calling the library's exported function in the same process;
// and the job that, when a workbook loads, connects the calls an import
// filter left unresolved (a workbook from Excel names them KVB_YC_STRAIGHT
// and so on, where Calc knows them by its long name).
//
// UNO is an interface system of virtual classes and exceptions; they stay in
// this file, at the edge, and never reach the library.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <com/sun/star/beans/NamedValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/document/XUndoManager.hpp>
#include <com/sun/star/document/XUndoManagerSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/lang/XServiceName.hpp>
#include <com/sun/star/lang/XSingleComponentFactory.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaLanguage.hpp>
#include <com/sun/star/sheet/FormulaMapGroup.hpp>
#include <com/sun/star/sheet/FormulaMapGroupSpecialOffset.hpp>
#include <com/sun/star/sheet/XArrayFormulaRange.hpp>
#include <com/sun/star/sheet/XArrayFormulaTokens.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XFormulaOpCodeMapper.hpp>
#include <com/sun/star/sheet/XFormulaTokens.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/task/XJob.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NotNumericException.hpp>
#include <com/sun/star/util/XModifiable.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XNumberFormatter.hpp>
#include <cppuhelper/factory.hxx>
#include <cppuhelper/implbase2.hxx>
#include <cppuhelper/implbase3.hxx>
#include <cppuhelper/supportsservice.hxx>
#include <org/belvane/calc/XFunctions.hpp>
#include <uno/lbnames.h>

#include "belvane/belvane.h"
#include "calc_names.h"
#include "host/registration.h"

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

// A date argument: as a number argument, and besides a text that the
// document's number formatter reads as a date or a number, as Calc's own
// date functions read it: ISO form ("2000-03-15") and the date forms of the
// document's locale. A text it cannot read is refused.
double ToDate(const css::uno::Reference<css::uno::XComponentContext> &context,
              const css::uno::Reference<css::beans::XPropertySet> &document,
              const css::uno::Any &value, std::size_t position) {
  css::uno::Sequence<css::uno::Sequence<css::uno::Any>> rows;
  if ((value >>= rows) && rows.getLength() == 1 && rows[0].getLength() == 1)
    return ToDate(context, document, rows[0][0], position);
  OUString text;
  if (!(value >>= text) || text.trim().isEmpty()) return SingleValue(value, position);
  css::uno::Reference<css::util::XNumberFormatsSupplier> formats(document, css::uno::UNO_QUERY);
  css::uno::Reference<css::util::XNumberFormatter> formatter;
  if (formats.is() && context.is()) {
    formatter.set(context->getServiceManager()->createInstanceWithContext(
                      "com.sun.star.util.NumberFormatter", context),
                  css::uno::UNO_QUERY);
  }
  if (!formatter.is()) Refuse("text is not a number", position);
  formatter->attachNumberFormatsSupplier(formats);
  try {
    // Key 0 is the standard format of the document's locale, under which
    // the formatter reads every date and number form it knows.
    return formatter->convertStringToNumber(0, text.trim());
  } catch (const css::util::NotNumericException &) {
    Refuse("the text is not a date", position);
  }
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
  explicit Functions(const css::uno::Reference<css::uno::XComponentContext> &context)
      : context_(context) {}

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

 private:
  // For the number formatter that reads date texts.
  css::uno::Reference<css::uno::XComponentContext> context_;
};

css::uno::Reference<css::uno::XInterface> SAL_CALL
CreateFunctions(const css::uno::Reference<css::uno::XComponentContext> &context) {
  return static_cast<cppu::OWeakObject *>(new Functions(context));
}

// ---- The repair of unresolved calls, run when a document has loaded ----

// The registered function a name found in a formula stands for: the plain
// name as Excel writes it, Calc's long name, or the plain name behind the
// prefix Excel gives a call of an add-in that is not loaded ("_xll.");
// letter case aside. Empty when it names none.
OUString RegisteredName(OUString name) {
  const OUString long_prefix = OUString::createFromAscii(kCalcServiceName) + ".";
  if (name.startsWithIgnoreAsciiCase(long_prefix)) name = name.copy(long_prefix.getLength());
  else if (name.startsWithIgnoreAsciiCase("_xll.")) name = name.copy(5);
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const OUString procedure = OUString::createFromAscii(RegistrationText(row, RC_PROCEDURE));
    if (name.equalsIgnoreAsciiCase(procedure)) return procedure;
  }
  return OUString();
}

// The operation codes that tell an unresolved name from a call, in the
// document's own numbering.
struct OpCodes {
  sal_Int32 external = -1;  // a call of an add-in function, named by Data
  sal_Int32 bad = -1;       // a name the formula compiler did not know
  sal_Int32 no_name = -1;
  sal_Int32 open = -1;      // "("
};

OpCodes ReadOpCodes(const css::uno::Reference<css::sheet::XFormulaOpCodeMapper> &mapper) {
  namespace offset = css::sheet::FormulaMapGroupSpecialOffset;
  OpCodes codes;
  codes.external = mapper->getOpCodeExternal();
  const auto special = mapper->getAvailableMappings(css::sheet::FormulaLanguage::ENGLISH,
                                                    css::sheet::FormulaMapGroup::SPECIAL);
  if (special.getLength() > offset::NO_NAME && special.getLength() > offset::BAD) {
    codes.bad = special[offset::BAD].Token.OpCode;
    codes.no_name = special[offset::NO_NAME].Token.OpCode;
  }
  for (const auto &entry : mapper->getAvailableMappings(css::sheet::FormulaLanguage::ENGLISH,
                                                        css::sheet::FormulaMapGroup::SEPARATORS))
    if (entry.Name == "(") codes.open = entry.Token.OpCode;
  return codes;
}

// Turns every unresolved name in `tokens` that is followed by "(" and names
// a registered function into a call of that function. True when it changed
// anything.
bool ConnectCalls(css::uno::Sequence<css::sheet::FormulaToken> &tokens, const OpCodes &codes) {
  bool changed = false;
  for (sal_Int32 i = 0; i + 1 < tokens.getLength(); ++i) {
    const auto &token = tokens[i];
    if (token.OpCode != codes.bad && token.OpCode != codes.no_name) continue;
    if (tokens[i + 1].OpCode != codes.open) continue;
    OUString name;
    if (!(token.Data >>= name)) continue;
    const OUString procedure = RegisteredName(name);
    if (procedure.isEmpty()) continue;
    auto &fixed = tokens.getArray()[i];
    fixed.OpCode = codes.external;
    fixed.Data <<= OUString::createFromAscii(kCalcServiceName) + "." + procedure;
    changed = true;
  }
  return changed;
}

// Connects the unresolved calls of every formula cell and array formula of
// `document`; returns how many formulas it entered again. Nothing else is
// touched: a formula without such a call keeps its tokens and its value.
int RepairDocument(const css::uno::Reference<css::sheet::XSpreadsheetDocument> &document) {
  css::uno::Reference<css::lang::XMultiServiceFactory> factory(document, css::uno::UNO_QUERY);
  if (!factory.is()) return 0;
  css::uno::Reference<css::sheet::XFormulaOpCodeMapper> mapper(
      factory->createInstance("com.sun.star.sheet.FormulaOpCodeMapper"), css::uno::UNO_QUERY);
  if (!mapper.is()) return 0;
  const OpCodes codes = ReadOpCodes(mapper);
  if (codes.external < 0 || codes.bad < 0 || codes.open < 0) return 0;
  int repaired = 0;
  css::uno::Reference<css::container::XIndexAccess> sheets(document->getSheets(),
                                                           css::uno::UNO_QUERY_THROW);
  for (sal_Int32 s = 0; s < sheets->getCount(); ++s) {
    css::uno::Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(s), css::uno::UNO_QUERY);
    css::uno::Reference<css::sheet::XCellRangesQuery> query(sheet, css::uno::UNO_QUERY);
    if (!query.is()) continue;
    css::uno::Reference<css::sheet::XSheetCellRanges> formulas =
        query->queryContentCells(css::sheet::CellFlags::FORMULA);
    if (!formulas.is() || formulas->getCount() == 0) continue;
    css::uno::Reference<css::container::XEnumeration> cells = formulas->getCells()->createEnumeration();
    while (cells->hasMoreElements()) {
      css::uno::Reference<css::sheet::XFormulaTokens> cell(cells->nextElement(), css::uno::UNO_QUERY);
      if (!cell.is()) continue;
      auto tokens = cell->getTokens();
      if (!ConnectCalls(tokens, codes)) continue;
      // An array formula's tokens stand in its first cell; its other cells
      // refer to that one and are never changed here.
      css::uno::Reference<css::sheet::XSheetCellCursor> cursor =
          sheet->createCursorByRange(css::uno::Reference<css::sheet::XSheetCellRange>(cell, css::uno::UNO_QUERY));
      css::uno::Reference<css::sheet::XArrayFormulaTokens> array(cursor, css::uno::UNO_QUERY);
      css::uno::Reference<css::sheet::XArrayFormulaRange> array_range(cursor, css::uno::UNO_QUERY);
      if (cursor.is()) cursor->collapseToCurrentArray();
      if (array.is() && array_range.is() && !array_range->getArrayFormula().isEmpty()) {
        auto array_tokens = array->getArrayTokens();
        if (ConnectCalls(array_tokens, codes)) array->setArrayTokens(array_tokens);
      } else {
        cell->setTokens(tokens);
      }
      ++repaired;
    }
  }
  return repaired;
}

// The job Calc runs for every document that has loaded (the
// "OnLoadFinished" event in the extension's job configuration). Documents other than spreadsheets,
// and spreadsheets whose calls all resolved, are left as they are. The
// repair leaves no undo step and leaves the document's modified state as
// it was: the document then says what its file says.
class RepairJob : public cppu::WeakImplHelper2<css::task::XJob, css::lang::XServiceInfo> {
 public:
  css::uno::Any SAL_CALL execute(const css::uno::Sequence<css::beans::NamedValue> &arguments) override {
    css::uno::Reference<css::frame::XModel> model;
    for (const auto &argument : arguments) {
      css::uno::Sequence<css::beans::NamedValue> environment;
      if (argument.Name != "Environment" || !(argument.Value >>= environment)) continue;
      for (const auto &item : environment)
        if (item.Name == "Model") item.Value >>= model;
    }
    css::uno::Reference<css::sheet::XSpreadsheetDocument> document(model, css::uno::UNO_QUERY);
    if (!document.is()) return css::uno::Any();
    css::uno::Reference<css::util::XModifiable> modifiable(model, css::uno::UNO_QUERY);
    const bool was_modified = modifiable.is() && modifiable->isModified();
    css::uno::Reference<css::document::XUndoManagerSupplier> undo_supplier(model, css::uno::UNO_QUERY);
    css::uno::Reference<css::document::XUndoManager> undo =
        undo_supplier.is() ? undo_supplier->getUndoManager() : nullptr;
    const bool undo_was_empty = undo.is() && !undo->isUndoPossible() && !undo->isRedoPossible();
    int repaired = 0;
    try {
      repaired = RepairDocument(document);
    } catch (const css::uno::Exception &) {
      // A document the job cannot read is left to show what it shows.
    }
    if (repaired > 0) {
      // The repair is part of loading: nothing to undo, nothing to save.
      if (undo_was_empty) undo->clear();
      if (modifiable.is() && !was_modified) modifiable->setModified(false);
    }
    return css::uno::Any();
  }

  OUString SAL_CALL getImplementationName() override {
    return OUString::createFromAscii(kCalcRepairImplementationName);
  }
  sal_Bool SAL_CALL supportsService(const OUString &name) override {
    return cppu::supportsService(this, name);
  }
  css::uno::Sequence<OUString> SAL_CALL getSupportedServiceNames() override {
    return ServiceNames();
  }
  static css::uno::Sequence<OUString> ServiceNames() {
    css::uno::Sequence<OUString> names(1);
    names.getArray()[0] = OUString::createFromAscii(kCalcRepairServiceName);
    return names;
  }
};

css::uno::Reference<css::uno::XInterface> SAL_CALL
CreateRepairJob(const css::uno::Reference<css::uno::XComponentContext> &) {
  return static_cast<cppu::OWeakObject *>(new RepairJob);
}

}  // namespace

extern "C" {

SAL_DLLPUBLIC_EXPORT void SAL_CALL component_getImplementationEnvironment(
    const char **environment, uno_Environment **) {
  *environment = CPPU_CURRENT_LANGUAGE_BINDING_NAME;
}

SAL_DLLPUBLIC_EXPORT void *SAL_CALL component_getFactory(const char *implementation, void *,
                                                         void *) {
  if (implementation == nullptr) return nullptr;
  css::uno::Reference<css::lang::XSingleComponentFactory> factory;
  if (std::strcmp(implementation, kCalcImplementationName) == 0) {
    factory = cppu::createSingleComponentFactory(
        CreateFunctions, OUString::createFromAscii(kCalcImplementationName), Functions::ServiceNames());
  } else if (std::strcmp(implementation, kCalcRepairImplementationName) == 0) {
    factory = cppu::createSingleComponentFactory(
        CreateRepairJob, OUString::createFromAscii(kCalcRepairImplementationName),
        RepairJob::ServiceNames());
  }
  if (!factory.is()) return nullptr;
  factory->acquire();
  return factory.get();
}

}  // extern "C"

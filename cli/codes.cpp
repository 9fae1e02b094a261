// The code tables of the coded arguments, and argument descriptions.
#include "codes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "invoke.h"

namespace {

// Holds the texts that explain coded arguments and picks the right one for an argument of a given
// function. The tables are built once, on the first call of CodeTables, and CodeTableFor returns
// pointers into them. ArgumentDescription goes from the particular to the general: a code table,
// then wording that depends on the kind of function, then a fixed text by name, and last the
// argument's kind. Argument names are put in upper case before they are compared, so the spelling
// of the keys in the tables decides what can be found. CodeTableText lays out one table for
// printing.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A result's name as a name in a program: "modified duration SA" is
// MODIFIED_DURATION_SA, "semi-annual yield" SEMI_ANNUAL_YIELD.
std::string ProgramName(std::string_view text) {
  // A run of other characters becomes a single underscore, and none is written at the start. The
  // cast to unsigned char is needed because the <cctype> functions are undefined for negative
  // values.
  std::string out;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      out += char(std::toupper(static_cast<unsigned char>(c)));
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  return out;
}

// Each text completes the name ResultName gives for the same index, so "by the semi-annual yield"
// makes sense only behind that name. The texts are matched by position alone: kWhat needs an entry
// for every index below kResultCells, in result order, and a result inserted in the middle needs
// its text at the same place.
std::vector<CodeMeaning> BondReturnTypes() {
  // What each result is, beside the name that `batch` and range results use.
  static const char *const kWhat[] = {
      "yield to redemption, annual compounding, %",
      "the same yield, semi-annual compounding, %",
      "money-market yield on the MMKT_DPA basis (for a floating-rate note the discount margin), %",
      "coupon plus straight-line gain to redemption a year, over the clean price, %",
      "coupon over clean price, %",
      "coupon over dirty price on the MMKT_DPA basis, %",
      "of an instrument without coupon or accrued interest; else 0, %",
      "price without accrued interest, per 100 nominal",
      "clean price plus accrued interest",
      "Macaulay duration, years",
      "by the yield at coupon frequency",
      "price change for one percentage point of yield",
      "by the semi-annual yield",
      "by the semi-annual yield",
      "by the yield at coupon frequency",
      "mean of the prices one point lower and higher, less the price",
      "by the semi-annual yield",
      "by the semi-annual yield",
      "start of the current interest period",
      "end of the current interest period",
      "by the accrual day count",
      "by the accrual day count",
      "year basis of the accrual type",
      "calendar days",
      "calendar days",
      "to maturity or to the call",
      ("the final cash flow's date when it falls in the current period, else the call "
       "or maturity date"),
      "0 when the calculation succeeded, else its code (batch shows the message too)",
      "of the clean price",
      "how much the next coupon differs from a regular one",
      "dirty less clean price",
  };
  std::vector<CodeMeaning> rows;
  for (int c = 0; c < kResultCells; ++c) {
    rows.push_back({std::to_string(c), fmt::format("{}: {}", ResultName(c), kWhat[c]),
                    ProgramName(ResultName(c))});
  }
  // Code 31 is not a cell of the range result, so it has no ResultName and is written out by hand
  // after the loop. Its number is fixed text and does not follow kResultCells.
  rows.push_back({"31", "semi-annual yield under actual/actual ISMA (ACC_TYPE 4) from the same "
                        "dirty price; single-value functions only",
                  "SEMI_ANNUAL_YIELD_ACT_ACT"});
  return rows;
}

// The driving codes 0 to 8 share their numbers and names with the first nine results. The program
// names are made before the units are added, so no unit gets into them.
std::vector<CodeMeaning> BondDrivingTypes() {
  std::vector<CodeMeaning> rows;
  for (int c = 0; c <= 8; ++c) {
    rows.push_back({std::to_string(c), ResultName(c), ProgramName(ResultName(c))});
  }
  // The units go by position: rows 0 to 6 are percentages, rows 7 and 8 prices per 100 nominal. A
  // change in the order of the results would put them on the wrong rows.
  rows[0].meaning += " (annual compounding), %";
  rows[1].meaning += ", %";
  for (int c = 2; c <= 6; ++c) rows[std::size_t(c)].meaning += ", %";
  rows[7].meaning += ", per 100 nominal";
  rows[8].meaning += ", per 100 nominal";
  return rows;
}

// In each table the first text is the key CodeTableFor compares, the second the title printed
// above the rows, and the third the rows in printing order. A row gives the code as text, its
// meaning and, where there is one, a name for use in programs. Codes are text because some rows
// stand for a range, such as ">= 8" or "3 to 6".
std::vector<CodeTable> MakeTables() {
  std::vector<CodeTable> t;
  // The line break inside the title is printed as it stands, so a long title has to be broken by
  // hand.
  t.push_back({"RET_TYPE", "RET_TYPE: the result a single-value bond function returns; the range\n"
                           "functions return 0 to 30 as cells 0 to 30, under these names",
               BondReturnTypes()});
  t.push_back({"DRIVE_TYPE",
               "DRIVE_TYPE: what DRIVE_VALUE is, the one known value everything else follows from",
               BondDrivingTypes()});
  // The last two rows are open-ended and together with 0 to 7 cover every whole number. The row
  // for negative codes has no program name.
  t.push_back({"ACC_TYPE", "ACC_TYPE: accrual type, the day count and year basis of accrued interest",
               {
                   {"0", "30E/360 (Eurobond basis, ISMA 30/360): a 31st at either end counts as "
                         "the 30th; year 360 days", "THIRTY_E_360"},
                   {"1", "30/360 (bond basis): a 31st at the start counts as the 30th, a 31st at "
                         "the end only when the start is the 30th; no February rule; year 360",
                         "THIRTY_360"},
                   {"2", "actual/360: actual days, year 360", "ACT_360"},
                   {"3", "actual/365 (fixed): actual days, year 365", "ACT_365"},
                   {"4", "actual/actual ISMA: actual days, year = days of the coupon period x "
                         "coupons a year", "ACT_ACT"},
                   {"5", "actual/actual ISMA, accrued interest taken at TRADE_DATE and rounded to "
                         "3 decimals", "ACT_ACT_TRADE_DATE"},
                   {"6", "30E/360 plus one accrued day (two on the last day of February); year = "
                         "the period's 30E/360 days x coupons a year; time to the next coupon "
                         "actual/365", "THIRTY_E_360_PLUS_DAY"},
                   {"7", "30/360 plus one accrued day; year = the period's days x coupons a year",
                         "THIRTY_360_PLUS_DAY"},
                   {">= 8", "actual/actual ISMA plus one accrued day", "ACT_ACT_PLUS_DAY"},
                   {"< 0", "actual/360"},
               }});
  // "other" has no program name here because those codes are refused; compare TYPE_INT_ST, where
  // "other" is a valid choice and is named REGULAR.
  t.push_back({"INST_TYPE", "INST_TYPE: instrument type",
               {
                   {"0", "floating-rate note: COUPON is the current fixing; later coupons are "
                         "projected at FRN_LONG + FRN_MARGIN; the MMKT yield is the discount margin",
                         "FLOATING_RATE_NOTE"},
                   {"1", "instalment bond: the redemption is repaid in equal parts with each "
                         "coupon left (a call date is ignored)", "INSTALMENT"},
                   {"2", "annuity: level payments of interest and principal, no final repayment "
                         "(a call date is ignored)", "ANNUITY"},
                   {"3", "money-market coupon: each coupon pays the rate for the actual days of "
                         "its period", "MONEY_MARKET_COUPON"},
                   {"4", "plain fixed-coupon bond (what KVB_YC_STRAIGHT and the batch default take)",
                         "PLAIN"},
                   {"5", "instalment bond as 1, callable", "CALLABLE_INSTALMENT"},
                   {"other", "refused with a status"},
               }});
  t.push_back({"TYPE_INT_ST", "TYPE_INT_ST: an irregular first or current coupon period",
               {
                   {"1", "long first coupon: interest from INT_ST_DATE to the first regular "
                         "coupon date more than one period later", "LONG_FIRST"},
                   {"2", "short first coupon: interest from INT_ST_DATE, inside the current period",
                         "SHORT_FIRST"},
                   {"3", "ex-dividend: INT_ST_DATE is the ex-dividend date; on or after it the "
                         "next coupon belongs to the seller", "EX_DIVIDEND"},
                   {"4", "the current period runs from INT_ST_DATE to INT_END_DATE, as given",
                         "GIVEN_PERIOD"},
                   {"other", "(0 or blank too) regular schedule; INT_ST_DATE and INT_END_DATE "
                             "are ignored", "REGULAR"},
               }});
  // This key and the next are in mixed case, so an upper-case argument name never matches them
  // directly; CodeTableFor reaches them only by its own mapping for the cash-flow functions. The
  // codes listed carry the same numbers as in RET_TYPE, and a row such as "7, 8" covers two of
  // them.
  t.push_back({"Return Type",
               "Return Type of KVB_YC_CF: a cell of the cash-flow result (cells not listed are 0)",
               {
                   {"0", "AIBD yield (annual compounding), %"},
                   {"1", "semi-annual yield, %"},
                   {"2", "MMKT yield: whole years compounded, the rest simple, %"},
                   {"7, 8", "present value of the flows (clean and dirty price alike)"},
                   {"9", "Macaulay duration, years"},
                   {"10, 11", "modified and dollar duration"},
                   {"12, 13", "modified and dollar duration by the semi-annual yield"},
                   {"27", "status: 0 when the calculation succeeded"},
               }});
  // Rows are printed in the order given, so the refused codes 3 to 6 come after the usable ones.
  t.push_back({"Driving Type", "Driving Type of the cash-flow functions: what Driving Value is",
               {
                   {"0", "AIBD yield (annual compounding), %"},
                   {"1", "semi-annual yield, %"},
                   {"2", "MMKT yield, %"},
                   {"7, 8", "present value (price) of the flows"},
                   {"3 to 6", "refused with a status"},
               }});
  // The lower-case key never equals an upper-case argument name, so CodeTableFor does not return
  // this table; it is found only by going through CodeTables. Its codes are a spreadsheet's, and
  // each meaning ends with the ACC_TYPE to use: basis 0 is ACC_TYPE 1, while basis 4 is ACC_TYPE
  // 0.
  t.push_back({"basis",
               "A spreadsheet's day-count basis (PRICE, YIELD, ACCRINT, COUPDAYS and their "
               "kind) as ACC_TYPE",
               {
                   {"basis 0", "US (NASD) 30/360 -> ACC_TYPE 1"},
                   {"basis 1", "actual/actual -> ACC_TYPE 4"},
                   {"basis 2", "actual/360 -> ACC_TYPE 2"},
                   {"basis 3", "actual/365 -> ACC_TYPE 3"},
                   {"basis 4", "European 30/360 -> ACC_TYPE 0"},
               }});
  return t;
}

// The comparison is exact, so info.name must be spelled in upper case as here.
bool IsCashFlowFunction(const FunctionInfo &info) {
  return info.name == "KVB_YC_CF" || info.name == "KVB_YC_CF_RANGE";
}

}  // namespace

// A local static is built on the first call, once even with several threads, and lives until the
// program ends. References to it, and the pointers CodeTableFor takes from it, therefore stay
// valid.
const std::vector<CodeTable> &CodeTables() {
  static const std::vector<CodeTable> tables = MakeTables();
  return tables;
}

const CodeTable *CodeTableFor(const FunctionInfo &info, std::size_t index) {
  // An index past the last argument gives no table instead of an error.
  if (index >= info.arguments.size()) return nullptr;
  std::string name = Upper(info.arguments[index]);
  // Cash-flow functions give some codes another meaning, so their DRIVE_TYPE must be turned away
  // from the bond table of that name. Their remaining arguments return at once and can never pick
  // up a bond table by accident.
  if (IsCashFlowFunction(info)) {
    if (name == "RETURN TYPE") name = "Return Type";
    else if (name == "DRIVE_TYPE" || name == "DRIVING TYPE") name = "Driving Type";
    else return nullptr;
  }
  for (const CodeTable &table : CodeTables()) {
    if (table.argument == name) return &table;
  }
  return nullptr;
}

namespace {

// The arguments whose description is their name's alone, by upper-case name.
struct NamedDescription {
  // Compared with the result of Upper, so a name containing a lower-case letter would never match.
  const char *name;
  const char *text;
};
// Reached only after the code tables and the special cases in ArgumentDescription, so an entry for
// an argument handled there would have no effect. The order of the entries does not matter as long
// as the names differ.
constexpr NamedDescription kNamedDescriptions[] = {
    {"TIME&CF ARRAY",
     "array: rows of (date, amount), or times in years when Value Date holds the amounts"},
    {"HOLS",
     "array of holiday dates (weekends always count); one negative cell turns rolling "
     "off; may be left off"},
    {"ARRAY", "array of 18 values, VALUE_DATE to FRN_MARGIN in this order"},
    {"CPA", "coupons a year: 1, 2, 3, 4, 6 or 12; 0 for a zero-coupon bond (COUPON 0), run as 2"},
    {"COUPON", "number: annual coupon rate, % of nominal"},
    {"REDEM_PRICE", "number: amount repaid at maturity, per 100 nominal"},
    {"CALL_PRICE", "number: amount repaid at the call date, per 100 nominal"},
    {"MMKT_DPA", "days a year of the money-market basis: 360, 365 or 366; blank is 360"},
    {"FRN_SHORT", "number: floating-rate notes only, short rate, %"},
    {"FRN_LONG", "number: floating-rate notes only, rate later coupons are projected at, %"},
    {"FRN_MARGIN", "number: floating-rate notes only, margin over FRN_LONG, %"},
    {"REPO_RATE", "number: repo rate, % a year on the MMKT_DPA basis"},
    {"BILL DISCOUNT", "number: the bill's discount rate, % on a 360-day basis"},
    {"FORWARD_VD", "date: the forward value (delivery) date"},
};

// An argument described by its kind alone: a date, or its letter.
std::string KindDescription(const FunctionInfo &info, std::size_t index, const std::string &name) {
  // IsDateArgument gets the name as the function declares it, while the comparisons below use the
  // upper-case copy. Value and maturity dates are the ones not described as optional; any other
  // date gets the note about leaving it blank.
  if (IsDateArgument(info.arguments[index])) {
    if (name == "VALUE_DATE" || name == "VALUE DATE" || name == "MAT_DATE" ||
        name == "MATURITY DATE") {
      return "date";
    }
    return "date; blank when not given";
  }
  switch (ArgumentLetter(info, index)) {
    case 'I': return "whole number";
    case 'K': return "array: [a,b;c,d], one value, or a CSV file";
    default: return "number";
  }
}

}  // namespace

std::string ArgumentDescription(const FunctionInfo &info, std::size_t index) {
  // Must come first: for a coded argument, the tests below would at best find its kind and call it
  // a number. The table itself is printed separately.
  if (CodeTableFor(info, index)) return "code, see below";
  // at() throws std::out_of_range for a bad index, which the call above has let through as "no
  // table".
  const std::string name = Upper(info.arguments.at(index));
  const bool cash_flow = IsCashFlowFunction(info);
  // In the cash-flow functions this argument has two uses, so it is answered before
  // KindDescription can call it a plain date. In other functions the same name goes on to the
  // tests below.
  if (name == "VALUE DATE" && cash_flow) {
    return "the value date (a single cell; negative for a vertical result), or the amounts "
           "when Time&CF Array holds times";
  }
  // Both spellings are accepted for either kind of function; only the wording depends on which
  // kind it is.
  if (name == "DRIVING VALUE" || name == "DRIVE_VALUE") {
    return cash_flow ? "number: the yield in % or the present value, as Driving Type says"
                     : "number: the known yield in % or price per 100, as DRIVE_TYPE says";
  }
  for (const NamedDescription &d : kNamedDescriptions) {
    if (name == d.name) return d.text;
  }
  return KindDescription(info, index, name);
}

std::string CodeTableText(const CodeTable &table) {
  // A first pass finds the longest code, so that the second can align codes to the right and start
  // all meanings in one column. With "other" as the longest, width is 5 and code 0 is printed
  // behind four extra blanks.
  std::size_t width = 0;
  for (const CodeMeaning &row : table.rows) width = std::max(width, row.code.size());
  std::string out = table.title + "\n";
  for (const CodeMeaning &row : table.rows) {
    out += fmt::format("  {:>{}}  {}\n", row.code, width, row.meaning);
  }
  return out;
}

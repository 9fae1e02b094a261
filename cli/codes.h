// The meanings of the coded arguments (RET_TYPE, DRIVE_TYPE, ACC_TYPE,
// INST_TYPE, TYPE_INT_ST) and how a spreadsheet's day-count basis maps onto
// accrual types, for `belvane codes`, `belvane functions NAME`, the Python
// package and the Calc extension.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "registry.h"

struct CodeMeaning {
  std::string code;     // "7", "8 to 11", "any other"
  std::string meaning;
  // A name for the code in a program (the Python package's IntEnum
  // members): upper case, unique in its table; empty when the row has none.
  std::string name = {};
};

struct CodeTable {
  std::string argument;  // the argument the codes are given to
  std::string title;
  std::vector<CodeMeaning> rows;
};

// Every table: return types and driving types of the bond functions and of
// the cash-flow functions, accrual types, instrument types, interest-start
// types, and the spreadsheet basis mapping (argument "basis").
const std::vector<CodeTable> &CodeTables();

// The table that explains argument `index` of `info`; null for an argument
// that takes no code.
const CodeTable *CodeTableFor(const FunctionInfo &info, std::size_t index);

// What argument `index` of `info` holds, in a few words ("date", "coupons a
// year: 1, 2, 3, 4, 6 or 12; 0 for a zero-coupon bond", "code, see below").
std::string ArgumentDescription(const FunctionInfo &info, std::size_t index);

// A table as aligned text, its title first.
std::string CodeTableText(const CodeTable &table);

// A table as a Markdown section.
std::string CodeTableMarkdown(const CodeTable &table);

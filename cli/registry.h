// The registered worksheet functions as the tool and the front ends see them,
// read from the add-in's registration table so that names, arguments,
// categories and help exist in one place only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct FunctionInfo {
  std::string name;                    // the exported procedure
  std::string type_text;               // result letter, then one letter per argument
  std::vector<std::string> arguments;  // argument names, blanks around them dropped
  std::string category;
  std::string help;
};

// The worksheet function that prices each row of a batch and of a frame.
inline constexpr const char *kBatchFunctionName = "KVB_YC_OMN2_RANGE";

// Every registered function, in table order.
const std::vector<FunctionInfo> &RegisteredFunctions();

// The function of that name, compared without regard to letter case as the
// host compares names; null when none is registered under it.
const FunctionInfo *FindFunction(std::string_view name);

// Position of an argument name in `info.arguments`, without regard to case
// or surrounding blanks; -1 when the function has no such argument.
int FindArgument(const FunctionInfo &info, std::string_view name);

// `name` as column names are compared loosely: ASCII letters in lower case,
// and blanks, tabs, no-break spaces (U+00A0), '-' and '_' dropped, so that
// "Call Date", "call-date" and "CALL_DATE\t" all give "calldate".
std::string LooseName(std::string_view name);

// Position of the argument whose loose name is that of `name`, for a header
// that names an argument in another spelling; -1 when none is.
int FindArgumentLoosely(const FunctionInfo &info, std::string_view name);

// True when the function returns an array (result letter K).
bool ReturnsArray(const FunctionInfo &info);

// The letter of argument `index` (B number, I integer, K array).
char ArgumentLetter(const FunctionInfo &info, std::size_t index);

// True for an argument that holds a date (VALUE_DATE, MAT_DATE, "Maturity
// Date", FORWARD_VD, ...) or a list of dates (Hols).
bool IsDateArgument(std::string_view name);

// Reading the registration table into FunctionInfo records.
#include "registry.h"

#include "host/registration.h"

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Folds only A-Z, independent of locale; bytes outside ASCII must match exactly. Blanks count, so
// callers trim first where that matters.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<FunctionInfo> ReadTable() {
  std::vector<FunctionInfo> out;
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    FunctionInfo info;
    info.name = RegistrationText(row, RC_PROCEDURE);
    info.type_text = RegistrationText(row, RC_TYPE_TEXT);
    info.category = RegistrationText(row, RC_CATEGORY);
    info.help = RegistrationText(row, RC_FUNCTION_HELP);
    const std::string_view names = RegistrationText(row, RC_ARGUMENT_TEXT);
    std::size_t start = 0;
    // `<=` lets a trailing comma yield a last, empty argument, so positions stay in step with the
    // text: "A,B," has size 4, and the pass at start 4 adds "". Empty text adds none.
    while (start <= names.size() && !names.empty()) {
      std::size_t end = names.find(',', start);
      if (end == std::string_view::npos) end = names.size();
      info.arguments.emplace_back(Trim(names.substr(start, end - start)));
      start = end + 1;
    }
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace

const std::vector<FunctionInfo> &RegisteredFunctions() {
  // Built on the first call and never changed afterwards, so pointers into it, such as those
  // FindFunction returns, stay valid until static destruction.
  static const std::vector<FunctionInfo> table = ReadTable();
  return table;
}

const FunctionInfo *FindFunction(std::string_view name) {
  // Linear scan: the first row wins if two names differ only in case.
  for (const FunctionInfo &info : RegisteredFunctions()) {
    if (SameName(info.name, name)) return &info;
  }
  return nullptr;
}

int FindArgument(const FunctionInfo &info, std::string_view name) {
  name = Trim(name);
  for (std::size_t i = 0; i < info.arguments.size(); ++i) {
    if (SameName(info.arguments[i], name)) return static_cast<int>(i);
  }
  return -1;
}

std::string LooseName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == ' ' || c == '\t' || c == '-' || c == '_') continue;
    // A no-break space is two bytes in UTF-8, so the second is skipped too; a C2 byte before
    // anything else is kept.
    if (c == '\xC2' && i + 1 < name.size() && name[i + 1] == '\xA0') {
      ++i;
      continue;
    }
    out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
  }
  return out;
}

int FindArgumentLoosely(const FunctionInfo &info, std::string_view name) {
  const std::string loose = LooseName(name);
  // A name made only of dropped characters, such as "- _", would otherwise match an empty argument
  // name.
  if (loose.empty()) return -1;
  for (std::size_t i = 0; i < info.arguments.size(); ++i) {
    if (LooseName(info.arguments[i]) == loose) return static_cast<int>(i);
  }
  return -1;
}

bool ReturnsArray(const FunctionInfo &info) {
  return !info.type_text.empty() && info.type_text.front() == 'K';
}

char ArgumentLetter(const FunctionInfo &info, std::size_t index) {
  // Letter 0 is the result, hence the shift: with "KBI", index 1 gives 'I' and index 2 gives '\0'.
  // Rule out FindArgument's -1 first: as a size_t it wraps to the result letter.
  return index + 1 < info.type_text.size() ? info.type_text[index + 1] : '\0';
}

bool IsDateArgument(std::string_view name) {
  name = Trim(name);
  // The size test keeps the subtraction from wrapping on names shorter than the tail.
  const auto ends_with = [&](std::string_view tail) {
    return name.size() >= tail.size() && SameName(name.substr(name.size() - tail.size()), tail);
  };
  return ends_with("DATE") || SameName(name, "FORWARD_VD") || SameName(name, "Hols");
}

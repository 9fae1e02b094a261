#include "blank_fields.h"

#include <fmt/format.h>

#include <cctype>

#include "invoke.h"

namespace {

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) {
      return false;
    }
  }
  return true;
}

struct Needed {
  const char *name;
  int32_t status;
};

// The status the engine records when the argument itself is bad; 513
// "Invalid Data" (D;1) where it records none of its own.
constexpr int32_t kInvalidData = kStatusInvalidData;
constexpr Needed kNeeded[] = {
    {"RET_TYPE", 514},      {"DRIVE_TYPE", 515},    {"DRIVE_VALUE", kInvalidData},
    {"VALUE_DATE", 520},    {"CPA", 518},           {"COUPON", kInvalidData},
    {"MAT_DATE", 521},      {"REDEM_PRICE", kInvalidData}, {"ACC_TYPE", 516},
    {"MATURITY_DATE", 521}, {"BILL_DISCOUNT", kInvalidData}, {"FORWARD_VD", kInvalidData},
    {"REPO_RATE", kInvalidData},
};

}  // namespace

bool IsNeededArgument(std::string_view argument) { return MissingArgumentStatus(argument) != 0; }

int32_t MissingArgumentStatus(std::string_view argument) {
  for (const Needed &n : kNeeded) {
    if (SameName(argument, n.name)) return n.status;
  }
  return 0;
}

BlankMeaning BlankMeaningOf(std::string_view argument, BlankRule rule) {
  BlankMeaning out;
  if (rule == BlankRule::kZero) return out;
  out.status = MissingArgumentStatus(argument);
  if (out.status != 0) return out;
  // A blank INST_TYPE would be a floating-rate note, which a blank never
  // means; an FRN is asked for by its code, 0.
  if (SameName(argument, "INST_TYPE")) {
    out.value = 4.0;
    out.why = "plain bond";
  } else if (SameName(argument, "MMKT_DPA")) {
    out.value = 360.0;
    out.why = "money-market days";
  }
  return out;
}

std::string MissingArgumentText(int32_t status, std::string_view argument) {
  return fmt::format("{} ({} missing)", StatusText(status), argument);
}

std::optional<BlankRule> BlankRuleNamed(std::string_view name) {
  if (name == "missing") return BlankRule::kMissing;
  if (name == "zero") return BlankRule::kZero;
  return std::nullopt;
}

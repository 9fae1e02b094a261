// Showing result cells.
#include "result_text.h"

#include <cmath>

#include "cell_values.h"
#include "fast_format.h"
#include "invoke.h"

bool IsCountResult(int cell) { return (cell >= 20 && cell <= 25) || cell == kStatusCell; }

bool AppendResultCell(std::string &out, int cell, double value, const ResultStyle &style) {
  const bool date = IsDateResult(cell);
  const bool count = IsCountResult(cell);
  if (date && !style.serial) return AppendIsoDate(out, value);
  const bool whole = std::isfinite(value) && value == std::trunc(value);
  // Whole numbers that a double holds exactly, and shortest forms, written
  // straight away: the same text AppendNumber gives ("0" for -0 too).
  char text[kNumberTextRoom];
  const bool exact_whole = whole && std::fabs(value) < 9007199254740992.0;
  if (whole && (date || count)) {
    if (exact_whole) AppendChars(out, text, WriteInteger(text, static_cast<int64_t>(value)));
    else AppendNumber(out, value, 0);
  } else if (style.decimals < 0 && std::isfinite(value)) {
    AppendChars(out, text, WriteShortest(text, value == 0.0 ? 0.0 : value));
  } else if (style.decimals == 0 && exact_whole) {
    AppendChars(out, text, WriteInteger(text, static_cast<int64_t>(value)));
  } else {
    AppendNumber(out, value, style.decimals);
  }
  return true;
}

std::optional<std::string> ResultCellText(int cell, double value, const ResultStyle &style) {
  std::string out;
  if (!AppendResultCell(out, cell, value, style)) return std::nullopt;
  return out;
}

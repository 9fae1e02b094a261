// Showing result cells.
#include "result_text.h"

#include <cmath>

#include "cell_values.h"
#include "fast_format.h"
#include "invoke.h"

// Decides how a result cell is shown and writes its text. IsDateResult and IsCountResult sort
// cells by number, and the style then chooses between ISO date and serial number and sets the
// decimals. ResultCellForm only names the form, while AppendResultCell writes the value, so a
// change to the rules has to be made in both.
bool IsCountResult(int cell) { return (cell >= 20 && cell <= 25) || cell == kStatusCell; }

CellForm ResultCellForm(int cell, const ResultStyle &style) {
  const bool date = IsDateResult(cell);
  if (date && !style.serial) return CellForm::kIsoDate;
  if (date || IsCountResult(cell) || style.decimals == 0) return CellForm::kWhole;
  return style.decimals < 0 ? CellForm::kShortest : CellForm::kFixed;
}

bool AppendResultCell(std::string &out, int cell, double value, const ResultStyle &style) {
  const bool date = IsDateResult(cell);
  if (date && !style.serial) return AppendIsoDate(out, value);
  // Shortest forms and whole numbers that a double holds exactly are
  // written straight away: the same text AppendNumber gives ("0" for -0).
  char text[kNumberTextRoom];
  const bool whole_cell = date || IsCountResult(cell);
  if (!whole_cell && style.decimals < 0 && std::isfinite(value)) {
    // Comparing with 0.0 also catches -0, which is replaced so that no minus sign is shown.
    AppendChars(out, text, WriteShortest(text, value == 0.0 ? 0.0 : value));
    return true;
  }
  const bool whole = std::isfinite(value) && value == std::trunc(value);
  // The limit is 2 to the power 53; below it a whole double converts to int64_t without loss.
  const bool exact_whole = whole && std::fabs(value) < 9007199254740992.0;
  if (exact_whole && (whole_cell || style.decimals == 0)) {
    AppendChars(out, text, WriteInteger(text, static_cast<int64_t>(value)));
  } else {
    // A date or count cell holding a fraction keeps the style's decimals, so the fraction is not
    // hidden by rounding to a whole number.
    AppendNumber(out, value, whole && whole_cell ? 0 : style.decimals);
  }
  return true;
}

std::optional<std::string> ResultCellText(int cell, double value, const ResultStyle &style) {
  std::string out;
  // Only a date that AppendIsoDate cannot write ends here; the other paths return true.
  if (!AppendResultCell(out, cell, value, style)) return std::nullopt;
  return out;
}

// Showing result cells.
#include "result_text.h"

#include <cmath>

#include "cell_values.h"
#include "invoke.h"

bool IsCountResult(int cell) { return (cell >= 20 && cell <= 25) || cell == kStatusCell; }

bool AppendResultCell(std::string &out, int cell, double value, const ResultStyle &style) {
  if (IsDateResult(cell) && !style.serial) return AppendIsoDate(out, value);
  if ((IsCountResult(cell) || IsDateResult(cell)) && std::isfinite(value) &&
      value == std::trunc(value)) {
    AppendNumber(out, value, 0);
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

// Showing result cells.
#include "result_text.h"

#include <cmath>

#include "cell_values.h"
#include "invoke.h"

bool IsCountResult(int cell) { return (cell >= 20 && cell <= 25) || cell == kStatusCell; }

std::optional<std::string> ResultCellText(int cell, double value, const ResultStyle &style) {
  if (IsDateResult(cell) && !style.serial) return SerialToIsoDate(value);
  if ((IsCountResult(cell) || IsDateResult(cell)) && std::isfinite(value) && value == std::trunc(value)) {
    return FormatNumber(value, 0);
  }
  return FormatNumber(value, style.decimals);
}

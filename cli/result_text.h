// How the cells of a result are shown: dates as ISO dates, counts and the
// status as whole numbers, other values in the shortest exact form or with
// fixed decimals.
#pragma once

#include <optional>
#include <string>

struct ResultStyle {
  bool serial = false;  // dates as serial numbers instead of ISO dates
  int decimals = -1;    // fixed decimals; negative: the shortest exact form
};

// The text of result cell `cell` (0..30) holding `value`; std::nullopt for a
// date cell that holds no date (a serial below 1) unless dates are kept as
// serial numbers.
std::optional<std::string> ResultCellText(int cell, double value, const ResultStyle &style);
// The same appended to `out`; false (and nothing appended) for no date.
bool AppendResultCell(std::string &out, int cell, double value, const ResultStyle &style);

// True for the day counts, the coupon count and the status, which are
// whole numbers however the other cells are shown.
bool IsCountResult(int cell);

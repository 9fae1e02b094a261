// How the cells of a result are shown: dates as ISO dates, counts and the
// status as whole numbers, other values in the shortest exact form or with
// fixed decimals.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "fast_format.h"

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

// How the cells of a result column are written, decided once for the
// column and the style: the roads AppendResultCell takes.
enum class CellForm {
  kShortest,  // shortest exact form
  kWhole,     // a whole number (counts, the status, serial dates, 0 decimals)
  kIsoDate,   // an ISO date, nothing for no date
  kFixed,     // fixed decimals
};
CellForm ResultCellForm(int cell, const ResultStyle &style);

// The text AppendResultCell gives for a cell of that form, written at `out`
// (kNumberTextRoom bytes of room) for the values it writes without a
// general routine: returns the end of the text (`out` itself for no date),
// or nullptr when AppendResultCell must write this value.
// Inline: a batch calls it for every cell, mostly in runs of one form.
inline char *WriteResultCell(char *out, CellForm form, double value) {
  switch (form) {
    case CellForm::kShortest:
      if (!std::isfinite(value)) return nullptr;
      return WriteShortest(out, value == 0.0 ? 0.0 : value);
    case CellForm::kWhole:
      // Whole numbers that a double holds exactly (no NaN or infinity).
      // (Below 2^53 in magnitude the conversion is exact for a whole
      // number and loses the fraction of any other.)
      if (!(std::fabs(value) < 9007199254740992.0)) return nullptr;
      if (double(static_cast<int64_t>(value)) != value) return nullptr;
      return WriteInteger(out, static_cast<int64_t>(value));
    case CellForm::kIsoDate:
      if (!(value >= 1.0)) return out;
      if (!(value <= double(kLastIsoSerial)) || double(static_cast<int64_t>(value)) != value) {
        return nullptr;
      }
      return WriteSerialDate(out, static_cast<int64_t>(value));
    case CellForm::kFixed:
      break;
  }
  return nullptr;
}

// True for the day counts, the coupon count and the status, which are
// whole numbers however the other cells are shown.
bool IsCountResult(int cell);

// Writing and reading the numbers and dates of the command-line tool without
// a format string per value. Every writer gives the same bytes as the general
// routine it stands in for, and every reader the same double; they only take
// a shorter road where that road is provably exact, and the general routine
// otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dates/caldate.h"

// Appends [first, last) by its length, which is cheaper than the iterator
// form of std::string::append.
inline void AppendChars(std::string &out, const char *first, const char *last) {
  out.append(first, static_cast<std::size_t>(last - first));
}

// Room that WriteShortest and WriteInteger need at `out` (WriteShortest
// moves digits in blocks of 16 and 24 bytes, beyond the text's end).
inline constexpr std::size_t kNumberTextRoom = 48;

// The shortest text that reads back to the same double, as
// std::to_chars(first, last, value) writes it: plain or scientific notation,
// whichever is shorter, plain on a tie ("0.05", "1e-05", "1e+05", "-2.5").
// Returns the end of the text. `value` must be finite.
char *WriteShortest(char *out, double value);

// The shortest decimal that reads back to a finite, nonzero `magnitude`
// (the nearest such to it, ties to even): digits * 10^exponent, without
// trailing zeros in digits. The digits std::to_chars writes.
struct ShortestDecimal {
  uint64_t digits;
  int exponent;
};
ShortestDecimal ShortestDigits(double magnitude);

// A whole number in decimal ("-12").
char *WriteInteger(char *out, int64_t value);

// `value` with `decimals` (0 to 17) decimals, rounded to nearest as {fmt}'s
// "{:.Nf}" rounds it (ties to even on the exact binary value), byte for byte
// as that format writes it. `value` must be finite.
void AppendFixed(std::string &out, double value, int decimals);

// The largest serial day number of a four-digit year: 31 December 9999.
inline constexpr int64_t kLastIsoSerial = 2958465;

// The ISO date "yyyy-mm-dd" of a whole serial day number in [1,
// kLastIsoSerial], as the library's calendar reads it. Returns the end.
char *WriteSerialDate(char *out, int64_t serial);

// The serial day number of an ISO date "yyyy-mm-dd" in the sheet's 1900
// date system, where every fourth year is a leap year; nothing for text of
// another shape, an impossible day or a date before 1 January 1900.
inline std::optional<double> ParseIsoDateText(std::string_view text);

// A decimal number, optionally signed, with an optional fraction and an
// optional exponent, read as std::from_chars reads it in general format
// (which takes no leading "+"). `done` is false when the fast road does not
// decide the text and std::from_chars must; otherwise the result is the value
// or nothing for text that from_chars would not read in full.
struct FastNumber {
  bool done = false;
  std::optional<double> value;
};
inline FastNumber ParseDecimalText(std::string_view text);

// The two readers are defined here, inline, because a batch reads every
// cell of every row through them.

// The powers of ten that doubles hold exactly.
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 2^53: every whole number below it is a double, and the quotient of two
// such doubles is rounded once.
inline constexpr uint64_t kExactIntegerLimit = uint64_t(1) << 53;

inline std::optional<double> ParseIsoDateText(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // The eight digits, each checked: a byte below '0' wraps to a large value.
  unsigned d[8];
  constexpr std::size_t kAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
  bool digits = true;
  for (int i = 0; i < 8; ++i) {
    d[i] = unsigned(static_cast<unsigned char>(text[kAt[i]])) - unsigned('0');
    digits &= d[i] <= 9;
  }
  if (!digits) return std::nullopt;
  const int year = int(d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3]);  // [0, 9999]
  const int month = int(d[4] * 10 + d[5]);                             // [0, 99]
  const int day = int(d[6] * 10 + d[7]);                               // [0, 99]
  if (year < 1900 || month < 1 || month > 12 || day < 1) return std::nullopt;
  // Month lengths of the serial calendar: every fourth year, 1900 too, has
  // a 29 February.
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  return static_cast<double>(SerialFromDay(year, month, day));
}

inline FastNumber ParseDecimalText(std::string_view text) {
  const char *p = text.data();
  const char *const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  // Up to 19 digits fit the mantissa whatever they are (10^19 < 2^64); a
  // longer one may have wrapped and goes to the general reader below.
  uint64_t mantissa = 0;
  const char *const whole = p;
  for (; p < end && unsigned(*p - '0') <= 9; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
  std::ptrdiff_t digits = p - whole;
  std::ptrdiff_t fraction = 0;  // digits after the point
  if (p < end && *p == '.') {
    const char *const first = ++p;
    for (; p < end && unsigned(*p - '0') <= 9; ++p) mantissa = mantissa * 10 + unsigned(*p - '0');
    fraction = p - first;
    digits += fraction;
  }
  // No digits ("-", ".", "inf", "nan"), or an exponent: the general reader.
  if (digits == 0 || (p < end && (*p == 'e' || *p == 'E'))) return {};
  // Text after a number that the general reader stops at.
  if (p != end) return {true, std::nullopt};
  if (digits > 19 || mantissa > kExactIntegerLimit || fraction > 22) return {};
  // The mantissa and the power of ten are exact doubles, so the quotient
  // is the correctly rounded value.
  const double value = double(mantissa) / kPowersOfTen[fraction];
  return {true, negative ? -value : value};
}


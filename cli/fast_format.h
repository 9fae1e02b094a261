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

// Appends [first, last) by its length, which is cheaper than the iterator
// form of std::string::append.
inline void AppendChars(std::string &out, const char *first, const char *last) {
  out.append(first, static_cast<std::size_t>(last - first));
}

// Room that WriteShortest and WriteInteger need at `out`.
inline constexpr std::size_t kNumberTextRoom = 32;

// The shortest text that reads back to the same double, byte for byte as
// std::to_chars(first, last, value) writes it: plain or scientific notation,
// whichever is shorter, plain on a tie ("0.05", "1e-05", "1e+05", "-2.5").
// Returns the end of the text. `value` must be finite.
char *WriteShortest(char *out, double value);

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
std::optional<double> ParseIsoDateText(std::string_view text);

// A decimal number, optionally signed, with an optional fraction and an
// optional exponent, read as std::from_chars reads it in general format
// (which takes no leading "+"). `done` is false when the fast road does not
// decide the text and std::from_chars must; otherwise the result is the value
// or nothing for text that from_chars would not read in full.
struct FastNumber {
  bool done = false;
  std::optional<double> value;
};
FastNumber ParseDecimalText(std::string_view text);

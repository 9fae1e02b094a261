// Number and date text without a format string per value.
#include "fast_format.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// "00" to "99": two digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr uint64_t kPowers[20] = {1ull,
                                  10ull,
                                  100ull,
                                  1000ull,
                                  10000ull,
                                  100000ull,
                                  1000000ull,
                                  10000000ull,
                                  100000000ull,
                                  1000000000ull,
                                  10000000000ull,
                                  100000000000ull,
                                  1000000000000ull,
                                  10000000000000ull,
                                  100000000000000ull,
                                  1000000000000000ull,
                                  10000000000000000ull,
                                  100000000000000000ull,
                                  1000000000000000000ull,
                                  10000000000000000000ull};

int DigitCount(uint64_t v) {
  // log10 from the bit length (1233 / 4096 is just above log10(2)), then
  // one comparison to settle it.
  if (v < 10) return 1;
  const int bits = 64 - __builtin_clzll(v);
  const int guess = (bits * 1233) >> 12;
  return guess + 1 - (v < kPowers[guess] ? 1 : 0);
}

void PutPair(char *at, unsigned v) { std::memcpy(at, kDigitPairs + v * 2, 2); }

// Writes the 8 digits of v < 10^8, zeros in front, at `at`, by one
// multiplication into fixed point and three more that bring up a digit pair
// each: t = v * ceil(2^48 / 10^6) is v / 10^6 with 48 fraction bits, too
// large by at most v * 0.29 / 2^48 < 1.1e-7, below the 10^-6 that would
// change a digit after the fraction is multiplied by 100 three times; and
// a fraction times 100 stays below 2^55.
[[gnu::always_inline]] inline void WriteEightDigits(char *at, uint32_t v) {
  constexpr uint64_t kFraction = (uint64_t(1) << 48) - 1;
  uint64_t t = uint64_t(v) * 281474977u;  // ceil(2^48 / 10^6)
  PutPair(at, unsigned(t >> 48));
  t = (t & kFraction) * 100;
  PutPair(at + 2, unsigned(t >> 48));
  t = (t & kFraction) * 100;
  PutPair(at + 4, unsigned(t >> 48));
  t = (t & kFraction) * 100;
  PutPair(at + 6, unsigned(t >> 48));
}

// Writes the `n` digits of `v` (which has exactly n digits) at `out`.
void WriteDigits(char *out, uint64_t v, int n) {
  char *p = out + n;
  // The last digits eight at a time, then the first eight or fewer.
  while (n > 8) {
    p -= 8;
    WriteEightDigits(p, uint32_t(v % 100000000));
    v /= 100000000;
    n -= 8;
  }
  uint32_t w = uint32_t(v);
  if (n == 8) {
    WriteEightDigits(out, w);
    return;
  }
  while (w >= 100) {
    p -= 2;
    PutPair(p, w % 100);
    w /= 100;
  }
  if (w >= 10) {
    PutPair(p - 2, w);
  } else {
    p[-1] = char('0' + w);
  }
}

}  // namespace

ShortestDecimal ShortestDigits(double magnitude) {
  // std::to_chars in scientific notation without a precision writes the
  // shortest digits that read back to the double, the nearest of them to
  // it, ties to even: d[.ddd]e±XX, at most 17 digits and 3 of exponent.
  char text[32];
  const char *const end =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific).ptr;
  const char *p = text;
  uint64_t digits = uint64_t(*p++ - '0');
  int count = 1;
  if (*p == '.') {
    for (++p; *p != 'e'; ++p, ++count) digits = digits * 10 + uint64_t(*p - '0');
  }
  const bool negative = p[1] == '-';
  int exponent = 0;
  for (p += 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  ShortestDecimal s{digits, (negative ? -exponent : exponent) - (count - 1)};
  while (s.digits % 10 == 0) {
    s.digits /= 10;
    ++s.exponent;
  }
  return s;
}

char *WriteInteger(char *out, int64_t value) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  const int n = DigitCount(magnitude);
  WriteDigits(out, magnitude, n);
  return out + n;
}

char *WriteShortest(char *out, double value) {
  return std::to_chars(out, out + kNumberTextRoom, value).ptr;
}

namespace {

// A whole number below 2^53, exact in its digits, with `decimals` zeros
// after the point.
void AppendWholeFixed(std::string &out, double value, double magnitude, int decimals) {
  char text[kNumberTextRoom + 1];
  char *end = text;
  if (std::signbit(value)) *end++ = '-';
  end = WriteInteger(end, static_cast<int64_t>(magnitude));
  AppendChars(out, text, end);
  if (decimals > 0) {
    out.push_back('.');
    out.append(std::size_t(decimals), '0');
  }
}

// Adds one unit in the last of the `kept` digits; true when the carry runs
// out of the front (all of them were nines, and are now zeros).
bool AddLastUnit(char *digits, int kept) {
  for (int i = kept - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

// The shortest digits `s` (n of them) with `decimals` decimals: padded
// with zeros when `pad`, else rounded half up at the first digit dropped.
void AppendShortestFixed(std::string &out, bool negative, ShortestDecimal s, int n, int decimals,
                         bool pad) {
  // digits as text with the point after `whole` of them; zeros in front
  // when the value is below 1.
  char digits[48];
  const int whole = n + s.exponent;  // may be <= 0
  const int lead = whole > 0 ? 0 : 1 - whole;  // one zero before the point
  std::memset(digits, '0', std::size_t(lead));
  WriteDigits(digits + lead, s.digits, n);
  const int length = lead + n;
  const int point = whole > 0 ? whole : 1;  // digits before the point
  const int kept = point + decimals;  // digits written
  if (length < kept) std::memset(digits + length, '0', std::size_t(kept - length));
  char text[64];
  char *p = text;
  if (negative) *p++ = '-';
  if (!pad && digits[kept] >= '5' && AddLastUnit(digits, kept)) *p++ = '1';
  std::memcpy(p, digits, std::size_t(point));
  p += point;
  if (decimals > 0) {
    *p++ = '.';
    std::memcpy(p, digits + point, std::size_t(decimals));
    p += decimals;
  }
  AppendChars(out, text, p);
}

}  // namespace

void AppendFixed(std::string &out, double value, int decimals) {
  // Whole numbers below 2^53 are exact in their digits.
  const double magnitude = std::fabs(value);
  if (magnitude < double(kExactIntegerLimit) && value == std::trunc(value)) {
    AppendWholeFixed(out, value, magnitude, decimals);
    return;
  }
  // Otherwise round the shortest digits S of the value. Rounding S gives
  // the rounding of the value itself unless a point where the rounding
  // changes lies between them; such a point has decimals + 1 decimals and
  // lies in the value's rounding interval, so S, the shortest number there,
  // has no more decimals than it. That leaves two safe cases: S has at
  // least decimals + 2 decimals (then no such point lies between), or S has
  // at most `decimals` decimals and the value's unit in the last place is
  // below 10^-decimals (then S is the nearest multiple of 10^-decimals).
  // The rest, exact ties among them, take {fmt}'s own road.
  if (magnitude > 0.0 && magnitude < 1e17) {
    const ShortestDecimal s = ShortestDigits(magnitude);
    const int n = DigitCount(s.digits);
    const int fraction = s.exponent < 0 ? -s.exponent : 0;
    const bool pad = fraction <= decimals &&
                     magnitude < std::ldexp(1.0, 51) / kPowersOfTen[decimals];
    // Values far below a unit of the last decimal shown go the general
    // road too, which keeps the digit buffer small.
    const bool near = n + s.exponent > -20;
    if (near && (pad || fraction >= decimals + 2)) {
      AppendShortestFixed(out, value < 0, s, n, decimals, pad);
      return;
    }
  }
  fmt::format_to(std::back_inserter(out), FMT_COMPILE("{:.{}f}"), value, decimals);
}

char *WriteSerialDate(char *out, int64_t serial) {
  const auto [year, month, day_of_month] = DayFromSerial(serial);
  PutPair(out, unsigned(year / 100));
  PutPair(out + 2, unsigned(year % 100));
  out[4] = '-';
  PutPair(out + 5, unsigned(month));
  out[7] = '-';
  PutPair(out + 8, unsigned(day_of_month));
  return out + 10;
}

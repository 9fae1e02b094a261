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

// The shortest decimal that reads back to a finite, nonzero |value|:
// digits * 10^exponent, without trailing zeros in digits.
struct ShortestDecimal {
  uint64_t digits;
  int exponent;
};

ShortestDecimal Shortest(double magnitude) {
  // The shortest-digit search of {fmt}, which the library builds for its
  // own "{}" format; std::to_chars finds the same digits (both give the
  // shortest decimal in the rounding interval, the nearest of them to the
  // double, ties to even).
  const auto dec = fmt::detail::dragonbox::to_decimal(magnitude);
  ShortestDecimal s{static_cast<uint64_t>(dec.significand), dec.exponent};
  while (s.digits % 10 == 0) {
    s.digits /= 10;
    ++s.exponent;
  }
  return s;
}

}  // namespace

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
  if (value == 0.0) {
    if (std::signbit(value)) *out++ = '-';
    *out++ = '0';
    return out;
  }
  const ShortestDecimal s = Shortest(std::fabs(value));
  const int n = DigitCount(s.digits);
  const int e = s.exponent;
  const int sci_exponent = e + n - 1;
  const int abs_sci = sci_exponent < 0 ? -sci_exponent : sci_exponent;
  const int sci_length = n + (n > 1 ? 1 : 0) + 2 + (abs_sci >= 100 ? 3 : 2);
  const int fixed_length = e >= 0 ? n + e : (n + e > 0 ? n + 1 : 2 - e);

  if (fixed_length <= sci_length && e > 0 && std::fabs(value) >= double(kExactIntegerLimit)) {
    // Plain notation of a whole number that is not exact in its shortest
    // digits: std::to_chars writes the double's exact value here.
    return std::to_chars(out, out + kNumberTextRoom, value).ptr;
  }
  if (value < 0) *out++ = '-';
  if (fixed_length <= sci_length) {
    if (e >= 0) {
      WriteDigits(out, s.digits, n);
      std::memset(out + n, '0', std::size_t(e));
      return out + n + e;
    }
    if (n + e > 0 && n + e <= 14) {
      // Point inside the digits, the common case of prices, yields and
      // durations: all digits as 17 with zeros in front (the digits are
      // below 10^17), then the part before the point and the part after it
      // each moved by one copy of 16 bytes. The copies stay within the
      // room: a sign, 14 digits, the point and 16 bytes are 32.
      const int whole = n + e;  // [1, 14]
      char digits[48];
      const uint64_t high = s.digits / 100000000;  // < 10^9
      digits[15] = char('0' + high / 100000000);
      WriteEightDigits(digits + 16, uint32_t(high % 100000000));
      WriteEightDigits(digits + 24, uint32_t(s.digits % 100000000));
      const char *const first = digits + 32 - n;  // n <= 17
      std::memcpy(out, first, 16);
      out[whole] = '.';
      std::memcpy(out + whole + 1, first + whole, 16);
      return out + n + 1;
    }
    if (n + e > 0) {
      // The same with more digits before the point: write them one place
      // to the right, then move the integer part back over the gap.
      const int whole = n + e;  // [15, 16]
      WriteDigits(out + 1, s.digits, n);
      std::memmove(out, out + 1, std::size_t(whole));
      out[whole] = '.';
      return out + n + 1;
    }
    out[0] = '0';
    out[1] = '.';
    std::memset(out + 2, '0', std::size_t(-(n + e)));
    WriteDigits(out + 2 - (n + e), s.digits, n);
    return out + 2 - e;
  }
  // Scientific: d[.ddd]e±XX.
  WriteDigits(out + 1, s.digits, n);
  out[0] = out[1];
  if (n > 1) {
    out[1] = '.';
    out += n + 1;
  } else {
    out += 1;
  }
  *out++ = 'e';
  *out++ = sci_exponent < 0 ? '-' : '+';
  if (abs_sci >= 100) {
    *out++ = char('0' + abs_sci / 100);
    out[0] = kDigitPairs[(abs_sci % 100) * 2];
    out[1] = kDigitPairs[(abs_sci % 100) * 2 + 1];
  } else {
    out[0] = kDigitPairs[abs_sci * 2];
    out[1] = kDigitPairs[abs_sci * 2 + 1];
  }
  return out + 2;
}

void AppendFixed(std::string &out, double value, int decimals) {
  // Whole numbers below 2^53 are exact in their digits.
  const double magnitude = std::fabs(value);
  if (magnitude < double(kExactIntegerLimit) && value == std::trunc(value)) {
    char text[kNumberTextRoom + 1];
    char *end = text;
    if (std::signbit(value)) *end++ = '-';
    end = WriteInteger(end, static_cast<int64_t>(magnitude));
    AppendChars(out, text, end);
    if (decimals > 0) {
      out.push_back('.');
      out.append(std::size_t(decimals), '0');
    }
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
    const ShortestDecimal s = Shortest(magnitude);
    const int n = DigitCount(s.digits);
    const int fraction = s.exponent < 0 ? -s.exponent : 0;
    const bool pad = fraction <= decimals &&
                     magnitude < std::ldexp(1.0, 51) / kPowersOfTen[decimals];
    // Values far below a unit of the last decimal shown go the general
    // road too, which keeps the digit buffer small.
    const bool near = n + s.exponent > -20;
    if (near && (pad || fraction >= decimals + 2)) {
      // digits as text with the point after `whole` of them; zeros in front
      // when the value is below 1.
      char digits[48];
      const int whole = n + s.exponent;  // may be <= 0
      const int lead = whole > 0 ? 0 : 1 - whole;  // one zero before the point
      std::memset(digits, '0', std::size_t(lead));
      WriteDigits(digits + lead, s.digits, n);
      int length = lead + n;
      const int point = whole > 0 ? whole : 1;  // digits before the point
      int kept = point + decimals;  // digits written
      if (length < kept) {
        std::memset(digits + length, '0', std::size_t(kept - length));
        length = kept;
      }
      char text[64];
      char *p = text;
      if (value < 0) *p++ = '-';
      bool carry = !pad && digits[kept] >= '5';
      for (int i = kept - 1; i >= 0 && carry; --i) {
        if (digits[i] == '9') {
          digits[i] = '0';
        } else {
          ++digits[i];
          carry = false;
        }
      }
      if (carry) *p++ = '1';
      std::memcpy(p, digits, std::size_t(point));
      p += point;
      if (decimals > 0) {
        *p++ = '.';
        std::memcpy(p, digits + point, std::size_t(decimals));
        p += decimals;
      }
      AppendChars(out, text, p);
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

// Number and date text without a format string per value.
#include "fast_format.h"

#include "shortest_powers.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// The shortest digits by the search of R. Giulietti's "The Schubfach way to
// render doubles": a double c * 2^q rounds from the interval between the
// midpoints to its neighbours (ends included for an even c). With k =
// floor(log10(2^q)) that interval, in units of 10^k, is at least 1 and
// below 10 wide, so it holds at most one multiple of 10 (the shortest, one
// digit fewer) and otherwise one or two whole numbers s, s + 1 (the nearer
// is taken, the even one on a tie). The interval's ends and the value are
// scaled by 10^-k through a 126-bit overestimate g of it (the generated
// table) and rounded to odd, which keeps every comparison exact.

// floor(log10(2^e)), floor(log10(3/4 * 2^e)) and floor(log2(10^e)) for the
// exponents met here, by shifts that scripts/shortest_powers.py checks
// against exact ones.
constexpr int FloorLog10Pow2(int e) { return int((int64_t(e) * 661971961083) >> 41); }
constexpr int FloorLog10ThreeQuartersPow2(int e) {
  return int((int64_t(e) * 661971961083 - 274743187321) >> 41);
}
constexpr int FloorLog2Pow10(int e) { return int((int64_t(e) * 913124641741) >> 38); }

constexpr uint64_t kLow63 = (uint64_t(1) << 63) - 1;

// The 128-bit product of two 64-bit numbers (a compiler extension, named
// once so that -Wpedantic accepts it).
__extension__ typedef unsigned __int128 Product;

// (g * cp) / 2^127 rounded to odd: its floor, with the lowest bit set when
// anything was dropped. g = hi * 2^63 + lo.
inline uint64_t RoundToOdd(const ShortestPower &g, uint64_t cp) {
  const uint64_t x1 = uint64_t(Product(g.lo) * cp >> 64);
  const Product y = Product(g.hi) * cp;
  const uint64_t y1 = uint64_t(y >> 64), y0 = uint64_t(y);
  const uint64_t z = (y0 >> 1) + x1;
  const uint64_t floor = y1 + (z >> 63);
  return floor | (((z & kLow63) + kLow63) >> 63);
}

// The shortest decimal of c * 2^q (c > 0), not yet without trailing zeros.
[[gnu::always_inline]] inline ShortestDecimal SearchShortest(int q, uint64_t c) {
  const uint64_t out = c & 1;  // an odd c leaves the interval's ends out
  const uint64_t cb = c << 2;
  const uint64_t cbr = cb + 2;
  uint64_t cbl;
  int k;
  if (c != (uint64_t(1) << 52) || q == -1074) {
    cbl = cb - 2;
    k = FloorLog10Pow2(q);
  } else {
    // The lowest c of an exponent: the neighbour below is half as far.
    cbl = cb - 1;
    k = FloorLog10ThreeQuartersPow2(q);
  }
  const int h = q + FloorLog2Pow10(-k) + 2;
  const ShortestPower &g = kShortestPowers[k - kShortestKMin];
  const uint64_t vb = RoundToOdd(g, cb << h);
  const uint64_t vbl = RoundToOdd(g, cbl << h);
  const uint64_t vbr = RoundToOdd(g, cbr << h);
  const uint64_t s = vb >> 2;
  // One digit fewer: the multiple of 10 below or above, if in the interval.
  const uint64_t sp10 = 10 * (s / 10);
  const uint64_t tp10 = sp10 + 10;
  const bool upin = vbl + out <= sp10 << 2;
  const bool wpin = (tp10 << 2) + out <= vbr;
  if (upin != wpin) return {upin ? sp10 : tp10, k};
  const uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  if (uin != win) return {uin ? s : t, k};
  // Both in: the nearer to the value, the even one on a tie.
  const int64_t cmp = int64_t(vb - ((s + t) << 1));
  return {cmp < 0 || (cmp == 0 && (s & 1) == 0) ? s : t, k};
}

// At most 17 digits: eight zeros at a time, then four, two and one.
ShortestDecimal WithoutTrailingZeros(ShortestDecimal s) {
  while (s.digits % 100000000 == 0) {
    s.digits /= 100000000;
    s.exponent += 8;
  }
  if (s.digits % 10000 == 0) {
    s.digits /= 10000;
    s.exponent += 4;
  }
  if (s.digits % 100 == 0) {
    s.digits /= 100;
    s.exponent += 2;
  }
  if (s.digits % 10 == 0) {
    s.digits /= 10;
    s.exponent += 1;
  }
  return s;
}

}  // namespace

namespace {

// The shortest digits of a finite, nonzero magnitude, trailing zeros and all.
[[gnu::always_inline]] inline ShortestDecimal ShortestWithZeros(double magnitude) {
  uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  const int biased = int(bits >> 52) & 0x7FF;
  if (biased == 0) return SearchShortest(-1074, fraction);
  const uint64_t c = fraction | (uint64_t(1) << 52);
  const int shift = 1075 - biased;  // the value is c / 2^shift
  if (shift > 0 && shift < 53) {
    // A whole number below 2^53 is its own shortest decimal.
    const uint64_t whole = c >> shift;
    if (whole << shift == c) return {whole, 0};
  }
  return SearchShortest(-shift, c);
}

}  // namespace

ShortestDecimal ShortestDigits(double magnitude) {
  return WithoutTrailingZeros(ShortestWithZeros(magnitude));
}

char *WriteInteger(char *out, int64_t value) {
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  // (Counts of days and coupons, and the status: mostly three digits or
  // fewer.)
  if (magnitude < 1000) {
    if (magnitude < 10) {
      *out = char('0' + magnitude);
      return out + 1;
    }
    if (magnitude < 100) {
      PutPair(out, unsigned(magnitude));
      return out + 2;
    }
    *out = char('0' + magnitude / 100);
    PutPair(out + 1, unsigned(magnitude % 100));
    return out + 3;
  }
  const int n = DigitCount(magnitude);
  WriteDigits(out, magnitude, n);
  return out + n;
}

namespace {

#if defined(__SSE2__)
// The 16 digits of high * 10^8 + low (both below 10^8) as text, zeros in
// front. Each half splits as abcd * 10^4 + efgh by a multiplication
// (0xd1b71759 / 2^45 is 1 / 10^4 to well within what 10^8 needs); each
// group of four, times 4, fills four 16-bit lanes, and two high halves of
// products (by 8389 / 2^16 then 2^7 / 2^16, 5243 then 2^11, 13108 then
// 2^13, 2^15 then 2^15) give abcd / 10^3, / 10^2, / 10 and / 1 rounded
// down, the leading digits of it: a, ab, abc, abcd. Less ten times the
// lane before, each lane is its own digit (true of every value below 10^8,
// checked one by one when this was written).
[[gnu::always_inline]] inline __m128i SixteenDigits(uint32_t high, uint32_t low) {
  const __m128i both = _mm_set_epi64x(int64_t(low), int64_t(high));
  const __m128i abcd = _mm_srli_epi64(_mm_mul_epu32(both, _mm_set1_epi32(int(0xd1b71759))), 45);
  const __m128i efgh = _mm_sub_epi32(both, _mm_mul_epu32(abcd, _mm_set1_epi32(10000)));
  // 16-bit lanes: 4 abcd, 4 efgh of the high half, then of the low half.
  const __m128i groups = _mm_slli_epi64(_mm_or_si128(abcd, _mm_slli_epi64(efgh, 16)), 2);
  const __m128i pairs_high = _mm_unpacklo_epi16(groups, groups);
  const __m128i pairs_low = _mm_unpackhi_epi16(groups, groups);
  const __m128i divide = _mm_set_epi16(-32768, 13108, 5243, 8389, -32768, 13108, 5243, 8389);
  const __m128i shift = _mm_set_epi16(-32768, 1 << 13, 1 << 11, 1 << 7, -32768, 1 << 13, 1 << 11, 1 << 7);
  const auto digits = [&](__m128i pairs) {
    const __m128i lanes = _mm_unpacklo_epi32(pairs, pairs);
    const __m128i leading = _mm_mulhi_epu16(_mm_mulhi_epu16(lanes, divide), shift);
    return _mm_sub_epi16(leading, _mm_slli_epi64(_mm_mullo_epi16(leading, _mm_set1_epi16(10)), 16));
  };
  return _mm_add_epi8(_mm_packus_epi16(digits(pairs_high), digits(pairs_low)), _mm_set1_epi8('0'));
}
#else
// The zero digits that end the 8 digits at `text`, of which one at least
// is not zero.
int TrailingZeroDigits(const char *text) {
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    // The last digit is the highest byte; a '0' becomes a zero byte.
    return __builtin_clzll(word ^ 0x3030303030303030u) >> 3;
  } else {
    int zeros = 0;
    while (text[7 - zeros] == '0') ++zeros;
    return zeros;
  }
}
#endif

}  // namespace

char *WriteShortest(char *out, double value) {
  if (std::signbit(value)) {
    *out++ = '-';
    value = -value;
  }
  if (value == 0.0) {
    *out = '0';
    return out + 1;
  }
  const ShortestDecimal raw = ShortestWithZeros(value);
  // All 24 digits of the (at most 17-digit) number, zeros in front, and
  // zeros after them for the copies below, which move 24 bytes whatever
  // the length.
  char text[48];
#if defined(__SSE2__)
  // The digit below 10^16, alone, and the 16 below it at once.
  constexpr uint64_t k16 = 10000000000000000u;
  const uint64_t top = raw.digits / k16, rest = raw.digits - top * k16;
  std::memset(text, '0', 8);
  text[7] = char('0' + top);
  const __m128i sixteen = SixteenDigits(uint32_t(rest / 100000000), uint32_t(rest % 100000000));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(text + 8), sixteen);
  std::memset(text + 24, '0', 24);
  // Bit i set when digit i of the sixteen is not zero.
  const unsigned nonzero =
      ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('0')))) & 0xFFFFu;
  const int digits = top != 0 ? 17 : 16 - __builtin_ctz(nonzero);
  const int zeros = nonzero == 0 ? 16 : __builtin_clz(nonzero) - 16;
#else
  const uint64_t low = raw.digits % 100000000, high = raw.digits / 100000000;
  WriteEightDigits(text, uint32_t(high / 100000000));
  WriteEightDigits(text + 8, uint32_t(high % 100000000));
  WriteEightDigits(text + 16, uint32_t(low));
  std::memset(text + 24, '0', 24);
  const int digits = DigitCount(raw.digits);
  int zeros = 0;
  if (low != 0) {
    zeros = TrailingZeroDigits(text + 16);
  } else if (high % 100000000 != 0) {
    zeros = 8 + TrailingZeroDigits(text + 8);
  } else {
    zeros = 16 + TrailingZeroDigits(text);
  }
#endif
  const int n = digits - zeros;
  const int e = raw.exponent + zeros;
  const char *const first = text + 24 - digits;
  const int whole = n + e;
  if (e < 0 && whole > 0) {
    // The common case, and always plain: its digits and a point, while
    // scientific notation adds at least the point and four more. The whole
    // part (at most 16 digits here) and the fraction (as many), each moved
    // as 16 bytes.
    std::memcpy(out, first, 16);
    out[whole] = '.';
    std::memcpy(out + whole + 1, first + whole, 16);
    return out + n + 1;
  }
  // Plain notation unless scientific is shorter: d[.ddd]e±XX[X].
  const int scientific = e + n - 1;
  const int scientific_length =
      n + (n > 1 ? 1 : 0) + 2 + (scientific <= -100 || scientific >= 100 ? 3 : 2);
  const int plain_length = e >= 0 ? n + e : n + e > 0 ? n + 1 : 2 - e;
  if (plain_length <= scientific_length) {
    if (e >= 0) {
      // Plain digits of a whole number from 2^53 on are the value's exact
      // digits, which the shortest digits and zeros need not be.
      if (value >= double(kExactIntegerLimit)) {
        return std::to_chars(out, out + kNumberTextRoom - 1, value).ptr;
      }
      std::memcpy(out, first, 24);  // the digits, then the zeros after them
      return out + n + e;
    }
    out[0] = '0';
    out[1] = '.';
    std::memset(out + 2, '0', 8);  // at most 4 zeros: plain is then longer
    std::memcpy(out + 2 - whole, first, 24);
    return out + 2 - e;
  }
  std::memcpy(out + 1, first, 24);
  out[0] = first[0];
  char *p = out + 1;
  if (n > 1) {
    out[1] = '.';
    p = out + n + 1;
  }
  *p++ = 'e';
  int magnitude = scientific;
  *p++ = magnitude < 0 ? '-' : '+';
  if (magnitude < 0) magnitude = -magnitude;
  if (magnitude >= 100) {
    *p++ = char('0' + magnitude / 100);
    magnitude %= 100;
  }
  PutPair(p, unsigned(magnitude));
  return p + 2;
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

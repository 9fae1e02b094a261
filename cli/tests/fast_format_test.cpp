// The fast number and date writers and readers give exactly what the general
// routines give: compared with std::to_chars, {fmt} and std::from_chars on
// chosen hard cases and on many seeded random ones, and with the library's
// calendar on every day from 1899 to 9999.
#include "fast_format.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "dates/caldate.h"

namespace {

std::string ToChars(double v) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string Shortest(double v) {
  char text[kNumberTextRoom];
  return std::string(text, WriteShortest(text, v));
}

std::string Fixed(double v, int decimals) {
  std::string out;
  AppendFixed(out, v, decimals);
  return out;
}

// Where plain and scientific notation trade places, where the digits of
// plain notation stop being exact, ties of rounding, carries through
// nines, and the ends of the range.
std::vector<double> HardValues() {
  std::vector<double> values = {
      0.0, -0.0, 1.0, -1.0, 0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 100.0, 1e4, 1e5, 12345.0, 123456.0,
      1e-3, 1e-4, 1.5e-4, 1e-5, 0.05, 99.99999999999999, 104.8452, 4.5, 9007199254740991.0,
      9007199254740992.0, 9007199254740994.0, 1e15, 1e16, 1.2345678901234568e20, 1e21, 1e22,
      1e23, 123456789012345680.0, 5e-324, 2.2250738585072014e-308,
      std::numeric_limits<double>::max(), 0.125, 0.375, 2.5, 0.5, 1.5, 1e-7, -4.1e-7,
      9.9999999, 0.9999996, 0.99999995, 999999.9999999, -0.0049999, 17179869184.000004};
  for (int p = -25; p <= 25; ++p) {
    const double power = std::pow(10.0, p);
    for (double v : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300), 1.5 * power,
                     9.5 * power, 1.23456789 * power}) {
      values.push_back(v);
      values.push_back(-v);
    }
  }
  return values;
}

// Random bit patterns (every magnitude) and values like the ones a batch
// writes: prices, yields and durations with up to 17 digits.
std::vector<double> RandomValues(int count) {
  std::mt19937_64 random(20240315);
  std::vector<double> values;
  for (int i = 0; i < count; ++i) {
    const uint64_t bits = random();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (std::isfinite(v)) values.push_back(v);
    const double unit = std::ldexp(double(random() >> 11), -53);
    values.push_back(unit * 120.0);
    values.push_back(-unit * 0.07);
    values.push_back(std::round(unit * 1e6) / 1e4);
    values.push_back(unit * std::pow(10.0, int(random() % 40) - 20));
  }
  return values;
}

TEST(FastFormat, ShortestIsWhatToCharsWrites) {
  for (const auto &values : {HardValues(), RandomValues(50000)}) {
    for (double v : values) ASSERT_EQ(Shortest(v), ToChars(v)) << fmt::format("{:a}", v);
  }
}

// How many random bit patterns the wide comparison below checks: a few
// million by default (about a second), fewer under the sanitizers, and as
// many as BELVANE_SHORTEST_VALUES says for a longer run.
uint64_t WideCount() {
  if (const char *text = std::getenv("BELVANE_SHORTEST_VALUES")) return std::stoull(text);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 200000;
#else
  return 3000000;
#endif
}

// The shortest form against std::to_chars on every kind of double: random
// bit patterns of every magnitude, each power of two with a few neighbours
// on both sides (the lopsided intervals), powers of ten with theirs, the
// smallest subnormals one by one and others at random, whole numbers below
// and above 2^53, and the largest doubles.
TEST(FastFormat, ShortestIsWhatToCharsWritesOnMillions) {
  uint64_t checked = 0;
  bool differs = false;  // only the first difference is shown
  const auto check = [&](double v) {
    if (!std::isfinite(v) || differs) return;
    char ours[kNumberTextRoom], theirs[64];
    const char *const ours_end = WriteShortest(ours, v);
    const char *const theirs_end = std::to_chars(theirs, theirs + sizeof theirs, v).ptr;
    ++checked;
    if (std::string_view(ours, std::size_t(ours_end - ours)) !=
        std::string_view(theirs, std::size_t(theirs_end - theirs))) {
      differs = true;
      ADD_FAILURE() << fmt::format("{:a}: {} where std::to_chars writes {}", v,
                            std::string_view(ours, std::size_t(ours_end - ours)),
                            std::string_view(theirs, std::size_t(theirs_end - theirs)));
    }
  };
  const auto from_bits = [](uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  };
  const auto around = [&](double v, int steps) {
    double down = v, up = v;
    check(v);
    for (int i = 0; i < steps; ++i) {
      check(down = std::nextafter(down, 0.0));
      check(up = std::nextafter(up, std::numeric_limits<double>::infinity()));
    }
  };
  for (int k = -1074; k <= 1023; ++k) around(std::ldexp(1.0, k), 3);
  for (int p = -323; p <= 308; ++p) around(std::strtod(fmt::format("1e{}", p).c_str(), nullptr), 3);
  for (uint64_t c = 1; c <= 100000; ++c) check(from_bits(c));
  for (uint64_t c = 0; c <= 100000; ++c) check(double(c));
  around(std::numeric_limits<double>::max(), 1000);
  around(std::numeric_limits<double>::min(), 1000);
  std::mt19937_64 random(20270102);
  const uint64_t count = WideCount();
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t bits = random();
    check(from_bits(bits));
    if (i % 8 == 0) {
      check(from_bits(bits & ((uint64_t(1) << 52) - 1)));            // a subnormal
      check(double(bits >> 11));                                    // a whole number below 2^53
      check(std::ldexp(double(bits >> 11), int(bits % 20)));        // and above it
      check(from_bits((bits & ~((uint64_t(1) << 52) - 1)) | 1));    // just above a power of two
    }
    if (differs) return;
  }
  EXPECT_GT(checked, count);
}

// The digits and exponent of {fmt}'s shortest form ("{}"), read back from
// its text: the second shortest-digit search the digits are checked with.
ShortestDecimal FmtShortestDigits(double magnitude) {
  const std::string text = fmt::format("{}", magnitude);
  const std::size_t e = text.find('e');
  int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
  std::string digits;
  bool after_point = false;
  for (char c : text.substr(0, e)) {
    if (c == '.') {
      after_point = true;
    } else {
      digits.push_back(c);
      if (after_point) --exponent;
    }
  }
  ShortestDecimal s{std::stoull(digits), exponent};
  while (s.digits % 10 == 0) {
    s.digits /= 10;
    ++s.exponent;
  }
  return s;
}

// Every power of two with its neighbours (where the rounding interval is
// lopsided), subnormals at random, and the random values above.
TEST(FastFormat, ShortestDigitsAreFmtsShortestDigits) {
  std::vector<double> values = HardValues();
  for (int k = -1074; k <= 1023; ++k) {
    const double power = std::ldexp(1.0, k);
    values.insert(values.end(), {power, std::nextafter(power, 0.0), std::nextafter(power, 2.0 * power)});
  }
  std::mt19937_64 random(19000101);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t bits = (random() & ((uint64_t(1) << 52) - 1)) | 1;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  const std::vector<double> more = RandomValues(100000);
  values.insert(values.end(), more.begin(), more.end());
  for (double v : values) {
    const double magnitude = std::fabs(v);
    if (magnitude == 0.0 || !std::isfinite(magnitude)) continue;
    const ShortestDecimal ours = ShortestDigits(magnitude);
    const ShortestDecimal theirs = FmtShortestDigits(magnitude);
    ASSERT_EQ(ours.digits, theirs.digits) << fmt::format("{:a}", magnitude);
    ASSERT_EQ(ours.exponent, theirs.exponent) << fmt::format("{:a}", magnitude);
  }
}

TEST(FastFormat, FixedDecimalsAreWhatFmtWrites) {
  for (const auto &values : {HardValues(), RandomValues(3000)}) {
    for (double v : values) {
      for (int decimals = 0; decimals <= 17; ++decimals) {
        ASSERT_EQ(Fixed(v, decimals), fmt::format("{:.{}f}", v, decimals))
            << fmt::format("{:a}", v) << " with " << decimals << " decimals";
      }
    }
  }
}

TEST(FastFormat, Integers) {
  for (int64_t v : {int64_t(0), int64_t(7), int64_t(-7), int64_t(10), int64_t(99), int64_t(100),
                    int64_t(12345678), int64_t(123456789), int64_t(-100000000),
                    std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    char text[kNumberTextRoom];
    EXPECT_EQ(std::string(text, WriteInteger(text, v)), std::to_string(v));
  }
  // Eight digits at a time come from a fixed-point fraction whose error
  // grows with the value: every value of the last million below 10^8 and a
  // spread over the rest, alone and as the low digits of a longer number.
  const auto check = [](int64_t v) {
    char text[kNumberTextRoom], want[kNumberTextRoom];
    const std::string_view got(text, std::size_t(WriteInteger(text, v) - text));
    ASSERT_EQ(got, std::string_view(want, std::size_t(std::to_chars(want, want + sizeof want, v).ptr - want)));
  };
  // Every number of three digits or fewer, which take a road of their own.
  for (int64_t v = -1001; v <= 1001; ++v) check(v);
  for (int64_t v = 0; v < 100000000; v += v < 99000000 ? 97 : 1) {
    check(v);
    check(123456789 * int64_t(100000000) + v);
  }
}

// What ParseNumber's general road decides: the value when std::from_chars
// reads the whole text to a finite number, else nothing.
std::optional<double> FromChars(std::string_view text) {
  double v = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

void ExpectSameNumber(std::string_view text) {
  const FastNumber fast = ParseDecimalText(text);
  if (!fast.done) return;  // the general road reads it
  const auto want = FromChars(text);
  ASSERT_EQ(fast.value.has_value(), want.has_value()) << text;
  if (want) {
    EXPECT_EQ(std::memcmp(&*fast.value, &*want, sizeof(double)), 0)
        << text << ": " << *fast.value << " against " << *want;
  }
}

TEST(FastFormat, NumbersReadAsFromCharsReadsThem) {
  for (const char *text :
       {"0", "-0", "-0.0", "5", "5.", ".5", "-.5", "00012", "104.8452", "0.000001",
        "9007199254740992", "9007199254740993", "4.35", "0.1", "123456789012345678901234",
        "0.0000000000000000000000001", "1.2.3", "12-5", "1,5", "4.5abc", "0x10", "1e5", "1E-2",
        "-", ".", "inf", "nan", "2024-03-15", "99.99999999999999999"}) {
    ExpectSameNumber(text);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const double v = std::ldexp(double(random() >> 11), -53) * std::pow(10.0, int(random() % 12));
    const std::string text =
        fmt::format("{}{:.{}f}", random() % 2 ? "-" : "", v, int(random() % 16));
    ExpectSameNumber(text);
  }
  EXPECT_TRUE(ParseDecimalText("104.25").done);
  EXPECT_EQ(ParseDecimalText("104.25").value, 104.25) << "the common case takes the fast road";
}

// The library's calendar: the serial number of a date, when reading that
// serial back gives the same day (impossible days roll into the next month).
std::optional<double> CalendarSerial(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const double serial = CalDateToSerial(MakeDate(day, month, year));
  if (serial < 1.0) return std::nullopt;
  CalDate back = CalDateInvalid();
  CalDateFromSerial(back, serial);
  if (back.iDay != day || back.iMonth != month || back.iYear != year) return std::nullopt;
  return serial;
}

TEST(FastFormat, IsoDatesAgreeWithTheCalendarOnEveryDay) {
  for (int year = 1899; year <= 9999; ++year) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        const std::string text = fmt::format("{:04}-{:02}-{:02}", year, month, day);
        ASSERT_EQ(ParseIsoDateText(text), CalendarSerial(year, month, day)) << text;
      }
    }
  }
  EXPECT_EQ(ParseIsoDateText("1900-02-29"), 60.0) << "the sheet's own 29 February 1900";
  for (const char *text : {"2000-3-15", "2000/03/15", "20000315", "2000-03-1x", "+200-03-15",
                           "2000-03-15 ", "0000-01-01"}) {
    EXPECT_FALSE(ParseIsoDateText(text)) << text;
  }
}

TEST(FastFormat, SerialDatesAreTheCalendarsOnEveryDay) {
  for (int64_t serial = 1; serial <= kLastIsoSerial; ++serial) {
    CalDate date = CalDateInvalid();
    CalDateFromSerial(date, double(serial));
    char text[10];
    WriteSerialDate(text, serial);
    ASSERT_EQ(std::string(text, 10),
              fmt::format("{:04}-{:02}-{:02}", date.iYear, date.iMonth, date.iDay))
        << serial;
  }
  char text[10];
  WriteSerialDate(text, 60);
  EXPECT_EQ(std::string(text, 10), "1900-02-29");
}

}  // namespace

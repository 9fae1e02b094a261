// Prints doubles as std::to_chars writes them (plain and scientific) and
// what std::from_chars reads back, one line each: built natively and for
// WebAssembly (where web/compat/charconv supplies both), the two outputs
// must be the same bytes. Whole numbers beyond 2^53, subnormals, powers of
// ten at the fixed/scientific boundary and random bit patterns among them.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

void Line(double v) {
  char plain[64], scientific[64];
  *std::to_chars(plain, plain + sizeof plain, v).ptr = '\0';
  *std::to_chars(scientific, scientific + sizeof scientific, v, std::chars_format::scientific).ptr = '\0';
  double back = 0.0;
  const auto read = std::from_chars(plain, plain + std::strlen(plain), back);
  const bool same = read.ec == std::errc() && (back == v || std::isnan(v));
  std::printf("%s %s %d\n", plain, scientific, same ? 1 : 0);
}

}  // namespace

int main() {
  // Powers of ten read by strtod, which both C libraries round correctly
  // (their pow does not always).
  for (int e = -325; e <= 309; ++e) {
    char text[16];
    std::snprintf(text, sizeof text, "1e%d", e);
    Line(std::strtod(text, nullptr));
  }
  for (double v : {0.0, -0.0, 1.0, 9007199254740993.0, 1e15, 1e16, 123456789012345680000.0, 5e-324,
                   2.2250738585072014e-308, 1.7976931348623157e308, 0.1, 104.84513452337717}) {
    Line(v);
    Line(-v);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t a = random(), b = random();
    double v = 0.0;
    if (i % 3 == 0) v = double(int64_t(a % 2000000) - 1000000) / double(1 + b % 100000);
    else if (i % 3 == 1) v = std::ldexp(double(a % 1000000007), int(b % 120) - 60);
    else std::memcpy(&v, &a, sizeof v);
    if (std::isfinite(v)) Line(v);
  }
  // Texts the general format refuses or stops in: the same verdicts.
  for (const char *text : {"1e-400", "1e400", "+1", " 1", "0x10", "1.", "1.5e", "1e+5x", "-", "", "inf", "nan"}) {
    double v = -7.0;
    const auto r = std::from_chars(text, text + std::strlen(text), v);
    std::printf("[%s] %s %d\n", text, r.ec == std::errc() ? "ok" : "refused", int(r.ptr - text));
  }
  return 0;
}

// The benchmark program: both libraries' cases under Google Benchmark, or counted call by call for callgrind.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench_cases.h"

#if BELVANE_BENCH_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
// Stands in when the callgrind header is not used; the cast still uses the argument, and the
// counting loop needs no conditional code of its own.
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

namespace {

// Parses the program's own flags, gathers the cases of all three lists, then either times them
// with Google Benchmark or counts instructions under callgrind. Building the lists already runs
// their checks, so a failing input ends the program before anything is measured. Both modes step
// through a case's inputs in a cycle.
constexpr const char *kUsage =
    "usage: belvane_bench [Google Benchmark flags]\n"
    "       belvane_bench --instructions[=SUBSTRING] [--calls=N]\n"
    "       belvane_bench --agreement\n"
    "\n"
    "The second form calls each case (whose name contains SUBSTRING) N times,\n"
    "rounded up to whole passes over its inputs, between callgrind client\n"
    "requests that zero the counters and dump them under the case's name, and\n"
    "prints one line \"<case> <calls>\" per case. Run it under\n"
    "valgrind --tool=callgrind; outside valgrind the requests do nothing.\n"
    "The third prints what each library finds for each bond from the same price.\n";

// Wrapping by comparison keeps a division by set_size out of the timed loop, and DoNotOptimize
// stops the compiler from dropping the call.
void Measure(benchmark::State &state, const bench::BenchCase &c) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.call(i));
    if (++i == c.set_size) i = 0;
  }
}

// Kept out of line so that a profile shows each case's loop by itself.
[[gnu::noinline]] void CountedCalls(const bench::BenchCase &c, std::size_t calls) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < calls; ++k) {
    benchmark::DoNotOptimize(c.call(i));
    if (++i == c.set_size) i = 0;
  }
}

int CountInstructions(const std::vector<bench::BenchCase> &cases, const std::string &filter,
                      std::size_t calls) {
  // Used here as an expression, the macro must be defined as 0 or 1; #if alone would accept an
  // undefined name.
  if (!BELVANE_BENCH_CALLGRIND)
    std::fprintf(stderr, "belvane_bench: built without valgrind/callgrind.h: no per-case counts\n");
  for (const bench::BenchCase &c : cases) {
    if (c.name.find(filter) == std::string::npos) continue;
    // Rounds up to whole passes so that each input weighs the same: 1000 calls over 7 bonds become
    // 143 x 7 = 1001.
    const std::size_t n = (calls + c.set_size - 1) / c.set_size * c.set_size;
    // The first calls bind symbols and fill caches and pools; they are not
    // what a recalculating sheet pays.
    CountedCalls(c, 2 * c.set_size);
    // Zeroing after the warm-up discards its counts, along with those of the previous case's
    // printf.
    CALLGRIND_ZERO_STATS;
    CountedCalls(c, n);
    CALLGRIND_DUMP_STATS_AT(c.name.c_str());
    std::printf("%s %zu\n", c.name.c_str(), n);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  bool count = false;
  std::string filter;
  std::size_t calls = 1000;
  std::vector<char *> rest{argv[0]};
  for (int k = 1; k < argc; ++k) {
    const char *a = argv[k];
    if (std::strcmp(a, "--instructions") == 0) {
      count = true;
    } else if (std::strncmp(a, "--instructions=", 15) == 0) {
      count = true;
      filter = a + 15;
    } else if (std::strncmp(a, "--calls=", 8) == 0) {
      // strtoul returns 0 for text that is not a number, so such a value also ends up as one call,
      // which is then rounded up to one pass.
      calls = std::strtoul(a + 8, nullptr, 10);
      if (calls == 0) calls = 1;
    } else if (std::strcmp(a, "--agreement") == 0) {
      try {
        bench::PrintAgreement();
        bench::PrintFloorAgreement();
      } catch (const std::exception &e) {
        std::fprintf(stderr, "belvane_bench: %s\n", e.what());
        return 1;
      }
      return 0;
    } else if (std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      benchmark::PrintDefaultHelp();
      return 0;
    } else {
      rest.push_back(argv[k]);
    }
  }

  std::vector<bench::BenchCase> cases;
  try {
    cases = bench::BelvaneCases();
    std::vector<bench::BenchCase> theirs = bench::QuantLibCases();
    cases.insert(cases.end(), theirs.begin(), theirs.end());
    std::vector<bench::BenchCase> floor = bench::FloorCases();
    cases.insert(cases.end(), floor.begin(), floor.end());
  } catch (const std::exception &e) {
    std::fprintf(stderr, "belvane_bench: %s\n", e.what());
    return 1;
  }

  if (count) return CountInstructions(cases, filter, calls);

  // The lambdas hold references into `cases`, so the vector must not be resized or destroyed
  // before RunSpecifiedBenchmarks returns.
  for (const bench::BenchCase &c : cases)
    benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State &s) { Measure(s, c); });
  // Taken before the null pointer is appended, so the terminator is not counted as an argument.
  int rest_argc = static_cast<int>(rest.size());
  rest.push_back(nullptr);
  benchmark::Initialize(&rest_argc, rest.data());
  // Initialize has removed the flags it knows, so whatever is left beyond the program name is a
  // mistake.
  if (benchmark::ReportUnrecognizedArguments(rest_argc, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

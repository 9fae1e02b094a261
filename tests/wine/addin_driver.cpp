// The Windows test driver, run under Wine: loads an .xll, runs the add-in's
// lifecycle without a host and then against the stand-in host, and calls
// every exported worksheet function on the corpus, comparing each result with
// the native library's. Then the corpus runs again from four threads that
// were started before the add-in was loaded, all at once, and through the
// stand-in host's recalculation on four threads of its own, each result
// compared bit for bit with the add-in's single-threaded one.
//
// Usage: addin_driver <add-in.xll> <expected-results-file>
// The stand-in host xlcall32.dll must sit in the folder "host" beside the
// driver, where the add-in cannot find it until the driver points there.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corpus.h"
#include "host/lifecycle_scenarios.h"
#include "host/registration.h"
#include "host/standin/standin_host.h"

namespace {

const char *const kExports[] = {
    "KVB_YC_STRAIGHT",   "KVB_YC_OMNIVAR",    "KVB_YC_STR_RANGE",  "KVB_YC_OMNV_RANGE",
    "KVB_YC_CF_RANGE",   "KVB_YC_CF",         "KVB_YC_OMNIVAR2",   "KVB_TRUE_YIELD",
    "KVB_FORWARD_PRICE", "KVB_YC_OMN2_RANGE", "KVB_EQ_BOND_YIELD", "KVB_GETVERSION",
    "KVB_OMNVDPTOD",     "KVB_OMNVAPTOD",     "xlAutoOpen",        "xlAutoClose",
    "xlAutoRegister",    "xlAutoAdd",         "xlAutoRemove",      "xlAddInManagerInfo",
};

int g_failures = 0;

void Fail(const std::string &what) {
  ++g_failures;
  std::printf("FAIL %s\n", what.c_str());
}

template <class T>
bool Find(HMODULE module, const char *name, T &out) {
  FARPROC p = GetProcAddress(module, name);
  out = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(p));
  if (p == nullptr) Fail(std::string("export missing: ") + name);
  return p != nullptr;
}

void Report(const char *scenario, const ScenarioReport &report) {
  if (report.failures.empty()) {
    std::printf("ok   %s\n", scenario);
    return;
  }
  for (const std::string &f : report.failures) Fail(std::string(scenario) + ": " + f);
}

// The Windows C runtime's exp and log may differ from the native ones in the
// last place, so results may differ by 1e-12 relative. Two kinds of result
// are differences of nearly equal prices and keep only the absolute
// accuracy of those prices:
// - the two convexities are second differences of prices over a 0.01 yield
//   shift, scaled by 1e8: a few units in the last place of the prices (1e-14
//   on a price of 100) move them by up to about 1e-7. They are allowed 1e-6
//   absolute, which still asks the prices behind them to agree within
//   3e-15 relative;
// - the two convexity gains are the mean of the prices one point either side
//   less the price, unscaled: allowed 1e-12 absolute, the prices agreeing
//   within 1e-14 relative.
constexpr double kRelativeAllowance = 1e-12;
constexpr double kConvexityAllowance = 1e-6;
constexpr double kConvexityGainAllowance = 1e-12;

// The absolute allowance of a cell that is a difference of prices; 0 for
// any other cell.
double CancellationAllowance(const CorpusCall &call, std::size_t cell) {
  const std::string &f = call.function;
  int slot = -1;
  if (f == "KVB_YC_STRAIGHT" || f == "KVB_YC_OMNIVAR" || f == "KVB_YC_OMNIVAR2") {
    if (!call.arguments.empty()) slot = static_cast<int>(call.arguments[0]);
  } else if (f == "KVB_YC_STR_RANGE" || f == "KVB_YC_OMNV_RANGE" || f == "KVB_YC_OMN2_RANGE") {
    slot = static_cast<int>(cell);
  }
  if (slot == 14 || slot == 16) return kConvexityAllowance;
  if (slot == 15 || slot == 17) return kConvexityGainAllowance;
  return 0.0;
}

// 0 exact, 1 within the allowance, 2 different.
int Compare(double got, double wanted, double absolute_allowance) {
  if (std::memcmp(&got, &wanted, sizeof got) == 0) return 0;
  if (std::isnan(got) && std::isnan(wanted)) return 0;
  const double difference = std::fabs(got - wanted);
  const double scale = std::fmax(std::fabs(got), std::fabs(wanted));
  if (difference <= kRelativeAllowance * scale) return 1;
  return difference <= absolute_allowance ? 1 : 2;
}

std::string Describe(const CorpusCall &call) {
  std::string text = call.function + "(";
  char buffer[32];
  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%s%.17g", i ? ", " : "", call.arguments[i]);
    text += buffer;
  }
  return text + ")";
}

void SetX87PrecisionTo53Bits() {
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0300u) | 0x0200u);  // precision: 53 bits
  __asm__ volatile("fldcw %0" : : "m"(control));
}

// Each call's result, as FormatResult writes it.
using ResultLines = std::vector<std::string>;

CorpusResult Invoke(HMODULE addin, const CorpusCall &call, const Corpus &corpus) {
  const CorpusFunction *f = FindCorpusFunction(call.function);
  FARPROC address = GetProcAddress(addin, call.function.c_str());
  if (f == nullptr || address == nullptr) return CorpusResult{};
  return f->invoke(reinterpret_cast<UntypedFunction>(reinterpret_cast<void (*)(void)>(address)),
                   call, corpus);
}

// Compares a threaded run with the single-threaded one, line by line.
void CompareRuns(const std::string &what, const ResultLines &got, const ResultLines &serial) {
  int differing = 0;
  for (std::size_t i = 0; i < serial.size() && i < got.size(); ++i) {
    if (got[i] == serial[i]) continue;
    if (++differing <= 5)
      Fail(what + ", call " + std::to_string(i) + ":\n    threads: " + got[i] +
           "\n    serial:  " + serial[i]);
  }
  if (got.size() != serial.size()) Fail(what + ": " + std::to_string(got.size()) + " results");
  if (differing > 5) Fail(what + ": " + std::to_string(differing) + " calls differ in all");
  if (differing == 0 && got.size() == serial.size())
    std::printf("ok   %s: %zu calls, the same bits as on one thread\n", what.c_str(), got.size());
}

// Threads started before the add-in is loaded, so that its thread-local
// storage must serve threads it has never seen start. Each waits, then runs
// the whole corpus, beginning at its own place so that the threads meet on
// different functions.
constexpr int kEarlyThreads = 4;

struct EarlyRun {
  HANDLE go = nullptr;
  HMODULE addin = nullptr;  // null: nothing to run
  const Corpus *corpus = nullptr;
  int offset = 0;
  ResultLines lines;
};

DWORD WINAPI EarlyThreadMain(LPVOID parameter) {
  EarlyRun &run = *static_cast<EarlyRun *>(parameter);
  WaitForSingleObject(run.go, INFINITE);
  if (run.addin == nullptr || run.corpus == nullptr) return 0;
  const std::size_t n = run.corpus->calls.size();
  run.lines.assign(n, std::string());
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = (k + static_cast<std::size_t>(run.offset)) % n;
    const CorpusCall &call = run.corpus->calls[i];
    run.lines[i] = FormatResult(static_cast<int>(i), call.function,
                                Invoke(run.addin, call, *run.corpus));
  }
  return 0;
}

// The add-in the stand-in host's recalculation resolves procedures in.
HMODULE g_addin = nullptr;

StandinProcedure ResolveInAddin(const char *procedure) {
  return reinterpret_cast<StandinProcedure>(
      reinterpret_cast<void (*)(void)>(GetProcAddress(g_addin, procedure)));
}

void CollectLine(int, const char *line, void *context) {
  static_cast<ResultLines *>(context)->push_back(line);
}

ResultLines RunCorpus(HMODULE addin, const char *expected_path) {
  // 1. The registered type texts are the signatures the calls use.
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const CorpusFunction *f = FindCorpusFunction(RegistrationText(row, RC_PROCEDURE));
    if (f == nullptr || f->signature() != RegistrationText(row, RC_TYPE_TEXT))
      Fail(std::string("signature differs from type text: ") + RegistrationText(row, 0));
  }
  // 2. The expected results, one line per call.
  ResultLines serial;
  std::FILE *in = std::fopen(expected_path, "r");
  if (in == nullptr) {
    Fail(std::string("cannot read ") + expected_path);
    return serial;
  }
  std::vector<std::string> lines;
  std::string line;
  for (int ch = std::fgetc(in); ch != EOF; ch = std::fgetc(in)) {
    if (ch == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (ch != '\r') {
      line += static_cast<char>(ch);
    }
  }
  std::fclose(in);

  // 3. Every call through the add-in's export, against the native result.
  const Corpus corpus = BuildCorpus();
  if (lines.size() != corpus.calls.size()) {
    Fail("expected results for " + std::to_string(lines.size()) + " calls, corpus has " +
         std::to_string(corpus.calls.size()));
    return serial;
  }
  int exact = 0, close = 0, different = 0;
  for (std::size_t i = 0; i < corpus.calls.size(); ++i) {
    const CorpusCall &call = corpus.calls[i];
    int index = -1;
    std::string function;
    CorpusResult wanted;
    if (!ParseResult(lines[i], index, function, wanted) || index != static_cast<int>(i) ||
        function != call.function) {
      Fail("malformed expected line " + std::to_string(i));
      return ResultLines();
    }
    if (FindCorpusFunction(call.function) == nullptr ||
        GetProcAddress(addin, call.function.c_str()) == nullptr) {
      Fail("cannot call " + call.function);
      serial.push_back(std::string());
      ++different;
      continue;
    }
    const CorpusResult got = Invoke(addin, call, corpus);
    serial.push_back(FormatResult(static_cast<int>(i), call.function, got));
    int worst = 0;
    if (got.is_array != wanted.is_array || got.rows != wanted.rows ||
        got.columns != wanted.columns || got.values.size() != wanted.values.size()) {
      worst = 2;
    } else {
      for (std::size_t k = 0; k < got.values.size(); ++k) {
        const int c = Compare(got.values[k], wanted.values[k], CancellationAllowance(call, k));
        if (c > worst) worst = c;
        if (c == 2 && different < 20)
          std::printf("  cell %zu: got %.17g, native %.17g\n", k, got.values[k], wanted.values[k]);
      }
    }
    if (worst == 0) ++exact;
    if (worst == 1) ++close;
    if (worst == 2) {
      if (different < 20) Fail("call " + std::to_string(i) + ": " + Describe(call));
      else ++g_failures;
      ++different;
    }
  }
  std::printf("corpus: %zu calls, %d exact, %d within the allowance, %d different\n",
              corpus.calls.size(), exact, close, different);
  return serial;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::printf("usage: %s <add-in.xll> <expected-results-file>\n", argv[0]);
    return 2;
  }
  // The x87 unit rounds to the precision its control word sets for the
  // thread, and the system's exp and log may use it (Wine's do, on both
  // bitnesses), so the answers of one call follow that setting. This
  // program's runtime starts its main thread at 64 bits, while Windows
  // starts every other thread, and the host's runtime its main thread, at
  // 53: the host's setting, for all of them.
  SetX87PrecisionTo53Bits();
  // 1. Threads that exist before the add-in does, then the add-in and its
  //    exports.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EarlyRun early[kEarlyThreads];
  HANDLE early_threads[kEarlyThreads] = {};
  for (int t = 0; t < kEarlyThreads; ++t) {
    early[t].go = go;
    early[t].offset = t;
    early_threads[t] = CreateThread(nullptr, 0, EarlyThreadMain, &early[t], 0, nullptr);
    if (early_threads[t] == nullptr) Fail("cannot start a thread before the load");
  }
  auto release_early = [&] {
    SetEvent(go);
    for (HANDLE h : early_threads) {
      if (h == nullptr) continue;
      WaitForSingleObject(h, INFINITE);
      CloseHandle(h);
    }
    CloseHandle(go);
  };
  HMODULE addin = LoadLibraryA(argv[1]);
  if (addin == nullptr) {
    std::printf("FAIL cannot load %s (error %lu)\n", argv[1], GetLastError());
    release_early();
    return 1;
  }
  g_addin = addin;
  for (const char *name : kExports) {
    FARPROC p;
    Find(addin, name, p);
  }
  AddinEntries entries{};
  // The stand-in's recalculation, and its reset, once the host is found.
  decltype(&StandinRecalculate) recalculate = nullptr;
  void (*reset_host)(void) = nullptr;
  bool have_entries = Find(addin, "xlAutoOpen", entries.open) &&
                      Find(addin, "xlAutoClose", entries.close) &&
                      Find(addin, "xlAutoRegister", entries.register_name) &&
                      Find(addin, "xlAutoAdd", entries.add) &&
                      Find(addin, "xlAutoRemove", entries.remove) &&
                      Find(addin, "xlAddInManagerInfo", entries.manager_info);

  if (have_entries) {
    // 2. No host library anywhere the add-in looks.
    ScenarioReport alone;
    RunWithoutHost(entries, alone);
    Report("WithoutHost", alone);

    // 3. The stand-in host, from the folder the add-in is now pointed to.
    char host_folder[MAX_PATH];
    GetFullPathNameA("host", MAX_PATH, host_folder, nullptr);
    SetDllDirectoryA(host_folder);
    HMODULE host = LoadLibraryA("xlcall32.dll");
    StandinApi api{};
    if (host == nullptr) {
      Fail("cannot load the stand-in host from " + std::string(host_folder));
    } else if (Find(host, "StandinReset", api.reset) &&
               Find(host, "StandinCallCount", api.call_count) &&
               Find(host, "StandinCall", api.call) &&
               Find(host, "StandinMenuCount", api.menu_count) &&
               Find(host, "StandinCommandCount", api.command_count) &&
               Find(host, "StandinAddMenu", api.add_menu) &&
               Find(host, "StandinAddCommand", api.add_command) &&
               Find(host, "StandinNameCount", api.name_count) &&
               Find(host, "StandinHasName", api.has_name) &&
               Find(host, "StandinOutstanding", api.outstanding) &&
               Find(host, "StandinSetVersion", api.set_version) &&
               Find(host, "StandinIsThreadSafe", api.is_thread_safe) &&
               Find(host, "StandinRefuseNewerRegistration", api.refuse_newer) &&
               Find(host, "StandinRecalculate", recalculate)) {
      for (int i = 0; i < kLifecycleScenarioCount; ++i) {
        api.reset();
        ScenarioReport report;
        kLifecycleScenarios[i].run(entries, api, report);
        Report(kLifecycleScenarios[i].name, report);
      }
      // Left open in a host new enough for thread-safe registration.
      api.reset();
      entries.open();
      reset_host = api.reset;
    }
  }

  // 4. The worksheet functions on the corpus, on this thread.
  const ResultLines serial = RunCorpus(addin, argv[2]);
  const Corpus corpus = BuildCorpus();

  // 5. The same from the four threads that were waiting before the load,
  //    all at once.
  for (EarlyRun &run : early) {
    run.addin = addin;
    run.corpus = &corpus;
  }
  release_early();
  for (int t = 0; t < kEarlyThreads; ++t)
    CompareRuns("thread " + std::to_string(t) + " started before the load", early[t].lines, serial);

  // 6. The stand-in host's recalculation on four threads of its own: every
  //    call of a registered function goes to them.
  if (recalculate != nullptr) {
    ResultLines recalculated;
    const int on_threads = recalculate(4, ResolveInAddin, CollectLine, &recalculated);
    int registered = 0;
    for (const CorpusCall &call : corpus.calls)
      for (int row = 0; row < RegistrationRowCount(); ++row)
        registered += call.function == RegistrationText(row, RC_PROCEDURE);
    if (on_threads != registered)
      Fail("recalculation: " + std::to_string(on_threads) + " calls on the host's threads, " +
           std::to_string(registered) + " wanted");
    CompareRuns("host recalculation on 4 threads", recalculated, serial);
    if (have_entries) entries.close();
    if (reset_host != nullptr) reset_host();
  }

  std::printf("%s: %s\n", argv[1], g_failures == 0 ? "all checks passed" : "FAILED");
  return g_failures == 0 ? 0 : 1;
}

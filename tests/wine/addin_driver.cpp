// The Windows test driver, run under Wine: loads an .xll, runs the add-in's
// lifecycle without a host and then against the stand-in host, and calls
// every exported worksheet function on the corpus, comparing each result with
// the native library's.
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
// last place, so results may differ by 1e-12 relative. The two convexities
// are second differences of prices over a 0.01 yield shift, scaled by 1e8:
// a difference of a few units in the last place of the prices (1e-14 on a
// price of 100) moves them by up to about 1e-7, however exact the rest.
// They are allowed 1e-6 absolute, which still asks the prices behind them
// to agree within 3e-15 relative.
constexpr double kRelativeAllowance = 1e-12;
constexpr double kConvexityAllowance = 1e-6;

bool IsConvexity(const CorpusCall &call, std::size_t cell) {
  const std::string &f = call.function;
  if (f == "KVB_YC_STRAIGHT" || f == "KVB_YC_OMNIVAR" || f == "KVB_YC_OMNIVAR2")
    return !call.arguments.empty() && (call.arguments[0] == 14 || call.arguments[0] == 16);
  if (f == "KVB_YC_STR_RANGE" || f == "KVB_YC_OMNV_RANGE" || f == "KVB_YC_OMN2_RANGE")
    return cell == 14 || cell == 16;
  return false;
}

// 0 exact, 1 within the allowance, 2 different.
int Compare(double got, double wanted, bool convexity) {
  if (std::memcmp(&got, &wanted, sizeof got) == 0) return 0;
  if (std::isnan(got) && std::isnan(wanted)) return 0;
  const double difference = std::fabs(got - wanted);
  const double scale = std::fmax(std::fabs(got), std::fabs(wanted));
  if (difference <= kRelativeAllowance * scale) return 1;
  return convexity && difference <= kConvexityAllowance ? 1 : 2;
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

void RunCorpus(HMODULE addin, const char *expected_path) {
  // 1. The registered type texts are the signatures the calls use.
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const CorpusFunction *f = FindCorpusFunction(RegistrationText(row, RC_PROCEDURE));
    if (f == nullptr || f->signature() != RegistrationText(row, RC_TYPE_TEXT))
      Fail(std::string("signature differs from type text: ") + RegistrationText(row, 0));
  }
  // 2. The expected results, one line per call.
  std::FILE *in = std::fopen(expected_path, "r");
  if (in == nullptr) {
    Fail(std::string("cannot read ") + expected_path);
    return;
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
    return;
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
      return;
    }
    const CorpusFunction *f = FindCorpusFunction(call.function);
    FARPROC address = GetProcAddress(addin, call.function.c_str());
    if (f == nullptr || address == nullptr) {
      Fail("cannot call " + call.function);
      ++different;
      continue;
    }
    const CorpusResult got =
        f->invoke(reinterpret_cast<UntypedFunction>(reinterpret_cast<void (*)(void)>(address)),
                  call, corpus);
    int worst = 0;
    if (got.is_array != wanted.is_array || got.rows != wanted.rows ||
        got.columns != wanted.columns || got.values.size() != wanted.values.size()) {
      worst = 2;
    } else {
      for (std::size_t k = 0; k < got.values.size(); ++k) {
        const int c = Compare(got.values[k], wanted.values[k], IsConvexity(call, k));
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
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::printf("usage: %s <add-in.xll> <expected-results-file>\n", argv[0]);
    return 2;
  }
  // 1. The add-in and its twenty exports.
  HMODULE addin = LoadLibraryA(argv[1]);
  if (addin == nullptr) {
    std::printf("FAIL cannot load %s (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  for (const char *name : kExports) {
    FARPROC p;
    Find(addin, name, p);
  }
  AddinEntries entries{};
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
               Find(host, "StandinOutstanding", api.outstanding)) {
      for (int i = 0; i < kLifecycleScenarioCount; ++i) {
        api.reset();
        ScenarioReport report;
        kLifecycleScenarios[i].run(entries, api, report);
        Report(kLifecycleScenarios[i].name, report);
      }
    }
  }

  // 4. The worksheet functions on the corpus.
  RunCorpus(addin, argv[2]);

  std::printf("%s: %s\n", argv[1], g_failures == 0 ? "all checks passed" : "FAILED");
  return g_failures == 0 ? 0 : 1;
}

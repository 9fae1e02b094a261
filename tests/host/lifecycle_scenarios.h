// Lifecycle scenarios of the add-in against the stand-in host, written once
// and run twice: natively by the GoogleTest suite, and under Wine by the
// Windows test driver against each .xll.
//
// Each scenario starts from a reset host and reports what it found wrong as
// plain messages; an empty list means it passed.
#pragma once

#include <string>
#include <vector>

#include "host/host_value.h"

// The add-in's six entry points, taken directly or from a loaded .xll.
struct AddinEntries {
  int(BELVANE_CALL *open)(void);
  int(BELVANE_CALL *close)(void);
  XLOPER *(BELVANE_CALL *register_name)(XLOPER *name);
  int(BELVANE_CALL *add)(void);
  int(BELVANE_CALL *remove)(void);
  XLOPER *(BELVANE_CALL *manager_info)(XLOPER *action);
};

// The stand-in host's inspection functions (see standin_host.h).
struct StandinApi {
  void (*reset)(void);
  int (*call_count)(void);
  const char *(*call)(int index);
  int (*menu_count)(int bar, const char *menu);
  int (*command_count)(int bar, const char *menu, const char *command);
  void (*add_menu)(int bar, const char *menu);
  void (*add_command)(int bar, const char *menu, const char *command);
  int (*name_count)(void);
  int (*has_name)(const char *name);
  int (*outstanding)(void);
  void (*set_version)(int major);
  int (*is_thread_safe)(const char *procedure);
  void (*refuse_newer)(const char *procedure);
};

struct ScenarioReport {
  std::vector<std::string> failures;
  void Expect(bool ok, const std::string &what);
  void ExpectText(const std::string &got, const std::string &wanted, const std::string &what);
};

struct LifecycleScenario {
  const char *name;
  void (*run)(const AddinEntries &addin, const StandinApi &host, ScenarioReport &report);
};

extern const LifecycleScenario kLifecycleScenarios[];
extern const int kLifecycleScenarioCount;

// With no host library at all: every entry point returns at once with its
// usual result, registration and the add-in manager answer #VALUE!.
void RunWithoutHost(const AddinEntries &addin, ScenarioReport &report);

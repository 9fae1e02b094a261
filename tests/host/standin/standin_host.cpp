// The stand-in host: recording and answering Excel4v calls.
#include "standin_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Menu {
  std::string name;
  std::vector<std::string> commands;
};

constexpr int kBars = 8;
constexpr const char kModuleName[] = "C:\\addins\\belvane.xll";

std::vector<std::string> g_calls;
std::vector<Menu> g_bars[kBars];
std::set<std::string> g_names;
std::set<char *> g_outstanding;
double g_next_id = 1001;

std::string Text(const XLOPER &v) {
  if (v.kind != xltypeStr || v.value.text == nullptr) return std::string();
  return std::string(v.value.text + 1, static_cast<unsigned char>(v.value.text[0]));
}

std::string Describe(const XLOPER *v) {
  char buffer[64];
  if (v == nullptr) return "null";
  switch (v->kind) {
    case xltypeNum:
      std::snprintf(buffer, sizeof buffer, "N:%.17g", v->value.number);
      return buffer;
    case xltypeInt:
      std::snprintf(buffer, sizeof buffer, "I:%d", v->value.integer);
      return buffer;
    case xltypeErr:
      std::snprintf(buffer, sizeof buffer, "E:%d", v->value.error);
      return buffer;
    case xltypeStr:
      return "S:" + Text(*v);
    case xltypeMulti: {
      const XLOPERArray &a = v->value.array;
      std::snprintf(buffer, sizeof buffer, "M%ux%u{", unsigned{a.rows}, unsigned{a.columns});
      std::string out = buffer;
      const int cells = a.rows * a.columns;
      for (int i = 0; i < cells && a.records != nullptr; ++i)
        out.append(i ? "," : "").append(Describe(a.records + i));
      return out + "}";
    }
    default:
      std::snprintf(buffer, sizeof buffer, "?%u", unsigned{v->kind});
      return buffer;
  }
}

void Answer(XLOPER *result, XLOPER value) {
  if (result != nullptr) *result = value;
}

XLOPER Number(double x) {
  XLOPER v{};
  v.value.number = x;
  v.kind = xltypeNum;
  return v;
}

XLOPER Error(int16_t code) {
  XLOPER v{};
  v.value.error = code;
  v.kind = xltypeErr;
  return v;
}

bool BarNumber(const XLOPER *v, int &bar) {
  if (v == nullptr) return false;
  if (v->kind == xltypeInt) bar = v->value.integer;
  else if (v->kind == xltypeNum) bar = static_cast<int>(v->value.number);
  else return false;
  return bar >= 0 && bar < kBars;
}

Menu *FindMenu(int bar, const std::string &name) {
  if (bar < 0 || bar >= kBars) return nullptr;
  for (Menu &m : g_bars[bar])
    if (m.name == name) return &m;
  return nullptr;
}

int GetBar(XLOPER *result, int count, XLOPER **args) {
  int bar = 0;
  if (count != 3 || !BarNumber(args[0], bar) || args[1]->kind != xltypeStr) {
    Answer(result, Error(xlerrValue));
    return xlretSuccess;
  }
  Menu *menu = FindMenu(bar, Text(*args[1]));
  if (menu == nullptr) {
    Answer(result, Error(xlerrNA));
  } else if (args[2]->kind == xltypeStr) {
    const std::string command = Text(*args[2]);
    bool found = false;
    for (const std::string &c : menu->commands) found = found || c == command;
    Answer(result, found ? Number(1) : Error(xlerrNA));
  } else {
    Answer(result, Number(1));
  }
  return xlretSuccess;
}

int AddMenu(XLOPER *result, int count, XLOPER **args) {
  int bar = 0;
  if (count < 2 || !BarNumber(args[0], bar) || args[1]->kind != xltypeMulti) return xlretInvXloper;
  const XLOPERArray &t = args[1]->value.array;
  if (t.records == nullptr || t.rows < 1 || t.columns < 1) return xlretInvXloper;
  Menu menu;
  menu.name = Text(t.records[0]);
  for (int r = 1; r < t.rows; ++r) menu.commands.push_back(Text(t.records[r * t.columns]));
  g_bars[bar].push_back(menu);
  Answer(result, Number(static_cast<double>(g_bars[bar].size())));
  return xlretSuccess;
}

int AddCommand(XLOPER *result, int count, XLOPER **args) {
  int bar = 0;
  if (count < 3 || !BarNumber(args[0], bar) || args[1]->kind != xltypeStr ||
      args[2]->kind != xltypeMulti)
    return xlretInvXloper;
  Menu *menu = FindMenu(bar, Text(*args[1]));
  const XLOPERArray &t = args[2]->value.array;
  if (menu == nullptr || t.records == nullptr) {
    Answer(result, Error(xlerrValue));
    return xlretSuccess;
  }
  for (int r = 0; r < t.rows; ++r) menu->commands.push_back(Text(t.records[r * t.columns]));
  Answer(result, Number(1));
  return xlretSuccess;
}

int Register(XLOPER *result, int count, XLOPER **args) {
  if (count < 4) return xlretInvCount;
  for (int i = 0; i < count; ++i)
    if (args[i]->kind != xltypeStr) return xlretInvXloper;
  const std::string name = Text(*args[3]);
  if (!name.empty()) g_names.insert(name);
  Answer(result, Number(g_next_id++));
  return xlretSuccess;
}

int Coerce(XLOPER *result, int count, XLOPER **args) {
  if (count != 2 || args[1]->kind != xltypeInt) return xlretInvXloper;
  double x = 0;
  const XLOPER &v = *args[0];
  if (v.kind == xltypeNum) {
    x = v.value.number;
  } else if (v.kind == xltypeInt) {
    x = v.value.integer;
  } else if (v.kind == xltypeStr) {
    const std::string text = Text(v);
    char *end = nullptr;
    x = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') return xlretFailed;
  } else {
    return xlretFailed;
  }
  if (args[1]->value.integer == xltypeNum) {
    Answer(result, Number(x));
    return xlretSuccess;
  }
  if (args[1]->value.integer != static_cast<int16_t>(xltypeInt) || !std::isfinite(x) ||
      std::trunc(x) < -32768 || std::trunc(x) > 32767)
    return xlretFailed;
  XLOPER i{};
  i.value.integer = static_cast<int16_t>(std::trunc(x));
  i.kind = xltypeInt;
  Answer(result, i);
  return xlretSuccess;
}

}  // namespace

extern "C" {

int BELVANE_CALL Excel4v(int function, XLOPER *result, int count, XLOPER **arguments) {
  // 1. Record the call exactly as it arrived.
  std::string line = std::to_string(function) + (result ? "|R" : "|-");
  if (count < 0 || count > kHostMaxArguments || (count > 0 && arguments == nullptr)) {
    g_calls.push_back(line + "|bad count");
    return xlretInvCount;
  }
  for (int i = 0; i < count; ++i) line.append("|").append(Describe(arguments[i]));
  g_calls.push_back(line);
  for (int i = 0; i < count; ++i)
    if (arguments[i] == nullptr) return xlretInvXloper;

  // 2. Answer it.
  switch (function) {
    case xlGetName: {
      const std::size_t length = sizeof kModuleName - 1;
      char *text = new char[length + 1];
      text[0] = static_cast<char>(length);
      std::memcpy(text + 1, kModuleName, length);
      g_outstanding.insert(text);
      XLOPER v{};
      v.value.text = text;
      v.kind = xltypeStr;
      if (result != nullptr) *result = v;
      else {
        g_outstanding.erase(text);
        delete[] text;
      }
      return xlretSuccess;
    }
    case xlFree:
      for (int i = 0; i < count; ++i) {
        XLOPER &v = *arguments[i];
        if (v.kind == xltypeStr && g_outstanding.erase(v.value.text) == 1) {
          delete[] v.value.text;
          v.value.text = nullptr;
        }
      }
      return xlretSuccess;
    case xlfRegister:
      return Register(result, count, arguments);
    case xlfSetName:
      if (count < 1 || arguments[0]->kind != xltypeStr) return xlretInvXloper;
      if (count == 1) g_names.erase(Text(*arguments[0]));
      return xlretSuccess;
    case xlfGetBar:
      return GetBar(result, count, arguments);
    case xlfAddMenu:
      return AddMenu(result, count, arguments);
    case xlfAddCommand:
      return AddCommand(result, count, arguments);
    case xlcAlert:
      return xlretSuccess;
    case xlCoerce:
      return Coerce(result, count, arguments);
    default:
      return xlretInvXlfn;
  }
}

void StandinReset(void) {
  g_calls.clear();
  for (auto &bar : g_bars) bar.clear();
  g_names.clear();
  for (char *text : g_outstanding) delete[] text;
  g_outstanding.clear();
  g_next_id = 1001;
}

int StandinCallCount(void) { return static_cast<int>(g_calls.size()); }

const char *StandinCall(int index) {
  if (index < 0 || index >= static_cast<int>(g_calls.size())) return nullptr;
  return g_calls[static_cast<std::size_t>(index)].c_str();
}

int StandinMenuCount(int bar, const char *menu) {
  if (bar < 0 || bar >= kBars || menu == nullptr) return 0;
  int n = 0;
  for (const Menu &m : g_bars[bar]) n += m.name == menu;
  return n;
}

int StandinCommandCount(int bar, const char *menu, const char *command) {
  const Menu *m = menu ? FindMenu(bar, menu) : nullptr;
  if (m == nullptr || command == nullptr) return 0;
  int n = 0;
  for (const std::string &c : m->commands) n += c == command;
  return n;
}

void StandinAddMenu(int bar, const char *menu) {
  if (bar >= 0 && bar < kBars && menu != nullptr) g_bars[bar].push_back(Menu{menu, {}});
}

void StandinAddCommand(int bar, const char *menu, const char *command) {
  Menu *m = menu ? FindMenu(bar, menu) : nullptr;
  if (m != nullptr && command != nullptr) m->commands.push_back(command);
}

int StandinNameCount(void) { return static_cast<int>(g_names.size()); }

int StandinHasName(const char *name) { return name != nullptr && g_names.count(name) == 1; }

int StandinOutstanding(void) { return static_cast<int>(g_outstanding.size()); }

}  // extern "C"

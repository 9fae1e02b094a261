// The stand-in host: recording and answering Excel4v and MdCallBack12 calls.
#include "standin_host.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <thread>
#endif

#include "wine/corpus.h"

namespace {

// One menu on a bar. Commands stay in the order they were added and repeats are kept, so a test
// can count a command that was added twice.
struct Menu {
  std::string name;
  std::vector<std::string> commands;
};

// Bars are numbered 0 to 7. Workspace reads its argument through the same range check, so this
// must stay above 2 for the version query to work.
constexpr int kBars = 8;
constexpr const char kModuleName[] = "C:\\addins\\belvane.xll";

constexpr int kDefaultVersion = 16;

// StandinCall hands out pointers into these strings, so a further recorded call or a reset can
// invalidate them.
std::vector<std::string> g_calls;
std::vector<Menu> g_bars[kBars];
// Being a set, it holds a name once however often it is registered, and one deletion removes it.
std::set<std::string> g_names;
// Texts handed out and not yet released, kept apart by character type because delete[] must see
// the type that was allocated.
std::set<char *> g_outstanding;
std::set<char16_t *> g_outstanding12;
// Both interfaces draw their registration ids from this counter. A refused registration uses none
// up.
double g_next_id = 1001;
int g_version = kDefaultVersion;
// Registered procedures, and whether each was registered thread-safe.
std::map<std::string, bool> g_procedures;
// Procedures whose registration through the newer interface is refused.
std::set<std::string> g_refused;

// Reads a counted text: byte 0 is the length and the characters follow without a terminator. The
// length goes through unsigned char because a plain char may be signed, which would turn 200 into
// -56. Any other kind, or a null text, reads as empty.
std::string Text(const XLOPER &v) {
  if (v.kind != xltypeStr || v.value.text == nullptr) return std::string();
  return std::string(v.value.text + 1, static_cast<unsigned char>(v.value.text[0]));
}

// A counted text handed out by this host, to be released with xlFree.
char *NewText(const std::string &text) {
  // One extra byte for the count and none for a terminator. The count is a single byte, so the
  // text must not exceed 255 characters.
  char *out = new char[text.size() + 1];
  out[0] = static_cast<char>(text.size());
  std::memcpy(out + 1, text.data(), text.size());
  return out;
}

// Writes one argument in the form used by the call log. Seventeen significant digits tell any two
// different doubles apart, so 1001 appears as "N:1001" but 0.1 as "N:0.10000000000000001".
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
      // Cells are stored row by row and described recursively, so a table of two rows and one
      // column reads "M2x1{S:a,S:b}". With null records only the size and empty braces are
      // written.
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

// A caller that wants no answer passes a null result, and the answer is then dropped.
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

// Accepts an integer or a double, truncating the latter, so 2.9 means bar 2. The output may be
// written even when false is returned, so it counts only after true.
bool BarNumber(const XLOPER *v, int &bar) {
  if (v == nullptr) return false;
  if (v->kind == xltypeInt) bar = v->value.integer;
  else if (v->kind == xltypeNum) bar = static_cast<int>(v->value.number);
  else return false;
  return bar >= 0 && bar < kBars;
}

// Returns the first menu of that name, even if the bar holds several. The pointer goes into the
// bar's vector, so adding a menu to that bar can invalidate it.
Menu *FindMenu(int bar, const std::string &name) {
  if (bar < 0 || bar >= kBars) return nullptr;
  for (Menu &m : g_bars[bar])
    if (m.name == name) return &m;
  return nullptr;
}

// Malformed arguments are answered with #VALUE! and xlretSuccess, so a caller must look at the
// result as well as the return code. Arguments can be dereferenced here because Excel4v has
// already turned away null ones.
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
    // A text in third place asks for a command on the menu. A third argument of another kind, such
    // as the number 0, asks only whether the menu exists.
    const std::string command = Text(*args[2]);
    bool found = false;
    for (const std::string &c : menu->commands) found = found || c == command;
    Answer(result, found ? Number(1) : Error(xlerrNA));
  } else {
    Answer(result, Number(1));
  }
  return xlretSuccess;
}

// Reads only the first column of the table: the menu's name from row 0 and one command from each
// later row. In a table of 3 rows and 5 columns these are records 0, 5 and 10.
int AddMenu(XLOPER *result, int count, XLOPER **args) {
  int bar = 0;
  if (count < 2 || !BarNumber(args[0], bar) || args[1]->kind != xltypeMulti) return xlretInvXloper;
  const XLOPERArray &t = args[1]->value.array;
  if (t.records == nullptr || t.rows < 1 || t.columns < 1) return xlretInvXloper;
  Menu menu;
  menu.name = Text(t.records[0]);
  for (int r = 1; r < t.rows; ++r) menu.commands.push_back(Text(t.records[r * t.columns]));
  g_bars[bar].push_back(menu);
  // The answer is the number of menus now on the bar, so the first one added gets 1.
  Answer(result, Number(static_cast<double>(g_bars[bar].size())));
  return xlretSuccess;
}

// Every row here is a command, row 0 included, unlike AddMenu where row 0 names the menu.
// Arguments of the wrong kind fail through the return code, while an unknown menu gives #VALUE!
// with xlretSuccess.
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

// Registration through the older interface, which has no thread-safe
// marker: a type text with "$" is refused with #VALUE!.
int Register(XLOPER *result, int count, XLOPER **args) {
  // Arguments 1, 2 and 3 are read below as procedure, type text and function text, so four is the
  // least that will do. All given arguments must be texts, optional ones included.
  if (count < 4) return xlretInvCount;
  for (int i = 0; i < count; ++i)
    if (args[i]->kind != xltypeStr) return xlretInvXloper;
  if (Text(*args[2]).find('$') != std::string::npos) {
    Answer(result, Error(xlerrValue));
    return xlretSuccess;
  }
  // Nothing is stored until the checks above have passed, so a refused call leaves names and
  // procedures as they were. An empty function text defines no name but still registers the
  // procedure.
  const std::string name = Text(*args[3]);
  if (!name.empty()) g_names.insert(name);
  // Overwrites an earlier entry, so registering a procedure again through this interface removes
  // its thread-safe mark.
  g_procedures[Text(*args[1])] = false;
  Answer(result, Number(g_next_id++));
  return xlretSuccess;
}

// A text answer for either interface: the text is the host's until the
// add-in hands it back through xlFree.
template <typename Record, typename Char>
void AnswerText(Record *result, Char *text, std::set<Char *> &outstanding) {
  // The result must not be null: callers test it before they allocate, since a text that nobody
  // received could never be handed back.
  outstanding.insert(text);
  *result = Record{};
  result->value.text = text;
  result->kind = xltypeStr;
}

// The host's version as text, as xlfGetWorkspace gives it for 2.
int Workspace(XLOPER *result, int count, XLOPER **args) {
  int what = 0;
  // BarNumber serves here merely to read a small number of either numeric kind. Anything but 2 is
  // answered with #VALUE!.
  if (count != 1 || !BarNumber(args[0], what) || what != 2) {
    Answer(result, Error(xlerrValue));
    return xlretSuccess;
  }
  if (result == nullptr) return xlretSuccess;
  AnswerText(result, NewText(std::to_string(g_version) + ".0"), g_outstanding);
  return xlretSuccess;
}

// ---- The newer interface ----

std::string Text12(const XLOPER12 &v) {
  if (v.kind != xltypeStr || v.value.text == nullptr) return std::string();
  std::string out;
  // The count is in the first 16-bit unit. Units from 128 up become '?', so the log stays plain
  // ASCII, and a character stored as two units shows as two question marks.
  for (int i = 1; i <= v.value.text[0]; ++i) {
    const char16_t c = v.value.text[i];
    out += c < 128 ? static_cast<char>(c) : '?';
  }
  return out;
}

// Arrays have no case of their own in this version and fall through to "?" with the kind's number.
std::string Describe12(const XLOPER12 *v) {
  char buffer[64];
  if (v == nullptr) return "null";
  switch (v->kind) {
    case xltypeNum:
      std::snprintf(buffer, sizeof buffer, "N:%.17g", v->value.number);
      return buffer;
    case xltypeInt:
      std::snprintf(buffer, sizeof buffer, "I:%d", static_cast<int>(v->value.integer));
      return buffer;
    case xltypeErr:
      std::snprintf(buffer, sizeof buffer, "E:%d", static_cast<int>(v->value.error));
      return buffer;
    case xltypeStr:
      return "S:" + Text12(*v);
    default:
      std::snprintf(buffer, sizeof buffer, "?%u", static_cast<unsigned>(v->kind));
      return buffer;
  }
}

// Widens each byte through unsigned char, so that one above 127 is not sign-extended into a
// different 16-bit unit.
char16_t *NewText12(const char *text) {
  const std::size_t length = std::strlen(text);
  char16_t *out = new char16_t[length + 1];
  out[0] = static_cast<char16_t>(length);
  for (std::size_t i = 0; i < length; ++i) out[1 + i] = static_cast<unsigned char>(text[i]);
  return out;
}

// Registration through the newer interface: a type text ending in "$"
// makes the function thread-safe.
int Register12(XLOPER12 *result, int count, XLOPER12 **args) {
  if (count < 4) return xlretInvCount;
  for (int i = 0; i < count; ++i)
    if (args[i]->kind != xltypeStr) return xlretInvXloper;
  const std::string type = Text12(*args[2]);
  const std::string name = Text12(*args[3]);
  // The refusal comes before any state changes: no name is added, no id is used, and an earlier
  // registration of the procedure keeps its mark. The same procedure can still be registered
  // through the older interface.
  if (g_refused.count(Text12(*args[1])) == 1) {
    if (result != nullptr) {
      *result = XLOPER12{};
      result->value.error = xlerrValue;
      result->kind = xltypeErr;
    }
    return xlretSuccess;
  }
  if (!name.empty()) g_names.insert(name);
  // Only a final "$" counts, so "BBK$" marks the function thread-safe while "B$BK" registers it
  // without the mark.
  g_procedures[Text12(*args[1])] = !type.empty() && type.back() == '$';
  if (result != nullptr) {
    *result = XLOPER12{};
    result->value.number = g_next_id++;
    result->kind = xltypeNum;
  }
  return xlretSuccess;
}

// Runs `body` on `threads` new threads while `main_body` runs on the calling
// thread, and returns when all have finished.
void RunOnThreads(int threads, const std::function<void()> &body,
                  const std::function<void()> &main_body) {
#if defined(_WIN32)
  // CreateThread takes a plain function and one pointer, so the address of the body travels as
  // that pointer. The body must therefore outlive the threads, which the waits below ensure.
  struct Start {
    static DWORD WINAPI Run(LPVOID p) {
      (*static_cast<const std::function<void()> *>(p))();
      return 0;
    }
  };
  std::vector<HANDLE> handles;
  for (int t = 0; t < threads; ++t) {
    HANDLE h = CreateThread(nullptr, 0, &Start::Run,
                            const_cast<std::function<void()> *>(&body), 0, nullptr);
    if (h != nullptr) handles.push_back(h);
  }
  main_body();
  // Returning before the threads end would leave them using variables of the caller that no longer
  // exist.
  for (HANDLE h : handles) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
#else
  std::vector<std::thread> pool;
  // Each thread gets its own copy of the body, but whatever the body captured by reference is
  // still shared between them.
  for (int t = 0; t < threads; ++t) pool.emplace_back(body);
  main_body();
  for (std::thread &th : pool) th.join();
#endif
}

int Coerce(XLOPER *result, int count, XLOPER **args) {
  // The second argument names the wanted type, and it must itself be an integer.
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
    // The whole text has to be a number: "1.5" is taken, while "12abc" and an empty text fail. The
    // result is left untouched on failure.
    if (text.empty() || *end != '\0') return xlretFailed;
  } else {
    return xlretFailed;
  }
  if (args[1]->value.integer == xltypeNum) {
    Answer(result, Number(x));
    return xlretSuccess;
  }
  // The range is tested after truncation, so 32767.9 passes as 32767 and 32768 fails. The finite
  // test is needed for NaN, which compares false with both limits and would otherwise reach the
  // cast.
  if (args[1]->value.integer != static_cast<int16_t>(xltypeInt) || !std::isfinite(x) ||
      std::trunc(x) < -32768 || std::trunc(x) > 32767)
    return xlretFailed;
  XLOPER i{};
  i.value.integer = static_cast<int16_t>(std::trunc(x));
  i.kind = xltypeInt;
  Answer(result, i);
  return xlretSuccess;
}

// xlFree for either interface: releases only texts this host handed out and
// still holds, so a second free or a foreign pointer is left alone.
template <typename Record, typename Char>
int FreeTexts(int count, Record **arguments, std::set<Char *> &outstanding) {
  for (int i = 0; i < count; ++i) {
    Record &v = *arguments[i];
    // Erasing from the set is both the ownership test and the removal, so delete[] runs once per
    // text. The caller's pointer is then cleared, and a repeated xlFree on that record finds
    // nothing to release.
    if (v.kind == xltypeStr && outstanding.erase(v.value.text) == 1) {
      delete[] v.value.text;
      v.value.text = nullptr;
    }
  }
  return xlretSuccess;
}

}  // namespace

extern "C" {

// The call is logged before it is judged, so tests also see the calls that were refused. Handlers
// run only once the count is in range and no argument is null.
int BELVANE_CALL Excel4v(int function, XLOPER *result, int count, XLOPER **arguments) {
  // 1. Record the call exactly as it arrived.
  std::string line = std::to_string(function) + (result ? "|R" : "|-");
  if (count < 0 || count > kHostMaxArguments || (count > 0 && arguments == nullptr)) {
    g_calls.push_back(line + "|bad count");
    return xlretInvCount;
  }
  // Runs before the check for null arguments, so such a call is still logged in full, with "null"
  // in the place concerned.
  for (int i = 0; i < count; ++i) line.append("|").append(Describe(arguments[i]));
  g_calls.push_back(line);
  for (int i = 0; i < count; ++i)
    if (arguments[i] == nullptr) return xlretInvXloper;

  // 2. Answer it.
  switch (function) {
    case xlGetName: {
      // Without a result there is nowhere to put the text, so none is allocated and nothing is
      // left outstanding.
      if (result == nullptr) return xlretSuccess;
      AnswerText(result, NewText(kModuleName), g_outstanding);
      return xlretSuccess;
    }
    case xlFree:
      return FreeTexts(count, arguments, g_outstanding);
    case xlfRegister:
      return Register(result, count, arguments);
    case xlfGetWorkspace:
      return Workspace(result, count, arguments);
    case xlfSetName:
      if (count < 1 || arguments[0]->kind != xltypeStr) return xlretInvXloper;
      // Only the form with a single argument deletes. With more arguments the call succeeds and
      // changes nothing, and deleting an unknown name succeeds too.
      if (count == 1) g_names.erase(Text(*arguments[0]));
      return xlretSuccess;
    case xlfGetBar:
      return GetBar(result, count, arguments);
    case xlfAddMenu:
      return AddMenu(result, count, arguments);
    case xlfAddCommand:
      return AddCommand(result, count, arguments);
    // The message is already in the log by now, so nothing is left to do.
    case xlcAlert:
      return xlretSuccess;
    case xlCoerce:
      return Coerce(result, count, arguments);
    default:
      return xlretInvXlfn;
  }
}

int BELVANE_CALL MdCallBack12(int function, int count, XLOPER12 **arguments, XLOPER12 *result) {
  // 1. Recorded as the older entry records, behind "12:".
  std::string line = "12:" + std::to_string(function) + (result ? "|R" : "|-");
  if (count < 0 || count > kHostMaxArguments || (count > 0 && arguments == nullptr)) {
    g_calls.push_back(line + "|bad count");
    return xlretInvCount;
  }
  for (int i = 0; i < count; ++i) line.append("|").append(Describe12(arguments[i]));
  // Logged ahead of the version check, so a test can tell an add-in that tried this interface on
  // an old host from one that never called it.
  g_calls.push_back(line);
  // 2. A host before version 12 has no such interface.
  if (g_version < kHostVersionThreadSafe) return xlretFailed;
  for (int i = 0; i < count; ++i)
    if (arguments[i] == nullptr) return xlretInvXloper;

  // 3. Answer it.
  switch (function) {
    case xlGetName: {
      if (result == nullptr) return xlretSuccess;
      AnswerText(result, NewText12(kModuleName), g_outstanding12);
      return xlretSuccess;
    }
    case xlFree:
      return FreeTexts(count, arguments, g_outstanding12);
    case xlfRegister:
      return Register12(result, count, arguments);
    default:
      return xlretInvXlfn;
  }
}

// Also frees the texts the add-in has not given back, so pointers it received before a reset must
// not be used afterwards. Strings obtained from StandinCall become invalid as well.
void StandinReset(void) {
  g_calls.clear();
  for (auto &bar : g_bars) bar.clear();
  g_names.clear();
  for (char *text : g_outstanding) delete[] text;
  g_outstanding.clear();
  for (char16_t *text : g_outstanding12) delete[] text;
  g_outstanding12.clear();
  g_next_id = 1001;
  g_version = kDefaultVersion;
  g_procedures.clear();
  g_refused.clear();
}

// Changes only what later calls see. Procedures already registered keep their thread-safe mark,
// even when the version drops below 12.
void StandinSetVersion(int major) { g_version = major; }

void StandinRefuseNewerRegistration(const char *procedure) {
  if (procedure != nullptr) g_refused.insert(procedure);
}

int StandinIsThreadSafe(const char *procedure) {
  if (procedure == nullptr) return 0;
  const auto found = g_procedures.find(procedure);
  return found != g_procedures.end() && found->second ? 1 : 0;
}

// Works in three steps: everything shared is looked up on the calling thread, the cells are
// evaluated in parallel, and the results are delivered on the calling thread again. The resolver
// and the delivery callback therefore never run on a calculation thread.
int StandinRecalculate(int threads, StandinResolver resolve, StandinDelivery deliver,
                       void *context) {
  if (threads < 0 || resolve == nullptr || deliver == nullptr) return -1;
  const Corpus corpus = BuildCorpus();
  const std::size_t n = corpus.calls.size();
  // 1. Every cell's function found once, on this thread, as a host finds
  //    the procedures it registered; and which cells may go to the threads.
  std::map<std::string, UntypedFunction> addresses;
  // Filled before the threads start and only read afterwards, so the threads need no lock and
  // never touch g_procedures themselves.
  std::vector<char> parallel(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string &name = corpus.calls[i].function;
    // Each distinct name is resolved once. A null answer is stored too, so a missing procedure is
    // not looked up again.
    if (addresses.count(name) == 0)
      addresses[name] = reinterpret_cast<UntypedFunction>(resolve(name.c_str()));
    const auto registered = g_procedures.find(name);
    // A function that was never registered counts as not thread-safe and stays on the calling
    // thread.
    parallel[i] = registered != g_procedures.end() && registered->second;
  }
  // 2. The thread-safe cells shared among the calculation threads, the rest
  //    on this thread, the host's main thread, at the same time.
  std::vector<std::string> lines(n);
  auto evaluate = [&](std::size_t i) {
    const CorpusCall &call = corpus.calls[i];
    const CorpusFunction *f = FindCorpusFunction(call.function);
    // Uses find because operator[] could insert into a map the threads share. The key is present,
    // since the loop above entered the name of every call.
    const UntypedFunction address = addresses.find(call.function)->second;
    // A function missing from the corpus or from the add-in yields an empty result, which is still
    // formatted, so the cell has a line to deliver.
    const CorpusResult r = f && address ? f->invoke(address, call, corpus) : CorpusResult{};
    lines[i] = FormatResult(static_cast<int>(i), call.function, r);
  };
  // The next cell to hand out. fetch_add returns the old value and advances in one step, so two
  // threads can get 0 and 1 but never the same cell.
  std::atomic<std::size_t> next{0};
  std::atomic<int> on_threads{0};
  RunOnThreads(
      threads,
      [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
          // Cells without the mark are skipped here and taken by the loop on the calling thread.
          // Both sides read the same flag, so no cell is evaluated twice.
          if (!parallel[i]) continue;
          evaluate(i);
          on_threads.fetch_add(1);
        }
      },
      [&] {
        // With no calculation threads this loop takes every cell, and the function returns 0.
        for (std::size_t i = 0; i < n; ++i)
          if (!parallel[i] || threads == 0) evaluate(i);
      });
  // 3. The results, in cell order, on this thread.
  for (std::size_t i = 0; i < n; ++i) deliver(static_cast<int>(i), lines[i].c_str(), context);
  return on_threads.load();
}

int StandinCallCount(void) { return static_cast<int>(g_calls.size()); }

// The pointer leads into the log and holds only until the next recorded call or reset.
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

// Looks at the first menu of that name only, so commands on a second menu with the same name are
// not counted.
int StandinCommandCount(int bar, const char *menu, const char *command) {
  const Menu *m = menu ? FindMenu(bar, menu) : nullptr;
  if (m == nullptr || command == nullptr) return 0;
  int n = 0;
  for (const std::string &c : m->commands) n += c == command;
  return n;
}

// Changes the bar directly and leaves no line in the call log, so a test can arrange menus without
// disturbing the calls it counts.
void StandinAddMenu(int bar, const char *menu) {
  if (bar >= 0 && bar < kBars && menu != nullptr) g_bars[bar].push_back(Menu{menu, {}});
}

// Does nothing when the menu does not exist, so the menu has to be added first.
void StandinAddCommand(int bar, const char *menu, const char *command) {
  Menu *m = menu ? FindMenu(bar, menu) : nullptr;
  if (m != nullptr && command != nullptr) m->commands.push_back(command);
}

int StandinNameCount(void) { return static_cast<int>(g_names.size()); }

int StandinHasName(const char *name) { return name != nullptr && g_names.count(name) == 1; }

// Adds up both interfaces, so zero means the add-in has released its narrow and its wide texts
// alike.
int StandinOutstanding(void) {
  return static_cast<int>(g_outstanding.size() + g_outstanding12.size());
}

}  // extern "C"

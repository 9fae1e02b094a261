// The add-in lifecycle: registration, the "ZELK" menu and its version
// command, the add-in manager's title and the messages of add and remove.
#include "host/addin.h"

#include <cstddef>
#include <new>

#include "belvane_version.h"
#include "host/host_call.h"
#include "host/platform.h"
#include "host/registration.h"
#include "host/temp_pool.h"

namespace {

// ---- Texts handed to the host, each behind its placeholder byte ----

constexpr int kMenuRows = 5;
constexpr int kMenuColumns = 5;  // command, macro, shortcut key, status-bar text, help
constexpr int kTextSize = 40;

// The menu, row by row: its name first, then one line per way of reaching the
// maker. The contact lines point to the documentation instead of inventing
// numbers.
char g_menu[kMenuRows * kMenuColumns][kTextSize] = {
    " ZELK", " ", " ", " Zelkora (ZELK)", " ",
    " Phone    : see the README", " ", " ", " Phone", " ",
    " Fax         : see the README", " ", " ", " Fax", " ",
    " E-mail     : see the README", " ", " ", " E-mail", " ",
    " Web site : see the README", " ", " ", " Web site", " ",
};

char g_version_row[kMenuColumns][kTextSize] = {
    " ZELK BELVANE version " BELVANE_VERSION_MAJOR_TEXT " attached", " ", " ", " ZELK BELVANE", " "};

char *const g_menu_name = g_menu[0];
char *const g_version_command = g_version_row[0];
char g_help_menu[] = " Help";
char g_farewell[] = " Thank you for using BELVANE - Omnivar Yield Add-in";

// The title is a counted string from the start: the host may read it after
// any call, before anything could have converted it.
template <std::size_t N>
struct CountedText {
  char bytes[N + 2];  // length byte, characters, terminator
};
template <std::size_t N>
constexpr CountedText<N - 1> MakeCounted(const char (&text)[N]) {
  static_assert(N - 1 <= 255, "a counted string holds at most 255 characters");
  CountedText<N - 1> counted{};
  counted.bytes[0] = static_cast<char>(N - 1);
  for (std::size_t i = 0; i < N; ++i) counted.bytes[i + 1] = text[i];
  return counted;
}
auto g_title = MakeCounted("ZELK - Omnivar Yield Add-in (ver 8)");

// ---- Records the host reads after an entry point has returned ----
//
// Module-level and unguarded: the host calls every entry point on its main
// thread, one at a time, so no two of them ever meet. The worksheet
// functions, which may run on any calculation thread, touch none of this,
// nor the temporary pool, nor the host itself.

XLOPER g_register_answer;
XLOPER g_module_name;
XLOPER g_action;
XLOPER g_info_answer;

XLOPER ErrorValue(int16_t code) {
  XLOPER v{};
  v.value.error = code;
  v.kind = xltypeErr;
  return v;
}

XLOPER12 ErrorValue12(int32_t code) {
  XLOPER12 v{};
  v.value.error = code;
  v.kind = xltypeErr;
  return v;
}

XLOPER StringValue(char *placeholder_text) {
  XLOPER v{};
  v.value.text = CountedStringInPlace(placeholder_text);
  v.kind = xltypeStr;
  return v;
}

// Builds a rows x columns table of string records from `texts` in a movable
// block and calls the host with the three arguments of `arguments`, the table
// taking position `table_at`. Without a block the step is skipped: nothing is
// written and the host is not called.
void CallWithTable(int function, XLOPER *(&arguments)[3], int table_at, char (*texts)[kTextSize],
                   int rows, int columns) {
  const std::size_t cells = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  // 1. Obtain and lock the block; release what was obtained if locking fails.
  BlockHandle block = PlatformBlockAlloc(cells * sizeof(XLOPER));
  void *memory = block ? PlatformBlockLock(block) : nullptr;
  if (memory == nullptr) {
    PlatformBlockFree(block);
    TempReset();
    return;
  }
  // 2. One string record per text, row by row, each text converted in place.
  XLOPER *records = static_cast<XLOPER *>(memory);
  for (std::size_t i = 0; i < cells; ++i)
    new (records + i) XLOPER(StringValue(texts[i]));
  // 3. Describe the block as an array value and make the call.
  XLOPER table{};
  table.value.array.records = records;
  table.value.array.rows = static_cast<uint16_t>(rows);
  table.value.array.columns = static_cast<uint16_t>(columns);
  table.kind = xltypeMulti;
  arguments[table_at] = &table;
  HostCallList(function, nullptr, 3, arguments);
  // 4. The host has copied what it keeps.
  PlatformBlockUnlock(block);
  PlatformBlockFree(block);
}

// Adds the "ZELK" menu in front of Help on `bar` unless the bar has it
// already. The test answer stays in `found` for the caller to release.
void AddMenuIfMissing(int16_t bar, XLOPER &found) {
  found = ErrorValue(xlerrValue);
  HostCall(xlfGetBar, &found, 3, TempInteger(bar), TempString(g_menu_name), TempInteger(0));
  if (found.kind != xltypeErr) return;
  XLOPER *arguments[3] = {TempNumber(bar), nullptr, TempString(g_help_menu)};
  CallWithTable(xlfAddMenu, arguments, 1, g_menu, kMenuRows, kMenuColumns);
}

// Adds the version command to the "ZELK" menu on `bar`.
void AddVersionCommand(int16_t bar) {
  XLOPER *arguments[3] = {TempNumber(bar), TempString(g_menu_name), nullptr};
  CallWithTable(xlfAddCommand, arguments, 2, g_version_row, 1, kMenuColumns);
}

// ---- Registration through the newer interface, marked thread-safe ----

// The host's major version, from the text xlfGetWorkspace gives for 2
// ("16.0" gives 16); 0 when the host gives no text.
int HostMajorVersion() {
  XLOPER answer = ErrorValue(xlerrValue);
  HostCall(xlfGetWorkspace, &answer, 1, TempNumber(2));
  int major = 0;
  if (answer.kind == xltypeStr && answer.value.text != nullptr) {
    const int length = static_cast<unsigned char>(answer.value.text[0]);
    for (int i = 1; i <= length && major < 10000; ++i) {
      const char c = answer.value.text[i];
      if (c < '0' || c > '9') break;
      major = major * 10 + (c - '0');
    }
  }
  HostCall(xlFree, nullptr, 1, &answer);
  return major;
}

void ReleaseNewer(XLOPER12 &value) {
  XLOPER12 *release[1] = {&value};
  HostCall12List(xlFree, nullptr, 1, release);
}

// The module text in the newer interface's form, when the host is new
// enough to take registrations marked thread-safe: a host before version 12
// has neither that interface nor the marker, and keeps the older
// registration. False leaves nothing to release.
bool NewerModuleName(XLOPER12 &module) {
  module = ErrorValue12(xlerrValue);
  if (HostMajorVersion() < kHostVersionThreadSafe) return false;
  if (HostCall12List(xlGetName, &module, 0, nullptr) != xlretSuccess) return false;
  if (module.kind == xltypeStr && module.value.text != nullptr) return true;
  ReleaseNewer(module);
  return false;
}

// A counted text of 16-bit characters: the length, then at most 255
// characters. Our texts are ASCII, so each byte is its own character.
struct WideText {
  char16_t units[1 + 255];
};

void MakeWide(WideText &out, const char *text, const char *suffix) {
  int n = 0;
  for (const char *p = text; *p && n < 255; ++p) out.units[1 + n++] = static_cast<unsigned char>(*p);
  for (const char *p = suffix; *p && n < 255; ++p) out.units[1 + n++] = static_cast<unsigned char>(*p);
  out.units[0] = static_cast<char16_t>(n);
}

// Registers `row` with its first `texts` texts through the newer interface,
// its type text ending in "$": the function may then be called on any of the
// host's calculation threads, which the per-thread records make safe. With
// `alias`, the row's hidden alias instead. The answer goes to `answer`
// unless it is null. Returns the host's result code.
int RegisterThreadSafe(XLOPER12 &module, int row, int texts, XLOPER12 *answer,
                       bool alias = false) {
  WideText wide[kRegistrationColumns];
  XLOPER12 values[kRegistrationColumns];
  XLOPER12 *arguments[1 + kRegistrationColumns];
  arguments[0] = &module;
  for (int column = 0; column < texts; ++column) {
    MakeWide(wide[column], alias ? AliasText(row, column) : RegistrationText(row, column),
             column == RC_TYPE_TEXT ? "$" : "");
    values[column] = XLOPER12{};
    values[column].value.text = wide[column].units;
    values[column].kind = xltypeStr;
    arguments[1 + column] = &values[column];
  }
  return HostCall12List(xlfRegister, answer, 1 + texts, arguments);
}

// Case-insensitive (A to Z only), whole-name comparison of a counted string
// with a registration text.
bool SameName(const char *counted, const char *text) {
  const int length = static_cast<unsigned char>(counted[0]);
  if (length != PlatformStringLength(text)) return false;
  for (int i = 0; i < length; ++i) {
    char a = counted[1 + i];
    char b = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int BELVANE_CALL xlAutoOpen(void) {
  // 1. The full file name of this library, which every registration names:
  //    in the newer interface's form when the host is new enough to take the
  //    functions as thread-safe, otherwise (or for a row the newer interface
  //    refuses) in the older form.
  XLOPER12 module12;
  const bool newer = NewerModuleName(module12);
  XLOPER module = ErrorValue(xlerrValue);
  bool have_module = false;

  // 2. Every function with all fifteen texts of its row; then every row's
  //    hidden alias, the same way.
  for (int pass = 0; pass < 2; ++pass) {
    const bool alias = pass == 1;
    for (int row = 0; row < kRegistrationRows; ++row) {
      if (newer) {
        XLOPER12 id = ErrorValue12(xlerrValue);
        if (RegisterThreadSafe(module12, row, kRegistrationColumns, &id, alias) == xlretSuccess &&
            id.kind != xltypeErr)
          continue;
      }
      if (!have_module) {
        HostCall(xlGetName, &module, 0);
        have_module = true;
      }
      XLOPER *arguments[1 + kRegistrationColumns];
      arguments[0] = &module;
      for (int column = 0; column < kRegistrationColumns; ++column)
        arguments[1 + column] = TempString(alias ? AliasSlot(row, column) : RegistrationSlot(row, column));
      HostCallList(xlfRegister, nullptr, 1 + kRegistrationColumns, arguments);
    }
  }
  if (newer) ReleaseNewer(module12);

  // 3, 4. The menu on the worksheet bar and on the bar shown without a
  //       workbook, each only if missing.
  XLOPER menu_found;
  AddMenuIfMissing(1, menu_found);
  AddMenuIfMissing(3, menu_found);

  // 5. The version command, tested on bar 1 only and added to both bars.
  XLOPER command_found = ErrorValue(xlerrValue);
  HostCall(xlfGetBar, &command_found, 3, TempInteger(1), TempString(g_menu_name),
           TempString(g_version_command));
  if (command_found.kind == xltypeErr) {
    AddVersionCommand(1);
    AddVersionCommand(3);
  }

  // 6. Release what the host returned.
  HostCall(xlFree, nullptr, 1, &command_found);
  if (have_module) {
    HostCall(xlFree, nullptr, 2, &menu_found, &module);
  } else {
    HostCall(xlFree, nullptr, 1, &menu_found);
  }
  return 1;
}

int BELVANE_CALL xlAutoClose(void) {
  for (int row = 0; row < kRegistrationRows; ++row)
    HostCall(xlfSetName, nullptr, 1, TempString(RegistrationSlot(row, RC_FUNCTION_TEXT)));
  for (int row = 0; row < kRegistrationRows; ++row)
    HostCall(xlfSetName, nullptr, 1, TempString(AliasSlot(row, RC_FUNCTION_TEXT)));
  return 1;
}

XLOPER *BELVANE_CALL xlAutoRegister(XLOPER *name) {
  // 1. No match answers #VALUE!.
  g_register_answer = ErrorValue(xlerrValue);
  if (name == nullptr || name->kind != xltypeStr || name->value.text == nullptr)
    return &g_register_answer;

  // 2. The first row whose procedure has the requested name.
  for (int row = 0; row < kRegistrationRows; ++row) {
    if (!SameName(name->value.text, RegistrationText(row, RC_PROCEDURE))) continue;
    // 3. Register it with the first seven texts, the help texts left out:
    //    thread-safe through the newer interface where the host has it.
    XLOPER12 module12;
    if (NewerModuleName(module12)) {
      XLOPER12 answer12 = ErrorValue12(xlerrValue);
      const int code = RegisterThreadSafe(module12, row, 7, &answer12);
      ReleaseNewer(module12);
      if (code == xlretSuccess && answer12.kind == xltypeNum) {
        g_register_answer = XLOPER{};
        g_register_answer.value.number = answer12.value.number;
        g_register_answer.kind = xltypeNum;
        break;
      }
    }
    g_module_name = ErrorValue(xlerrValue);
    HostCall(xlGetName, &g_module_name, 0);
    XLOPER *arguments[8];
    arguments[0] = &g_module_name;
    for (int column = 0; column < 7; ++column)
      arguments[1 + column] = TempString(RegistrationSlot(row, column));
    HostCallList(xlfRegister, &g_register_answer, 8, arguments);
    HostCall(xlFree, nullptr, 1, &g_module_name);
    break;
  }
  // 4. The host's answer, or the error.
  return &g_register_answer;
}

int BELVANE_CALL xlAutoAdd(void) {
  char welcome[256];
  welcome[0] = ' ';
  PlatformFormat(welcome + 1, sizeof welcome - 1,
                 "Zelkora (ZELK)\n"
                 "         Thank you for using our software \n"
                 "        BELVANE - Omnivar Yield Add-in");
  HostCall(xlcAlert, nullptr, 2, TempString(welcome), TempInteger(2));
  return 1;
}

int BELVANE_CALL xlAutoRemove(void) {
  HostCall(xlcAlert, nullptr, 2, TempString(g_farewell), TempInteger(2));
  return 1;
}

XLOPER *BELVANE_CALL xlAddInManagerInfo(XLOPER *action) {
  // 1. The action as an integer. The record starts as an error so that a
  //    conversion the host refuses, or a missing host, never leaves an
  //    earlier call's integer behind.
  g_action = ErrorValue(xlerrValue);
  HostCall(xlCoerce, &g_action, 2, action, TempInteger(static_cast<int16_t>(xltypeInt)));
  // 2, 3. The title for 1, #VALUE! for anything else.
  if (g_action.kind == xltypeInt && g_action.value.integer == 1) {
    g_info_answer = XLOPER{};
    g_info_answer.value.text = g_title.bytes;
    g_info_answer.kind = xltypeStr;
  } else {
    g_info_answer = ErrorValue(xlerrValue);
  }
  // 4.
  return &g_info_answer;
}

}  // extern "C"

// Lifecycle scenarios of the add-in against the stand-in host.
#include "lifecycle_scenarios.h"

#include <cstdio>
#include <cstring>

#include "host/registration.h"

namespace {

const std::string kModule = "S:C:\\addins\\belvane.xll";
const char kMenu[] = "ZELK";
const char kVersionCommand[] = "ZELK BELVANE version 8 attached";
const char kTitle[] = "ZELK - Omnivar Yield Add-in (ver 8)";

// How the stand-in's record of a call of `function` begins: through the
// newer interface it is marked with "12:".
std::string CallPrefix(int function, bool newer) {
  // For function 149 this gives "149|", or "12:149|" for the newer interface. Matching from the
  // start of a line keeps the two interfaces apart, and the closing bar keeps a short number from
  // matching a longer one.
  return (newer ? "12:" : "") + std::to_string(function) + "|";
}

// The recorded calls of `function`, one line each, and how many there are:
// through the older interface, or (`newer`) through the newer one.
std::string Calls(const StandinApi &host, int function, bool newer = false) {
  // Lines keep the order in which the host recorded them, so comparing the result also checks the
  // order of the calls. An empty result means that no such call was made through that interface.
  const std::string prefix = CallPrefix(function, newer);
  std::string out;
  for (int i = 0; i < host.call_count(); ++i)
    if (std::strncmp(host.call(i), prefix.c_str(), prefix.size()) == 0)
      out += std::string(host.call(i)) + "\n";
  return out;
}

std::string Calls12(const StandinApi &host, int function) { return Calls(host, function, true); }

int CountCalls(const StandinApi &host, int function, bool newer = false) {
  const std::string prefix = CallPrefix(function, newer);
  int n = 0;
  for (int i = 0; i < host.call_count(); ++i)
    n += std::strncmp(host.call(i), prefix.c_str(), prefix.size()) == 0;
  return n;
}

int CountCalls12(const StandinApi &host, int function) { return CountCalls(host, function, true); }

// Host versions either side of the one that brought the newer interface
// and the thread-safe marker.
constexpr int kHostVersions[] = {11, 12, 16};

bool TakesThreadSafe(int version) { return version >= kHostVersionThreadSafe; }

// The registration call that a row should produce with its first `texts`
// texts, in the stand-in's record format: through the older interface, or
// through the newer one with the type text marked thread-safe.
std::string RegistrationCall(int row, int texts, bool answer, bool thread_safe = false,
                             bool alias = false) {
  // The literal 149 is the number the record shows for xlfRegister, and "R" or "-" tells whether
  // an answer was asked for. With texts = 7, answer and thread_safe set, the line starts
  // "12:149|R|S:C:\addins\belvane.xll" and goes on with seven "|S:" fields, of which the type text
  // alone gets a "$" at its end.
  std::string line = std::string(thread_safe ? "12:" : "") + "149|" + (answer ? "R" : "-") + "|" +
                     kModule;
  for (int column = 0; column < texts; ++column)
    line += std::string("|S:") + (alias ? AliasText(row, column) : RegistrationText(row, column)) +
            (thread_safe && column == RC_TYPE_TEXT ? "$" : "");
  return line;
}

// Each row is registered under its own name and under its hidden alias.
constexpr int kRegisteredNames = 2 * kRegistrationRows;

// Every registration through either interface, one line each.
std::string Registrations(const StandinApi &host) {
  // Groups by interface, older calls first, so the result is not in call order when both
  // interfaces were used. Scenarios that expect such a mixture compare the two groups separately.
  return Calls(host, xlfRegister) + Calls12(host, xlfRegister);
}

std::string MenuTable() {
  // Five rows of five cells, written row after row. The first cell of the first row is the menu's
  // name, and the first cell of a later row is a command's name. The comparison is exact, so the
  // padding before the colons counts.
  return "M5x5{S:ZELK,S:,S:,S:Zelkora (ZELK),S:,"
         "S:Phone    : see the README,S:,S:,S:Phone,S:,"
         "S:Fax         : see the README,S:,S:,S:Fax,S:,"
         "S:E-mail     : see the README,S:,S:,S:E-mail,S:,"
         "S:Web site : see the README,S:,S:,S:Web site,S:}";
}

std::string VersionRow() {
  // One row of the same five-column shape as the menu table, with the version command in its first
  // cell.
  return std::string("M1x5{S:") + kVersionCommand + ",S:,S:,S:ZELK BELVANE,S:}";
}

// Turns a returned value into a short text in the record's style, so that ExpectText can show it.
// The kind must match exactly: a value with additional bits set in its kind falls through to "?"
// and the number, and the comparison then fails visibly.
std::string Describe(const XLOPER *v) {
  if (v == nullptr) return "null";
  char buffer[64];
  switch (v->kind) {
    case xltypeStr:
      // The first byte holds the length. Reading it as unsigned keeps lengths of 128 to 255 from
      // turning negative where char is signed.
      return "S:" + std::string(v->value.text + 1, static_cast<unsigned char>(v->value.text[0]));
    case xltypeErr:
      std::snprintf(buffer, sizeof buffer, "E:%d", v->value.error);
      return buffer;
    case xltypeNum:
      return "N";  // a registration id: any number will do
    default:
      std::snprintf(buffer, sizeof buffer, "?%u", unsigned{v->kind});
      return buffer;
  }
}

// A string value over `storage`, which must hold the text plus one byte.
XLOPER StringArgument(const char *text, char *storage) {
  // KVB_YC_CF is stored as the byte 9 followed by its nine characters, with no null at the end.
  // The length has to fit in one byte, so a text may have at most 255 characters. The returned
  // value points into storage, which must therefore live until the entry point has been called.
  const std::size_t length = std::strlen(text);
  storage[0] = static_cast<char>(length);
  std::memcpy(storage + 1, text, length);
  XLOPER v{};
  v.value.text = storage;
  v.kind = xltypeStr;
  return v;
}

void OpenRegistersEveryRowWithAllTexts(const AddinEntries &addin, const StandinApi &host,
                                       ScenarioReport &report) {
  for (int version : kHostVersions) {
    // The reset makes the host version 16 again, so the version has to be set after it.
    host.reset();
    host.set_version(version);
    const bool newer = TakesThreadSafe(version);
    const std::string on = " (host version " + std::to_string(version) + ")";
    report.Expect(addin.open() == 1, "xlAutoOpen returns 1" + on);
    // The count is tested first because call() gives null outside the recorded range, and a
    // std::string must not be built from null. With fewer than two calls the empty text is
    // compared and reported as a failure.
    report.ExpectText(host.call_count() > 1 ? std::string(host.call(0)) + " " + host.call(1) : "",
                      "186|R|N:2 16384|-|S:" + std::to_string(version) + ".0",
                      "the first requests ask for the host's version and release it" + on);
    // The outer loop is over the alias flag, so the expected order is the plain rows first and
    // then the aliases, not row and alias in pairs. The flag newer also serves as the answer
    // argument: registrations through the newer interface ask for an answer ("R"), those through
    // the older one do not ("-").
    std::string wanted;
    for (bool alias : {false, true})
      for (int row = 0; row < kRegistrationRows; ++row)
        wanted += RegistrationCall(row, kRegistrationColumns, newer, newer, alias) + "\n";
    report.ExpectText(Registrations(host), wanted,
                      "one registration per row, all 15 texts, then one per row's hidden alias "
                      "(macro type 0), through the " +
                          std::string(newer ? "newer interface, marked thread-safe" : "older interface") + on);
    report.Expect(host.name_count() == kRegisteredNames, "eleven names and eleven aliases defined" + on);
    // Names are looked up by function text, the name a sheet calls, whereas the thread-safe checks
    // elsewhere look up by procedure.
    for (int row = 0; row < kRegistrationRows; ++row)
      for (const char *name : {RegistrationText(row, RC_FUNCTION_TEXT), AliasText(row, RC_FUNCTION_TEXT)})
        report.Expect(host.has_name(name) == 1, std::string("name defined: ") + name + on);
    report.Expect(host.outstanding() == 0, "every value the host returned is released" + on);
  }
}

void ThreadSafeMarkerOnlyWhereTheHostTakesIt(const AddinEntries &addin, const StandinApi &host,
                                             ScenarioReport &report) {
  for (int version : kHostVersions) {
    const std::string on = " (host version " + std::to_string(version) + ")";
    // Opened, and registered again on demand, as the host asks when a
    // registration lacks its type text.
    for (bool on_demand : {false, true}) {
      // The host is reset for both ways of registering, so a marker left by opening cannot make
      // the on-demand pass succeed.
      host.reset();
      host.set_version(version);
      const std::string how = on_demand ? " on demand" : " on open";
      if (on_demand) {
        for (int row = 0; row < kRegistrationRows; ++row) {
          // Room for the length byte and a procedure name of up to 63 characters. It is filled
          // anew for each row and is still alive when register_name reads it.
          char storage[64];
          XLOPER name = StringArgument(RegistrationText(row, RC_PROCEDURE), storage);
          addin.register_name(&name);
        }
      } else {
        addin.open();
      }
      // The host answers 0 for a procedure that was never registered as well, so on an old version
      // this check alone does not prove that registration happened. The scenario on opening
      // compares the registrations themselves.
      for (int row = 0; row < kRegistrationRows; ++row)
        report.Expect(host.is_thread_safe(RegistrationText(row, RC_PROCEDURE)) ==
                          (TakesThreadSafe(version) ? 1 : 0),
                      std::string(RegistrationText(row, RC_PROCEDURE)) +
                          (TakesThreadSafe(version) ? " registered thread-safe" : " not thread-safe") +
                          how + on);
      // The older interface never carries the marker; an old host never
      // sees the newer interface asked at all.
      report.Expect(Calls(host, xlfRegister).find('$') == std::string::npos,
                    "no marker through the older interface" + how + on);
      if (!TakesThreadSafe(version))
        report.Expect(Calls12(host, xlGetName).empty() && Calls12(host, xlfRegister).empty(),
                      "the newer interface is not asked" + how + on);
    }
  }
}

void OpenAddsMenuAndVersionCommandToBothBars(const AddinEntries &addin, const StandinApi &host,
                                             ScenarioReport &report) {
  // Starts from bars without the menu, which the reset before the scenario provides.
  addin.open();
  // The record shows I:0 where the menu itself is tested and the command's text where the command
  // is tested. Both menu tests come before the command test, and bar 3 gets no command test of its
  // own.
  report.ExpectText(Calls(host, xlfGetBar),
                    "182|R|I:1|S:ZELK|I:0\n182|R|I:3|S:ZELK|I:0\n"
                    "182|R|I:1|S:ZELK|S:" + std::string(kVersionCommand) + "\n",
                    "menu tested on bars 1 and 3, command on bar 1");
  report.ExpectText(Calls(host, xlfAddMenu),
                    "152|-|N:1|" + MenuTable() + "|S:Help\n152|-|N:3|" + MenuTable() + "|S:Help\n",
                    "menu added in front of Help on bars 1 and 3");
  // The single test on bar 1 decides for both bars: the command is missing there, so it is added
  // to bar 1 and bar 3 alike.
  report.ExpectText(Calls(host, xlfAddCommand),
                    "153|-|N:1|S:ZELK|" + VersionRow() + "\n153|-|N:3|S:ZELK|" + VersionRow() +
                        "\n",
                    "version command added on bars 1 and 3");
  for (int bar : {1, 3}) {
    const std::string on = " on bar " + std::to_string(bar);
    report.Expect(host.menu_count(bar, kMenu) == 1, "one menu" + on);
    report.Expect(host.command_count(bar, kMenu, kVersionCommand) == 1,
                  "one version command" + on);
    // This command comes from the menu table and not from xlfAddCommand, so finding it shows that
    // the host took in the rows below the first one.
    report.Expect(host.command_count(bar, kMenu, "E-mail     : see the README") == 1,
                  "contact lines" + on);
  }
}

void OpeningTwiceAddsNoSecondMenu(const AddinEntries &addin, const StandinApi &host,
                                  ScenarioReport &report) {
  // The second open runs only if the first one returned 1. If the first fails, the counts below
  // fail as well, because they expect the calls of two opens.
  report.Expect(addin.open() == 1 && addin.open() == 1, "both opens return 1");
  for (int bar : {1, 3}) {
    const std::string on = " on bar " + std::to_string(bar);
    report.Expect(host.menu_count(bar, kMenu) == 1, "one menu" + on);
    report.Expect(host.command_count(bar, kMenu, kVersionCommand) == 1,
                  "one version command" + on);
  }
  // Each open registers 11 rows and 11 aliases, so two opens make 44 calls. Adding both interfaces
  // together keeps the check independent of which of them the host's version selects.
  report.Expect(CountCalls(host, xlfRegister) + CountCalls12(host, xlfRegister) ==
                    2 * kRegisteredNames,
                "registered again");
  // The two calls of each kind are those of the first open, one for bar 1 and one for bar 3. The
  // second open finds menu and command present and makes neither call.
  report.Expect(CountCalls(host, xlfAddMenu) == 2 && CountCalls(host, xlfAddCommand) == 2,
                "the second open adds nothing");
  report.Expect(host.outstanding() == 0, "every value the host returned is released");
}

void VersionCommandIsTestedOnBarOneOnly(const AddinEntries &addin, const StandinApi &host,
                                        ScenarioReport &report) {
  // Menus kept on both bars, the command on bar 1 alone: nothing is added,
  // so bar 3 stays without it.
  host.add_menu(1, kMenu);
  // The command goes onto an existing menu, so the menu on bar 1 has to be put there first.
  host.add_command(1, kMenu, kVersionCommand);
  host.add_menu(3, kMenu);
  addin.open();
  report.Expect(CountCalls(host, xlfAddMenu) == 0, "no menu added");
  report.Expect(CountCalls(host, xlfAddCommand) == 0, "no command added");
  report.Expect(host.command_count(3, kMenu, kVersionCommand) == 0,
                "bar 3 still without the command");
}

void MenuIsAddedOnlyWhereMissing(const AddinEntries &addin, const StandinApi &host,
                                 ScenarioReport &report) {
  // Bar 1 starts with a bare menu that lacks the version command. The open must leave that menu
  // alone, add the whole table to bar 3, and still add the command to both bars.
  host.add_menu(1, kMenu);
  addin.open();
  report.ExpectText(Calls(host, xlfAddMenu), "152|-|N:3|" + MenuTable() + "|S:Help\n",
                    "menu added on bar 3 only");
  for (int bar : {1, 3}) {
    const std::string on = " on bar " + std::to_string(bar);
    report.Expect(host.menu_count(bar, kMenu) == 1, "one menu" + on);
    report.Expect(host.command_count(bar, kMenu, kVersionCommand) == 1,
                  "one version command" + on);
  }
}

void RegisterOnDemandMatchesWholeNamesInAnyCase(const AddinEntries &addin, const StandinApi &host,
                                                ScenarioReport &report) {
  struct Case {
    const char *name;
    int row;  // -1: no row matches
  };
  // The matching names vary only in case. The others come close to row 5 without being equal to
  // it: one character short, one too many, a trailing space. The empty text must not match as a
  // prefix of something, and KVB_GETVERSION has no row either.
  const Case cases[] = {
      {"kvb_yc_cf", 5},         {"KVB_YC_CF", 5},        {"Kvb_Yc_Omnivar2", 6},
      {"kvb_eq_bond_yield", 10}, {"KVB_YC_STRAIGHT", 0}, {"KVB_YC_C", -1},
      {"KVB_YC_CFX", -1},       {"KVB_YC_CF ", -1},      {"", -1},
      {"KVB_GETVERSION", -1},
  };
  // Version 11 goes through the older interface and 16 through the newer one, so each name is
  // tried on both paths.
  for (int version : {11, 16})
  for (const Case &c : cases) {
    host.reset();
    host.set_version(version);
    char storage[64];
    XLOPER name = StringArgument(c.name, storage);
    const std::string what =
        std::string("name \"") + c.name + "\", host version " + std::to_string(version) + ": ";
    XLOPER *answer = addin.register_name(&name);
    // An unknown name has to be turned away before the module name is requested, so the record
    // stays completely empty. E:15 is how Describe shows #VALUE!.
    if (c.row < 0) {
      report.ExpectText(Describe(answer), "E:15", what + "#VALUE!");
      report.Expect(host.call_count() == 0, what + "the host is not asked");
      continue;
    }
    report.ExpectText(Describe(answer), "N", what + "the host's registration id");
    // Here the answer is asked for on either interface, because the registration id is what
    // register_name hands back. Opening on an old host, by contrast, records "-" for the same
    // rows. The comparison covers the whole record of registrations, so a second registration
    // would fail it.
    report.ExpectText(Registrations(host),
                      RegistrationCall(c.row, 7, true, TakesThreadSafe(version)) + "\n",
                      what + "registered with the first seven texts");
    report.Expect(host.outstanding() == 0, what + "module name released");
  }
  // Not a string at all.
  host.reset();
  // Values that are not strings, and a null pointer, must give #VALUE! as well instead of being
  // read as text.
  XLOPER number{};
  number.value.number = 1;
  number.kind = xltypeNum;
  report.ExpectText(Describe(addin.register_name(&number)), "E:15", "a number: #VALUE!");
  report.ExpectText(Describe(addin.register_name(nullptr)), "E:15", "no value: #VALUE!");
}

void ManagerInfoGivesTheTitleForOneOnly(const AddinEntries &addin, const StandinApi &host,
                                        ScenarioReport &report) {
  (void)host;
  const std::string title = std::string("S:") + kTitle;
  struct Case {
    const char *what;
    XLOPER action;
    const char *text;  // for string actions
    bool title;
  };
  auto number = [](double x) {
    XLOPER v{};
    v.value.number = x;
    v.kind = xltypeNum;
    return v;
  };
  XLOPER one_int{};
  one_int.value.integer = 1;
  one_int.kind = xltypeInt;
  const Case cases[] = {
      {"number 1", number(1), nullptr, true},   {"number 0", number(0), nullptr, false},
      {"number 2", number(2), nullptr, false},  {"integer 1", one_int, nullptr, true},
      {"text 1", XLOPER{}, "1", true},          {"text abc after 1", XLOPER{}, "abc", false},
      {"number 1 again", number(1), nullptr, true}, {"huge number", number(1e300), nullptr, false},
  };
  for (const Case &c : cases) {
    char storage[16];
    // A case with a text ignores its empty action and builds the value here, because it points
    // into storage and cannot be prepared in the table.
    XLOPER action = c.text ? StringArgument(c.text, storage) : c.action;
    report.ExpectText(Describe(addin.manager_info(&action)), c.title ? title : "E:15", c.what);
  }
  report.ExpectText(Describe(addin.manager_info(nullptr)), "E:15", "no value");
}

void AddAndRemoveShowTheirMessages(const AddinEntries &addin, const StandinApi &host,
                                   ScenarioReport &report) {
  report.Expect(addin.add() == 1, "xlAutoAdd returns 1");
  report.Expect(addin.remove() == 1, "xlAutoRemove returns 1");
  // 32886 is the number of xlcAlert as recorded, and the final I:2 selects the information style
  // of alert. Since the record keeps call order, the welcome has to come before the farewell.
  report.ExpectText(Calls(host, xlcAlert),
                    "32886|-|S:Zelkora (ZELK)\n         Thank you for using our software \n"
                    "        BELVANE - Omnivar Yield Add-in|I:2\n"
                    "32886|-|S:Thank you for using BELVANE - Omnivar Yield Add-in|I:2\n",
                    "welcome and farewell as information alerts");
  // The count covers calls of any function, so this holds only if the host was reset before the
  // scenario.
  report.Expect(host.call_count() == 2, "nothing else asked of the host");
}

void CloseDeletesTheNamesAndKeepsTheMenu(const AddinEntries &addin, const StandinApi &host,
                                         ScenarioReport &report) {
  // Opening first gives the close something to delete: 22 names and the menus on both bars.
  addin.open();
  report.Expect(addin.close() == 1, "xlAutoClose returns 1");
  std::string wanted;
  // A record line for 88, xlfSetName, that ends after the name has one argument, which the host
  // takes as a deletion. The rows are expected first and then the aliases, the same order as on
  // open.
  for (int row = 0; row < kRegistrationRows; ++row)
    wanted += std::string("88|-|S:") + RegistrationText(row, RC_FUNCTION_TEXT) + "\n";
  for (int row = 0; row < kRegistrationRows; ++row)
    wanted += std::string("88|-|S:") + AliasText(row, RC_FUNCTION_TEXT) + "\n";
  report.ExpectText(Calls(host, xlfSetName), wanted, "each name and alias deleted with no value");
  report.Expect(host.name_count() == 0, "no names left");
  for (int bar : {1, 3})
    report.Expect(host.menu_count(bar, kMenu) == 1 &&
                      host.command_count(bar, kMenu, kVersionCommand) == 1,
                  "menu and command stay on bar " + std::to_string(bar));
}

void RefusedThreadSafeRowKeepsTheOlderRegistration(const AddinEntries &addin,
                                                  const StandinApi &host, ScenarioReport &report) {
  // A new host that does not take one row marked thread-safe: that row is
  // registered the older way, unmarked, on open and on demand alike.
  const int refused = 5;  // KVB_YC_CF
  for (bool on_demand : {false, true}) {
    host.reset();
    // The reset also forgets refusals, so the refusal has to be set after it in each round. The
    // version is back at 16 by then, which is what makes the add-in try the newer interface at
    // all.
    host.refuse_newer(RegistrationText(refused, RC_PROCEDURE));
    const std::string how = on_demand ? " on demand" : " on open";
    if (on_demand) {
      char storage[64];
      XLOPER name = StringArgument(RegistrationText(refused, RC_PROCEDURE), storage);
      report.ExpectText(Describe(addin.register_name(&name)), "N",
                        "the older registration's id" + how);
      // Only the older interface's calls are compared here. The refused attempt is recorded with
      // "12:" in front and does not appear among them.
      report.ExpectText(Calls(host, xlfRegister), RegistrationCall(refused, 7, true) + "\n",
                        "registered again the older way" + how);
    } else {
      addin.open();
      // The alias falls back along with its row, so two older calls are expected. They ask for no
      // answer on open, while the on-demand call above does.
      report.ExpectText(Calls(host, xlfRegister),
                        RegistrationCall(refused, kRegistrationColumns, false) + "\n" +
                            RegistrationCall(refused, kRegistrationColumns, false, false, true) + "\n",
                        "only the refused row and its alias registered the older way" + how);
      // Refused attempts are recorded too, so the count stays at 22. With the two older calls that
      // makes 24 registration calls for 22 names.
      report.Expect(CountCalls12(host, xlfRegister) == kRegisteredNames,
                    "every row and alias tried the newer way first" + how);
      report.Expect(host.name_count() == kRegisteredNames, "eleven names and eleven aliases defined" + how);
      // The comparison gives a bool that is compared with the host's 1 or 0: row 5 must give 0 and
      // the other rows 1.
      for (int row = 0; row < kRegistrationRows; ++row)
        report.Expect(host.is_thread_safe(RegistrationText(row, RC_PROCEDURE)) == (row != refused),
                      std::string(RegistrationText(row, RC_PROCEDURE)) + how);
    }
    report.Expect(host.is_thread_safe(RegistrationText(refused, RC_PROCEDURE)) == 0,
                  "the refused row is not thread-safe" + how);
    report.Expect(host.outstanding() == 0, "every value the host returned is released" + how);
  }
}

}  // namespace

// A failure is noted and the scenario goes on, so one run can report several. Nothing is thrown or
// asserted here, which keeps the scenarios independent of a test framework.
void ScenarioReport::Expect(bool ok, const std::string &what) {
  if (!ok) failures.push_back(what);
}

// Puts both texts on lines of their own, one under the other, so that a difference in a long
// record line can be found by eye.
void ScenarioReport::ExpectText(const std::string &got, const std::string &wanted,
                                const std::string &what) {
  if (got != wanted) failures.push_back(what + "\n  got:    " + got + "\n  wanted: " + wanted);
}

// A const object at namespace scope is normally local to its file. The extern declarations in the
// included header are what let the drivers link to this table and its count. A new scenario needs
// an entry here to be run.
const LifecycleScenario kLifecycleScenarios[] = {
    {"OpenRegistersEveryRowWithAllTexts", OpenRegistersEveryRowWithAllTexts},
    {"ThreadSafeMarkerOnlyWhereTheHostTakesIt", ThreadSafeMarkerOnlyWhereTheHostTakesIt},
    {"RefusedThreadSafeRowKeepsTheOlderRegistration", RefusedThreadSafeRowKeepsTheOlderRegistration},
    {"OpenAddsMenuAndVersionCommandToBothBars", OpenAddsMenuAndVersionCommandToBothBars},
    {"OpeningTwiceAddsNoSecondMenu", OpeningTwiceAddsNoSecondMenu},
    {"VersionCommandIsTestedOnBarOneOnly", VersionCommandIsTestedOnBarOneOnly},
    {"MenuIsAddedOnlyWhereMissing", MenuIsAddedOnlyWhereMissing},
    {"RegisterOnDemandMatchesWholeNamesInAnyCase", RegisterOnDemandMatchesWholeNamesInAnyCase},
    {"ManagerInfoGivesTheTitleForOneOnly", ManagerInfoGivesTheTitleForOneOnly},
    {"AddAndRemoveShowTheirMessages", AddAndRemoveShowTheirMessages},
    {"CloseDeletesTheNamesAndKeepsTheMenu", CloseDeletesTheNamesAndKeepsTheMenu},
};
// Computed from the table, so adding an entry needs no change here.
const int kLifecycleScenarioCount = sizeof kLifecycleScenarios / sizeof kLifecycleScenarios[0];

// Takes no StandinApi, as there is no record to read, and so judges by return values alone. It
// does not fit the signature of the table's entries and has to be called separately.
void RunWithoutHost(const AddinEntries &addin, ScenarioReport &report) {
  report.Expect(addin.open() == 1, "xlAutoOpen returns 1");
  // Opening again shows that a first open without a host leaves nothing behind that upsets the
  // next one.
  report.Expect(addin.open() == 1, "xlAutoOpen again returns 1");
  char storage[16];
  XLOPER name = StringArgument("KVB_YC_CF", storage);
  // KVB_YC_CF does have a row, so #VALUE! here comes from the absent host and not from an unknown
  // name.
  report.ExpectText(Describe(addin.register_name(&name)), "E:15", "registration: #VALUE!");
  XLOPER one{};
  one.value.number = 1;
  one.kind = xltypeNum;
  // With a host the same action, the number 1, gives the add-in's title.
  report.ExpectText(Describe(addin.manager_info(&one)), "E:15",
                    "add-in manager: #VALUE!, nothing to convert the action");
  report.Expect(addin.add() == 1, "xlAutoAdd returns 1");
  report.Expect(addin.remove() == 1, "xlAutoRemove returns 1");
  report.Expect(addin.close() == 1, "xlAutoClose returns 1");
}

// The stand-in host: an Excel4v entry point, and MdCallBack12 for the newer
// interface, that record every call made to them and answer as the
// spreadsheet host would for the calls the add-in makes, plus functions for
// tests to read what it recorded, to arrange its menu bars and its version,
// and to recalculate the corpus of worksheet calls on threads of its own.
//
// Built as libxlcall32.so natively and as xlcall32.dll for Windows, so that
// the add-in finds it under the host library's name.
#pragma once

#include "host/host_value.h"

#if defined(_WIN32)
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __attribute__((visibility("default")))
#endif

extern "C" {

// The host entry. Answers:
//   xlGetName      the module name "C:\addins\belvane.xll", to be released with xlFree
//   xlfRegister    a registration id (a number); the function text becomes a name
//   xlfSetName     with one argument, deletes that name
//   xlfGetBar      a number when the menu (command 0) or the command exists on
//                  the bar, #N/A otherwise
//   xlfAddMenu     adds the table's menu to the bar, even if it is there already
//   xlfAddCommand  adds the row's command to the named menu, #VALUE! without it
//   xlFree         releases strings this host handed out
//   xlcAlert       records the message only
//   xlCoerce       numbers, integers and numeric texts to xltypeInt (truncated)
//                  or xltypeNum; xlretFailed, result untouched, otherwise
//   xlfGetWorkspace with 2: the host's version as text ("16.0"), to be released with xlFree
// Unknown function numbers give xlretInvXlfn. The older interface has no
// thread-safe marker: a type text with "$" is refused with #VALUE!.
STANDIN_API int BELVANE_CALL Excel4v(int function, XLOPER *result, int count,
                                     XLOPER **arguments);

// The newer interface's entry, exported under the name the host program
// exports it by. Answers xlGetName, xlFree and xlfRegister as above, with
// the wider records; a type text ending in "$" registers the function as
// thread-safe. Before version 12 every call fails with xlretFailed.
STANDIN_API int BELVANE_CALL MdCallBack12(int function, int count, XLOPER12 **arguments,
                                          XLOPER12 *result);

// Forgets every recorded call, menu, command, name, registration, refusal
// and outstanding value, and makes the host version 16 again.
STANDIN_API void StandinReset(void);

// The host version that xlfGetWorkspace reports and that decides whether
// the newer interface answers (12 and later).
STANDIN_API void StandinSetVersion(int major);

// From now on the newer interface answers #VALUE! to a registration of
// `procedure`, as a host that does not take it would; until the next reset.
STANDIN_API void StandinRefuseNewerRegistration(const char *procedure);

// 1 when `procedure` was registered through the newer interface with the
// thread-safe marker, 0 otherwise (also when not registered at all).
STANDIN_API int StandinIsThreadSafe(const char *procedure);

// Finds an exported procedure of the add-in by name, as the host finds the
// procedures it registered; null when there is none.
typedef void (*StandinProcedure)(void);
typedef StandinProcedure (*StandinResolver)(const char *procedure);
// Receives one result line of the recalculation (as FormatResult writes it).
typedef void (*StandinDelivery)(int index, const char *line, void *context);

// Recalculates the corpus of worksheet calls as a host with `threads`
// calculation threads does: the calls of functions registered thread-safe
// are shared among those threads, every other call runs on the calling
// thread (the host's main thread) meanwhile. Delivers every result in call
// order on the calling thread and returns how many calls ran on the
// calculation threads; -1 for a negative count or a missing callback.
STANDIN_API int StandinRecalculate(int threads, StandinResolver resolve, StandinDelivery deliver,
                                   void *context);

// Calls recorded since the last reset, and one of them as a text:
// "<function>|<R if an answer was asked for, else ->|<argument>|...", where an
// argument is "N:<number>", "I:<integer>", "E:<error>", "S:<text>" or
// "M<rows>x<columns>{<cell>,<cell>,...}". Null outside the range.
STANDIN_API int StandinCallCount(void);
STANDIN_API const char *StandinCall(int index);

// How many menus named `menu` bar `bar` holds, and how many commands named
// `command` its first such menu holds.
STANDIN_API int StandinMenuCount(int bar, const char *menu);
STANDIN_API int StandinCommandCount(int bar, const char *menu, const char *command);

// Puts a menu, or a command on an existing menu, on a bar directly, as a
// host that kept them from an earlier session would have them.
STANDIN_API void StandinAddMenu(int bar, const char *menu);
STANDIN_API void StandinAddCommand(int bar, const char *menu, const char *command);

// Names defined by registration and not deleted since.
STANDIN_API int StandinNameCount(void);
STANDIN_API int StandinHasName(const char *name);

// Values this host handed out and nobody has released with xlFree.
STANDIN_API int StandinOutstanding(void);

}  // extern "C"

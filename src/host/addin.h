// The add-in entry points the host calls over the add-in's life, and the
// texts of the menu and messages they show.
//
// Every entry point uses the platform's standard calling convention and
// returns at once; none reports failure, because a missing or refusing host
// makes each step a no-op. Records returned by pointer are static and valid
// until the next call of the same entry point. The host calls all of them on
// its main thread, one at a time.
#pragma once

#include "host/host_value.h"

extern "C" {

// Registers the eleven worksheet functions with their help texts and adds
// the "ZELK" menu to menu bars 1 and 3 and its version command, each only
// where it is missing. A host of version 12 or later (as xlfGetWorkspace
// reports it) registers the functions through its newer interface with the
// thread-safe marker "$", so that it may call them on all its calculation
// threads; an older host, or a row the newer interface refuses, gets the
// older registration without it. Returns 1.
int BELVANE_CALL xlAutoOpen(void);

// Deletes the eleven names that registration defined; the menu stays.
// Returns 1.
int BELVANE_CALL xlAutoClose(void);

// Registers the one function whose procedure name equals `name` (a string
// value) ignoring the case of A to Z, without help texts, thread-safe where
// the host allows it as for xlAutoOpen. Returns the host's registration
// answer, or a #VALUE! error when no name matches.
XLOPER *BELVANE_CALL xlAutoRegister(XLOPER *name);

// Shows the welcome message. Returns 1.
int BELVANE_CALL xlAutoAdd(void);

// Shows the farewell message. Returns 1.
int BELVANE_CALL xlAutoRemove(void);

// For action 1 (any value the host converts to the integer 1) the add-in's
// title as a string; #VALUE! for anything else.
XLOPER *BELVANE_CALL xlAddInManagerInfo(XLOPER *action);

}  // extern "C"

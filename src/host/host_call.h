// HostCall: the one way this library asks its host for anything.
//
// Called from the add-in entry points only, on the host's main thread; the
// worksheet functions never call the host, so nothing here runs on the
// host's calculation threads.
#pragma once

#include "host/host_value.h"

// Calls host function `function` with `count` argument records (the
// pointers follow `count`), the answer going into `result` unless it is null.
// Returns the host's result code; xlretFailed (32) when the host library or
// its entry point is missing. A count outside 0..30 gives xlretInvCount and a
// null argument pointer xlretInvXloper, and in both cases the host is not
// called. The temporary pool is emptied on every path.
int HostCall(int function, XLOPER *result, int count, ...);

// The same with the arguments as an array of `count` pointers.
int HostCallList(int function, XLOPER *result, int count, XLOPER **arguments);

// The same request through the host's newer interface, with its wider
// records; xlretFailed when the host has none. The temporary pool is not
// used: callers keep the wider records themselves.
int HostCall12List(int function, XLOPER12 *result, int count, XLOPER12 **arguments);

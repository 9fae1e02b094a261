// The temporary value pool: short-lived argument records for one host call,
// and counted strings made in place from placeholder-prefixed texts.
//
// The pool is module-level storage with a cursor. Callers build every
// argument of one host call, hand them to HostCall, and HostCall empties the
// pool when the host has answered; nothing is ever freed one by one.
//
// Only the add-in entry points use it, and the host calls those on its main
// thread, one at a time, so it needs no lock. The worksheet functions, which
// a host may call on any of its calculation threads, never use it: they make
// no host calls at all. (From such a thread the host would allow only a few
// calls, such as xlFree and xlCoerce, and none that this library makes.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_value.h"

// Room for 64 records between two host calls: 1024 bytes on 32-bit
// platforms, 1536 on 64-bit ones.
inline constexpr int kTempPoolRecords = 64;
inline constexpr int kTempPoolBytes = kTempPoolRecords * static_cast<int>(sizeof(XLOPER));

// The next `bytes` bytes of the pool, or null (cursor unchanged) when they do
// not fit or `bytes` is negative. The cursor then moves on by `bytes`, and by
// one more if that leaves it odd.
void *TempReserve(int bytes);

// Empties the pool; every pointer it handed out becomes invalid.
void TempReset();

// The cursor: bytes of the pool in use.
int TempUsed();

// Writes the length of the text after the placeholder byte (at most 255
// characters are counted) into the placeholder itself and returns `text`,
// now a counted string. Repeating it rewrites the same length. Null for null.
char *CountedStringInPlace(char *text);

// New pool records, or null when the pool is full. Each starts on a record
// boundary even after an odd TempReserve, so that its double is aligned.
XLOPER *TempNumber(double x);
// `text` is a placeholder-prefixed text (see CountedStringInPlace); null for
// a null text.
XLOPER *TempString(char *text);
XLOPER *TempInteger(int16_t i);

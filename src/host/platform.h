// The few operating-system services the host layer needs, behind one seam:
// reaching the host's entry point, movable memory blocks, text length and
// text formatting. Windows provides them itself; on Linux a small layer of
// our own stands in, reaching the host through libxlcall32.so.
#pragma once

#include <cstddef>

#include "host/host_value.h"

// Loads the host library (xlcall32.dll on Windows, libxlcall32.so elsewhere)
// and looks up "Excel4v" in it. Null when either step fails. The library is
// never released, so a returned entry stays valid.
HostEntry PlatformHostEntry();

// The newer interface's entry point, "MdCallBack12": exported by the host
// program itself on Windows (the host library is searched after it, which is
// where a stand-in host provides it), by libxlcall32.so elsewhere. Null when
// the host has no newer interface.
HostEntry12 PlatformHostEntry12();

// A movable memory block of `bytes` bytes: the handle, or null when the
// system refuses.
using BlockHandle = void *;
BlockHandle PlatformBlockAlloc(std::size_t bytes);

// The block's address while it is locked, or null when it cannot be locked.
void *PlatformBlockLock(BlockHandle block);
void PlatformBlockUnlock(BlockHandle block);
// Releases the block; a null handle is ignored.
void PlatformBlockFree(BlockHandle block);

// Characters before the terminating NUL; 0 for a null text.
int PlatformStringLength(const char *text);

// Formats into `out` (room for `size` bytes, terminator included) with the
// system's formatter; the result is cut to fit and always terminated when
// size is at least 1. Returns the characters written.
int PlatformFormat(char *out, std::size_t size, const char *format, ...);

#if !defined(_WIN32)
// Test control of the Linux layer: which block step refuses from now on, so
// that the callers' handling of a missing block can be exercised.
enum PlatformBlockFailure : int {
  PBF_NONE = 0,
  PBF_ALLOC = 1,  // PlatformBlockAlloc returns null
  PBF_LOCK = 2,   // PlatformBlockLock returns null
};
void PlatformSetBlockFailure(PlatformBlockFailure failure);

// Blocks allocated and not yet freed.
int PlatformBlocksOutstanding();
#endif

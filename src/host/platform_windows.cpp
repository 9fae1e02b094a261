// The Windows services of the host layer: LoadLibraryA and GetProcAddress for
// the host, GlobalAlloc blocks, lstrlenA and wsprintfA.
#if defined(_WIN32)

#include <windows.h>

#include <cstdarg>
#include <cstring>

#include "host/platform.h"

HostEntry PlatformHostEntry() {
  HMODULE library = LoadLibraryA("xlcall32.dll");
  if (library == nullptr) return nullptr;
  FARPROC symbol = GetProcAddress(library, "Excel4v");
  if (symbol == nullptr) return nullptr;
  // Through the generic function type, which the compiler accepts as a
  // deliberate conversion between unrelated function types.
  return reinterpret_cast<HostEntry>(reinterpret_cast<void (*)(void)>(symbol));
}

HostEntry12 PlatformHostEntry12() {
  FARPROC symbol = nullptr;
  if (HMODULE host = GetModuleHandleA(nullptr)) symbol = GetProcAddress(host, "MdCallBack12");
  if (symbol == nullptr) {
    if (HMODULE library = LoadLibraryA("xlcall32.dll"))
      symbol = GetProcAddress(library, "MdCallBack12");
  }
  if (symbol == nullptr) return nullptr;
  return reinterpret_cast<HostEntry12>(reinterpret_cast<void (*)(void)>(symbol));
}

BlockHandle PlatformBlockAlloc(std::size_t bytes) {
  return GlobalAlloc(GMEM_MOVEABLE, bytes == 0 ? 1 : bytes);
}

void *PlatformBlockLock(BlockHandle block) {
  return block ? GlobalLock(static_cast<HGLOBAL>(block)) : nullptr;
}

void PlatformBlockUnlock(BlockHandle block) {
  if (block) GlobalUnlock(static_cast<HGLOBAL>(block));
}

void PlatformBlockFree(BlockHandle block) {
  if (block) GlobalFree(static_cast<HGLOBAL>(block));
}

int PlatformStringLength(const char *text) { return text ? lstrlenA(text) : 0; }

int PlatformFormat(char *out, std::size_t size, const char *format, ...) {
  if (out == nullptr || size == 0) return 0;
  // wvsprintfA takes no buffer size but never writes more than 1024 bytes,
  // so it writes into a buffer of that size and the result is cut to fit.
  char full[1025];
  va_list args;
  va_start(args, format);
  int written = wvsprintfA(full, format, args);
  va_end(args);
  if (written < 0) written = 0;
  if (static_cast<std::size_t>(written) >= size) written = static_cast<int>(size - 1);
  std::memcpy(out, full, static_cast<std::size_t>(written));
  out[written] = '\0';
  return written;
}

#endif

// The Linux layer in the platform's place: the host through dlopen and dlsym,
// movable blocks on the heap, the C library's string functions.
#if !defined(_WIN32)

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/platform.h"

namespace {

PlatformBlockFailure g_block_failure = PBF_NONE;
int g_blocks_outstanding = 0;

}  // namespace

// Looks up one entry of the host library. Opened on every call as the host
// library is on Windows; the extra references only raise a count and the
// library is never unloaded.
namespace {

template <typename Entry>
Entry HostSymbol(const char *name) {
  void *library = dlopen("libxlcall32.so", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  void *symbol = dlsym(library, name);
  Entry entry = nullptr;
  static_assert(sizeof entry == sizeof symbol);
  std::memcpy(&entry, &symbol, sizeof entry);
  return entry;
}

}  // namespace

HostEntry PlatformHostEntry() { return HostSymbol<HostEntry>("Excel4v"); }

HostEntry12 PlatformHostEntry12() { return HostSymbol<HostEntry12>("MdCallBack12"); }

BlockHandle PlatformBlockAlloc(std::size_t bytes) {
  if (g_block_failure == PBF_ALLOC) return nullptr;
  void *block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++g_blocks_outstanding;
  return block;
}

void *PlatformBlockLock(BlockHandle block) {
  if (g_block_failure == PBF_LOCK) return nullptr;
  return block;
}

void PlatformBlockUnlock(BlockHandle) {}

void PlatformBlockFree(BlockHandle block) {
  if (block == nullptr) return;
  std::free(block);
  --g_blocks_outstanding;
}

int PlatformStringLength(const char *text) {
  if (text == nullptr) return 0;
  return static_cast<int>(std::strlen(text));
}

int PlatformFormat(char *out, std::size_t size, const char *format, ...) {
  if (out == nullptr || size == 0) return 0;
  va_list args;
  va_start(args, format);
  const int wanted = std::vsnprintf(out, size, format, args);
  va_end(args);
  if (wanted < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(wanted) < size ? wanted : static_cast<int>(size - 1);
}

void PlatformSetBlockFailure(PlatformBlockFailure failure) { g_block_failure = failure; }

int PlatformBlocksOutstanding() { return g_blocks_outstanding; }

#endif

// The temporary value pool and the in-place counted strings.
#include "host/temp_pool.h"

#include <new>

#include "host/platform.h"

namespace {

alignas(XLOPER) unsigned char g_pool[kTempPoolBytes];
int g_cursor = 0;

// Reserves one record at the next record boundary. TempReserve only keeps
// offsets even; a record built after an odd-sized reservation would
// otherwise hold a misaligned double.
XLOPER *ReserveRecord() {
  constexpr int align = static_cast<int>(alignof(XLOPER));
  const int padding = (align - g_cursor % align) % align;
  if (g_cursor + padding + static_cast<int>(sizeof(XLOPER)) > kTempPoolBytes) return nullptr;
  g_cursor += padding;
  void *slot = TempReserve(static_cast<int>(sizeof(XLOPER)));
  return slot ? new (slot) XLOPER{} : nullptr;
}

}  // namespace

void *TempReserve(int bytes) {
  // Compared as a difference so that no outside count can overflow the sum.
  if (bytes < 0 || bytes > kTempPoolBytes - g_cursor) return nullptr;
  void *start = g_pool + g_cursor;
  g_cursor += bytes;
  if (g_cursor % 2 != 0) ++g_cursor;
  return start;
}

void TempReset() { g_cursor = 0; }

int TempUsed() { return g_cursor; }

char *CountedStringInPlace(char *text) {
  if (text == nullptr) return nullptr;
  int length = PlatformStringLength(text + 1);
  // The length byte cannot say more; the host reads no further than it says.
  if (length > 255) length = 255;
  text[0] = static_cast<char>(static_cast<unsigned char>(length));
  return text;
}

XLOPER *TempNumber(double x) {
  XLOPER *v = ReserveRecord();
  if (v == nullptr) return nullptr;
  v->value.number = x;
  v->kind = xltypeNum;
  return v;
}

XLOPER *TempString(char *text) {
  if (text == nullptr) return nullptr;
  XLOPER *v = ReserveRecord();
  if (v == nullptr) return nullptr;
  v->value.text = CountedStringInPlace(text);
  v->kind = xltypeStr;
  return v;
}

XLOPER *TempInteger(int16_t i) {
  XLOPER *v = ReserveRecord();
  if (v == nullptr) return nullptr;
  v->value.integer = i;
  v->kind = xltypeInt;
  return v;
}

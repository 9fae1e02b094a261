// The host's value record and the numbers that go with it: value kinds,
// error codes, host result codes and the host function numbers this library
// calls.
//
// The layout is the host's, not ours to choose: an 8-byte value part (16 on
// 64-bit Windows, where an array reference holds an 8-byte pointer and two
// counts) followed by a 16-bit kind word. The record is 16 bytes on 32-bit
// platforms and 24 bytes on 64-bit ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "belvane/belvane.h"

struct XLOPER;

// An array value: rows x columns records stored row by row.
struct XLOPERArray {
  XLOPER *records;
  uint16_t rows;
  uint16_t columns;
};

// The 8-byte alignment matches the host compiler's layout on 32-bit Windows,
// where the kind word sits at offset 8 behind the double.
struct alignas(8) XLOPER {
  union {
    double number;      // xltypeNum
    char *text;         // xltypeStr: counted string, the length byte first
    int16_t error;      // xltypeErr
    int16_t integer;    // xltypeInt
    XLOPERArray array;  // xltypeMulti
  } value;
  uint16_t kind;
};

static_assert(sizeof(void *) == 8 ? sizeof(XLOPER) == 24 : sizeof(XLOPER) == 16,
              "the host record is 16 bytes on 32-bit platforms, 24 on 64-bit ones");
static_assert(offsetof(XLOPER, kind) == (sizeof(void *) == 8 ? 16 : 8),
              "the kind word follows the value part");

// Worksheet ranges arrive, and range results leave, as FpArray records whose
// numbers start 8 bytes after the counts on every platform.
static_assert(offsetof(FpArray, array) == 8, "the host's array numbers follow 8 bytes in");

// Value kinds.
inline constexpr uint16_t xltypeNum = 1;
inline constexpr uint16_t xltypeStr = 2;
inline constexpr uint16_t xltypeErr = 16;
inline constexpr uint16_t xltypeMulti = 64;
inline constexpr uint16_t xltypeInt = 2048;

// Error codes of xltypeErr values.
inline constexpr int16_t xlerrValue = 15;
inline constexpr int16_t xlerrNA = 42;

// Host result codes.
inline constexpr int xlretSuccess = 0;
inline constexpr int xlretInvXlfn = 2;     // unknown function number
inline constexpr int xlretInvCount = 4;    // wrong number of arguments
inline constexpr int xlretInvXloper = 8;   // an argument record is missing or malformed
inline constexpr int xlretFailed = 32;     // the call could not be made or did not succeed

// ---- The host's newer interface (its version 12 and later) ----
//
// The same calls with wider records: a 32-bit kind, 32-bit integers and
// error codes, texts of 16-bit characters counted by their first character.
// This library uses it only to register its worksheet functions as safe for
// recalculation on several threads, which the older interface cannot say.

struct XLOPER12;

struct XLOPER12Array {
  XLOPER12 *records;
  int32_t rows;
  int32_t columns;
};

// 32 bytes on 32- and 64-bit platforms alike: the value part is as large as
// its largest kind, a sheet reference (a 16-bit count and four 32-bit
// bounds), padded to the double's alignment, and the kind follows at 24.
struct alignas(8) XLOPER12 {
  union {
    double number;      // xltypeNum
    char16_t *text;     // xltypeStr: the length first, then the characters
    int32_t error;      // xltypeErr
    int32_t integer;    // xltypeInt
    XLOPER12Array array;
    unsigned char reference[20];
  } value;
  uint32_t kind;
};

static_assert(sizeof(XLOPER12) == 32, "the newer host record is 32 bytes");
static_assert(offsetof(XLOPER12, kind) == 24, "its kind follows a 24-byte value part");

// The newer interface's entry point as the host exports it: function
// number, argument count, argument records, then the answer record.
using HostEntry12 = int(BELVANE_CALL *)(int function, int count, XLOPER12 **arguments,
                                        XLOPER12 *result);

// The first host version that has the newer interface and accepts the
// thread-safe marker "$" at the end of a type text.
inline constexpr int kHostVersionThreadSafe = 12;

// Host function numbers.
inline constexpr int xlFree = 16384;       // 0x4000: release values the host returned
inline constexpr int xlCoerce = 16386;     // 0x4002: convert a value to another kind
inline constexpr int xlGetName = 16393;    // 0x4009: full file name of this library
inline constexpr int xlfSetName = 88;      // define or (with no value) delete a name
inline constexpr int xlfRegister = 149;    // register one worksheet function
inline constexpr int xlfAddMenu = 152;     // add a menu to a menu bar
inline constexpr int xlfAddCommand = 153;  // add a command to a menu
inline constexpr int xlfGetBar = 182;      // does a menu or command exist on a bar
inline constexpr int xlfGetWorkspace = 186;  // about the host; with 2, its version as text
inline constexpr int xlcAlert = 32886;     // 0x8076: show a message box

// The host's entry point, Excel4v: function number, result record (or null),
// argument count, argument records.
using HostEntry = int(BELVANE_CALL *)(int function, XLOPER *result, int count,
                                      XLOPER **arguments);

// The most argument records the host accepts in one call.
inline constexpr int kHostMaxArguments = 30;

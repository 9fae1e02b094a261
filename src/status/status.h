// Status codes: how every calculation reports success or failure without
// raising anything, and the catalogue that gives each code its meaning.
#pragma once

#include <cstdint>

// Category index x 256 + code number: "OK;0" is 0, "D;7" is 519, "IF;0" 1280.
using StatusCode = int32_t;

// Records the status written in `text` ("D;1;%s", "C;0;%s;%f", ...) and
// returns the code it stored. Only the category and the number are read: the
// category (at most 7 characters, up to ";") is matched case-insensitively
// against OK, C, D, F, FP, IF, U (index 7 when none matches), the number field
// (at most 7 characters) is converted as decimal digits after optional blanks
// and sign. Placeholders are never expanded and no text is kept.
StatusCode RecordStatus(const char *text);

namespace status_detail {

// The calling thread's most recent code. Four bytes, so on ELF systems they
// take the initial-exec model, which costs no call even in a library loaded
// with dlopen; mingw-w64 emulates thread-local storage. constinit: no
// initialisation check on access.
#if defined(__ELF__)
[[gnu::tls_model("initial-exec")]]
#endif
extern constinit thread_local StatusCode tLastStatus;

}  // namespace status_detail

// The call form used throughout the engine: the detail values that the
// placeholders of `text` name document the failure at the call site and are
// deliberately not used.
template <class... Details>
inline StatusCode SetStatus(const char *text, const Details &...) {
  // "OK;0", which every successful run records, is told apart here: for a
  // literal text the compiler reads these characters itself, so success
  // stores its code without parsing and every other literal keeps only its
  // call. The code is the one RecordStatus would give ("OK" is category 0,
  // number 0); other spellings of success take the parse, to the same code.
  if (text != nullptr && text[0] == 'O' && text[1] == 'K' && text[2] == ';' && text[3] == '0' &&
      text[4] == '\0') {
    status_detail::tLastStatus = 0;
    return 0;
  }
  return RecordStatus(text);
}

// Records a code directly, as SetStatus would record its text. Every run
// starts by recording kProvisionalStatus, so that a path that fails without
// a status of its own can never report an earlier call's, nor success.
inline void SetStatusCode(StatusCode code) { status_detail::tLastStatus = code; }

// The catalogued codes that calculations record, by name, for every caller
// and test that compares a code: category x 256 + number.
inline constexpr StatusCode kStatusOK = 0;                     // "OK;0"
inline constexpr StatusCode kStatusNoYield = 256;              // "C;0" Couldn't Calculate Yield
inline constexpr StatusCode kStatusNoCouponLeft = 257;         // "C;1" Zero Coupons Left
inline constexpr StatusCode kStatusCannotPrice = 258;          // "C;2" Zero Yield Suggested
inline constexpr StatusCode kStatusZeroDaysPerAnnum = 259;     // "C;3"
inline constexpr StatusCode kStatusNullPointer = 512;          // "D;0"
inline constexpr StatusCode kStatusInvalidData = 513;          // "D;1"
inline constexpr StatusCode kStatusBadReturnType = 514;        // "D;2" Bad RVT
inline constexpr StatusCode kStatusBadDrivingType = 515;       // "D;3" Bad DVT
inline constexpr StatusCode kStatusBadAccrualType = 516;       // "D;4" Bad AT
inline constexpr StatusCode kStatusBadInstrumentType = 517;    // "D;5" Bad IT
inline constexpr StatusCode kStatusBadCouponsPerAnnum = 518;   // "D;6" Bad CPA
inline constexpr StatusCode kStatusBadMoneyMarketBasis = 519;  // "D;7" Bad MMKT DPA
inline constexpr StatusCode kStatusBadValueDate = 520;         // "D;8"
inline constexpr StatusCode kStatusBadMaturityDate = 521;      // "D;9"
inline constexpr StatusCode kStatusNotANumber = 1024;          // "FP;0" Invalid Operation
inline constexpr StatusCode kStatusOverflow = 1027;            // "FP;3"
inline constexpr StatusCode kStatusLossOfPrecision = 1029;     // "FP;5"
inline constexpr StatusCode kStatusNotEnoughInRange = 1280;    // "IF;0"
inline constexpr StatusCode kStatusInvalidInRange = 1281;      // "IF;1"

// The outcome of a run until the run records its own: it has failed.
inline constexpr StatusCode kProvisionalStatus = kStatusNoYield;

// The code of the calling thread's most recent SetStatus; 0 on a thread that
// has recorded none.
inline StatusCode LastStatus() { return status_detail::tLastStatus; }

// The catalogue's message for a code ("Bad MMKT DPA" for 519); "Unknown Error"
// for a code that has none. Never null.
const char *StatusMessage(StatusCode code);

// The name of the code's category ("Data" for 519); "" for category 7 and for
// codes outside the table. Never null.
const char *StatusCategoryName(StatusCode code);

// True when the catalogue holds a message of its own for the code, or the
// code is "OK;0".
bool StatusIsCatalogued(StatusCode code);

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

// The call form used throughout the engine: the detail values that the
// placeholders of `text` name document the failure at the call site and are
// deliberately not used.
template <class... Details>
inline StatusCode SetStatus(const char *text, const Details &...) {
  return RecordStatus(text);
}

// The code of the calling thread's most recent SetStatus; 0 on a thread that
// has recorded none.
StatusCode LastStatus();

// The catalogue's message for a code ("Bad MMKT DPA" for 519); "Unknown Error"
// for a code that has none. Never null.
const char *StatusMessage(StatusCode code);

// The name of the code's category ("Data" for 519); "" for category 7 and for
// codes outside the table. Never null.
const char *StatusCategoryName(StatusCode code);

// True when the catalogue holds a message of its own for the code, or the
// code is "OK;0".
bool StatusIsCatalogued(StatusCode code);

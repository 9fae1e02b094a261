// Status recording and the message catalogue.
#include "status/status.h"

#include <cstddef>

namespace status_detail {

// Per thread, as the records it describes are: the status read back on a
// thread is that of the last calculation on the same thread.
#if defined(__ELF__)
[[gnu::tls_model("initial-exec")]]
#endif
constinit thread_local StatusCode tLastStatus = 0;

}  // namespace status_detail

namespace {

constexpr int kFieldMax = 7;     // characters read per field
constexpr int kOtherCategory = 7;

struct Category {
  const char *text;
  const char *name;
};

constexpr Category kCategories[] = {
    {"OK", "OK"},        {"C", "Calculation"},    {"D", "Data"}, {"F", "Fatal"},
    {"FP", "Floating Point"}, {"IF", "Interface"}, {"U", "User"},
};
constexpr int kCategoryCount = sizeof kCategories / sizeof kCategories[0];

struct Message {
  StatusCode code;
  const char *text;
};

constexpr StatusCode Code(int category, int number) { return category * 256 + number; }

// Every message the catalogue keeps, reserved codes included.
constexpr Message kMessages[] = {
    {Code(0, 0), "OK"},
    {Code(1, 0), "Couldn't Calculate Yield"},
    {Code(1, 1), "Zero Coupons Left"},
    {Code(1, 2), "Zero Yield Suggested"},
    {Code(1, 3), "Zero Days Per Annum Suggested"},
    {Code(2, 0), "Null Pointer"},
    {Code(2, 1), "Invalid Data"},
    {Code(2, 2), "Bad RVT"},
    {Code(2, 3), "Bad DVT"},
    {Code(2, 4), "Bad AT"},
    {Code(2, 5), "Bad IT"},
    {Code(2, 6), "Bad CPA"},
    {Code(2, 7), "Bad MMKT DPA"},
    {Code(2, 8), "Bad Value Date"},
    {Code(2, 9), "Bad Maturity Date"},
    {Code(3, 0), "Module Initialization Failure"},
    {Code(3, 1), "signal() Failed"},
    {Code(4, 0), "Invalid Operation"},
    {Code(4, 1), "Denormal"},
    {Code(4, 2), "Division By 0"},
    {Code(4, 3), "Overflow"},
    {Code(4, 4), "Underflow"},
    {Code(4, 5), "Loss Of Precision"},
    {Code(4, 6), "Unemulated"},
    {Code(4, 7), "Negative Square Root"},
    {Code(4, 8), "Stack Overflow"},
    {Code(4, 9), "Stack Underflow"},
    {Code(4, 10), "Explicitly Generated"},
    {Code(4, 11), "Unknown"},
    {Code(5, 0), "Not Enough Parameters In Range"},
    {Code(5, 1), "Invalid Parameter In Range"},
    {Code(5, 2), "Yield Calculator Not Open"},
};

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (LowerAscii(*a) != LowerAscii(*b)) return false;
  return *a == *b;
}

// Copies one field from the cursor into `field`: up to a ";" (consumed) or
// the end of the text (not consumed), at most kFieldMax characters. A longer
// field is cut and its rest becomes the start of the next field.
const char *ReadField(const char *cursor, char (&field)[kFieldMax + 1]) {
  int n = 0;
  while (*cursor && *cursor != ';' && n < kFieldMax) field[n++] = *cursor++;
  field[n] = '\0';
  // A field of exactly kFieldMax characters still owns the ";" that ends it.
  if (*cursor == ';') ++cursor;
  return cursor;
}

// Decimal conversion of a field: optional blanks and sign, then digits up to
// the first non-digit; no digits gives 0. At most 7 digits, so no overflow.
int FieldNumber(const char *s) {
  while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') ++s;
  int sign = 1;
  if (*s == '+' || *s == '-') sign = (*s++ == '-') ? -1 : 1;
  int value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + (*s - '0');
  return sign * value;
}

}  // namespace

StatusCode RecordStatus(const char *text) {
  if (text == nullptr) text = "";
  char field[kFieldMax + 1];
  const char *cursor = ReadField(text, field);

  int category = kOtherCategory;
  for (int i = 0; i < kCategoryCount; ++i) {
    if (EqualsIgnoringCase(field, kCategories[i].text)) {
      category = i;
      break;
    }
  }

  ReadField(cursor, field);
  const StatusCode code = category * 256 + FieldNumber(field);
  status_detail::tLastStatus = code;
  return code;
}

const char *StatusMessage(StatusCode code) {
  for (const Message &m : kMessages)
    if (m.code == code) return m.text;
  return "Unknown Error";
}

const char *StatusCategoryName(StatusCode code) {
  if (code < 0) return "";
  const StatusCode category = code / 256;
  return category < kCategoryCount ? kCategories[category].name : "";
}

bool StatusIsCatalogued(StatusCode code) {
  for (const Message &m : kMessages)
    if (m.code == code) return true;
  return false;
}

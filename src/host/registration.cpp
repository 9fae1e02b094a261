// The registration table of the eleven worksheet functions and its readers.
#include "host/registration.h"

namespace {

// One row's own texts; the function text is the procedure, and the macro
// type and the empty texts are shared by every row. The array sizes leave
// room for the placeholder and the terminator, and the compiler rejects any
// text that would not fit.
struct RegistrationRow {
  // The first byte of this and the other arrays is the placeholder, so a 24-byte array holds at
  // most 22 characters of name between it and the terminator.
  char procedure[24];
  // One letter more than there are arguments: "BIIBK" is a B result followed by I, I, B, K for
  // RET_TYPE, DRIVE_TYPE, DRIVE_VALUE and ARRAY. Change it together with argument_text.
  char type_text[32];
  char argument_text[240];
  char category[32];
  // At most 254 characters fit here, so the length always fits the single length byte and the help
  // is never cut at 255.
  char function_help[256];
};

// A row's position is its public index and also selects its entry in g_aliases. With fewer rows
// than kRegistrationRows the compiler zero-fills the rest, and those would read as empty texts;
// with more it refuses to compile.
RegistrationRow g_rows[kRegistrationRows] = {
    {" KVB_YC_STRAIGHT", " BIIBBBBBBB",
     " RET_TYPE,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE",
     " zelk Omnivar Yield Add-in",
     " For plain vanilla bonds (i.e. standard first coupons, no calls/puts).  Returns just the "
     "requested yield, price or sensitivity."},
    {" KVB_YC_OMNIVAR", " BIIBK", " RET_TYPE,DRIVE_TYPE,DRIVE_VALUE,ARRAY",
     " ZELK - compatibility calls",
     " For complex bonds.  Returns just the requested yield, price or sensitivity."},
    {" KVB_YC_STR_RANGE", " KIBBBBBBB",
     " DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE",
     " zelk Omnivar Yield Add-in",
     " For plain vanilla bonds.  Returns ALL yields, prices and sensitivities in a horizontal "
     "array."},
    {" KVB_YC_OMNV_RANGE", " KIBK", " DRIVE_TYPE,DRIVE_VALUE,ARRAY", " ZELK - compatibility calls",
     " For complex bonds. Returns ALL yields, prices and sensitivities in a horizontal array."},
    {" KVB_YC_CF_RANGE", " KIBKK", " DRIVE_TYPE,DRIVE_VALUE,Time&CF Array, Value Date",
     " zelk Omnivar Yield Add-in",
     " Calculates yields, price and durations for irregular cash flows.  Useful for true "
     "yields.  Returns a horizontal array.  If Value Date is -ve, returns a vertical array."},
    {" KVB_YC_CF", " BIIBKB",
     " Return Type, Driving Type, Driving Value,Time&CF Array, Value Date",
     " zelk Omnivar Yield Add-in",
     " Calculates a single yield, price or duration for irregular cash flows.  Useful for true "
     "yield calculations.  Returns a single value."},
    {" KVB_YC_OMNIVAR2", " BIIBBBBBBBBBBBBBBBBBBB",
     " RET_TYPE,DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE,"
     "INST_TYPE,MMKT_DPA,CALL_DATE,CALL_PRICE,INT_ST_DATE,TYPE_INT_ST,INT_END_DATE,END_DATE,"
     "TRADE_DATE,FRN_SHORT,FRN_LONG,FRN_MARGIN",
     " zelk Omnivar Yield Add-in",
     " For complex bonds.  Returns just the requested yield, price or sensitivity."},
    {" KVB_TRUE_YIELD", " BIBBBBBBBBBBBBBBBBBBBK",
     " DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE,INST_TYPE,"
     "MMKT_DPA,CALL_DATE,CALL_PRICE,INT_ST_DATE,TYPE_INT_ST,INT_END_DATE,END_DATE,TRADE_DATE,"
     "FRN_SHORT,FRN_LONG,FRN_MARGIN,Hols",
     " zelk Omnivar Yield Add-in", " Calculates the True Yield (for Cum and Ex-Div bonds)."},
    {" KVB_FORWARD_PRICE", " BBBIBBBBBBBBBBBBBBBBBBBK",
     " FORWARD_VD, REPO_RATE, DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,"
     "REDEM_PRICE,ACC_TYPE,INST_TYPE,MMKT_DPA,CALL_DATE,CALL_PRICE,INT_ST_DATE,TYPE_INT_ST,"
     "INT_END_DATE,END_DATE,TRADE_DATE,FRN_SHORT,FRN_LONG,FRN_MARGIN,Hols",
     " zelk Omnivar Yield Add-in",
     " Calculates the forward clean price of a bond (for Cum and Ex-Div bonds)."},
    {" KVB_YC_OMN2_RANGE", " KIBBBBBBBBBBBBBBBBBBB",
     " DRIVE_TYPE,DRIVE_VALUE,VALUE_DATE,CPA,COUPON,MAT_DATE,REDEM_PRICE,ACC_TYPE,INST_TYPE,"
     "MMKT_DPA,CALL_DATE,CALL_PRICE,INT_ST_DATE,TYPE_INT_ST,INT_END_DATE,END_DATE,TRADE_DATE,"
     "FRN_SHORT,FRN_LONG,FRN_MARGIN",
     " zelk Omnivar Yield Add-in",
     " For complex bonds. Returns ALL yields, prices and sensitivities in a horizontal array."},
    {" KVB_EQ_BOND_YIELD", " BBBB", " Bill Discount, Value Date, Maturity Date",
     " zelk Omnivar Yield Add-in",
     " For a US Treasury Bill, this function calculates the Equivalent Bond Yield.  This should "
     "be compared with the more accurate semi-annual yield."},
};

// Shared by every row. Converting them in place always writes the same
// length byte, so sharing is safe.
char g_macro_type[] = " 1";
// Its length byte is 0, so once converted it holds two zero bytes and still reads as "".
char g_empty[] = " ";
char g_hidden_macro_type[] = " 0";

// The prefix takes 28 bytes with its terminator and the procedure array 24, so 52 of the 64 bytes
// are the most an alias can need.
static_assert(sizeof(kCalcAliasPrefix) + sizeof(RegistrationRow::procedure) <= kAliasSize,
              "every alias fits its storage");
// Starts zero-filled, and AliasSlot takes a zero first byte to mean that the alias is not built
// yet.
char g_aliases[kRegistrationRows][kAliasSize];

}  // namespace

int RegistrationRowCount() { return kRegistrationRows; }

int RegistrationColumnCount() { return kRegistrationColumns; }

char *RegistrationSlot(int row, int column) {
  // The column is checked here as well because the switch's default would otherwise answer any
  // number with the empty text.
  if (row < 0 || row >= kRegistrationRows || column < 0 || column >= kRegistrationColumns)
    return nullptr;
  RegistrationRow &r = g_rows[row];
  switch (column) {
    // Both columns return the same storage, so converting one converts the other, to the same
    // length byte.
    case RC_PROCEDURE:
    case RC_FUNCTION_TEXT:
      return r.procedure;
    case RC_TYPE_TEXT:
      return r.type_text;
    case RC_ARGUMENT_TEXT:
      return r.argument_text;
    case RC_MACRO_TYPE:
      return g_macro_type;
    case RC_CATEGORY:
      return r.category;
    case RC_FUNCTION_HELP:
      return r.function_help;
    // Columns 6, 7 and 9 to 14 end here.
    default:
      return g_empty;
  }
}

// Skipping one byte is right both before and after conversion: the byte is either the blank or the
// length, such as 15 for KVB_YC_STRAIGHT.
const char *RegistrationText(int row, int column) {
  char *slot = RegistrationSlot(row, column);
  return slot ? slot + 1 : nullptr;
}

char *AliasSlot(int row, int column) {
  if (row < 0 || row >= kRegistrationRows || column < 0 || column >= kRegistrationColumns)
    return nullptr;
  // Kept apart from g_macro_type because both rows' records can point at their texts at the same
  // time; only the digit differs.
  if (column == RC_MACRO_TYPE) return g_hidden_macro_type;
  // The remaining columns share the row's own storage, so the alias still names the real exported
  // procedure.
  if (column != RC_FUNCTION_TEXT) return RegistrationSlot(row, column);
  char *alias = g_aliases[row];
  // The length byte can't be mistaken for an unbuilt alias: the prefix alone is 27 characters, so
  // it is never 0.
  if (alias[0] == '\0') {  // made on first use; afterwards the length byte
    int n = 0;
    alias[n++] = ' ';
    for (const char *p = kCalcAliasPrefix; *p; ++p) alias[n++] = *p;
    // Read through RegistrationText because the procedure's first byte may already be a length.
    // For KVB_YC_STRAIGHT, n ends at 1 + 27 + 15 = 43, where the terminator goes, and the later
    // length byte is 42.
    for (const char *p = RegistrationText(row, RC_PROCEDURE); *p; ++p) alias[n++] = *p;
    alias[n] = '\0';
  }
  return alias;
}

// Asking for the function text builds the alias if AliasSlot has not done so before.
const char *AliasText(int row, int column) {
  char *slot = AliasSlot(row, column);
  return slot ? slot + 1 : nullptr;
}

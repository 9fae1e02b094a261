// The registration table of the eleven worksheet functions: the one copy of
// every text the host is given when the functions are registered.
//
// Each text lives in writable static storage behind one placeholder byte
// (a blank) that becomes its length byte when the text is handed to the host.
// Readers outside the host layer use RegistrationText, which skips that byte.
#pragma once

// Columns of one row, in the order the host takes them when registering.
enum RegistrationColumn : int {
  RC_PROCEDURE = 0,      // exported name
  RC_TYPE_TEXT = 1,      // result letter, then one letter per argument (B, I, K)
  RC_FUNCTION_TEXT = 2,  // name shown on the sheet; equals the procedure
  RC_ARGUMENT_TEXT = 3,  // argument names shown by the function wizard
  RC_MACRO_TYPE = 4,     // "1": a worksheet function
  RC_CATEGORY = 5,
  RC_SHORTCUT = 6,       // empty
  RC_HELP_TOPIC = 7,     // empty
  RC_FUNCTION_HELP = 8,
  RC_ARGUMENT_HELP_1 = 9,  // 9..14: argument help 1 to 6, all empty
};

constexpr int kRegistrationRows = 11;
constexpr int kRegistrationColumns = 15;

// 11.
int RegistrationRowCount();

// 15.
int RegistrationColumnCount();

// The text of `row` (0..10, table order) and `column` (0..14), NUL-terminated
// and without its placeholder byte; "" for an empty text. Null when row or
// column is outside the table. Valid for the life of the library.
const char *RegistrationText(int row, int column);

// For the host layer only: the placeholder-prefixed storage of the same text,
// whose first byte TempString and the menu builders overwrite with the length.
// Null when row or column is outside the table.
char *RegistrationSlot(int row, int column);

// Each row's hidden alias, the name Calc gives the function in the .xlsx
// files it saves: the Calc extension's service name, a dot and the
// procedure ("org.belvane.calc.Functions.KVB_YC_STRAIGHT"). It is
// registered beside its row with the same procedure and texts but macro
// type "0", so that such a workbook's calls reach the same function while
// the Function Wizard still lists only the eleven names above.
inline constexpr char kCalcAliasPrefix[] = "org.belvane.calc.Functions.";
constexpr int kAliasSize = 64;  // placeholder, prefix, procedure, terminator

// The text of `row` and `column` as the alias registers it: the alias for
// the function text, "0" for the macro type, the row's own text otherwise.
// Null outside the table.
const char *AliasText(int row, int column);

// For the host layer only: the placeholder-prefixed storage of the same.
char *AliasSlot(int row, int column);

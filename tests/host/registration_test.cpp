// The registration table: its shape, the texts the host relies on, and the
// agreement of each type text with the exported function's declaration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/registration.h"
#include "wine/corpus.h"

namespace {

// Counts commas and adds one, so "DRIVE_TYPE,DRIVE_VALUE,Time&CF Array, Value Date" gives 4. An
// empty text still gives 1, and a comma inside a name would count as a separator.
int CountNames(const char *argument_text) {
  int names = 1;
  for (const char *p = argument_text; *p; ++p) names += *p == ',';
  return names;
}

TEST(RegistrationTable, EveryRowIsAWorksheetFunctionWithOneNamePerArgument) {
  // The loops below rely on these two sizes. A failed ASSERT ends the test here, before a row or
  // column outside the table is read.
  ASSERT_EQ(RegistrationRowCount(), 11);
  ASSERT_EQ(RegistrationColumnCount(), 15);
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const char *procedure = RegistrationText(row, RC_PROCEDURE);
    SCOPED_TRACE(procedure);
    EXPECT_STREQ(RegistrationText(row, RC_FUNCTION_TEXT), procedure);
    EXPECT_STREQ(RegistrationText(row, RC_MACRO_TYPE), "1");
    EXPECT_STREQ(RegistrationText(row, RC_SHORTCUT), "");
    EXPECT_STREQ(RegistrationText(row, RC_HELP_TOPIC), "");
    for (int column = RC_ARGUMENT_HELP_1; column < 15; ++column)
      EXPECT_STREQ(RegistrationText(row, column), "");
    const std::string type = RegistrationText(row, RC_TYPE_TEXT);
    EXPECT_EQ(type.find_first_not_of("BIK"), std::string::npos);
    // The first letter of a type text describes the return value and each later one an argument,
    // hence the one subtracted before comparing with the names.
    EXPECT_EQ(static_cast<int>(type.size()) - 1, CountNames(RegistrationText(row, RC_ARGUMENT_TEXT)));
    // A counted string keeps its length in a single byte, so 255 characters is the most the host
    // can be given.
    for (int column = 0; column < 15; ++column)
      EXPECT_LE(std::strlen(RegistrationText(row, column)), 255u) << "column " << column;
  }
}

TEST(RegistrationTable, TextsKeepTheirExactSpelling) {
  struct Case {
    int row;
    int column;
    const char *text;
  };
  const Case cases[] = {
      {0, RC_PROCEDURE, "KVB_YC_STRAIGHT"},
      {1, RC_CATEGORY, "ZELK - compatibility calls"},
      {3, RC_CATEGORY, "ZELK - compatibility calls"},
      {0, RC_CATEGORY, "zelk Omnivar Yield Add-in"},
      {4, RC_ARGUMENT_TEXT, "DRIVE_TYPE,DRIVE_VALUE,Time&CF Array, Value Date"},
      {5, RC_ARGUMENT_TEXT, "Return Type, Driving Type, Driving Value,Time&CF Array, Value Date"},
      {8, RC_TYPE_TEXT, "BBBIBBBBBBBBBBBBBBBBBBBK"},
      {10, RC_FUNCTION_HELP,
       "For a US Treasury Bill, this function calculates the Equivalent Bond Yield.  This "
       "should be compared with the more accurate semi-annual yield."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(RegistrationText(c.row, c.column), c.text);
  }
  // The longest text, the forward price's argument list, still fits a
  // counted string.
  EXPECT_EQ(std::strlen(RegistrationText(8, RC_ARGUMENT_TEXT)), 229u);
}

// Rows run from 0 to 10 and columns from 0 to 14, so 11 and 15 are the first indexes past the end.
// Callers get null there and must test for it.
TEST(RegistrationTable, OutsideTheTableThereIsNoText) {
  EXPECT_EQ(RegistrationText(-1, 0), nullptr);
  EXPECT_EQ(RegistrationText(11, 0), nullptr);
  EXPECT_EQ(RegistrationText(0, -1), nullptr);
  EXPECT_EQ(RegistrationText(0, 15), nullptr);
  EXPECT_EQ(RegistrationSlot(11, 0), nullptr);
}

// The slot starts one character before the text, which leaves room for the length byte of a
// counted string without moving the text.
TEST(RegistrationTable, SlotIsThePlaceholderInFrontOfTheText) {
  char *slot = RegistrationSlot(2, RC_PROCEDURE);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(RegistrationText(2, RC_PROCEDURE), slot + 1);
}

// Ties the table to the corpus: changing a function's signature there without its type text, or
// the reverse, fails here. A row whose procedure the corpus lacks stops the whole test, because f
// is dereferenced next.
TEST(RegistrationTable, TypeTextsMatchTheExportedDeclarations) {
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    const char *procedure = RegistrationText(row, RC_PROCEDURE);
    SCOPED_TRACE(procedure);
    const CorpusFunction *f = FindCorpusFunction(procedure);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->signature(), RegistrationText(row, RC_TYPE_TEXT));
  }
}

}  // namespace

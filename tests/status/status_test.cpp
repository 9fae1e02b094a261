// Status texts pack into codes; the catalogue explains them.
#include "status/status.h"

#include <gtest/gtest.h>

namespace {

struct StatusCase {
  const char *text;
  StatusCode code;
};

TEST(SetStatus, PacksCategoryAndNumber) {
  // Examples worked by hand: category index x 256 + number.
  const StatusCase cases[] = {
      {"IF;0", 1280},   {"OK;0", 0},      {"D;9", 521},   {"C;0;%s;%f", 256},
      {"ok;0", 0},      {"d;9", 521},     {"X;3", 1795},  {"D;12abc", 524},
      {"ABCDEFGHI;5", 1792}, {"D;7;%d", 519}, {"fp;11", 1035}, {"U;4", 1540},
      // A category of exactly seven characters is not cut: its ";" still
      // ends it and the number field follows.
      {"ABCDEFG;5", 1797},
      // Without a number field the number is 0; an empty text matches no
      // category.
      {"D", 512}, {"IF;", 1280}, {"", 1792},
  };
  for (const StatusCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SetStatus(c.text, "detail", 3.5), c.code);
    EXPECT_EQ(LastStatus(), c.code);
  }
}

TEST(StatusNames, EachNamedCodeIsItsText) {
  const StatusCase cases[] = {
      {"OK;0", kStatusOK},           {"C;0", kStatusNoYield},
      {"C;1", kStatusNoCouponLeft},  {"C;2", kStatusCannotPrice},
      {"C;3", kStatusZeroDaysPerAnnum}, {"D;0", kStatusNullPointer},
      {"D;1", kStatusInvalidData},   {"D;2", kStatusBadReturnType},
      {"D;3", kStatusBadDrivingType}, {"D;4", kStatusBadAccrualType},
      {"D;5", kStatusBadInstrumentType}, {"D;6", kStatusBadCouponsPerAnnum},
      {"D;7", kStatusBadMoneyMarketBasis}, {"D;8", kStatusBadValueDate},
      {"D;9", kStatusBadMaturityDate}, {"FP;0", kStatusNotANumber},
      {"FP;3", kStatusOverflow},     {"FP;5", kStatusLossOfPrecision},
      {"IF;0", kStatusNotEnoughInRange}, {"IF;1", kStatusInvalidInRange},
  };
  for (const StatusCase &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RecordStatus(c.text), c.code);
    EXPECT_TRUE(StatusIsCatalogued(c.code));
  }
}

// Success has a path of its own for the literal "OK;0"; it must record the
// code the parse gives, replace an earlier failure, and leave every near
// spelling to the parse.
TEST(SetStatus, SuccessReplacesAnEarlierFailure) {
  SetStatus("D;7;%d", 5);
  EXPECT_EQ(SetStatus("OK;0"), 0);
  EXPECT_EQ(LastStatus(), 0);
  // The same text from a buffer, which the compiler cannot read ahead.
  char text[] = "OK;0";
  SetStatus("D;7");
  EXPECT_EQ(SetStatus(text), 0);
  EXPECT_EQ(LastStatus(), 0);
  const StatusCase nearby[] = {
      {"OK;1", 1}, {"OK;00", 0}, {"OK;0;%s", 0}, {"OK", 0}, {"OKAY;0", 1792}, {"O", 1792},
  };
  for (const StatusCase &c : nearby) {
    SCOPED_TRACE(c.text);
    SetStatus("D;7");
    EXPECT_EQ(SetStatus(c.text), c.code);
    EXPECT_EQ(LastStatus(), c.code);
  }
  SetStatus("D;7");
  EXPECT_EQ(SetStatus(nullptr), 1792);  // no text matches no category
}

TEST(StatusMessage, CataloguedAndUnknownCodes) {
  EXPECT_STREQ(StatusMessage(519), "Bad MMKT DPA");
  EXPECT_STREQ(StatusMessage(1280), "Not Enough Parameters In Range");
  EXPECT_STREQ(StatusMessage(1282), "Yield Calculator Not Open");
  EXPECT_STREQ(StatusMessage(3 * 256 + 1), "signal() Failed");
  EXPECT_STREQ(StatusMessage(4 * 256 + 11), "Unknown");
  EXPECT_STREQ(StatusMessage(1540), "Unknown Error");  // category U has no message
  EXPECT_STREQ(StatusMessage(1795), "Unknown Error");
  EXPECT_STREQ(StatusCategoryName(519), "Data");
  EXPECT_STREQ(StatusCategoryName(1795), "");
  EXPECT_TRUE(StatusIsCatalogued(0));
  EXPECT_FALSE(StatusIsCatalogued(1795));
}

}  // namespace

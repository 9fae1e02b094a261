// The temporary pool, counted strings and HostCall with no host library, and
// the add-in's entry points when the host cannot be reached.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host/addin.h"
#include "host/host_call.h"
#include "host/lifecycle_scenarios.h"
#include "host/temp_pool.h"

namespace {

// The pool is shared by the whole process, so it is emptied on both sides of a test: records left
// by one test would shift the counts of the next.
class TempPool : public ::testing::Test {
 protected:
  void SetUp() override { TempReset(); }
  void TearDown() override { TempReset(); }
};

// Fills all but one record, takes the last with TempInteger, then expects the builders to return
// null. With 24-byte records, 64 of them take 1536 bytes; with 16-byte records, 1024.
TEST_F(TempPool, HoldsSixtyFourRecordsBetweenHostCalls) {
  for (int i = 0; i < kTempPoolRecords - 1; ++i) ASSERT_NE(TempNumber(i), nullptr) << i;
  EXPECT_EQ(TempUsed(), (kTempPoolRecords - 1) * static_cast<int>(sizeof(XLOPER)));
  EXPECT_NE(TempInteger(64), nullptr);
  EXPECT_EQ(TempNumber(65), nullptr);
  EXPECT_EQ(TempInteger(65), nullptr);
  // The leading space is the placeholder that the length byte overwrites, so the buffer has to be
  // writable.
  char text[] = " x";
  EXPECT_EQ(TempString(text), nullptr);
  // The refused builders must leave the cursor where it was, exactly at the end of the pool.
  EXPECT_EQ(TempUsed(), kTempPoolBytes);
  TempReset();
  EXPECT_NE(TempNumber(1), nullptr);
}

TEST_F(TempPool, PoolIsAtLeast1024BytesAndRecordsMatchTheHostLayout) {
  EXPECT_EQ(sizeof(XLOPER), sizeof(void *) == 8 ? 24u : 16u);
  EXPECT_GE(kTempPoolBytes, 1024);
}

// Three bytes move the cursor to 4, and zero bytes give a pointer without moving it. From 4, a
// request for the pool size less 3 is one byte too many, while the size less 4 fits exactly.
TEST_F(TempPool, ReservationsKeepTheCursorEvenAndRefuseWhatDoesNotFit) {
  EXPECT_NE(TempReserve(3), nullptr);
  EXPECT_EQ(TempUsed(), 4);
  EXPECT_NE(TempReserve(0), nullptr);
  EXPECT_EQ(TempUsed(), 4);
  EXPECT_EQ(TempReserve(-1), nullptr);
  EXPECT_EQ(TempReserve(kTempPoolBytes - 3), nullptr);
  EXPECT_EQ(TempUsed(), 4);
  EXPECT_NE(TempReserve(kTempPoolBytes - 4), nullptr);
  EXPECT_EQ(TempUsed(), kTempPoolBytes);
  EXPECT_EQ(TempReserve(1), nullptr);
  // The largest int checks that rounding up or adding the cursor does not wrap round to a size
  // that seems to fit.
  EXPECT_EQ(TempReserve(INT32_MAX), nullptr);
}

// The cursor stands at 4 after the first reservation. Where XLOPER needs 8-byte alignment, an even
// cursor is not enough and the record has to start further on.
TEST_F(TempPool, RecordAfterAnOddReservationIsAligned) {
  ASSERT_NE(TempReserve(3), nullptr);
  XLOPER *v = TempNumber(2.5);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v) % alignof(XLOPER), 0u);
  EXPECT_EQ(v->kind, xltypeNum);
  EXPECT_EQ(v->value.number, 2.5);
}

TEST_F(TempPool, BuildersFillKindAndValue) {
  XLOPER *i = TempInteger(-7);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->kind, xltypeInt);
  EXPECT_EQ(i->value.integer, -7);
  char text[] = " Help";
  XLOPER *s = TempString(text);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->kind, xltypeStr);
  // The record points at the caller's buffer and not at a copy, so the buffer must outlive the
  // record's use.
  EXPECT_EQ(s->value.text, text);
  EXPECT_EQ(TempString(nullptr), nullptr);
}

TEST(CountedString, LengthByteReplacesThePlaceholderInPlace) {
  struct Case {
    std::string text;  // placeholder included
    int length;
  };
  const Case cases[] = {
      {" ZELK", 4},
      {" ", 0},
      {" " + std::string(255, 'a'), 255},
      // Longer texts are never handed over; the length byte cannot say more.
      {" " + std::string(300, 'b'), 255},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.size());
    // Conversion writes into its argument, so it works on a copy and the case text stays available
    // for comparison.
    std::string storage = c.text;
    char *counted = CountedStringInPlace(storage.data());
    ASSERT_EQ(counted, storage.data());
    // Plain char may be signed, in which case a length of 255 would read as -1 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(counted[0]), c.length);
    EXPECT_EQ(std::strcmp(counted + 1, c.text.c_str() + 1), 0) << "text after the byte unchanged";
    // Converting again must not count the length byte as a character.
    CountedStringInPlace(storage.data());
    // The length has to be measured from the second character. For the empty text the first
    // conversion stores 0, and a count starting at that byte would see an empty string with no
    // placeholder to subtract.
    EXPECT_EQ(static_cast<unsigned char>(counted[0]), c.length);
  }
  EXPECT_EQ(CountedStringInPlace(nullptr), nullptr);
}

// A failed call still ends the life of its arguments: a and b point into the pool and must not be
// used after it. The error kind set beforehand shows whether the result was touched.
TEST(HostCall, WithoutHostLibraryFailsAndEmptiesThePool) {
  TempReset();
  XLOPER *a = TempNumber(1);
  XLOPER *b = TempInteger(2);
  XLOPER result{};
  result.kind = xltypeErr;
  EXPECT_EQ(HostCall(xlfGetBar, &result, 2, a, b), xlretFailed);
  EXPECT_EQ(TempUsed(), 0);
  EXPECT_EQ(result.kind, xltypeErr) << "no answer written";
  EXPECT_EQ(HostCall(xlGetName, nullptr, 0), xlretFailed);
}

TEST(HostCall, RefusesCountsAndArgumentsTheHostCouldNotRead) {
  struct Case {
    const char *what;
    int count;
    bool null_argument;
    int code;
  };
  const Case cases[] = {
      {"negative count", -1, false, xlretInvCount},
      {"count above 30", 31, false, xlretInvCount},
      {"null argument", 2, true, xlretInvXloper},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempReset();
    // Puts a record in the pool first, so that the check below proves a refused call empties it
    // too.
    XLOPER *a = TempNumber(1);
    XLOPER *list[2] = {a, c.null_argument ? nullptr : a};
    // The list is passed for a count of 2 alone. The bad counts come with a null list, so the
    // count must be checked before the list is read.
    EXPECT_EQ(HostCallList(xlfRegister, nullptr, c.count, c.count == 2 ? list : nullptr), c.code);
    EXPECT_EQ(TempUsed(), 0);
  }
}

// The checks live in RunWithoutHost, so they use the same entry table and report as the scenarios
// that do have a host.
TEST(AddinWithoutHost, EveryEntryPointReturnsAtOnce) {
  const AddinEntries entries{xlAutoOpen, xlAutoClose,  xlAutoRegister,
                             xlAutoAdd,  xlAutoRemove, xlAddInManagerInfo};
  ScenarioReport report;
  RunWithoutHost(entries, report);
  for (const std::string &failure : report.failures) ADD_FAILURE() << failure;
  EXPECT_EQ(TempUsed(), 0);
}

}  // namespace

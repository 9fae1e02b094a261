// The range result's host array layout, its reset, and the mapping of result
// slots onto BondResults fields.
#include "engine/records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>

namespace {

TEST(RangeResult, SharesTheHostArrayLayout) {
  RangeResultArray &range = ModuleRangeResult();
  FpArray *host = RangeResultAsFpArray();
  // Both pointers must be the same address: the conversion is a view of the module's one array,
  // not a copy.
  ASSERT_EQ(static_cast<void *>(host), static_cast<void *>(&range));
  EXPECT_EQ(FpValues(host), range.values);
  EXPECT_EQ(reinterpret_cast<unsigned char *>(FpValues(host)) -
                reinterpret_cast<unsigned char *>(host),
            8);

  // Values written through one type are read back through the other. Index 30 is the last cell of
  // a 31 by 1 shape.
  range.rows = 31;
  range.columns = 1;
  range.values[30] = 4.5;
  EXPECT_EQ(host->rows, 31);
  EXPECT_EQ(host->columns, 1);
  EXPECT_EQ(FpValues(static_cast<const FpArray *>(host))[30], 4.5);
}

TEST(RangeResult, ResetGivesOneRowOfZeros) {
  RangeResultArray &range = ModuleRangeResult();
  range.rows = 31;
  range.columns = 1;
  // The array is shared by the whole module, so it is dirtied first. No i + 0.5 is zero, so a cell
  // the reset skips shows up below.
  for (int i = 0; i < kRangeCells; ++i) range.values[i] = i + 0.5;
  ResetRangeResult();
  EXPECT_EQ(range.rows, 1);
  EXPECT_EQ(range.columns, kRangeCells);
  for (int i = 0; i < kRangeCells; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(range.values[i], 0.0);
  }
  EXPECT_EQ(FpCellCount(RangeResultAsFpArray()), kRangeCells);
}

TEST(FpCellCount, DoesNotOverflowAtTheLargestHeader) {
  RangeResultArray largest{};
  largest.rows = 65535;
  largest.columns = 65535;
  // 65535 x 65535 exceeds INT_MAX (2147483647) and would wrap to -131071 in 32 signed bits, so the
  // product has to be formed in 64.
  EXPECT_EQ(FpCellCount(reinterpret_cast<const FpArray *>(&largest)), int64_t{4294836225});
  RangeResultArray empty{};
  empty.rows = 0;
  empty.columns = 31;
  EXPECT_EQ(FpCellCount(reinterpret_cast<const FpArray *>(&empty)), 0);
  EXPECT_EQ(FpCellCount(nullptr), 0);
}

TEST(BondResultSlot, MapsSlotsToFields) {
  BondResults r{};
  // The position in this table is the slot number, so its order is the mapping under test.
  double BondResults::*const fields[kResultSlots] = {
      &BondResults::dAIBDYield,          &BondResults::dSemiAnnualYield,
      &BondResults::dMMKTYield,          &BondResults::dSimpleYield,
      &BondResults::dCurrentYield,       &BondResults::dMMKTCurrentYield,
      &BondResults::dDiscountYield,      &BondResults::dCleanPrice,
      &BondResults::dDirtyPrice,         &BondResults::dDuration,
      &BondResults::dModifiedDuration,   &BondResults::dDollarDuration,
      &BondResults::dModifiedDurationSA, &BondResults::dDollarDurationSA,
      &BondResults::dConvexity,          &BondResults::dConvexityGain,
      &BondResults::dConvexitySA,        &BondResults::dConvexityGainSA,
  };
  for (int slot = 0; slot < kResultSlots; ++slot) {
    SCOPED_TRACE(slot);
    // Addresses are compared because every field of r is zero, and equal values would hide two
    // swapped slots.
    EXPECT_EQ(BondResultSlot(r, slot), &(r.*fields[slot]));
  }
  // Only 0..17 are slots of doubles; return type 29 (dCouponAdjustment) is
  // read from its field, not through a slot.
  for (int slot : {-1, 18, 26, 29, 31, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(slot);
    // -1 and 18 lie just outside the valid slots. A caller must test for null before reading
    // through the pointer.
    EXPECT_EQ(BondResultSlot(r, slot), nullptr);
  }
}

}  // namespace

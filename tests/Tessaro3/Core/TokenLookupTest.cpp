/*
 * Checks a table of fixed capacity that is filled by Add and searched by key or by name. Searching
 * works on sorted entries, so an index is a position in key order and not the order of adding.
 */
#include "Tessaro3/Core/files/TokenLookup.h"

#include "Tessaro3/Base/Hashes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(TokenLookup, SortsOnceThenFindsByKey)
{
    CTokenLookup table;
    table.Create(3);
    // The arguments are value, key and extra.
    table.Add(50, 5, 0);
    table.Add(10, 1, 0);
    table.Add(90, 9, 7);
    // Keys 5, 1 and 9 sort to 1, 5, 9, so key 9 is found at index 2.
    EXPECT_EQ(table.Find(9), 2);
    EXPECT_EQ(table.GetEntry(2)->value, 90);
    EXPECT_EQ(table.GetEntry(2)->extra, 7);
    EXPECT_EQ(table.GetEntry(0)->key, 1u);
    EXPECT_EQ(table.Find(4), -1);
    EXPECT_EQ(table.GetEntry(3), nullptr);
    EXPECT_EQ(table.GetEntry(-1), nullptr);
}

TEST(TokenLookup, EveryKeyOfEverySizeIsFoundAndNoOtherAtTheEdges)
{
    // Sizes around the search's three-entry end game, with keys at the ends
    // of the unsigned range.
    for (int32_t size = 0; size <= 12; ++size)
    {
        std::vector<uint32_t> keys;
        for (int32_t i = 0; i < size; ++i)
            keys.push_back(i == size - 1 ? 0u : 0x80000000u + uint32_t(i) * 4);
        // A single entry keeps key 0. Larger tables run up from 0x80000000 in steps of 4 and end
        // at 0xFFFFFFFE.
        if (size > 1)
            keys.back() = 0xFFFFFFFEu;
        CTokenLookup table;
        table.Create(size);
        for (int32_t i = 0; i < size; ++i)
            ASSERT_EQ(table.Add(i, keys[size_t(i)], 0), 1);
        for (int32_t i = 0; i < size; ++i)
        {
            int32_t index = table.Find(keys[size_t(i)]);
            ASSERT_GE(index, 0) << size;
            EXPECT_EQ(table.GetEntry(index)->value, i) << size;
        }
        // From two entries up, these lie below the smallest key, in gaps between keys, and above
        // the largest.
        for (uint32_t absent : {0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu, 0x80000006u})
            EXPECT_EQ(table.Find(absent), -1) << size;
    }
}

TEST(TokenLookup, AFullTableRefusesMoreAndAnEmptyOneFindsNothing)
{
    CTokenLookup table;
    EXPECT_EQ(table.Find(1), -1);
    table.Create(2);
    EXPECT_EQ(table.Find(0), -1); // zeroed room, but no entries
    // The hash ignores case, so FindByName reaches this entry with "flare".
    EXPECT_EQ(table.Add(1, HashStringNoCase("FLARE"), 0), 1);
    EXPECT_EQ(table.Add(2, HashStringNoCase("smoke"), 0), 1);
    EXPECT_EQ(table.Add(3, 33, 0), 0);
    EXPECT_EQ(table.GetCount(), 2);
    EXPECT_EQ(table.GetEntry(table.FindByName("flare"))->value, 1);
    EXPECT_EQ(table.GetEntry(table.FindByName("SMOKE"))->value, 2);
    table.Destroy();
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(table.GetCapacity(), 0);
    // Destroy takes the capacity away as well, so adding is refused.
    EXPECT_EQ(table.Add(1, 1, 1), 0);
}
} // namespace

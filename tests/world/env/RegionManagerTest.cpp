// The region manager: the regions section of the level file and the
// questions asked of regions.

#include "world/env/RegionManager.h"
#include "Tessaro3/Base/Hashes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Regions are parsed from text through a cursor that the manager moves forward, and the tests then
// check lookups, containment and how much of a cut section survives. The text is taken by value
// because the cursor needs writable characters, and what is left after the section is copied out
// before that text dies. Most cases share one section, whole or cut short.
int32_t ReadRegions(CRegionManager& manager, std::string text, std::string* rest = nullptr)
{
    char* cursor = text.data();
    const int32_t result = manager.Read(&cursor);
    if (rest)
        *rest = cursor;
    return result;
}

// Kind 0 is a box: position, angles, then its least and greatest corners. Kind 1 is a sphere:
// centre and radius. Kind 7 carries no numbers, yet the record still counts.
const char* const kSection = "4\n"
                             "R \"Gate\" 0  100 0 0  0 90 0  -10 0 -50  10 200 50\n"
                             "R Pool 1  0 0 0 100\n"
                             "R \"Gate\" 1  999 999 999 1\n"
                             "R Odd 7\n"
                             "END next";

TEST(RegionManagerTest, ASectionIsReadInOrderWithTheFirstOfTwoNamesFound)
{
    CRegionManager manager;
    std::string rest;
    ASSERT_EQ(ReadRegions(manager, kSection, &rest), 1);
    EXPECT_EQ(rest, "next");
    ASSERT_EQ(manager.GetCount(), 4);
    EXPECT_EQ(manager.IndexOf(HashName("Gate")), 0);
    EXPECT_EQ(manager.FindRegionByName("Gate"), manager.GetRegion(0));
    EXPECT_EQ(manager.GetRegion(3)->kind, 7);
    EXPECT_EQ(manager.GetRegion(4), nullptr);
    EXPECT_EQ(manager.GetRegion(-1), nullptr);
    EXPECT_EQ(manager.FindRegionByName("Nowhere"), nullptr);
    // A second read replaces the regions and keeps counting every one added.
    ASSERT_EQ(ReadRegions(manager, "1 R Pool 1 0 0 0 5 END"), 1);
    EXPECT_EQ(manager.GetCount(), 1);
    // Four from the first read and one from the second, though only one is still held.
    EXPECT_EQ(manager.GetTotalAdded(), 5);
}

TEST(RegionManagerTest, PointsAreInsideABoxGrownByFiveAndStrictlyInsideASphere)
{
    CRegionManager manager;
    ASSERT_EQ(ReadRegions(manager, kSection), 1);
    manager.ArrayFromList(0);
    const _REGION* gate = manager.GetRegion(0);
    const _REGION* pool = manager.GetRegion(1);
    // The gate's box turned a quarter about y: its long side (z, 100) lies along x.
    EXPECT_EQ(CRegionManager::IsPointInRegion(gate, FVEC3(100 + 54, 100, 0)), 1);
    // Half the long side is 50 and the growth 5, so the limit is 155: 154 is inside and 156
    // outside. Across, 10 + 5 puts it at 15.
    EXPECT_EQ(CRegionManager::IsPointInRegion(gate, FVEC3(100 + 56, 100, 0)), 0);
    EXPECT_EQ(CRegionManager::IsPointInRegion(gate, FVEC3(100, 100, 14)), 1);
    EXPECT_EQ(CRegionManager::IsPointInRegion(gate, FVEC3(100, 100, 16)), 0);
    EXPECT_EQ(CRegionManager::IsPointInRegion(pool, FVEC3(100, 0, 0)), 0);
    EXPECT_EQ(CRegionManager::IsPointInRegion(pool, FVEC3(99.9f, 0, 0)), 1);
    EXPECT_EQ(CRegionManager::IsPointInRegion(manager.GetRegion(3), FVEC3(0, 0, 0)), 0);
    for (int i = 0; i < 20; i++)
    {
        FVEC3 p;
        CRegionManager::RandomPointInRegion(pool, p);
        // The bound admits the surface itself, which the strict sphere test would refuse.
        EXPECT_LE(Dot(p, p), 100.0f * 100.0f);
        CRegionManager::RandomPointInRegion(gate, p);
        EXPECT_EQ(CRegionManager::IsPointInRegion(gate, p), 1);
    }
}

TEST(RegionManagerTest, ACutSectionKeepsItsWholeRecordsAndSaysSo)
{
    const std::string whole = kSection;
    const struct
    {
        const char* what;
        std::string text;
        // Records complete before the cut. Cutting at "-50" breaks the first box, leaving 0;
        // dropping the sphere's radius leaves the one box before it. A count of 2000000000 with a
        // single record keeps 1.
        int32_t kept;
    } cases[] = {
        {"no closing word", whole.substr(0, whole.find("END")), 4},
        {"a box cut inside", whole.substr(0, whole.find("-50")), 0},
        {"a sphere cut inside", whole.substr(0, whole.find("0 0 0 100") + 6), 1},
        {"a count past the records", "2000000000 R Pool 1 0 0 0 5", 1},
        {"no count", "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CRegionManager manager;
        LogCapture log;
        // The read reports failure even when whole records were kept, so the result alone does not
        // tell whether the manager is empty.
        EXPECT_EQ(ReadRegions(manager, c.text), 0);
        EXPECT_EQ(manager.GetCount(), c.kept);
        EXPECT_TRUE(log.Contains("regions section ends")) << log.Text();
    }
}
} // namespace

// The guard-area look-ups over a mission text's areas: the walk of each
// area's falling zone list, the answers with no areas, and the on flags that
// the area update's override protects.

#include "game/mission/GuardAreas.h"
#include "Tessaro3/Base/Hashes.h"
#include "game/mission/LevelInformation.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Loads a two-area mission text into the shared g_pLevelInformation and asks the guard-area
// functions about it. Zones are looked up by hash, while members are found by id and carry a value
// that serves as their on flag. Member 12 stands in both areas, which lets the tests see a change
// reach every copy. TearDown resets the override and releases the areas, because the object is
// shared with other tests.
class GuardAreasLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each member is written as value, id, name. First holds 11 (on) and 12 (off); Second
        // holds 12 and 13, both on.
        const std::string text =
            "MISSION_SCRIPT_INFO\nVERSION 4\nAREAS 2\n"
            "First ZONES 2 hall yard MEMBERS 2 1 11 A 0 12 B\n"
            "Second ZONES 1 cellar MEMBERS 2 1 12 B 1 13 C\n"
            "END_AREAS\nSPAWNPOINTS 0 0\nDAMAGE ZONES 0\nOBJECTIVE DESCRIPTIONS 0\nEND\n";
        ASSERT_EQ(g_pLevelInformation->ReadMissionScriptInfo(text.c_str(), "areas.si"), 1);
    }
    void TearDown() override
    {
        g_pLevelInformation->guardAreaOverride = 0;
        g_pLevelInformation->ReleaseLevelInformation();
    }
    // Gives -1 for a missing area or member, which no flag in the text uses, so a failed look-up
    // can't pass for "off".
    static int32_t Flag(int32_t area, int32_t member)
    {
        AreaMember* members = nullptr;
        int32_t count = 0;
        GetGuardArea(area, &members, &count);
        return members && member < count ? members[member].value : -1;
    }
};
} // namespace

TEST_F(GuardAreasLookups, AZoneAnswersTheFirstAreaThatListsIt)
{
    // "YARD" matches the text's "yard" because the hash ignores letter case.
    const struct
    {
        const char* zone;
        int32_t area;
    } rows[] = {{"hall", 0}, {"YARD", 0}, {"cellar", 1}, {"attic", -1}};
    for (const auto& row : rows)
        EXPECT_EQ(GetGuardAreaIndex(HashStringNoCase(row.zone)), row.area) << row.zone;
    // An object without a zone meets the end entry of the first list.
    EXPECT_EQ(GetGuardAreaIndex(0), 0);
}

TEST_F(GuardAreasLookups, WithoutAreasEveryAnswerIsEmpty)
{
    g_pLevelInformation->ReleaseLevelInformation();
    EXPECT_EQ(GetGuardAreaIndex(0), -1);
    EXPECT_EQ(GetGuardAreaIndex(HashStringNoCase("hall")), -1);
    // Both outputs start with non-empty values, so the checks below pass only if GetGuardArea
    // writes them itself.
    AreaMember* members = reinterpret_cast<AreaMember*>(this);
    int32_t count = 5;
    GetGuardArea(0, &members, &count);
    EXPECT_EQ(members, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CountGuardAreaMembers(0), 0);
    EXPECT_EQ(GetZoneValueAt(0), 0);
    UpdateGuardAreas();
}

TEST_F(GuardAreasLookups, AMembersValueChangesInEveryAreaUnlessTheOverrideHolds)
{
    // Only members with a value that is on are counted: First has two members but gives 1.
    EXPECT_EQ(CountGuardAreaMembers(0), 1);
    EXPECT_EQ(CountGuardAreaMembers(1), 2);
    EXPECT_EQ(CountGuardAreaMembers(2), 0) << "beyond the count";
    // Member 12 is second in First and first in Second, hence Flag(0, 1) and Flag(1, 0).
    SetGuardAreaValue(12, 1);
    EXPECT_EQ(Flag(0, 1), 1);
    EXPECT_EQ(Flag(1, 0), 1);
    SetGuardAreaOverride(1);
    SetGuardAreaValue(12, 0);
    EXPECT_EQ(Flag(0, 1), 1) << "the override blocks every change";
    SetGuardAreaOverride(0);
    SetGuardAreaValue(12, 0);
    EXPECT_EQ(Flag(0, 1), 0);
    EXPECT_EQ(Flag(1, 0), 0);
    EXPECT_EQ(Flag(1, 1), 1) << "other members keep theirs";
}

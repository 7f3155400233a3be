// Switches: the switch table, the switches section of the level file, using
// a switch and what a finished switch tells.

#include "world/SwitchManager.h"
#include "Tessaro3/Base/Hashes.h"
#include "support/LogCapture.h"
#include "units/objects/HLO.h"
#include "engine/EngineRoot.h"
#include "world/SwitchStats.h"
#include "world/env/EnvInstance.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Objects placed with no object of their own: nothing but their ids.
const HLOPlacement s_NoPlacement{};
// The default constructor hands CHLO an empty placement and a null pointer, so a plain array of
// doors can be made.
class Door : public CHLO
{
public:
    Door() : CHLO(s_NoPlacement, nullptr) {}
};
Door s_Doors[2];

// Installed as g_pfnGetHLOByID. The ids 7 and 8 give the two doors; other ids, such as the -1 in
// the switch lines, give null.
CHLO* DoorWithId(int32_t id)
{
    return id == 7 ? &s_Doors[0] : (id == 8 ? &s_Doors[1] : nullptr);
}

struct Change
{
    uint32_t key;
    float value;
    int32_t actor;
};
// Both lists sit outside the fixture because the lambdas that fill them capture nothing. The
// fixture's constructor empties them, so no test sees another's records.
std::vector<Change> s_Changes;
std::vector<CHLO*> s_Linked;

class SwitchManagerTest : public ::testing::Test
{
protected:
    SwitchManagerTest()
    {
        char table[] = "Button,NONE,NONE,0,0,0,0,0,0,2.0\n"
                       "Instant,NONE,NONE,0,0,0,0,0,0,0\n"
                       "no commas here\n";
        // The size leaves out the closing zero byte. The line without commas is not kept, yet the
        // load still returns 1.
        EXPECT_EQ(loadSwitchStats(table, int32_t(sizeof table - 1), 19), 1);
        char regions[] = "2 R Pad 0 0 0 0 0 0 0 -50 0 -50 50 100 50 R Ball 1 500 0 0 100 END";
        char* cursor = regions;
        m_Regions.Read(&cursor);
        g_pRegionManager = &m_Regions;
        g_pfnGetHLOByID = DoorWithId;
        SetSwitchCallback([](CHLO* object, float) { s_Linked.push_back(object); });
        s_Changes.clear();
        s_Linked.clear();
    }
    // This body runs before the members are destroyed, so g_pRegionManager never points at a dead
    // m_Regions. The id lookup gets a function returning null, so it can still be called.
    ~SwitchManagerTest() override
    {
        SetSwitchCallback(nullptr);
        g_pfnGetHLOByID = [](int32_t) -> CHLO* { return nullptr; };
        g_pRegionManager = nullptr;
        releaseSwitchStats();
    }
    // The text is taken by value because the reader needs a writable char pointer. It dies on
    // return, so whatever is left at the cursor is copied into rest first.
    int32_t Read(std::string text, int32_t version = 106, std::string* rest = nullptr)
    {
        char* cursor = text.data();
        const int32_t result = m_Switches.Read(&cursor, version);
        if (rest)
            *rest = cursor;
        return result;
    }

    CRegionManager m_Regions;
    CSwitchManager m_Switches;
};

TEST_F(SwitchManagerTest, TheTableKeepsEachLinesKindWithItsTimeInMilliseconds)
{
    const SwitchStats* button = FindSwitchStats("Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->statType, 19);
    // The table gives 2.0 seconds, which is kept as 2000 milliseconds.
    EXPECT_EQ(button->transitionTime, 2000);
    EXPECT_STREQ(button->onModel, "NONE");
    EXPECT_EQ(FindSwitchStats("button"), nullptr);
    EXPECT_EQ(FindSwitchStats("no commas here"), nullptr);
}

TEST_F(SwitchManagerTest, AUsedSwitchTurnsOnAtTheEndOfItsTimeAndTellsWhatHangsOnIt)
{
    std::string rest;
    // Each line ends with two object ids and the extra value: One links door 7 and nothing else,
    // with extra value 5. Lost names a kind that is not in the table, so it is dropped, but its
    // line is still consumed and the read succeeds.
    ASSERT_EQ(Read("NUMSWITCHES 3\n"
                   "S One Root 0 0 0 0 0 0 Button Pad 7 -1 5\n"
                   "S Two Root 0 0 0 0 0 0 Button Ball 7 8 6\n"
                   "S Lost Root 0 0 0 0 0 0 Missing Pad -1 -1 0\n"
                   "next",
                   106, &rest),
              1);
    EXPECT_EQ(rest, "next");
    ASSERT_EQ(m_Switches.GetCount(), 2);
    CSwitch* one = m_Switches.FindSwitch(HashName("One"));
    CSwitch* two = m_Switches.FindSwitch(HashName("Two"));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(one->m_ExtraValue, 5);
    EXPECT_EQ(two->m_pLinked[1], &s_Doors[1]);
    m_Switches.SetChangeCallback(
        [](uint32_t key, float value, int32_t actor) {
            s_Changes.push_back({key, value, actor});
        });

    // The switches keep their regions when the manager's list gives way to its array.
    m_Regions.ArrayFromList(1);
    EXPECT_EQ(one->GetRegion(), m_Regions.FindRegionByName("Pad"));
    // The ball region is a sphere: only the pad's switch is found near a point.
    EXPECT_EQ(m_Switches.FindSwitchNear(FVEC3(0, -80, 0)), one);
    EXPECT_EQ(m_Switches.FindSwitchNear(FVEC3(500, -100, 0)), nullptr);
    ASSERT_TRUE(m_Switches.Activate(FVEC3(0, -80, 0), 42));
    // A fixed start makes the times exact: 1000 plus Button's 2000 ends at 3000, so the update at
    // 1999 is still mid-way.
    one->m_TransitionStart = 1000;
    EXPECT_FALSE(m_Switches.Activate(FVEC3(0, -80, 0), 43)) << "a switching switch cannot be used again";
    m_Switches.UpdateAt(1999);
    EXPECT_EQ(one->m_Flags, SWITCHFLAG_SWITCHING);
    EXPECT_TRUE(s_Changes.empty());
    m_Switches.UpdateAt(3000);
    EXPECT_EQ(one->m_Flags, 0);
    // Only One reports a change, though Two turns on as well. The actor is 42, from the accepted
    // use, not 43 from the refused one.
    ASSERT_EQ(s_Changes.size(), 1u);
    EXPECT_EQ(s_Changes[0].key, HashName("One"));
    EXPECT_EQ(s_Changes[0].value, 1.0f);
    EXPECT_EQ(s_Changes[0].actor, 42);
    ASSERT_EQ(s_Linked.size(), 1u);
    EXPECT_EQ(s_Linked[0], &s_Doors[0]);
    // The other switch on the same door turns on with it, without a transition.
    EXPECT_EQ(two->m_Flags, 0);
    EXPECT_FALSE(m_Switches.Activate(FVEC3(0, -80, 0), 44)) << "an on switch cannot be used";
    EXPECT_EQ(one->GetPosition(), one->m_TargetPosition);
}

TEST_F(SwitchManagerTest, ASwitchWithNoTimeFinishesAtTheFirstUpdateAndAValueOtherThanOneHidesIt)
{
    // At version 61 the line carries no extra value, and the field reads -1.
    ASSERT_EQ(Read("NUMSWITCHES 1 S Now Root 0 0 0 0 0 0 Instant Pad -1 -1", 61), 1);
    CSwitch* now = m_Switches.GetSwitch(0);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->m_ExtraValue, -1);
    now->SetValue(0);
    EXPECT_EQ(m_Switches.FindSwitchNear(FVEC3(0, -80, 0)), nullptr);
    now->SetValue(1);
    ASSERT_TRUE(m_Switches.Activate(FVEC3(0, -80, 0), 1));
    // With a time of 0, an update at the very start time already finishes the switch.
    m_Switches.UpdateAt(now->m_TransitionStart);
    EXPECT_EQ(now->m_Flags, 0);
}

TEST_F(SwitchManagerTest, BrokenSectionsEndWithinTheText)
{
    LogCapture log;
    std::string rest;
    EXPECT_EQ(Read("SKY 1 2 3", 106, &rest), 1) << "a section without its keyword reads nothing";
    EXPECT_EQ(rest, "SKY 1 2 3");
    // The count promises far more than the text holds. The read fails, but the one whole switch
    // stays.
    EXPECT_EQ(Read("NUMSWITCHES 2000000000 S One Root 0 0 0 0 0 0 Button Pad 7 -1 5"), 0);
    EXPECT_EQ(m_Switches.GetCount(), 1);
    // The line breaks off inside the switch, so nothing is added, and the switch from the read
    // before is gone too.
    EXPECT_EQ(Read("NUMSWITCHES 1 S One Root 0 0 0 0 0"), 0);
    EXPECT_EQ(m_Switches.GetCount(), 0);
    EXPECT_EQ(Read("NUMSWITCHES"), 0);
    EXPECT_TRUE(log.Contains("switches section ends")) << log.Text();
}
} // namespace

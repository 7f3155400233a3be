// The script functions that load the fixed animation sets, called through the
// table with the animation cache standing in: each slot of a set takes its
// file once, sets that share a slot load it once and answer the animation it
// holds, the kept animations of a replayed level stay, and a slot that cannot
// take its animation is told in the log while the level goes on.

#include "routing/WaypointManager.h"
#include "script/AnimSlots.h"
#include "script/LoaderServices.h"
#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "units/HLOUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::vector<std::string>* s_Loaded = nullptr;
int32_t s_Replaying = 0;
CAnim* const kAnim = reinterpret_cast<CAnim*>(uintptr_t(0x2000));

class AnimSetScriptFuncs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_LoaderServices;
        s_Loaded = &loaded;
        s_Replaying = 0;
        g_LoaderServices.AddAnimation = [](const char* path) -> CAnim*
        {
            s_Loaded->push_back(path);
            return std::string(path) == "missing.prs" ? nullptr : kAnim;
        };
        g_LoaderServices.IsLevelReplaying = [] { return s_Replaying; };
        savedWaypoints = g_pWaypointManager;
        g_pWaypointManager = &waypoints;
        ClearAnimSlots();
    }
    void TearDown() override
    {
        s_Replaying = 0;
        ClearAnimSlots();
        g_pWaypointManager = savedWaypoints;
        g_LoaderServices = saved;
        s_Loaded = nullptr;
    }
    static CAnim* Slot(const char* name) { return AnimSlotTable[FindAnimSlot(name)].anim; }

    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    std::vector<std::string> loaded;
    LoaderServices saved{};
    CWaypointManager waypoints;
    CWaypointManager* savedWaypoints = nullptr;
};
} // namespace

TEST_F(AnimSetScriptFuncs, SetsThatShareASlotLoadItOnceAndAnswerTheLoadedOne)
{
    struct
    {
        const char* first;
        std::function<int32_t()> loadFirst;
        std::function<int32_t()> loadSecond;
        const char* shared;
        const char* file;
    } cases[] = {
        {"staff walk, then cower", [this] { return t.LoadStaffWalkAnims(); },
         [this] { return t.LoadCowerAnim(); }, "COWER", "cower.prs"},
        {"defuse, then defuse nuke", [this] { return t.LoadDefuseAnims(); },
         [this] { return t.LoadDefuseNukeAnim(); }, "DEFUSE_NUKE", "Upright_Defuse.prs"},
    };
    for (const auto& c : cases)
    {
        ClearAnimSlots();
        loaded.clear();
        LogCapture log;
        EXPECT_EQ(c.loadFirst(), 1) << c.first;
        EXPECT_EQ(c.loadSecond(), 1) << c.first;
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), c.file), 1) << c.first;
        EXPECT_EQ(Slot(c.shared), kAnim) << c.first;
        EXPECT_FALSE(log.Contains("twice")) << c.first << ": " << log.Text();
    }
}

TEST_F(AnimSetScriptFuncs, TheSetsFillTheirNamedSlots)
{
    t.LoadSoldierMoveAnims();
    EXPECT_EQ(Slot("STANDING_WALK_WITH_RIFLE"), kAnim);
    EXPECT_EQ(Slot("STATS_SCREEN_RIFLE_POSE_DEMOLITION"), kAnim);
    EXPECT_NE(std::find(loaded.begin(), loaded.end(), "upright_walk_with_rifle.prs"), loaded.end());
    t.LoadRelaxedAnims();
    EXPECT_EQ(Slot("STANDING_UPRIGHT_LAW_IDLE_3"), kAnim);
    EXPECT_EQ(t.LoadRelaxedAnimsTR(), 1);
    EXPECT_EQ(Slot("TALKING"), kAnim);
    EXPECT_EQ(t.LoadWaveOnAnim(), 1);
    EXPECT_EQ(t.LoadGoatAnims(), 1);
    EXPECT_EQ(Slot("GOAT_DEATH"), kAnim);
}

TEST_F(AnimSetScriptFuncs, LaddersNeedWaypointsAndAReplayedLevelKeepsItsAnimations)
{
    t.LoadLadderAnims();
    EXPECT_EQ(Slot("CLIMB_LADDER_UP"), nullptr) << "a level without waypoints has no ladders";
    std::string text = "4\nNEWENVWAYPT 0 0 WP0 100 0 100 0 0 1 500 -1 3 4 0 0\nENDWAYPTS";
    char* cursor = text.data();
    ASSERT_EQ(waypoints.Read(&cursor, 106, 0), 1);
    t.LoadLadderAnims();
    EXPECT_EQ(Slot("CLIMB_LADDER_UP"), kAnim);

    ClearAnimSlots();
    loaded.clear();
    s_Replaying = 1;
    t.LoadSoldierMoveAnims();
    t.LoadRelaxedAnims();
    t.LoadLadderAnims();
    EXPECT_TRUE(loaded.empty());
}

// Nothing waits for the player: the level start goes on after the message.
TEST_F(AnimSetScriptFuncs, ASlotThatCannotTakeItsAnimationIsToldInTheLog)
{
    LogCapture log;
    EXPECT_EQ(t.LoadAnimSlot("NO_SUCH_SLOT", "x.prs"), 0);
    EXPECT_TRUE(log.Contains("Anim slot name not defined in code!: x.prs")) << log.Text();
    EXPECT_EQ(t.LoadAnimSlot("SCRIPTED_ANIM_2", "missing.prs"), 0);
    EXPECT_TRUE(log.Contains("bad anim: missing.prs")) << log.Text();
}

// The basic course played through the real game by the walker, from its
// first lesson to the range: the recruit does his lessons with the pack's
// keys, is put at each place of the assault course as the instructor sends
// him on, takes the weapons, fires his three shots and looks through the
// sights once the aiming targets rise.

#include "units/HLOUnit.h"

#include "support/levels/LevelWalker.h"

#include "Tessaro3/Core/Options.h"
#include "app/Loader.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptFunctionTable.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOTarget.h"

#include <gtest/gtest.h>

namespace
{
// Keys as DirectInput numbers them, bound by the pack's "default.key".
constexpr int32_t KEY_W = 17;
constexpr int32_t KEY_S = 31;
constexpr int32_t KEY_A = 30;
constexpr int32_t KEY_D = 32;
constexpr int32_t KEY_C = 46;
constexpr int32_t KEY_V = 47;
constexpr int32_t KEY_LCTRL = 29;
constexpr int32_t KEY_LEFTARROW = 331;

const ScriptFunctionTable& Game()
{
    return g_ScriptFunctionTable;
}

bool DoorOpening(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == HLOTYPE_DOOR &&
           ((static_cast<CHLODoor*>(object)->doorFlags & DOOR_MOVING) ||
            !(static_cast<CHLODoor*>(object)->doorFlags & DOOR_CLOSED));
}

bool TargetUp(HLOID id)
{
    return UnitIsNotFlag2(id) != 0;
}

class TrainingCourseWalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
    }
};
} // namespace

TEST_F(TrainingCourseWalk, TheBasicCourseFromItsFirstLessonToTheRange)
{
    CLevelWalker walker("walk-basic-range");
    walker.Start("Drillon01.dll");
    ASSERT_FALSE(HasFatalFailure());
    // Played, not left to end by itself.
    struct Attended
    {
        const bool unattended = IsOptionSet('u');
        Attended() { ClearOption('u'); }
        ~Attended()
        {
            if (unattended)
                SetOption('u', 1);
        }
    } attended;
    // The lessons: the recruit tries each move in turn, over and over, so that
    // whichever lesson is on finds its move made while it waits.
    for (int32_t t = 0; t < 240000 && !DoorOpening(179); t += 6000)
    {
        for (const int32_t key : {KEY_W, KEY_S, KEY_A, KEY_D, KEY_LEFTARROW})
        {
            CLevelWalker::Press(key, 25);
            CLevelWalker::Wait(200);
        }
        // A tap kneels or stands, a long press lies down: kneel, lie, kneel, stand.
        CLevelWalker::Press(KEY_C, (t / 6000) % 4 == 1 ? 30 : 1);
        CLevelWalker::Wait(400);
    }
    // Standing again for the course.
    for (int i = 0; i < 3 && !Game().GruntIsStanding(215); ++i)
    {
        CLevelWalker::Press(KEY_C, 1);
        CLevelWalker::Wait(1000);
    }
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(179); }, 60000)) << "the gate to the course";
    CLevelWalker::Wait(3000);
    ASSERT_TRUE(CLevelWalker::GoToRegion(9));
    // The instructor's word at the start of the course, then through its gate.
    CLevelWalker::Wait(12000);
    ASSERT_TRUE(CLevelWalker::GoToRegion(7));
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(184); }, 30000)) << "the doors into the course";
    ASSERT_TRUE(CLevelWalker::GoToRegion(0));
    ASSERT_TRUE(CLevelWalker::Until([] { return !Game().UnitIsActive(219); }, 30000)) << "the onlookers go";
    // Over the crawl and the climbs, each place once the instructor has had his word.
    for (const int32_t region : {17, 1, 2, 16, 3, 4})
    {
        CLevelWalker::Wait(3000);
        ASSERT_TRUE(CLevelWalker::GoToRegion(region)) << region;
        CLevelWalker::Wait(3000);
    }
    ASSERT_TRUE(CLevelWalker::Until([] { return DoorOpening(233); }, 180000))
        << "the doors to the range lobby";
    for (const int32_t region : {11, 10, 5, 6})
    {
        ASSERT_TRUE(CLevelWalker::GoToRegion(region)) << region;
        CLevelWalker::Wait(3000);
    }
    // The three weapons picked up, the range reached, the rifle in hand.
    for (HLOID weapon : {196, 195, 194})
        Game().GruntGiveItem(215, weapon);
    CLevelWalker::Wait(4000);
    ASSERT_TRUE(CLevelWalker::GoToRegion(13));
    CLevelWalker::Wait(4000);
    Game().GruntEquipItemByKey(215, 196);
    CLevelWalker::Wait(400);
    // Three shots; then the aiming targets rise.
    for (int i = 0; i < 6; ++i)
    {
        CLevelWalker::Wait(1500);
        CLevelWalker::Press(KEY_LCTRL, 3);
    }
    ASSERT_TRUE(CLevelWalker::Until([] { return TargetUp(133) && TargetUp(134); }, 60000))
        << "the aiming targets";
    // The sights, as the instructor asks next.
    CLevelWalker::Wait(2000);
    CLevelWalker::Press(KEY_V, 2);
    EXPECT_TRUE(CLevelWalker::Until([] { return Game().IsPlayerInHeadCam() != 0; }, 10000));
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
}

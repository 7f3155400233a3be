// The basic course played through the real game by the walker, from its
// first lesson to its success screen: the recruit does his lessons with the
// pack's keys, is put at each place of the assault course as the instructor
// sends him on, takes the weapons, fires his three shots, looks through the
// sights at the aiming targets, and shoots the range's three runs with the
// weapon, fire mode and zoom the instructor asks for; "continue" then moves
// the campaign on.

#include "units/HLOUnit.h"

#include "support/levels/LevelWalker.h"

#include "Screens/FlowMenus.h"
#include "Tessaro3/Core/Options.h"
#include "app/Loader.h"
#include "app/Shell.h"
#include "game/mission/MissionSequence.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOTarget.h"

#include <gtest/gtest.h>

namespace
{
using level_walk::DoorOpening;
// Keys as DirectInput numbers them, bound by the pack's "default.key".
constexpr int32_t KEY_W = 17;
constexpr int32_t KEY_S = 31;
constexpr int32_t KEY_A = 30;
constexpr int32_t KEY_D = 32;
constexpr int32_t KEY_C = 46;
constexpr int32_t KEY_V = 47;
constexpr int32_t KEY_LCTRL = 29;
constexpr int32_t KEY_LEFTARROW = 331;
constexpr int32_t KEY_I = 23;
constexpr int32_t KEY_RETURN = 28;
constexpr int32_t KEY_EQUALS = 13;
constexpr int32_t KEY_MINUS = 12;
constexpr HLOID RECRUIT = 215;
// The success screen's "continue".
constexpr int16_t CONTINUE_ENTRY = 3052;
// The basic course's campaign entry.
constexpr int32_t BASIC_ENTRY = 29;
constexpr HLOID AIM_TARGETS[] = {133, 134};

const ScriptFunctionTable& Game()
{
    return g_ScriptFunctionTable;
}

bool TargetUp(HLOID id)
{
    return UnitIsNotFlag2(id) != 0;
}

// Raised and at rest: a target stops only at the end of its move, so a hit
// while it still rises leaves it standing.
bool TargetStanding(HLOID id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == HLOTYPE_TARGET &&
           (static_cast<CHLOTarget*>(object)->targetState & (TARGET_MOVING | TARGET_LOWERED)) == 0;
}

class TrainingCourseWalk : public level_walk::PackWalk
{
};
} // namespace

TEST_F(TrainingCourseWalk, TheBasicCourseFromItsFirstLessonToItsSuccessScreen)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a walk to a level's end runs in the release build";
    CLevelWalker walker("walk-basic-range");
    walker.Start("Drillon01.dll");
    ASSERT_FALSE(HasFatalFailure());
    // The campaign's first course, as "Training" selects it.
    ASSERT_TRUE(g_pMissionSequence->SelectByName("Drillon01.dll"));
    ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), "Drillon01.dll");
    ASSERT_EQ(g_pMissionSequence->GetCurrentIndex(), BASIC_ENTRY);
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
    // The sights, as the instructor asks next; then the look on each aiming
    // target until the instructor has seen it.
    CLevelWalker::Wait(2000);
    CLevelWalker::Press(KEY_V, 2);
    ASSERT_TRUE(CLevelWalker::Until([] { return Game().IsPlayerInHeadCam() != 0; }, 10000));
    ASSERT_TRUE(CLevelWalker::Until(
        []
        {
            CLevelWalker::AimAt(133);
            return CLevelWalker::Says(CLevelWalker::Prompt(), u"shoot both");
        },
        60000))
        << "the instructor sees the recruit aim";
    for (const HLOID target : AIM_TARGETS)
        ASSERT_TRUE(CLevelWalker::FireAt(target));
    ASSERT_TRUE(CLevelWalker::Until([] { return !TargetUp(133) && !TargetUp(134); }, 5000))
        << "a hit lowers an aiming target";
    // The three runs, each with its weapon, fire mode, sights and zoom as
    // the instructor asks for them: every target hit while it stands.
    int32_t hits = 0;
    const bool ended = CLevelWalker::Until(
        [&hits]
        {
            for (HLOID target = 127; target <= 141; ++target)
                if (TargetStanding(target) && CLevelWalker::FireAt(target))
                    ++hits;
            const std::u16string prompt = CLevelWalker::TakePrompt();
            if (CLevelWalker::Says(prompt, u"with the launcher"))
                Game().GruntEquipItemByKey(RECRUIT, 195);
            else if (CLevelWalker::Says(prompt, u"sniper"))
                Game().GruntEquipItemByKey(RECRUIT, 194);
            else if (CLevelWalker::Says(prompt, u"fire mode"))
            {
                // The weapon screen held open, its use key steps the mode.
                CLevelWalker::Hold(KEY_I);
                CLevelWalker::Wait(200);
                CLevelWalker::Press(KEY_RETURN);
                CLevelWalker::Release(KEY_I);
            }
            else if (CLevelWalker::Says(prompt, u"down the sights") && !Game().IsPlayerInHeadCam())
                CLevelWalker::Press(KEY_V, 2);
            else if (CLevelWalker::Says(prompt, u"zoom"))
            {
                CLevelWalker::Press(KEY_EQUALS);
                CLevelWalker::Press(KEY_MINUS);
            }
            return CLevelWalker::MissionState() != MISSION_RUNNING;
        },
        900000);
    ASSERT_TRUE(ended) << "the runs end the course; hits " << hits << ", prompt "
                       << std::string(CLevelWalker::Prompt().begin(), CLevelWalker::Prompt().end());
    EXPECT_EQ(hits, 22) << "every target of the three runs";
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_STATE_COMPLETED);
    ASSERT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
    // "Continue": the campaign moves on to the next course in the table's
    // order, the stealth course, whose level the pack holds.
    ASSERT_TRUE(CLevelWalker::ChooseEntry(CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
    for (int32_t frame = 0; frame < 10 && g_pMissionSequence->GetCurrentIndex() == BASIC_ENTRY; ++frame)
        CLevelWalker::ScreenFrame();
    const std::string next = g_pMissionSequence->GetEntryName();
    EXPECT_EQ(next, "Drillon04.dll");
    EXPECT_EQ(IsLevelInPack(next.c_str()), 1);
}

// A raised pop-up target stands over the range's floor in the player's
// sight: looking down the sights at it names it as the aimed object.
TEST_F(TrainingCourseWalk, ARaisedTargetIsWhatThePlayerAimsAt)
{
    CLevelWalker walker("walk-aim");
    walker.Start("Drillon01.dll");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(CLevelWalker::GoToRegion(13));
    for (const HLOID target : AIM_TARGETS)
        TargetSetRaised(target, 1.0f);
    CLevelWalker::Wait(1000);
    CLevelWalker::Press(KEY_V, 2);
    ASSERT_TRUE(CLevelWalker::Until([] { return Game().IsPlayerInHeadCam() != 0; }, 10000));
    for (const HLOID target : AIM_TARGETS)
    {
        ASSERT_TRUE(CLevelWalker::AimAt(target));
        CLevelWalker::Wait(200);
        EXPECT_EQ(Game().GetPlayerAimedObject(0), target);
    }
}

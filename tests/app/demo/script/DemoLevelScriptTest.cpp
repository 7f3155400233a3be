// The demo level started through its own level script ("Demo.dll"): the
// script's init loads the level through the script function table (the
// soldiers' animations, its texts, the world, the map image and box), the
// level frame then calls the script every frame, and the script plays the
// mission: its music, the dusk, the yard's objective, marker and guards, the
// lever's alarm and the mission's end: the crate stack, then the yard.

#include "Screens/MenuRegistry.h"
#include "Screens/ingame/MapViewScreens.h"
#include "Tessaro3/Core/Options.h"
#include "app/Loader.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "game/player/PlayerManager.h"
#include "movie/MoviePause.h"
#include "render/text/Locale.h"
#include "script/AnimSlots.h"
#include "script/LevelScriptInterface.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/Sky.h"
#include "world/SwitchManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace demo_ids;
constexpr HLOID SPAWNED_GUARDS[] = {508, 509};
constexpr int32_t YARD_OBJECTIVE = 3;
constexpr int32_t SCREEN_SUCCESS = 23;

class DemoLevelScript : public DemoLevelTestBase
{
protected:
    DemoLevelScript() : DemoLevelTestBase("demolevelscript", "Demo.dll") {}

    // The frames the script counted, read from the state it saves.
    static int32_t ScriptFrames()
    {
        LevelCallbacks* callbacks = GetLevelCallbacks();
        uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
        if (!callbacks || callbacks->LevelSaveState(slot) != slot + LEVEL_SCRIPT_SAVE_SLOT_BYTES)
            return -1;
        int32_t frames = 0;
        std::memcpy(&frames, slot, sizeof frames);
        return frames;
    }

    static CHLOGrunt* Soldier(HLOID id)
    {
        CHLO* object = g_pHLOManager->GetHLOByID(id);
        return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
    }
    static bool GuardsActive(bool active)
    {
        for (HLOID id : SPAWNED_GUARDS)
            if (Soldier(id)->IsActive() != (active ? 1 : 0))
                return false;
        return true;
    }
    // A pull of the level's lever, as the switch tells the script.
    static void PullLever()
    {
        ASSERT_NE(g_pSwitchManager, nullptr);
        ASSERT_GT(g_pSwitchManager->GetCount(), 0);
        EventSwitchChangedArgs change{g_pSwitchManager->GetSwitch(0)->m_NameHash, 1.0f, 0};
        GetLevelCallbacks()->LevelEvent(EVENT_SWITCH_CHANGED, reinterpret_cast<int32_t*>(&change));
    }
};
} // namespace

TEST_F(DemoLevelScript, ItsInitLoadsTheWorldTheAnimationsTheTextsAndTheMap)
{
    ASSERT_NE(GetLevelCallbacks(), nullptr);
    // The world of Demo.env, with the squad placed in it.
    ASSERT_NE(g_pHLOManager, nullptr);
    EXPECT_NE(g_pHLOManager->GetHLOByID(RIFLEMAN), nullptr);
    // The pack's soldier animations in their slots.
    EXPECT_NE(AnimSlotTable[FindAnimSlot("STANDING_WALK_WITH_RIFLE")].anim, nullptr);
    // The script's own string table.
    ASSERT_NE(g_pLocale, nullptr);
    EXPECT_NE(g_pLocale->GetString(CLocale::GetTextId("DEMO_OBJ_GUARDS")), CLocale::GetMissingString());
    // The map image and the world box the script gives.
    EXPECT_EQ(g_MapViewState.imageIndex, 0);
    EXPECT_FLOAT_EQ(g_MapViewState.worldOrigin.x, -120.0f);
    EXPECT_FLOAT_EQ(g_MapViewState.worldOrigin.z, -2200.0f);
    EXPECT_FLOAT_EQ(g_MapViewState.worldExtent.x, 4220.0f);
    EXPECT_FLOAT_EQ(g_MapViewState.worldExtent.z, 3320.0f);
}

TEST_F(DemoLevelScript, TheLevelFrameCallsTheScriptEveryFrame)
{
    ASSERT_EQ(ScriptFrames(), 0);
    EXPECT_EQ(g_pPlayerManager->m_PauseEnabled, 0) << "a level script decides when the pause key works";
    DemoLevelSession::PlayFrames(3);
    EXPECT_EQ(ScriptFrames(), 3);
    EXPECT_EQ(g_pPlayerManager->m_PauseEnabled, 1) << "the demo has no briefing to end first";
}

TEST_F(DemoLevelScript, TheMissionMusicStartsAndTheSkyTurnsToDuskWithinAMinute)
{
    DemoLevelSession::PlayFrames(1);
    ASSERT_NE(g_pSoundManager, nullptr);
    EXPECT_EQ(g_pSoundManager->musicEvent, 23);
    EXPECT_EQ(g_pSoundManager->musicBank, getInterfaceSoundBank());
    // The opening cut-scene sets the hour for its shots and back; after it
    // five hours of the afternoon pass within a minute.
    for (int32_t frame = 0; frame < 400 && IsMoviePlaying(); ++frame)
        DemoLevelSession::PlayFrame();
    ASSERT_EQ(IsMoviePlaying(), 0);
    ASSERT_NE(g_pSky, nullptr);
    const float start = g_pSky->GetHour();
    EXPECT_NEAR(start, 14.5f, 0.1f);
    DemoLevelSession::PlayFrames(25);
    const float perSecond = (g_pSky->GetHour() - start) / (25.0f * 0.04f);
    EXPECT_GT(start + 60.0f * perSecond, 19.5f) << "dusk within a minute";
    // At dusk the sky's clock stops.
    g_pSky->SetTimeOfDay(19.49f);
    DemoLevelSession::PlayFrames(3);
    EXPECT_TRUE(g_pSky->IsNight());
    EXPECT_EQ(g_pSky->GetDaySpeed(), 0.0f);
    EXPECT_LT(g_pSky->GetHour(), 19.52f);
}

TEST_F(DemoLevelScript, TheYardBringsItsObjectiveItsMarkerAndGuardsThatComeBack)
{
    DemoLevelSession::PlayFrames(2);
    ASSERT_TRUE(GuardsActive(false));
    ObjectiveDescription* yard = g_pLevelInformation->GetObjective(YARD_OBJECTIVE);
    ASSERT_NE(yard, nullptr);
    EXPECT_EQ(yard->status, OBJECTIVE_STATUS_INACTIVE);

    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    rifleman->instance->SetPosition(YARD_CENTRE, 1);
    DemoLevelSession::PlayFrames(2);
    EXPECT_EQ(yard->status, OBJECTIVE_STATUS_ACTIVE);
    const CMissionObjective* shown = g_pMission->FindObjective(yard->objectiveId);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->flags & CMissionObjective::FLAG_LISTED, 0);
    EXPECT_EQ(shown->markerPositions[0].x, YARD_CENTRE.x);
    EXPECT_EQ(shown->markerPositions[0].z, YARD_CENTRE.z);
    // The spawn point's pass brings both guards within half a second.
    DemoLevelSession::PlayFrames(13);
    ASSERT_TRUE(GuardsActive(true));
    EXPECT_EQ(g_ScriptFunctionTable.GetSpawnPoint(0)->state, 1) << "off until its group is gone";

    // Both die and are taken out of play: after the point's delay of 8 s
    // the point is on again and brings them back.
    for (HLOID id : SPAWNED_GUARDS)
    {
        Soldier(id)->health = 0.0f;
        Soldier(id)->SetActive(0);
    }
    DemoLevelSession::PlayFrames(13);
    EXPECT_TRUE(GuardsActive(false)) << "not before the delay";
    DemoLevelSession::PlayFrame(8000);
    DemoLevelSession::PlayFrames(26);
    EXPECT_TRUE(GuardsActive(true));
}

// The door between rooms A and B stands shut when play starts: room B's
// soldiers do not see the squad through the doorway, nor the squad them, and
// nobody fires until the player opens it (ACTION) or crosses room A.
TEST_F(DemoLevelScript, TheDoorToRoomBIsShutAtTheStartAndNeitherSideSeesTheOther)
{
    constexpr HLOID SQUAD[] = {401, 402, 403, 404};
    constexpr HLOID ROOM_B[] = {503, 505, 507};
    auto* door = static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(201));
    ASSERT_NE(door, nullptr);
    EXPECT_NE(door->doorFlags & DOOR_CLOSED, 0u);
    float health[4];
    for (int32_t i = 0; i < 4; ++i)
        health[i] = Soldier(SQUAD[i])->health;
    // Long enough for both walkers of room B to pass the doorway's line.
    for (int32_t frame = 0; frame < 500; ++frame)
    {
        DemoLevelSession::PlayFrame();
        for (int32_t i = 0; i < 4; ++i)
        {
            CHLOGrunt* member = Soldier(SQUAD[i]);
            ASSERT_EQ(member->engageTarget, nullptr) << SQUAD[i] << " at frame " << frame;
            ASSERT_EQ(member->health, health[i]) << SQUAD[i] << " at frame " << frame;
            for (HLOID enemy : ROOM_B)
                ASSERT_FALSE(Soldier(enemy)->IsTrackedThreat(member)) << enemy << " at frame " << frame;
        }
    }
    EXPECT_NE(door->doorFlags & DOOR_CLOSED, 0u);
}

TEST_F(DemoLevelScript, TheLeverSwitchesTheAlarm)
{
    DemoLevelSession::PlayFrames(1);
    const uint32_t lever = g_pSwitchManager->GetSwitch(0)->m_NameHash;
    ASSERT_NO_FATAL_FAILURE(PullLever());
    EXPECT_EQ(g_ScriptFunctionTable.GetSwitchValue(lever), 1);
    EXPECT_EQ(Soldier(YARD_GUARD)->alertness, 4) << "the enemy is alarmed";
    ASSERT_NO_FATAL_FAILURE(PullLever());
    EXPECT_EQ(g_ScriptFunctionTable.GetSwitchValue(lever), 0);
}

// The briefing's order: the crate stack, then the yard. The stack's end,
// whoever brings it (a stray round, the barrel beside it), opens the yard's
// objective and the mission goes on; it ends on the success screen when a
// soldier of the squad reaches the yard. (Watched: an unattended mission
// would end by itself.)
TEST_F(DemoLevelScript, DestroyingTheCrateStackThenReachingTheYardEndsTheMissionOnItsSuccessScreen)
{
    ClearOption('u');
    DemoLevelSession::PlayFrames(1);
    CHLO* stack = g_pHLOManager->GetHLOByID(CRATE_STACK);
    ASSERT_NE(stack, nullptr);
    static_cast<CHLODestructible*>(stack)->ApplyDamage(1.0e6f, nullptr);
    DemoLevelSession::PlayFrames(100);
    EXPECT_EQ(g_pLevelInformation->GetObjective(0)->status, OBJECTIVE_STATUS_COMPLETED);
    EXPECT_EQ(g_pLevelInformation->GetObjective(1)->status, OBJECTIVE_STATUS_ACTIVE) << "reach the yard";
    ASSERT_EQ(g_pMission->m_State, MISSION_RUNNING) << "the mission goes on";

    Soldier(RIFLEMAN)->instance->SetPosition(YARD_CENTRE, 1);
    for (int32_t frame = 0; frame < 100 && g_pMission->m_State == MISSION_RUNNING; ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_EQ(g_pLevelInformation->GetObjective(1)->status, OBJECTIVE_STATUS_COMPLETED);
    EXPECT_EQ(g_pMission->m_State, MISSION_STATE_COMPLETED);
    EXPECT_EQ(g_pSoundManager->musicEvent, 24) << "the success music";
    // The awards the script set before it ended the mission.
    EXPECT_EQ(g_pMission->m_AwardThresholds[0], 15u);
    EXPECT_EQ(g_pMission->m_AwardThresholds[1], 25u);
    // The success screen follows the mission's end screen.
    for (int32_t frame = 0; frame < 500 && g_CurrentScreenId != SCREEN_SUCCESS; ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_EQ(g_CurrentScreenId, SCREEN_SUCCESS);
}

// In the yard before the crate stack goes, the squad waits for it: the
// mission ends when the stack is destroyed.
TEST_F(DemoLevelScript, InTheYardFirstTheMissionEndsWhenTheCrateStackGoes)
{
    ClearOption('u');
    Soldier(RIFLEMAN)->instance->SetPosition(YARD_CENTRE, 1);
    DemoLevelSession::PlayFrames(50);
    EXPECT_EQ(g_pLevelInformation->GetObjective(1)->status, OBJECTIVE_STATUS_INACTIVE);
    ASSERT_EQ(g_pMission->m_State, MISSION_RUNNING);
    static_cast<CHLODestructible*>(g_pHLOManager->GetHLOByID(CRATE_STACK))->ApplyDamage(1.0e6f, nullptr);
    for (int32_t frame = 0; frame < 100 && g_pMission->m_State == MISSION_RUNNING; ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_EQ(g_pMission->m_State, MISSION_STATE_COMPLETED);
}

// Asked to before the mission ends, the level leaves a completed mission for
// the main menu at once, with no success screen, and the request is used up.
TEST_F(DemoLevelScript, ACompletedMissionCanLeadStraightToTheMainMenu)
{
    DemoLevelSession::PlayFrames(1);
    g_ScriptFunctionTable.SetReturnToMainMenu();
    g_ScriptFunctionTable.EndMission(MISSION_STATE_COMPLETED);
    for (int32_t frame = 0; frame < 10 && AppState == APPSTATE_IN_LEVEL; ++frame)
        DemoLevelSession::PlayFrame();
    EXPECT_EQ(AppState, APPSTATE_SHELL);
    EXPECT_EQ(g_pMissionSequence->GetEntryKind(), ENTRY_KIND_FRONT_END);
    EXPECT_NE(g_CurrentScreenId, SCREEN_SUCCESS);
    EXPECT_EQ(g_ReturnToMainMenu, 0);
}

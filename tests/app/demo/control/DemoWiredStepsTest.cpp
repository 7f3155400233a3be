// Steps the running demo level takes through its own frame: the radar's marks
// (an enemy in the squad's sight, the squad itself), the mission's save
// allowance as the pause menu reads it, a soldier's weapon stamped at his
// route's end, the locked door ahead of a soldier found by his AI step (and
// its key offered to his player), the stance key held through the return from
// a menu, a vehicle's wheels lit by its region, and the glass pane seen from
// both sides.

#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/MenuMissionLinks.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Screens/ingame/PlayerMessages.h"
#include "Tessaro3/Core/Options.h"
#include "game/DifficultySettings.h"
#include "game/KeyLockList.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/ContextActionCodes.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "support/demo/DemoIds.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/Glazier.h"
#include "world/WorldGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

using DemoWiredSteps = PlayedDemoLevelIn<"demowiredsteps">;

// The soldier stands at the point facing the other point.
void StandFacing(CHLOGrunt* soldier, const FVEC3& at, const FVEC3& toward)
{
    soldier->instance->SetPosition(at, 1);
    soldier->SyncZoneLink();
    soldier->SetRotation(
        FVEC3(0.0f, std::atan2(toward.x - at.x, toward.z - at.z) * 180.0f / 3.14159265f, 0.0f));
    soldier->SetBehaviour(BEHAVIOUR_HOLD_POSITION);
    soldier->SetMoveState(MOVESTATE_HOLD_POSITION);
}

TEST_F(DemoWiredSteps, TheRadarShowsTheSquadAndAnEnemyOnlyWhileTheSquadTracksHim)
{
    CHLOGrunt* rifleman = Soldier(RIFLEMAN);
    CHLOGrunt* enemy = Soldier(ROOM_B_BEAT);
    CHLOGrunt* unseen = Soldier(LOOKOUT);
    ASSERT_TRUE(rifleman && enemy && unseen);
    Frames(1);
    EXPECT_EQ(g_HudCalls.isNoticed(rifleman), 1) << "the squad is on its own radar";
    ASSERT_EQ(g_HudCalls.isNoticed(enemy), 0) << "nobody of the squad tracks him yet";

    rifleman->TrackThreat(enemy, 0);
    Frames(1);
    EXPECT_EQ(g_HudCalls.isNoticed(enemy), 1) << "a threat the squad tracks is spotted";
    EXPECT_EQ(g_HudCalls.isNoticed(unseen), 0);

    rifleman->ForgetTargets();
    Frames(1);
    EXPECT_EQ(g_HudCalls.isNoticed(enemy), 0) << "the mark lasts only while he is tracked";
}

TEST_F(DemoWiredSteps, ASoldierAtHisRoutesEndHoldsTheItemInHisHandAsJustUsed)
{
    CHLOGrunt* sniper = Soldier(SNIPER);
    ASSERT_NE(sniper, nullptr);
    ASSERT_NE(sniper->player, player) << "a soldier the AI moves";
    CHLOItem* item = sniper->GetCurrentItem();
    ASSERT_NE(item, nullptr);
    item->lastUseTime = 0;
    const FVEC3 marker = TheMarkerManager->GetMarker(ROOM_A_DOOR_MARKER).position;
    ASSERT_EQ(sniper->SetBehaviour(BEHAVIOUR_FOLLOW_ROUTE), 1);
    ASSERT_EQ(sniper->RequestRoute(FVEC3(marker.x, 0.0f, marker.z), 0), 1);
    for (int32_t frame = 0; frame < 200 && sniper->moveState == MOVESTATE_FOLLOW_ROUTE; ++frame)
        Frames(1);
    ASSERT_NE(sniper->moveState, MOVESTATE_FOLLOW_ROUTE) << "he arrived";
    EXPECT_NE(item->lastUseTime, 0u);
    EXPECT_EQ(item->lastUseTime, sniper->routeEndTime) << "stamped as he arrived";
}

TEST_F(DemoWiredSteps, ALockedDoorAheadIsFoundByTheAIStepAndItsKeyIsAskedOfThePlayer)
{
    auto* door = static_cast<CHLODoor*>(g_pHLOManager->GetHLOByID(DOOR));
    ASSERT_NE(door, nullptr);
    ASSERT_NE(g_pKeyLockList, nullptr);
    // From the doorway into room A: the soldiers stand 120 short of the door
    // facing it.
    const FVEC3 roomA(500.0f, door->usePoint.y, 600.0f);
    FVEC3 away = roomA - door->usePoint;
    away.y = 0.0f;
    away = away * (1.0f / std::sqrt(away.x * away.x + away.z * away.z));
    CHLOGrunt* sniper = Soldier(SNIPER);
    CHLOGrunt* own = player->m_pControlledUnit ? static_cast<CHLOGrunt*>(player->m_pControlledUnit) : nullptr;
    ASSERT_TRUE(sniper && own && sniper != own);
    StandFacing(sniper, door->usePoint + away * 120.0f + FVEC3(40.0f, 0.0f, 0.0f), door->usePoint);
    StandFacing(own, door->usePoint + away * 120.0f - FVEC3(40.0f, 0.0f, 0.0f), door->usePoint);
    Frames(10);
    EXPECT_EQ(sniper->doorInPassage, nullptr) << "an open way is no locked door";
    EXPECT_NE(player->m_ContextAction, uint32_t(CONTEXT_NO_KEY));

    ASSERT_EQ(g_pKeyLockList->Add(9999, DOOR, -1), 1);
    Frames(10);
    EXPECT_EQ(sniper->doorInPassage, door);
    EXPECT_EQ(own->doorInPassage, door);
    EXPECT_EQ(player->m_ContextAction, uint32_t(CONTEXT_NO_KEY)) << "locked, and he has no key";
    g_pKeyLockList->Unlock(9999, DOOR);
    Frames(10);
    EXPECT_EQ(sniper->doorInPassage, nullptr);
}

TEST_F(DemoWiredSteps, TheKeyThatClosedAMenuDoesNotChangeTheStanceOnTheWayBack)
{
    CHLOGrunt* own = static_cast<CHLOGrunt*>(player->m_pControlledUnit);
    ASSERT_NE(own, nullptr);
    const int32_t standing = own->stance;
    // Held when the game comes back from the pause screen, the stance key
    // does nothing until it is let go.
    goToScreen(SCREEN_PAUSE);
    Frames(5);
    Play({{KEY_C}, {}});
    goToScreen(SCREEN_IN_GAME);
    Frames(40);
    Play({{}, {KEY_C}});
    Frames(20);
    EXPECT_EQ(own->stance, standing);
    // Held in play, the same key changes his stance.
    Hold(KEY_C, 40);
    Frames(20);
    EXPECT_NE(own->stance, standing) << "the stance key works in play";
}

TEST_F(DemoWiredSteps, AVehicleLitByItsRegionPassesTheRegionsLightsToItsWheels)
{
    auto* jeep = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(PARKED_JEEP));
    ASSERT_NE(jeep, nullptr);
    ASSERT_TRUE(jeep->HasBody());
    ASSERT_GT(jeep->wheelModelCount, 0);
    jeep->lightsFromRegion = 1;
    Frames(1);
    CEnvInstance* region = jeep->regionLink;
    ASSERT_NE(region, nullptr);
    // A light the region takes on reaches the wheels in the next frame.
    constexpr uint8_t LIGHT = 7;
    const bool had = std::find(region->m_Lights, region->m_Lights + region->m_LightCount, LIGHT) !=
                     region->m_Lights + region->m_LightCount;
    ASSERT_FALSE(had);
    ASSERT_GE(region->AddLight(LIGHT), 0);
    Frames(1);
    for (int32_t i = 0; i < jeep->wheelModelCount; ++i)
    {
        const CEnvInstance* wheel = jeep->wheelModels[i];
        ASSERT_NE(wheel, nullptr);
        EXPECT_EQ(wheel->m_LightCount, region->m_LightCount) << "wheel " << i;
        EXPECT_NE(std::find(wheel->m_Lights, wheel->m_Lights + wheel->m_LightCount, LIGHT),
                  wheel->m_Lights + wheel->m_LightCount)
            << "wheel " << i;
    }
    region->RemoveLight(LIGHT);
}

class DemoSaveAllowance : public DemoLevelTestBase
{
protected:
    DemoSaveAllowance() : DemoLevelTestBase("demosaveallowance", "Demo.dll") {}
};

// What the pause, save and result menus read of the running mission.
TEST_F(DemoSaveAllowance, TheMenusReadTheSavesLeftTheDeadlineAndTheSaveAtTheEnd)
{
    ASSERT_NE(g_pMission, nullptr);
    const int32_t difficulty = getDifficultyLevel();
    ASSERT_GE(difficulty, 0);
    ASSERT_LT(difficulty, 4);
    g_pMission->m_SaveAllowance[difficulty] = 2;
    struct Case
    {
        uint8_t made;
        int32_t left;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 0}, Case{3, 0}})
    {
        g_pMission->m_SavesMade = c.made;
        EXPECT_EQ(g_MissionCalls.savesLeft(), c.left) << int32_t(c.made) << " saves made";
    }
    g_pMission->m_SavesMade = 0;

    ASSERT_NE(g_pLevelInformation, nullptr);
    EXPECT_EQ(g_MissionCalls.failureDeadlineArmed(), 0);
    g_pLevelInformation->failureDeadline = 5000;
    EXPECT_EQ(g_MissionCalls.failureDeadlineArmed(), 1);
    g_pLevelInformation->failureDeadline = 0;

    EXPECT_EQ(g_MissionCalls.isTrainingLevel(), 0) << "the demo is no training course";
    EXPECT_EQ(g_MissionCalls.savedAtMissionEnd(), 0);
    g_pMission->m_SavedFlag = 1;
    EXPECT_EQ(g_MissionCalls.savedAtMissionEnd(), 1);
    g_pMission->m_SavedFlag = 0;
}

using DemoGlass = DemoLevelIn<"demoglass", DemoDisplay::Full, DemoPixels::Filled>;

// The doorway's pane is drawn from either side: the picture changes where it
// stands once it is taken away.
TEST_F(DemoGlass, ThePaneIsSeenFromBothSides)
{
    ASSERT_NE(g_pGlazier, nullptr);
    CPane* pane = g_pGlazier->GetPane(0);
    ASSERT_NE(pane, nullptr);
    const FVEC3 centre = pane->centre;
    const FVEC3 normal = pane->polygon.plane.Normal();
    for (float side : {1.0f, -1.0f})
    {
        SCOPED_TRACE(side > 0.0f ? "front" : "back");
        const FVEC3 eye = centre + normal * (250.0f * side);
        FVEC3 angles;
        GetAnglesBetweenPoints(centre, eye, angles);
        const std::vector<uint32_t> with = DemoLevelSession::ViewFrom(eye, angles);
        pane->flags |= PANE_BROKEN;
        const std::vector<uint32_t> without = DemoLevelSession::ViewFrom(eye, angles);
        pane->flags &= ~PANE_BROKEN;
        ASSERT_EQ(with.size(), without.size());
        // The middle of the picture, where the pane fills the view.
        int32_t changed = 0;
        for (int32_t y = 250; y < 350; ++y)
            for (int32_t x = 350; x < 450; ++x)
                changed += with[size_t(y) * 800 + size_t(x)] != without[size_t(y) * 800 + size_t(x)] ? 1 : 0;
        EXPECT_GT(changed, 5000) << "the pane covers the middle of the view";
    }
}
} // namespace

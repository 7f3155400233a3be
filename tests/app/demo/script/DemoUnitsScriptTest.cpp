// The demo level's unit scenes, played through its own level script
// ("Demo.dll") on the level frame: the lookout kneeling on his post, the
// room-B guard called when the player's soldier crosses room A, the pad that
// flashes and sends him on to room C, the soldier who comes in later at a
// post in room C and is given the spare rifle and its magazines, the rifle over
// the yard firing its bursts and the barrel pushed.

#include "Tessaro3/Core/GameClock.h"
#include "game/mission/GuardAreas.h"
#include "game/player/PlayerManager.h"
#include "records/StatRecords.h"
#include "render/screen/ScreenEffects.h"
#include "routing/WaypointManager.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/DemoIds.h"
#include "support/demo/DemoLevelSession.h"
#include "units/AIHandler.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using namespace demo_ids;

class DemoUnitsScript : public DemoLevelTestBase
{
protected:
    DemoUnitsScript() : DemoLevelTestBase("demounitsscript", "Demo.dll") {}
    void SetUp() override
    {
        DemoLevelTestBase::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DemoLevelSession::PlayFrames(2);
        rifleman = Unit(RIFLEMAN);
        ASSERT_NE(rifleman, nullptr);
        ASSERT_NE(g_pPlayerManager->GetPlayer(0), nullptr);
        ASSERT_EQ(g_pPlayerManager->GetPlayer(0)->m_pControlledUnit, rifleman);
    }

    // The demo's own region that holds the point (they follow the level's
    // first three).
    static int32_t RegionAt(float x, float z)
    {
        const float point[3] = {x, 0.0f, z};
        for (int32_t region = 3; region < 16; ++region)
            if (g_ScriptFunctionTable.IsPointInRegion(point, region))
                return region;
        return -1;
    }
    static CHLOUnit* Unit(HLOID id) { return static_cast<CHLOUnit*>(g_pHLOManager->GetHLOByID(id)); }
    static void Put(CHLO* object, const FVEC3& at)
    {
        object->instance->SetPosition(at, 1);
        DemoLevelSession::PlayFrame();
    }
    static void ExpectNear(const FVEC3& at, float x, float z, float within, const char* what)
    {
        EXPECT_NEAR(at.x, x, within) << what;
        EXPECT_NEAR(at.z, z, within) << what;
    }

    CHLOUnit* rifleman = nullptr;
};
} // namespace

TEST_F(DemoUnitsScript, TheLookoutKneelsAndHolds)
{
    CHLOUnit* lookout = Unit(LOOKOUT);
    ASSERT_NE(lookout, nullptr);
    EXPECT_EQ(lookout->stance, STANCE_KNEEL);
    EXPECT_EQ(lookout->behaviour, BEHAVIOUR_HOLD_POSITION);
}

// He leaves his beat at a run for the doorway on room B's side, the first
// leg of his way to the post in room A.
TEST_F(DemoUnitsScript, CrossingRoomACallsTheRoomBGuardToTheDoor)
{
    CHLOUnit* guard = Unit(ROOM_B_BEAT);
    ASSERT_NE(guard, nullptr);
    EXPECT_NE(guard->behaviour, BEHAVIOUR_FOLLOW_ROUTE);
    Put(rifleman, FVEC3(700.0f, 0.0f, 500.0f));
    DemoLevelSession::PlayFrame();
    EXPECT_EQ(guard->behaviour, BEHAVIOUR_FOLLOW_ROUTE);
    EXPECT_EQ(guard->stance, STANCE_RUN);
    ExpectNear(guard->scriptRouteGoal, 1100.0f, 500.0f, 0.5f, "the doorway");
}

// Called, he goes on from the doorway through the opened door into room A, on
// his way to his post there. The other enemies leave (so his turns of the AI
// come round quickly) and the squad waits in the yard's far corner, out of his sight, its
// AI off; the player's soldier follows it there once he has called the guard.
TEST_F(DemoUnitsScript, TheCalledGuardRoutesThroughTheDoorIntoRoomA)
{
    CHLOUnit* guard = Unit(ROOM_B_BEAT);
    ASSERT_NE(guard, nullptr);
    // The level's sequence, which starts on the squad's way to the door, is
    // played first (an unattended run ends it at once); its end gives the
    // squad its AI back.
    Put(rifleman, FVEC3(600.0f, 0.0f, 500.0f));
    DemoLevelSession::PlayFrame();
    g_pAIHandler->SetOwnSideAIFlag(0);
    std::vector<CHLO*> enemies, squad;
    for (int32_t side = 0; side < HLO_SIDE_COUNT; ++side)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object; object = object->next)
            if (object != guard && object != rifleman)
                (object->side == rifleman->side ? squad : enemies).push_back(object);
    for (CHLO* enemy : enemies)
        enemy->SetActive(0);
    // The yard's vehicles and the gun on its stand stay out of play too: a
    // target he hunts would turn him from his route. So does the helicopter
    // that guards the yard and would come in with the squad there: the shout
    // of a man it hits carries 3000, into room B, and the guard would go
    // hunting the shouter.
    for (int32_t side = 0; side < HLO_SIDE_COUNT; ++side)
        while (CHLO* vehicle = g_pHLOManager->GetFirstActive(side, HLOTYPE_VEHICLE))
            vehicle->SetActive(0);
    SetGuardAreaValue(HELICOPTER, 0);
    float x = 2600.0f;
    for (CHLO* member : squad)
        member->instance->SetPosition(FVEC3(x += 150.0f, 0.0f, -1900.0f), 1);
    Put(rifleman, FVEC3(700.0f, 0.0f, 500.0f));
    Put(rifleman, FVEC3(1000.0f, 0.0f, -1100.0f));
    bool inRoomA = false;
    for (int32_t frame = 0; frame < 40 * FRAMES_PER_SECOND && !inRoomA; ++frame)
    {
        DemoLevelSession::PlayFrame();
        inRoomA = guard->GetPosition().x < 990.0f;
    }
    EXPECT_TRUE(inRoomA) << "he stopped at " << guard->GetPosition().x << "," << guard->GetPosition().z;
    ExpectNear(guard->scriptRouteGoal, 450.0f, 500.0f, 0.5f, "the post in room A");
}

// The pad flashes the view blue and puts the player's soldier at the room-C
// waypoint; the shift between regions measures from the yard sphere's centre.
TEST_F(DemoUnitsScript, ThePadTeleportsThePlayersSoldierAndRegionsShiftByTheirCentres)
{
    CLocalPlayer* player = g_pPlayerManager->GetPlayer(0);
    const int32_t view = player->m_Viewport;
    ASSERT_TRUE(view >= 0 && view < VIEWPORT_EFFECTS && g_pViewScreenEffects[view]);
    Put(rifleman, FVEC3(80.0f, 0.0f, 550.0f));
    DemoLevelSession::PlayFrame();
    ExpectNear(rifleman->GetPosition(), 2300.0f, 600.0f, 5.0f, "after the pad");
    EXPECT_EQ(g_pViewScreenEffects[view]->IsFlashing(), 1);
    // From the yard's centre to the pad's: he lands at the pad's centre.
    Put(rifleman, FVEC3(1000.0f, 0.0f, -1100.0f));
    const int32_t pad = RegionAt(80.0f, 550.0f);
    ASSERT_GE(pad, 0);
    g_ScriptFunctionTable.MovePlayersBetweenRegions(YARD_REGION, pad);
    ExpectNear(rifleman->GetPosition(), 80.0f, 550.0f, 5.0f, "shifted into the pad");
}

TEST_F(DemoUnitsScript, TimedScenesComeInTheirTime)
{
    CHLOUnit* reinforcement = Unit(REINFORCEMENT);
    auto* spare = static_cast<CHLOWeapon*>(g_pHLOManager->GetHLOByID(SPARE_RIFLE));
    auto* gun = static_cast<CHLOWeapon*>(g_pHLOManager->GetHLOByID(YARD_GUN));
    CHLO* barrel = g_pHLOManager->GetHLOByID(YARD_BARREL);
    ASSERT_TRUE(reinforcement && spare && gun && barrel);
    EXPECT_EQ(reinforcement->IsActive(), 0);
    const uint32_t spareRounds = spare->GetCount();
    const uint32_t gunRounds = gun->GetCount();
    // The barrel has dropped onto the yard and settled by the first push.
    DemoLevelSession::PlayFrames(7 * FRAMES_PER_SECOND);
    const FVEC3 resting = barrel->GetPosition();
    DemoLevelSession::PlayFrames(2 * FRAMES_PER_SECOND);
    EXPECT_LT(gun->GetCount(), gunRounds) << "the burst at 6 s";
    EXPECT_GT(LengthSquared(barrel->GetPosition() - resting), 100.0f) << "the push at 8 s";
    DemoLevelSession::PlayFrames(12 * FRAMES_PER_SECOND);
    EXPECT_EQ(reinforcement->IsActive(), 1) << "he comes in at 20 s";
    // 100 back from the room-C post against its facing.
    ExpectNear(reinforcement->GetPosition(), 2800.0f, 800.0f, 5.0f, "at the post");
    EXPECT_EQ(spare->GetCount(), spareRounds + 3u * spare->GetStats()->roundsPerPack);
    EXPECT_EQ(spare->owner, reinforcement) << "given the spare rifle";
    EXPECT_EQ(static_cast<CHLOGrunt*>(reinforcement)->heldItem, spare) << "and holding it";
}

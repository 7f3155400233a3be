// The follow camera's line of sight around the demo level's vehicles: the
// vehicle a soldier rides, with its wheels, gun and riders, does not stop
// his camera (unless its record's tail flag keeps it in for a passenger);
// a vehicle's camera lets pass what stands right at its look point; the
// gunner's camera looks at his head; and the camera of a soldier run down by
// a wheeled or tracked vehicle stays on that vehicle until the camera may
// circle his body.

#include "anim/AnimInstance.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "support/demo/DemoIds.h"
#include "support/demo/ParkedJeep.h"
#include "support/demo/RecordedInput.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

// The rifleman in the yard, the parked jeep at rest (nose east, at x 1500,
// z -1500), nobody's AI running.
class DemoVehicleCamera : public PlayedDemoLevelTest
{
protected:
    DemoVehicleCamera() : PlayedDemoLevelTest("demovehiclecamera") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        g_pAIHandler->SetOwnSideAIFlag(0);
        g_pAIHandler->SetOtherSidesAIFlag(0);
        rifleman = Soldier(RIFLEMAN);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        ASSERT_NO_FATAL_FAILURE(SettleTheParkedJeepWithTheRiflemanInTheYard(jeep, rifleman));
    }
    // The soldier stands at the seat's exit and climbs straight in.
    void Seat(CHLOGrunt* soldier, int32_t kind, int32_t seat)
    {
        FVEC3 exit;
        ASSERT_EQ(jeep->GetSeatPosition(&exit, seat, 1), 1);
        soldier->instance->SetPosition(FVEC3(exit.x, jeep->GetPosition().y - 60.0f, exit.z), 1);
        soldier->FindZone();
        Frames(2);
        // Seated at once, without the climb in.
        ASSERT_EQ(soldier->EnterVehicle(jeep, kind, seat, 0, 1), 1);
        ASSERT_EQ(soldier->vehicle, jeep);
    }
    // A point at the jeep's height: along its nose, to its left and up.
    FVEC3 OffTheJeep(float ahead, float left, float up) const
    {
        FVEC3 at;
        jeep->instance->TransformPoint(FVEC3(-left, 0.0f, ahead), at);
        return FVEC3(at.x, jeep->GetPosition().y + up, at.z);
    }
    bool Clear(const FVEC3& from, const FVEC3& to) const
    {
        CollisionResult hit;
        hit.Clear();
        return !g_pEnvironment->LineTest(jeep->zone, from, to, &hit, QFLAG_ZONE_CALLER, nullptr) || !hit.hit;
    }
    int32_t CameraId() const { return player->m_pCamera->m_CameraId; }
    FVEC3 CameraAt() const { return *g_pCameraManager->GetCamera(CameraId()); }

    CHLOVehicle* jeep = nullptr;
    CHLOGrunt* rifleman = nullptr;
};
} // namespace

// A camera that wants to stand behind the jeep while the look point lies
// ahead of it, the line between them through the hull at wheel height: the
// rider's camera keeps its place, the jeep with its wheels, gun and riders
// left out of its tests. A look point just over the jeep stays where it is,
// the ground beneath it, not the jeep. With the record's tail flag set the
// jeep stays in a passenger's tests (not the driver's): his look point rises
// off it, but his camera's clip still lets its body pass.
TEST_F(DemoVehicleCamera, TheRiddenJeepStaysOutOfTheCamerasTestsUnlessTheTailFlagKeepsItForAPassenger)
{
    struct Row
    {
        const char* what;
        int32_t kind;
        int32_t seat;
        int32_t tailFlag;
        bool lookRises;
    };
    const Row rows[] = {
        {"driver", CREW_SEAT_DRIVER, 0, 0, false},
        {"passenger", CREW_SEAT_OTHER, 2, 0, false},
        {"driver, tail flag", CREW_SEAT_DRIVER, 0, 1, false},
        {"passenger, tail flag", CREW_SEAT_OTHER, 2, 1, true},
    };
    auto* record = const_cast<VehicleStats*>(jeep->GetVehicleStats());
    ASSERT_NE(record, nullptr);
    const int32_t tailFlag = record->tailFlag;
    // A squad member mans the M2 meanwhile.
    ASSERT_NO_FATAL_FAILURE(Seat(Soldier(SNIPER), CREW_SEAT_WEAPON, 1));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        ASSERT_NO_FATAL_FAILURE(Seat(rifleman, row.kind, row.seat));
        Frames(5);
        record->tailFlag = row.tailFlag;
        const FVEC3 behind = OffTheJeep(-600.0f, 0.0f, 60.0f);
        const FVEC3 ahead = OffTheJeep(300.0f, 0.0f, 60.0f);
        ASSERT_FALSE(Clear(ahead, behind)) << "the hull lies between them";
        FVEC3 position = behind;
        FVEC3 look = ahead;
        EXPECT_EQ(CameraMaintainLOS(&position, &look, player->m_pCamera), 1);
        EXPECT_LT(Length(position - behind), 1.0f) << "in its place behind the jeep";
        // Just over the jeep's middle, 10 above its highest point.
        const FVEC3 over = OffTheJeep(0.0f, 0.0f, 160.0f);
        ASSERT_FALSE(Clear(over, over - FVEC3(0.0f, 160.0f, 0.0f))) << "the jeep lies under it";
        position = behind;
        look = over;
        CameraMaintainLOS(&position, &look, player->m_pCamera);
        if (row.lookRises)
            EXPECT_GT(look.y, over.y + 5.0f) << "risen off the jeep";
        else
            EXPECT_NEAR(look.y, over.y, 0.01f) << "left where it was";
        EXPECT_FALSE(Clear(ahead, behind)) << "the jeep is back in the tests";
        record->tailFlag = tailFlag;
        rifleman->ExitVehicle(0, 0, 1);
        ASSERT_EQ(rifleman->vehicle, nullptr);
    }
}

// The clip of a vehicle's camera starts 25 units out from the look point: a
// wall nearer than that does not stop the driver's camera, one further out
// does. The yard's west wall stands between x -20 and 0; the look point lies
// east of it, the camera wanted beyond it.
TEST_F(DemoVehicleCamera, TheDriversCameraClipStartsAQuarterMetreOut)
{
    ASSERT_NO_FATAL_FAILURE(Seat(rifleman, CREW_SEAT_DRIVER, 0));
    struct Row
    {
        float wallOut; // how far out from the look point the wall's face lies
        bool stopped;
    };
    for (const Row row : {Row{2.0f, false}, Row{100.0f, true}})
    {
        SCOPED_TRACE(row.wallOut);
        const FVEC3 look(row.wallOut, 100.0f, -1500.0f);
        const FVEC3 wanted(-300.0f, 100.0f, -1500.0f);
        ASSERT_FALSE(Clear(look, wanted)) << "the wall lies between them";
        FVEC3 position = wanted;
        FVEC3 at = look;
        CameraMaintainLOS(&position, &at, player->m_pCamera);
        if (row.stopped)
            EXPECT_GT(position.x, 0.0f) << "stopped short of the wall";
        else
            EXPECT_LT(Length(position - wanted), 1.0f) << "let past";
    }
}

// A soldier killed by a vehicle: while his camera may not circle his body,
// a wheeled or tracked killer keeps the camera, which follows it from
// behind; a fixed gun does not. Once the circling is allowed the camera
// circles the body.
TEST_F(DemoVehicleCamera, ASoldierRunDownKeepsTheCameraOnTheVehicleUntilTheDeathOrbit)
{
    struct Row
    {
        HLOID killer;
        bool followed;
    };
    const Row rows[] = {{PARKED_JEEP, true}, {TANK, true}, {GUN_STAND, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.killer);
        CHLO* killer = g_pHLOManager->GetHLOByID(row.killer);
        ASSERT_NE(killer, nullptr);
        ASSERT_EQ(killer->type, uint32_t(HLOTYPE_VEHICLE));
        CHLOGrunt* victim = Soldier(row.killer == PARKED_JEEP ? RIFLEMAN
                                    : row.killer == TANK      ? SNIPER
                                                              : ENGINEER);
        if (player->m_pControlledUnit != victim)
            player->SwitchToSoldier(victim);
        victim->instance->SetPosition(FVEC3(1000.0f, 0.0f, -900.0f), 1);
        victim->FindZone();
        Frames(5);
        victim->ApplyHit(2.0f * victim->health, killer);
        ASSERT_LE(victim->health, 0.0f);
        ASSERT_EQ(victim->killer, killer);
        Frames(30);
        ASSERT_EQ(player->m_pCamera->m_pTarget, victim) << "control has not passed on yet";
        ASSERT_EQ(player->m_pCamera->m_TargetDead, 0);
        CEnvInstance* chased = g_pCameraManager->GetChaseObject(CameraId());
        EXPECT_EQ(chased, row.followed ? killer->instance : victim->instance);
        if (row.followed)
        {
            // Behind the vehicle by its own chase offset.
            const FVEC3 offset = g_pCameraManager->GetRecord(CameraId())->chaseOffset;
            FVEC3 wanted;
            killer->instance->TransformPoint(offset, wanted);
            EXPECT_LT(Length(CameraAt() - wanted), 50.0f);
        }
        // The circling allowed, the camera goes round the body.
        player->m_pCamera->m_TargetDead = 1;
        Frames(3);
        EXPECT_EQ(g_pCameraManager->GetChaseObject(CameraId()), victim->instance);
        const FVEC3 offset = g_pCameraManager->GetRecord(CameraId())->chaseOffset;
        EXPECT_NEAR(offset.y, 350.0f, 0.5f) << "the death orbit";
        EXPECT_NEAR(std::hypot(offset.x, offset.z + 75.0f), 300.0f, 0.5f);
    }
}

// At the M2, whichever way the gun points, his camera looks at his head and
// stands where its chase offset puts it behind the gun, a driver aboard: the
// jeep, its gun and its riders do not pull it in.
TEST_F(DemoVehicleCamera, TheGunnersCameraLooksAtHisHeadFromItsPlaceBehindTheGun)
{
    ASSERT_NO_FATAL_FAILURE(Seat(Soldier(SNIPER), CREW_SEAT_DRIVER, 0));
    ASSERT_NO_FATAL_FAILURE(Seat(rifleman, CREW_SEAT_WEAPON, 1));
    ASSERT_EQ(rifleman->IsVehicleGunner(), 1);
    for (const float yaw : {0.0f, 180.0f, 270.0f})
    {
        SCOPED_TRACE(yaw);
        jeep->aimCurrent[0].x = jeep->aimTarget[0].x = yaw;
        Frames(25);
        const CameraRecord* record = g_pCameraManager->GetRecord(CameraId());
        FVEC3 wanted, head;
        player->m_pCamera->m_ChaseMatrix.TransformPoint(record->chaseOffset, wanted);
        rifleman->GetAnimInstance()->GetJointPosition(21, head, 0);
        const FVEC3 at = rifleman->GetPosition();
        EXPECT_LT(Length(record->target - FVEC3(at.x, head.y, at.z)), 1.0f) << "looking at his head";
        EXPECT_LT(Length(CameraAt() - wanted), 5.0f) << "in its place behind the gun";
    }
}

// The player and the demo level's parked jeep through the level frame and the
// player's keys: his soldier walks up to the jeep and ACTION seats him on its
// driver's seat; he drives it with the forward and strafe keys while his
// camera rides behind it; once it stands he climbs out at his door. The
// engine starts as he takes the wheel and stops as he leaves it; he drives a
// lap of the yard and moves to the M2. A squad member follows his leader into
// the jeep.

#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "app/Loader.h"
#include "dynamics/WheeledDynObject.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerScreens.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/text/OrvaneMenu.h"
#include "routing/WaypointManager.h"
#include "script/ScriptFunctionTable.h"
#include "sound/SoundManager.h"
#include "support/demo/DemoIds.h"
#include "support/demo/MixerChannels.h"
#include "support/demo/ParkedJeep.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/RecordedMouse.h"
#include "support/devices/LiveParticles.h"
#include "support/world/SoldierActions.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/TrailManager.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace recorded_input;
using namespace demo_ids;

class DemoVehicleCrew : public PlayedDemoLevelTest
{
protected:
    DemoVehicleCrew() : PlayedDemoLevelTest("demovehiclecrew") {}
    DemoVehicleCrew(const char* tag, const char* level, DemoDisplay display = DemoDisplay::Smallest,
                    DemoPixels pixels = DemoPixels::Unfilled)
        : PlayedDemoLevelTest(tag, level, display, pixels)
    {
    }
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rifleman = Soldier(RIFLEMAN);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        ASSERT_NO_FATAL_FAILURE(SettleTheParkedJeepWithTheRiflemanInTheYard(jeep, rifleman));
    }
    // The world point of the seat's exit.
    static FVEC3 Exit(CHLOVehicle* vehicle, int32_t seat)
    {
        FVEC3 at;
        EXPECT_EQ(vehicle->GetSeatPosition(&at, seat, 1), 1) << seat;
        return at;
    }
    FVEC3 Exit(int32_t seat) { return Exit(jeep, seat); }
    // The soldier stands the distance out from the seat's exit, on the far
    // side from the vehicle, facing it.
    static void StandOff(CHLOGrunt* soldier, CHLOVehicle* vehicle, int32_t seat, float distance, float ground)
    {
        const FVEC3 exit = Exit(vehicle, seat);
        FVEC3 out = exit - vehicle->GetPosition();
        out.y = 0.0f;
        out = Normalised(out);
        const FVEC3 at(exit.x + out.x * distance, ground, exit.z + out.z * distance);
        soldier->instance->SetPosition(at, 1);
        FVEC3 facing;
        GetAnglesBetweenPoints(vehicle->GetPosition(), at, facing);
        soldier->SetRotation(FVEC3(0.0f, facing.y, 0.0f));
        soldier->FindZone();
        Frames(2);
    }
    void StandOff(CHLOGrunt* soldier, int32_t seat, float distance)
    {
        StandOff(soldier, jeep, seat, distance, jeep->GetPosition().y - 60.0f);
    }
    float JeepYaw()
    {
        FVEC3 angles;
        jeep->wheeledDynamics->GetAngles(angles);
        return angles.y;
    }
    // The soldier climbs into his seat, or out of it, through his seat's
    // animation: the frames until he has.
    static void UntilSeated(CHLOGrunt* soldier)
    {
        for (int32_t frame = 0; frame < 100 && soldier->action == ACTION_EMBARKING; ++frame)
            Frames(1);
        ASSERT_NE(soldier->action, ACTION_EMBARKING) << "seated once he has climbed in";
    }
    static void UntilOut(CHLOGrunt* soldier)
    {
        for (int32_t frame = 0; frame < 100 && soldier->action == ACTION_DISEMBARKING; ++frame)
            Frames(1);
        ASSERT_NE(soldier->action, ACTION_DISEMBARKING) << "out once he has climbed out";
    }
    // From beside the driver's door he takes the wheel, as boarding seats him.
    void SeatTheRiflemanAtTheWheel()
    {
        StandOff(rifleman, 0, 60.0f);
        int32_t kind = 0, index = 0;
        ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
        ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
        UntilSeated(rifleman);
    }
    // He walks up to the driver's side and ACTION gives him its seat; he
    // climbs in.
    void ClimbInAtTheDriversDoor()
    {
        StandOff(rifleman, 0, 250.0f);
        Hold(KEY_W, 8);
        Frames(3);
        ASSERT_EQ(player->m_ContextAction, CONTEXT_BOARD) << "the jeep is offered";
        Tap(KEY_E);
        Frames(2);
        ASSERT_EQ(rifleman->vehicle, jeep);
        ASSERT_EQ(rifleman->IsVehicleDriver(), 1);
    }
    // The same, until he sits at the wheel.
    void BoardAtTheDriversDoor()
    {
        ASSERT_NO_FATAL_FAILURE(ClimbInAtTheDriversDoor());
        UntilSeated(rifleman);
    }
    // The way the jeep's nose points, in degrees about the vertical.
    float JeepHeading()
    {
        FVEC3 origin, nose, angles;
        jeep->instance->TransformPoint(FVEC3(0.0f, 0.0f, 0.0f), origin);
        jeep->instance->TransformPoint(FVEC3(0.0f, 0.0f, 100.0f), nose);
        GetDirectionAngles(FVEC3(nose.x - origin.x, 0.0f, nose.z - origin.z), angles);
        return angles.y;
    }
    // One frame of driving toward the point with the keys: the strafe key
    // of the side the point lies on is held while it is more than a few
    // degrees off the nose; forward is held below the pace, which is lower
    // close to the point and in a sharp turn, and the backward key brakes
    // above it.
    void DriveToward(HeldKeys& keys, const FVEC3& point)
    {
        const FVEC3 at = jeep->GetPosition();
        const FVEC3 to(point.x - at.x, 0.0f, point.z - at.z);
        FVEC3 bearing;
        GetDirectionAngles(to, bearing);
        const float off = AngleDifference(JeepHeading(), bearing.y);
        const float pace = std::fabs(off) > 30.0f || Length(to) < 500.0f ? 150.0f : 350.0f;
        std::vector<int32_t> wanted;
        if (jeep->forwardSpeed < pace)
            wanted.push_back(KEY_W);
        else if (jeep->forwardSpeed > pace + 80.0f)
            wanted.push_back(KEY_S);
        if (off > 4.0f)
            wanted.push_back(KEY_D);
        else if (off < -4.0f)
            wanted.push_back(KEY_A);
        keys.Frame(wanted);
    }
    // The backward key brakes until the jeep stands.
    void BrakeToAStop(HeldKeys& keys)
    {
        for (int32_t frame = 0; frame < 400 && jeep->IsMoving(); ++frame)
            keys.Frame(jeep->forwardSpeed > 30.0f ? std::vector<int32_t>{KEY_S} : std::vector<int32_t>{});
        keys.Frame({});
    }

    // Page Down the given number of rows, each step waiting for the list's
    // scroll to settle.
    void StepDownTheCrewScreen(COrvaneMenu& menu, int32_t rows)
    {
        for (int32_t step = 0; step < rows; ++step)
        {
            Hold(KEY_PAGEDOWN, 1);
            for (int32_t i = 0; i < 25 && menu.GetScrollValue() != 0.0f; ++i)
                Frames(1);
        }
    }

    // The crew screen: one step down from the driver's seat is the M2's.
    void MoveToTheGun()
    {
        Play({{KEY_I}, {}});
        Frames(2);
        ASSERT_EQ(player->m_CrewScreenOpen, 1);
        COrvaneMenu& menu = *player->m_pCrewScreen->menu;
        StepDownTheCrewScreen(menu, 1);
        EXPECT_EQ(menu.GetSelectedId(), 1302);
        Play({{}, {KEY_I}});
        Frames(3);
        ASSERT_EQ(rifleman->IsVehicleGunner(), 1) << "at the M2";
    }
    // Every soldier on foot but the ones named is out of play, and so is the
    // enemy jeep's gunner, who would fire on them (riders stay at their
    // seats).
    static void KeepOnFootOnly(std::initializer_list<CHLOGrunt*> kept)
    {
        std::vector<CHLO*> outOfPlay;
        g_pHLOManager->ForEachActiveOfType(HLOTYPE_GRUNT,
                                           [&](CHLO* object)
                                           {
                                               auto* soldier = static_cast<CHLOGrunt*>(object);
                                               if ((!soldier->vehicle || soldier->id == JEEP_GUNNER) &&
                                                   std::find(kept.begin(), kept.end(), soldier) == kept.end())
                                                   outOfPlay.push_back(object);
                                           });
        for (CHLO* soldier : outOfPlay)
            soldier->SetActive(0);
    }
    // The enemy stands the distance out from the mount, the angle to the
    // right of its gun, and takes no notice of anyone.
    static CHLOGrunt* EnemyOffTheGun(CHLOVehicle* mounts, float angle, float distance)
    {
        CHLOGrunt* enemy = Soldier(LOOKOUT);
        FVEC3 gun;
        EXPECT_NE(mounts->GetWeaponConnectorPos(&gun, 0), 0);
        FVEC3 way;
        DirectionFromAngles(FVEC3(0.0f, gun.y + angle, 0.0f), way);
        const FVEC3 from = mounts->GetPosition();
        enemy->instance->SetPosition(FVEC3(from.x + way.x * distance, 0.0f, from.z + way.z * distance), 1);
        GetAnglesBetweenPoints(from, enemy->GetPosition(), way);
        enemy->SetRotation(FVEC3(0.0f, way.y, 0.0f));
        enemy->FindZone();
        enemy->unitFlags |= UNIT_TARGETS_IGNORED;
        return enemy;
    }
    static FVEC3 Chest(CHLOGrunt* soldier) { return soldier->GetPosition() + FVEC3(0.0f, 110.0f, 0.0f); }
    // How far the gun of the mount points off the point: (pitch, yaw), each
    // the turn that brings it on.
    static FVEC3 GunOff(CHLOVehicle* mounts, const FVEC3& point)
    {
        FVEC3 gun, muzzle, wanted;
        mounts->GetWeaponConnectorPos(&gun, 0);
        mounts->GetMuzzlePosition(0, mounts->GetSeatWeapon(0), &muzzle);
        GetAnglesBetweenPoints(point, muzzle, wanted);
        return FVEC3(AngleDifference(gun.x, wanted.x), AngleDifference(gun.y, wanted.y), 0.0f);
    }
    // The mouse turns the gun of the mount onto the point, a frame at a time:
    // right turns it right and down lowers it. The largest turn of the mount
    // in one frame goes out; false when it is not on the point in time.
    static bool TurnTheGunOnto(CHLOVehicle* mounts, const FVEC3& point, float& largestStep)
    {
        const auto counts = [](float off)
        { return int32_t(std::copysign(std::clamp(std::fabs(off) * 4.0f, 1.0f, 80.0f), off)); };
        for (int32_t frame = 0; frame < 250; ++frame)
        {
            const FVEC3 off = GunOff(mounts, point);
            if (std::fabs(off.x) < 0.75f && std::fabs(off.y) < 0.75f)
                return true;
            FVEC3 before, after;
            mounts->GetMountAngles(0, &before);
            ProgramMouse::Move(std::fabs(off.y) < 0.75f ? 0 : counts(off.y),
                               std::fabs(off.x) < 0.75f ? 0 : counts(off.x));
            ProgramMouse::Frame();
            mounts->GetMountAngles(0, &after);
            largestStep = std::max(largestStep, std::fabs(AngleDifference(before.x, after.x)));
        }
        return false;
    }
    // What the player sees of a burst at the mount's gun: the frames on
    // which a flash burns at its muzzle, and the tracer streaks that start
    // there in the weapon's tracer colour.
    struct SeenFire
    {
        int32_t flashFrames = 0;
        int32_t tracers = 0;
        uint32_t roundsFired = 0;
    };
    // The fire key held for the frames, the mouse still; what shows at the
    // gun of the mount (none: nothing is watched).
    static SeenFire FireFor(int32_t frames, CHLOVehicle* mounts = nullptr)
    {
        SeenFire seen;
        CHLOItem* gun = mounts ? mounts->GetSeatWeapon(0) : nullptr;
        const uint32_t rounds = gun ? gun->GetCount() : 0;
        std::vector<const CTrail*> streaks;
        const auto watch = [&]
        {
            FVEC3 muzzle;
            if (!gun || !mounts->GetMuzzlePosition(0, gun, &muzzle))
                return;
            seen.flashFrames += LiveParticlesNear(PT_MUZZLEFLASH, muzzle, 30.0f) > 0;
            const auto* record = static_cast<const WeaponStats*>(gun->GetStats());
            for (int32_t i = 0; i < g_pTrailManager->GetCapacity(); ++i)
            {
                const CTrail* trail = g_pTrailManager->GetTrail(i);
                if (trail->GetState() == TRAIL_LIVE && trail->m_Count > 0 &&
                    trail->m_Colour.r == record->tracerRed && trail->m_Colour.g == record->tracerGreen &&
                    trail->m_Colour.b == record->tracerBlue && trail->m_Colour.a == record->tracerAlpha &&
                    Length(trail->GetPoint(0) - muzzle) < 30.0f &&
                    std::find(streaks.begin(), streaks.end(), trail) == streaks.end())
                    streaks.push_back(trail);
            }
        };
        InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(KEY_LCTRL) << 16));
        for (int32_t frame = 0; frame < frames; ++frame)
        {
            ProgramMouse::Frame();
            watch();
        }
        InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(KEY_LCTRL) << 16));
        ProgramMouse::Frame();
        seen.tracers = int32_t(streaks.size());
        seen.roundsFired = gun ? rounds - gun->GetCount() : 0;
        return seen;
    }
    void TearDown() override
    {
        mouse.reset();
        PlayedDemoLevelTest::TearDown();
    }

    CHLOVehicle* jeep = nullptr;
    CHLOGrunt* rifleman = nullptr;
    std::optional<ProgramMouse> mouse;
};
} // namespace

TEST_F(DemoVehicleCrew, TheJeepsSeatsAndExitsAreTheTablesConnectors)
{
    const VehicleStats* record = jeep->GetVehicleStats();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(jeep->crewCount, 4);
    struct Seat
    {
        int32_t seat;
        int32_t kind;
    };
    // The M2's seat counts from the table's weapon slots.
    for (const Seat s : {Seat{0, CREW_SEAT_DRIVER}, Seat{1, CREW_SEAT_WEAPON}, Seat{2, CREW_SEAT_OTHER},
                         Seat{3, CREW_SEAT_OTHER}})
    {
        EXPECT_EQ(jeep->GetSeatKind(s.seat), s.kind) << s.seat;
        // Each exit stands beside the body, on the ground side.
        const FVEC3 exit = Exit(s.seat);
        const FVEC3 d = exit - jeep->GetPosition();
        EXPECT_GT(std::sqrt(d.x * d.x + d.z * d.z), 140.0f) << s.seat;
    }
    // A seat with no weapon of its own has no weapon connector to answer
    // with, however far past the weapons it lies.
    FVEC3 at(1.0f, 1.0f, 1.0f);
    for (int32_t seat : {0, 2, 3, 7, 8, 40})
    {
        EXPECT_EQ(jeep->GetSeatPosition(&at, seat, 0), 0) << seat;
        EXPECT_EQ(at, FVEC3(0.0f, 0.0f, 0.0f)) << seat;
    }
    EXPECT_EQ(jeep->GetSeatPosition(&at, 8, 1), 0);
}

TEST_F(DemoVehicleCrew, ThePlayerBoardsDrivesWithTheCameraBehindAndClimbsOutAtHisDoor)
{
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    const float healthAboard = rifleman->health;
    int32_t seat = -1;
    EXPECT_EQ(jeep->GetCrewSeat(rifleman, &seat), CREW_SEAT_DRIVER);
    EXPECT_EQ(seat, 0);
    EXPECT_EQ(jeep->GetPlayerControl(), 1);
    // He sits on the driver's seat connector.
    const FVEC3 sits = rifleman->GetPosition();
    const FVEC3 seatAt = jeep->GetPosition() + FVEC3(0.0f, 90.0f, 0.0f);
    EXPECT_LT(std::fabs(sits.y - seatAt.y), 40.0f);
    EXPECT_LT(Length(FVEC3(sits.x - seatAt.x, 0.0f, sits.z - seatAt.z)), 100.0f);
    // The camera follows the jeep from behind and above it.
    ASSERT_NE(player->m_pCamera, nullptr);
    EXPECT_EQ(g_pCameraManager->GetChaseObject(player->m_pCamera->m_CameraId), jeep->instance);

    // Forward: the jeep drives off along its facing.
    const FVEC3 start = jeep->GetPosition();
    const float startYaw = JeepYaw();
    Hold(KEY_W, 30);
    const FVEC3 moved = jeep->GetPosition();
    EXPECT_GT(Length(FVEC3(moved.x - start.x, 0.0f, moved.z - start.z)), 50.0f) << "driven forward";
    FVEC3 forward;
    DirectionFromAngles(FVEC3(0.0f, startYaw, 0.0f), forward);
    EXPECT_GT((moved.x - start.x) * forward.x + (moved.z - start.z) * forward.z, 0.0f) << "along its facing";
    EXPECT_EQ(jeep->IsMoving(), 1);
    // The camera rides behind the jeep, above it.
    const FVEC3 camera = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
    const FVEC3 drove = Normalised(FVEC3(moved.x - start.x, 0.0f, moved.z - start.z));
    EXPECT_LT((camera.x - moved.x) * drove.x + (camera.z - moved.z) * drove.z, -200.0f) << "behind";
    EXPECT_GT(camera.y, moved.y + 150.0f) << "above";
    // While it moves he cannot get out.
    Tap(KEY_E);
    EXPECT_EQ(rifleman->vehicle, jeep) << "no stepping out of a moving jeep";
    EXPECT_NE(player->m_ContextAction, CONTEXT_LEAVE_VEHICLE);

    // The strafe-right key steers it to the right as it rolls on.
    const float yawBefore = JeepYaw();
    Hold(KEY_D, 15);
    EXPECT_GT(AngleDifference(yawBefore, JeepYaw()), 2.0f) << "turned right";
    // The turn-left key, the one the driving lessons' prompts name, steers it
    // too while the strafe keys rest: driven on with it held, it comes round
    // to the left.
    Play({{KEY_W, KEY_LEFTARROW}, {}});
    Frames(14);
    const float yawTurning = JeepYaw();
    Frames(15);
    Play({{}, {KEY_W, KEY_LEFTARROW}});
    EXPECT_LT(AngleDifference(yawTurning, JeepYaw()), -2.0f) << "turned left";
    // The backward key brakes.
    Hold(KEY_DOWNARROW, 12);

    EXPECT_EQ(rifleman->health, healthAboard) << "riding hurts nobody";
    // Let go: it rolls to a stop, and ACTION lets him out at his door.
    for (int32_t frame = 0; frame < 400 && jeep->IsMoving(); ++frame)
        Frames(1);
    ASSERT_EQ(jeep->IsMoving(), 0) << "the jeep comes to a stop";
    Frames(2);
    const FVEC3 door = Exit(0);
    ASSERT_EQ(player->m_ContextAction, CONTEXT_LEAVE_VEHICLE);
    Tap(KEY_E);
    Frames(2);
    UntilOut(rifleman);
    EXPECT_EQ(rifleman->vehicle, nullptr);
    EXPECT_EQ(jeep->GetCrewIndex(rifleman), -1);
    const FVEC3 out = rifleman->GetPosition();
    EXPECT_LT(Length(FVEC3(out.x - door.x, 0.0f, out.z - door.z)), 40.0f) << "at his own door";
    EXPECT_EQ(g_pCameraManager->GetChaseObject(player->m_pCamera->m_CameraId), rifleman->instance);
    EXPECT_EQ(jeep->GetPlayerControl(), 0);
}

TEST_F(DemoVehicleCrew, ASquadMemberBoardsHisLeadersJeep)
{
    CHLOGrunt* second = Soldier(SNIPER);
    ASSERT_NE(second, nullptr);
    StandOff(rifleman, 0, 60.0f);
    StandOff(second, 2, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
    UntilSeated(rifleman);
    rifleman->OrderFollow(second, 0);
    ASSERT_EQ(second->leader, rifleman) << "he follows the player's soldier";
    for (int32_t frame = 0; frame < 100 && second->vehicle != jeep; ++frame)
        Frames(1);
    ASSERT_EQ(second->vehicle, jeep) << "the follower boards his leader's jeep";
    EXPECT_NE(jeep->GetCrewIndex(second), 0) << "not in the driver's seat";
    EXPECT_GT(jeep->GetCrewIndex(second), 0);
}

// A follower boards only once he stands within the jeep's boarding range of
// it or of his follow point: ordered to follow from room A while his leader
// sits in the jeep out in the yard, he stays on foot where he is, however
// near the jeep his follow point lies.
TEST_F(DemoVehicleCrew, AFollowerFarFromHisLeadersJeepDoesNotBoardItFromAfar)
{
    CHLOGrunt* second = Soldier(SNIPER);
    ASSERT_NE(second, nullptr);
    DoorSetOpen(DOOR, 1.0f);
    ASSERT_NO_FATAL_FAILURE(SeatTheRiflemanAtTheWheel());
    const FVEC3 start = second->GetPosition();
    ASSERT_GT(Length(start - jeep->GetPosition()), 2.0f * jeep->GetBoardingRange()) << "he starts in room A";
    rifleman->OrderFollow(second, 0);
    ASSERT_EQ(second->leader, rifleman);
    // His follow point comes to lie beside the jeep while he is far off.
    float nearest = Length(second->followPoint - jeep->GetPosition());
    for (int32_t frame = 0; frame < 300 && !second->vehicle; ++frame)
    {
        Frames(1);
        nearest = std::min(nearest, Length(second->followPoint - jeep->GetPosition()));
    }
    ASSERT_LT(nearest, jeep->GetBoardingRange()) << "his follow point never lay beside the jeep";
    EXPECT_EQ(second->vehicle, nullptr) << "he boarded the jeep from room A";
    EXPECT_EQ(jeep->GetCrewIndex(second), -1);
    const FVEC3 at = second->GetPosition();
    EXPECT_GT(Length(at - jeep->GetPosition()), 2.0f * jeep->GetBoardingRange())
        << "he was put beside the jeep";
}

TEST_F(DemoVehicleCrew, TheScriptSeatsASoldierInTheJeepInReachAndTakesHimOut)
{
    CHLOGrunt* second = Soldier(SNIPER);
    StandOff(second, 0, 60.0f);
    EXPECT_EQ(g_ScriptFunctionTable.VehicleGetGunner(PARKED_JEEP), -1) << "nobody mans the gun";
    ASSERT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(SNIPER, CREW_SEAT_DRIVER), 1);
    EXPECT_EQ(second->vehicle, jeep);
    EXPECT_EQ(jeep->GetCrewIndex(second), 0);
    EXPECT_EQ(second->IsVehicleDriver(), 1);
    EXPECT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(SNIPER, CREW_SEAT_DRIVER), 0)
        << "aboard already";
    // A soldier out of reach of any vehicle boards nothing.
    EXPECT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(RIFLEMAN, CREW_SEAT_DRIVER), 0);
    EXPECT_EQ(rifleman->vehicle, nullptr);
    Frames(5);
    g_ScriptFunctionTable.GruntDisembarkVehicle(SNIPER, 1);
    EXPECT_EQ(second->vehicle, nullptr) << "out at once";
    EXPECT_EQ(jeep->HasCrew(), 0);
    // Ids that name no soldier or vehicle are passed over.
    g_ScriptFunctionTable.GruntDisembarkVehicle(PARKED_JEEP, 1);
    EXPECT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(PARKED_JEEP, CREW_SEAT_DRIVER), 0);
    EXPECT_EQ(g_ScriptFunctionTable.VehicleGetGunner(RIFLEMAN), -1);
    EXPECT_EQ(g_ScriptFunctionTable.VehicleGetGunner(99999), -1);
}

// The crew screen lists the jeep's seats; letting go of INVENTORY on another
// seat moves him there, changing places with whoever sits in it.
TEST_F(DemoVehicleCrew, TheCrewScreenMovesHimToTheChosenSeat)
{
    CHLOGrunt* second = Soldier(SNIPER);
    StandOff(rifleman, 0, 60.0f);
    StandOff(second, 2, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
    UntilSeated(rifleman);
    ASSERT_EQ(jeep->TakeSeat(second, CREW_SEAT_OTHER, 2), 1);
    second->vehicle = jeep;
    EXPECT_EQ(jeep->ChangeSeat(rifleman, 0), 0) << "his own seat";
    Frames(2);
    Play({{KEY_I}, {}});
    Frames(2);
    ASSERT_EQ(player->m_CrewScreenOpen, 1);
    ASSERT_NE(player->m_pCrewScreen, nullptr);
    COrvaneMenu& menu = *player->m_pCrewScreen->menu;
    EXPECT_EQ(menu.GetSelectedId(), 1301) << "his own seat first";
    // Driver, the M2's seat, then the passengers: two steps down is seat 2.
    StepDownTheCrewScreen(menu, 2);
    EXPECT_EQ(menu.GetSelectedId(), 1303);
    Play({{}, {KEY_I}});
    Frames(3);
    EXPECT_EQ(player->m_CrewScreenOpen, 0);
    EXPECT_EQ(jeep->GetCrewIndex(rifleman), 2);
    EXPECT_EQ(jeep->GetCrewIndex(second), 0) << "the two changed places";
    EXPECT_EQ(rifleman->IsVehicleDriver(), 0);
    EXPECT_EQ(second->IsVehicleDriver(), 1);
    EXPECT_EQ(jeep->GetPlayerControl(), 0) << "nobody of the player's drives";
    // The screen names the seats by the vehicle table's labels.
    const char16_t* driver = second->GetVehicleSeatLabel(0);
    const char16_t* passenger = rifleman->GetVehicleSeatLabel(2);
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(passenger, nullptr);
    EXPECT_EQ(std::u16string(driver), u"Driver");
    EXPECT_EQ(std::u16string(passenger), u"Passenger");
    // Each sits on his new seat: the driver on the left front, the
    // passenger on the right (as the jeep faces).
    FVEC3 right;
    DirectionFromAngles(FVEC3(0.0f, JeepYaw() + 90.0f, 0.0f), right);
    const FVEC3 toPassenger = rifleman->GetPosition() - second->GetPosition();
    EXPECT_GT(std::fabs(toPassenger.x * right.x + toPassenger.z * right.z), 60.0f) << "side by side";
}

// The demo with its level script, which answers the game's questions before
// a screen opens.
class DemoVehicleCrewScripted : public DemoVehicleCrew
{
protected:
    DemoVehicleCrewScripted() : DemoVehicleCrew("demovehiclecrewscripted", "Demo.dll") {}
};

// With the level script bound the game asks it before a rider's crew screen
// opens; the demo's script lets every rider change his seat, so the player
// at the wheel moves to the M2 with the crew screen as in a plain run.
TEST_F(DemoVehicleCrewScripted, TheScriptLetsTheRiderOpenTheCrewScreen)
{
    ASSERT_NE(GetLevelCallbacks(), nullptr) << "the level script is bound";
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    Frames(2);
    Play({{KEY_I}, {}});
    Frames(2);
    ASSERT_EQ(player->m_CrewScreenOpen, 1) << "the script allows the crew screen";
    ASSERT_NE(player->m_pCrewScreen, nullptr);
    COrvaneMenu& menu = *player->m_pCrewScreen->menu;
    EXPECT_EQ(menu.GetSelectedId(), 1301) << "his own seat first";
    StepDownTheCrewScreen(menu, 1);
    EXPECT_EQ(menu.GetSelectedId(), 1302);
    Play({{}, {KEY_I}});
    Frames(3);
    EXPECT_EQ(player->m_CrewScreenOpen, 0);
    EXPECT_EQ(rifleman->IsVehicleGunner(), 1) << "at the M2";
}

// The game asks the script before a rider gets out: the demo's script lets
// the player climb out of the standing jeep at his door.
TEST_F(DemoVehicleCrewScripted, TheScriptLetsTheRiderClimbOutOfTheStandingJeep)
{
    ASSERT_NE(GetLevelCallbacks(), nullptr) << "the level script is bound";
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    Frames(3);
    ASSERT_EQ(jeep->IsMoving(), 0);
    ASSERT_EQ(player->m_ContextAction, CONTEXT_LEAVE_VEHICLE) << "the script allows getting out";
    const FVEC3 door = Exit(0);
    Tap(KEY_E);
    Frames(2);
    UntilOut(rifleman);
    EXPECT_EQ(rifleman->vehicle, nullptr);
    const FVEC3 out = rifleman->GetPosition();
    EXPECT_LT(Length(FVEC3(out.x - door.x, 0.0f, out.z - door.z)), 40.0f) << "at his own door";
}

// With the jeep's middle in the yard's rock every exit comes out against the
// rock: nobody gets out until it stands free again.
TEST_F(DemoVehicleCrew, WithEveryExitBlockedHeStaysAboard)
{
    StandOff(rifleman, 0, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
    UntilSeated(rifleman);
    const FVEC3 free = jeep->GetPosition();
    FVEC3 turned;
    jeep->GetRotation(turned);
    // Facing west, its sides and its back against the rock.
    jeep->SetRotation(FVEC3(0.0f, 270.0f, 0.0f));
    jeep->instance->SetPosition(FVEC3(865.0f, 20.0f, -1075.0f), 1);
    EXPECT_EQ(jeep->FindExitPoint(rifleman), 2);
    EXPECT_EQ(rifleman->ExitVehicle(0, 0, 0), 0);
    EXPECT_EQ(rifleman->vehicle, jeep) << "still aboard";
    EXPECT_EQ(jeep->GetCrewIndex(rifleman), index);
    jeep->SetRotation(turned);
    jeep->instance->SetPosition(free, 1);
    EXPECT_EQ(jeep->FindExitPoint(rifleman), 0) << "his own door is clear again";
    EXPECT_EQ(rifleman->ExitVehicle(0, 0, 1), 1);
    EXPECT_EQ(rifleman->vehicle, nullptr);
}

// His order screen keeps him busy: the jeep takes no input from him while it
// is open.
TEST_F(DemoVehicleCrew, TheOrderScreenHoldsTheDriversInput)
{
    StandOff(rifleman, 0, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(kind, CREW_SEAT_DRIVER);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
    UntilSeated(rifleman);
    Frames(2);
    EXPECT_EQ(jeep->IsDriverInputBlocked(), 0);
    Play({{KEY_Q}, {}});
    Frames(2);
    ASSERT_EQ(player->m_OrderScreenOpen, 1);
    EXPECT_EQ(jeep->IsDriverInputBlocked(), 1);
    const FVEC3 start = jeep->GetPosition();
    Hold(KEY_W, 20);
    EXPECT_LT(Length(jeep->GetPosition() - start), 5.0f) << "the jeep stood while his order screen was open";
    Play({{}, {KEY_Q}});
    Frames(2);
    EXPECT_EQ(jeep->IsDriverInputBlocked(), 0);
}

// Taking the driver's seat starts the jeep's engine, which idles until he
// drives; climbing out of the seat cuts it.
TEST_F(DemoVehicleCrew, TheEngineStartsAsHeTakesTheWheelAndStopsAsHeLeavesIt)
{
    ASSERT_EQ(jeep->engineSound, nullptr);
    ASSERT_EQ(jeep->engineSound2, nullptr) << "the parked jeep is silent";
    ASSERT_FALSE(SampleOnAChannel({"EngineKeyOn", "EngineKeyOff"}));
    ASSERT_NO_FATAL_FAILURE(ClimbInAtTheDriversDoor());
    EXPECT_TRUE(SampleOnAChannel("EngineKeyOn")) << "the engine starts";
    ASSERT_NO_FATAL_FAILURE(UntilSeated(rifleman));
    EXPECT_EQ(jeep->engineSound, nullptr) << "no running loop before the throttle opens";
    ASSERT_NE(jeep->engineSound2, nullptr) << "it idles";
    EXPECT_EQ(jeep->engineSound2->node,
              g_pSoundManager->FindSampleNode(g_pSoundManager->GetSampleId("EngineIdle")));
    EXPECT_EQ(jeep->throttle, 0.0f) << "the player's driver starts with the throttle shut";
    // A short drive: the running loop takes over, and idles again at a stop.
    HeldKeys keys;
    for (int32_t frame = 0; frame < 20; ++frame)
        keys.Frame({KEY_W});
    EXPECT_NE(jeep->engineSound, nullptr) << "running";
    BrakeToAStop(keys);
    // The brake lets go and the throttle comes back to rest.
    for (int32_t frame = 0; frame < 50 && jeep->throttle != 0.0f; ++frame)
        Frames(1);
    ASSERT_EQ(player->m_ContextAction, CONTEXT_LEAVE_VEHICLE);
    EXPECT_EQ(jeep->engineSound, nullptr);
    EXPECT_NE(jeep->engineSound2, nullptr) << "idling at the stop";
    Tap(KEY_E);
    Frames(2);
    // The engine is cut as he leaves the wheel to climb out.
    EXPECT_TRUE(SampleOnAChannel("EngineKeyOff")) << "the engine is cut";
    UntilOut(rifleman);
    ASSERT_EQ(rifleman->vehicle, nullptr);
    EXPECT_EQ(jeep->engineSound, nullptr);
    EXPECT_EQ(jeep->engineSound2, nullptr) << "silent again";
}

// The player drives the parked jeep a lap of the yard's patrol loop with his
// own keys, past each corner waypoint in turn and back to where it stood;
// then he moves to its M2 on the crew screen, which stops the engine, and
// fires it with the fire key.
TEST_F(DemoVehicleCrew, ThePlayerDrivesALapOfTheYardAndFiresTheJeepsGunFromItsSeat)
{
    // The enemy's soldiers are kept out of play: the drive is the player's
    // own, not a fight (they throw grenades at a squad member in a vehicle).
    // So is the enemy's jeep, which drives the same loop the other way: where
    // the two meet head on, both stand pushing, and where they meet depends
    // on the moment he takes the wheel.
    std::vector<CHLO*> outOfPlay;
    g_pHLOManager->ForEachActive(1, HLOTYPE_GRUNT, [&](CHLO* object) { outOfPlay.push_back(object); });
    outOfPlay.push_back(g_pHLOManager->GetHLOByID(ENEMY_JEEP));
    for (CHLO* object : outOfPlay)
        object->SetActive(0);
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    if (HasFatalFailure())
        return;
    const FVEC3 start = jeep->GetPosition();
    const auto flat = [](const FVEC3& a, const FVEC3& b)
    { return Length(FVEC3(a.x - b.x, 0.0f, a.z - b.z)); };
    constexpr float REACH = 300.0f;
    HeldKeys keys;
    int32_t frames = 0;
    // Round the loop the other way from its patrol, from the corner ahead
    // of the jeep's nose, and back; the points between keep the jeep clear of
    // the gun on its stand and the barrel by the yard's west side.
    struct Leg
    {
        const char* what;
        FVEC3 at;
        float reach;
    };
    const auto corner = [](int32_t waypoint) {
        return Leg{"waypoint", g_pWaypointManager->GetPosition(waypoint), REACH};
    };
    const std::vector<Leg> legs = {corner(2),
                                   corner(1),
                                   {"the north side", FVEC3(1000.0f, 0.0f, -250.0f), REACH},
                                   corner(0),
                                   {"the west side", FVEC3(300.0f, 0.0f, -1100.0f), REACH},
                                   corner(3),
                                   {"the start", start, REACH}};
    for (const Leg& leg : legs)
    {
        float nearest = flat(jeep->GetPosition(), leg.at);
        for (; frames < 3000 && nearest > leg.reach; ++frames)
        {
            DriveToward(keys, leg.at);
            nearest = std::min(nearest, flat(jeep->GetPosition(), leg.at));
        }
        ASSERT_LE(nearest, leg.reach) << leg.what << " at " << leg.at.x << ", " << leg.at.z;
        ASSERT_EQ(rifleman->vehicle, jeep);
    }
    BrakeToAStop(keys);
    ASSERT_EQ(jeep->IsMoving(), 0);

    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    EXPECT_EQ(jeep->GetCrewIndex(rifleman), 1);
    EXPECT_TRUE(SampleOnAChannel("EngineKeyOff")) << "nobody drives: the engine stops";
    EXPECT_EQ(jeep->engineSound2, nullptr);

    // The fire key fires the M2 from his seat: its rounds leave the gun.
    CHLOItem* gun = jeep->GetSeatWeapon(0);
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(rifleman->GetCurrentItem(), gun) << "the gun of his seat is his weapon";
    const uint32_t rounds = gun->GetCount();
    for (int32_t frame = 0; frame < 25; ++frame)
        keys.Frame({KEY_LCTRL});
    keys.Frame({});
    EXPECT_LT(gun->GetCount(), rounds) << "rounds left the gun";
}

namespace
{
// The guns turned with the mouse, on the full display.
class DemoVehicleCrewMouse : public DemoVehicleCrew
{
protected:
    DemoVehicleCrewMouse(DemoPixels pixels = DemoPixels::Unfilled)
        : DemoVehicleCrew("demovehiclecrew", "Demo.env", DemoDisplay::Full, pixels)
    {
    }
};
// The same, for the tests that read the picture.
class DemoVehicleCrewMouseSeen : public DemoVehicleCrewMouse
{
protected:
    DemoVehicleCrewMouseSeen() : DemoVehicleCrewMouse(DemoPixels::Filled) {}
};
} // namespace

// At the M2 he takes its gunner's place and the mouse turns the gun: the mount
// follows at its own pace, 60 degrees a second, onto the enemy he turns it
// to, and its rounds leave the gun's muzzle and strike him.
TEST_F(DemoVehicleCrewMouse, AtTheM2TheMouseTurnsTheGunOntoAnEnemyAndItsRoundsHitHim)
{
    CHLOGrunt* enemy = Soldier(LOOKOUT);
    ASSERT_NE(enemy, nullptr);
    KeepOnFootOnly({rifleman, enemy});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    EXPECT_EQ(rifleman->action, ACTION_GUNNER) << "the gunner's pose";
    mouse.emplace();
    // He stands out in the yard to the north, inside its fence.
    EnemyOffTheGun(jeep, -100.0f, 800.0f);
    const float health = enemy->health;
    ASSERT_GT(health, 0.0f);
    FVEC3 start;
    jeep->GetMountAngles(0, &start);
    float largestStep = 0.0f;
    ASSERT_TRUE(TurnTheGunOnto(jeep, Chest(enemy), largestStep)) << "on the enemy";
    FVEC3 turned;
    jeep->GetMountAngles(0, &turned);
    EXPECT_GT(std::fabs(AngleDifference(start.x, turned.x)), 90.0f) << "the mount came round";
    EXPECT_LE(largestStep, 60.0f * 0.04f + 0.01f) << "no faster than the mount turns";
    EXPECT_GT(largestStep, 60.0f * 0.04f - 0.2f) << "at its pace";

    CHLOItem* gun = jeep->GetSeatWeapon(0);
    const uint32_t rounds = gun->GetCount();
    rifleman->shotRecorded = 0;
    FireFor(25);
    EXPECT_LT(gun->GetCount(), rounds) << "rounds left the gun";
    ASSERT_EQ(rifleman->shotRecorded, 1);
    FVEC3 muzzle;
    ASSERT_NE(jeep->GetMuzzlePosition(0, gun, &muzzle), nullptr);
    EXPECT_LT(Length(rifleman->shotOrigin - muzzle), 1.0f) << "from the M2's muzzle";
    EXPECT_LT(enemy->health, health) << "its rounds hit the enemy";
}

// At the M2 his camera stands behind the gun and looks along it, on the
// jeep as it is parked (its nose east) and once the mouse has turned the
// gun round to the right.
TEST_F(DemoVehicleCrewMouse, AtTheM2HisCameraStandsBehindTheGun)
{
    KeepOnFootOnly({rifleman});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    mouse.emplace();
    const auto settle = []
    {
        for (int32_t frame = 0; frame < 25; ++frame)
            ProgramMouse::Frame();
    };
    // How far the camera stands ahead of the muzzle along the gun's yaw, and
    // how far off to its side.
    const auto cameraFromTheMuzzle = [&](float& ahead, float& aside)
    {
        FVEC3 gun, muzzle, along;
        ASSERT_EQ(jeep->GetWeaponConnectorPos(&gun, 0), 1);
        ASSERT_NE(jeep->GetMuzzlePosition(0, jeep->GetSeatWeapon(0), &muzzle), nullptr);
        DirectionFromAngles(FVEC3(0.0f, gun.y, 0.0f), along);
        const FVEC3 camera = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
        const FVEC3 d(camera.x - muzzle.x, 0.0f, camera.z - muzzle.z);
        ahead = d.x * along.x + d.z * along.z;
        aside = d.x * along.z - d.z * along.x;
    };
    settle();
    float ahead = 0.0f, aside = 0.0f;
    ASSERT_NO_FATAL_FAILURE(cameraFromTheMuzzle(ahead, aside));
    EXPECT_LT(ahead, -500.0f) << "behind the gun as he takes it";
    EXPECT_LT(std::fabs(aside), 60.0f) << "in line with it";

    FVEC3 start, turned;
    jeep->GetMountAngles(0, &start);
    for (int32_t frame = 0; frame < 60; ++frame)
    {
        ProgramMouse::Move(40);
        ProgramMouse::Frame();
    }
    settle();
    jeep->GetMountAngles(0, &turned);
    ASSERT_GT(std::fabs(AngleDifference(start.x, turned.x)), 60.0f) << "the gun came round";
    ASSERT_NO_FATAL_FAILURE(cameraFromTheMuzzle(ahead, aside));
    EXPECT_LT(ahead, -500.0f) << "behind the turned gun";
    EXPECT_LT(std::fabs(aside), 60.0f) << "in line with it";
}

// At the M2 the head-view key gives him the view along the gun: the eye
// stands just above its muzzle (not at his head, which filled the view), the
// yard lies ahead under the sky, the view turns with the gun as the mouse
// turns it, and the key again puts the camera back behind the gun.
TEST_F(DemoVehicleCrewMouseSeen, AtTheM2TheHeadViewLooksAlongTheGunFromItsMuzzle)
{
    KeepOnFootOnly({rifleman});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    mouse.emplace();
    const auto frames = [](int32_t count)
    {
        for (int32_t frame = 0; frame < count; ++frame)
            ProgramMouse::Frame();
    };
    frames(5);
    Tap(KEY_V);
    frames(3);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD) << "a gunner keeps the head view";
    CHLOItem* gun = jeep->GetSeatWeapon(0);
    const auto expectAlongTheGun = [&](const char* when)
    {
        FVEC3 muzzle, connector, head;
        ASSERT_NE(jeep->GetMuzzlePosition(0, gun, &muzzle), nullptr);
        ASSERT_EQ(jeep->GetWeaponConnectorPos(&connector, 0), 1);
        rifleman->GetAnimInstance()->GetJointPosition(21, head, 0);
        const FVEC3 eye = *g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId);
        EXPECT_LT(Length(eye - (muzzle + FVEC3(0.0f, 20.0f, 0.0f))), 1.0f)
            << when << ": just above the muzzle";
        EXPECT_GT(Length(eye - head), 100.0f) << when << ": not at his head";
        const FVEC3* view = g_pCameraManager->GetViewAngles(player->m_pCamera->m_CameraId);
        ASSERT_NE(view, nullptr);
        EXPECT_NEAR(AngleDifference(view->y, connector.y), 0.0f, 1.0f) << when << ": along the gun";
        // The upper part of the view is sky: blue above red, in most pixels.
        const std::vector<uint32_t> picture = DemoLevelSession::Picture();
        const int32_t w = int32_t(g_pRenderDevice->GetWidth()), h = int32_t(g_pRenderDevice->GetHeight());
        int32_t sky = 0, all = 0;
        for (int32_t y = h / 8; y < h / 4; ++y)
            for (int32_t x = w / 4; x < 3 * w / 4; ++x, ++all)
            {
                const uint32_t p = picture[size_t(y) * size_t(w) + size_t(x)];
                sky += (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
            }
        EXPECT_GT(sky, all * 3 / 4) << when << ": the sky over the yard, not the inside of his head";
    };
    ASSERT_NO_FATAL_FAILURE(expectAlongTheGun("as he takes the view"));

    FVEC3 start, turned;
    jeep->GetMountAngles(0, &start);
    for (int32_t frame = 0; frame < 40; ++frame)
    {
        ProgramMouse::Move(40);
        ProgramMouse::Frame();
    }
    frames(3);
    jeep->GetMountAngles(0, &turned);
    ASSERT_GT(std::fabs(AngleDifference(start.x, turned.x)), 30.0f) << "the mouse turned the gun";
    ASSERT_NO_FATAL_FAILURE(expectAlongTheGun("the gun turned"));

    Tap(KEY_V);
    frames(3);
    EXPECT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FOLLOW);
    FVEC3 muzzle;
    jeep->GetMuzzlePosition(0, gun, &muzzle);
    EXPECT_GT(Length(*g_pCameraManager->GetCamera(player->m_pCamera->m_CameraId) - muzzle), 400.0f)
        << "behind the gun again";
}

// Looking along the M2, his viewport draws neither him nor the jeep; between the viewport's drawings both are
// there for everyone else.
TEST_F(DemoVehicleCrewMouse, InTheHeadViewAtTheM2HisViewportDrawsNeitherHimNorTheJeep)
{
    KeepOnFootOnly({rifleman});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    Tap(KEY_V);
    Frames(3);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD);
    const auto hidden = [](CEnvInstance* instance) { return (instance->m_Flags & EIFLAG_HIDDEN) != 0; };
    EXPECT_FALSE(hidden(jeep->instance)) << "after the frame's drawing";
    EXPECT_FALSE(hidden(rifleman->instance));
    player->PreRender();
    EXPECT_TRUE(hidden(jeep->instance)) << "while his viewport is drawn";
    EXPECT_TRUE(hidden(rifleman->instance));
    player->PostRender();
    EXPECT_FALSE(hidden(jeep->instance));
    EXPECT_FALSE(hidden(rifleman->instance));
    // Out of the head view nothing is hidden.
    Tap(KEY_V);
    Frames(3);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_FOLLOW);
    player->PreRender();
    EXPECT_FALSE(hidden(jeep->instance));
    EXPECT_FALSE(hidden(rifleman->instance));
    player->PostRender();
}

// At the M2, in the view along the gun and in the camera behind it, the
// horizon stays level however the mouse sweeps the gun (circles and
// diagonals, both ways): the drawn view's right-hand axis keeps out of the
// vertical and its up axis points up, frame by frame.
TEST_F(DemoVehicleCrewMouse, AtTheM2ManyMouseMovesLeaveTheHorizonLevel)
{
    KeepOnFootOnly({rifleman});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    mouse.emplace();
    for (int32_t frame = 0; frame < 5; ++frame)
        ProgramMouse::Frame();
    for (const int32_t headView : {1, 0})
    {
        SCOPED_TRACE(headView ? "along the gun" : "behind the gun");
        if (headView)
        {
            Tap(KEY_V);
            for (int32_t frame = 0; frame < 3; ++frame)
                ProgramMouse::Frame();
        }
        ASSERT_EQ(player->m_pCamera->m_Mode, headView ? PLAYER_CAMERA_HEAD : PLAYER_CAMERA_FOLLOW);
        FVEC3 start, before, turned;
        jeep->GetMountAngles(0, &start);
        before = start;
        float pitchLow = 0.0f, pitchHigh = 0.0f, yawSwung = 0.0f;
        for (int32_t frame = 0; frame < 150; ++frame)
        {
            const float a = float(frame) * 0.37f;
            ProgramMouse::Move(int32_t(30.0f * std::sin(a)) + (frame % 50 < 25 ? 12 : -12),
                               int32_t(25.0f * std::cos(a * 0.3f)));
            ProgramMouse::Frame();
            ASSERT_NE(g_pCamera, nullptr);
            ASSERT_NEAR(g_pCamera->GetRight().y, 0.0f, 1e-4f) << "frame " << frame;
            ASSERT_GT(g_pCamera->GetUp().y, 0.0f) << "frame " << frame;
            jeep->GetMountAngles(0, &turned);
            pitchLow = std::min(pitchLow, AngleDifference(start.z, turned.z));
            pitchHigh = std::max(pitchHigh, AngleDifference(start.z, turned.z));
            yawSwung += std::fabs(AngleDifference(before.x, turned.x));
            before = turned;
        }
        // The gun did swing round and tip on the way.
        EXPECT_GT(yawSwung, 30.0f) << "the gun swung round";
        EXPECT_GT(pitchHigh - pitchLow, 5.0f) << "the gun tipped up and down";
        if (headView)
        {
            Tap(KEY_V);
            for (int32_t frame = 0; frame < 3; ++frame)
                ProgramMouse::Frame();
        }
    }
}

// The M2's flash seen from beside the gun, 3 m off its muzzle: a white-hot
// star burns at the muzzle with every shot, drawn added to the yard behind.
TEST_F(DemoVehicleCrewMouseSeen, TheM2sFlashBurnsAsAStarAtItsMuzzle)
{
    KeepOnFootOnly({rifleman});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    mouse.emplace();
    for (int32_t frame = 0; frame < 25; ++frame)
        ProgramMouse::Frame();
    CHLOItem* gun = jeep->GetSeatWeapon(0);
    ASSERT_NE(gun, nullptr);
    FVEC3 mount, muzzle, along;
    ASSERT_EQ(jeep->GetWeaponConnectorPos(&mount, 0), 1);
    ASSERT_NE(jeep->GetMuzzlePosition(0, gun, &muzzle), nullptr);
    DirectionFromAngles(FVEC3(0.0f, mount.y, 0.0f), along);
    const FVEC3 eye = muzzle + FVEC3(along.z, 0.0f, -along.x) * 300.0f;
    const FVEC3 look = muzzle - eye;
    const FVEC3 angles(0.0f, std::atan2(look.x, look.z) * 180.0f / float(M_PI), 0.0f);
    // The pixels round the muzzle's point on the picture that burn near white.
    const auto whiteAtTheMuzzle = [&]
    {
        const std::vector<uint32_t> picture = DemoLevelSession::ViewFrom(eye, angles);
        FVEC3 screen;
        g_pCamera->ProjectPoints(&muzzle, &screen, 1, nullptr);
        const int32_t w = int32_t(g_pRenderDevice->GetWidth()), h = int32_t(g_pRenderDevice->GetHeight());
        int32_t n = 0;
        for (int32_t y = int32_t(screen.y) - 40; y <= int32_t(screen.y) + 40; ++y)
            for (int32_t x = int32_t(screen.x) - 40; x <= int32_t(screen.x) + 40; ++x)
            {
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                const uint32_t p = picture[size_t(y) * size_t(w) + size_t(x)];
                n += ((p >> 16) & 0xFF) >= 235 && ((p >> 8) & 0xFF) >= 220 && (p & 0xFF) >= 150;
            }
        return n;
    };
    const int32_t before = whiteAtTheMuzzle();
    int32_t most = 0, flashes = 0;
    InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(KEY_LCTRL) << 16));
    for (int32_t frame = 0; frame < 20; ++frame)
    {
        ProgramMouse::Frame();
        if (LiveParticlesNear(PT_MUZZLEFLASH, muzzle, 30.0f) == 0)
            continue;
        ++flashes;
        most = std::max(most, whiteAtTheMuzzle() - before);
    }
    InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(KEY_LCTRL) << 16));
    ProgramMouse::Frame();
    ASSERT_GT(flashes, 0) << "the gun fired and flashed";
    // The star's white area on the picture varies with its random turn and
    // frame (40 pixels and more); a dim box made none.
    EXPECT_GT(most, 20) << "a white-hot star at the muzzle, not a dim box";
}

// A soldier mans the gun on its stand with ACTION; the mouse turns it onto an
// enemy within its arc, whom its rounds hit, flashing and trailing tracers;
// it turns no further than the arc's end, 60 degrees either side, and holds
// its aim when he leaves it.
TEST_F(DemoVehicleCrewMouse, ThePlayerMansTheGunOnItsStandWhichTurnsWithinItsArc)
{
    CHLO* object = g_pHLOManager->GetHLOByID(GUN_STAND);
    ASSERT_NE(object, nullptr);
    auto* stand = static_cast<CHLOVehicle*>(object);
    CHLOGrunt* enemy = Soldier(LOOKOUT);
    KeepOnFootOnly({rifleman, enemy});
    // He walks up to the gun from beside it.
    StandOff(rifleman, stand, 0, 200.0f, stand->GetPosition().y);
    HeldKeys keys;
    for (int32_t frame = 0; frame < 30 && player->m_ContextAction != CONTEXT_MAN_MOUNT; ++frame)
        keys.Frame({KEY_W});
    keys.Frame({});
    ASSERT_EQ(player->m_ContextAction, CONTEXT_MAN_MOUNT);
    Tap(KEY_E);
    Frames(2);
    ASSERT_EQ(rifleman->vehicle, stand);
    EXPECT_EQ(rifleman->IsVehicleGunner(), 1);
    EXPECT_EQ(rifleman->action, ACTION_GUNNER);
    mouse.emplace();
    EnemyOffTheGun(stand, -20.0f, 300.0f);
    EXPECT_LT(enemy->GetPosition().z, stand->GetPosition().z - 200.0f) << "in the yard in front of the gun";
    const float health = enemy->health;
    float largestStep = 0.0f;
    ASSERT_TRUE(TurnTheGunOnto(stand, Chest(enemy), largestStep)) << "on the enemy";
    CHLOItem* gun = stand->GetSeatWeapon(0);
    rifleman->shotRecorded = 0;
    const SeenFire seen = FireFor(25, stand);
    ASSERT_EQ(rifleman->shotRecorded, 1);
    FVEC3 muzzle;
    ASSERT_NE(stand->GetMuzzlePosition(0, gun, &muzzle), nullptr);
    EXPECT_LT(Length(rifleman->shotOrigin - muzzle), 1.0f) << "from the gun's muzzle";
    EXPECT_LT(enemy->health, health) << "its rounds hit the enemy";
    // Its shots flash at its muzzle and carry tracers from it.
    ASSERT_GE(seen.roundsFired, 4u);
    EXPECT_GE(seen.flashFrames, int32_t(seen.roundsFired) - 1);
    EXPECT_GE(seen.tracers, int32_t(seen.roundsFired / 2) - 1);

    // Hard right: the gun stops at the arc's right end.
    FVEC3 angles;
    for (int32_t frame = 0; frame < 100; ++frame)
    {
        ProgramMouse::Move(60);
        ProgramMouse::Frame();
        stand->GetMountAngles(0, &angles);
        ASSERT_LE(std::fabs(angles.x), 60.0f) << frame;
    }
    EXPECT_NEAR(angles.x, 60.0f, 0.01f) << "at the arc's right end";
    ASSERT_EQ(player->m_ContextAction, CONTEXT_LEAVE_MOUNT);
    Tap(KEY_E);
    Frames(5);
    EXPECT_EQ(rifleman->vehicle, nullptr);
    FVEC3 held;
    stand->GetMountAngles(0, &held);
    EXPECT_NEAR(held.x, angles.x, 0.01f) << "the gun holds its aim";
}

// The level places the gun on its stand facing south (yaw 180), into the
// yard: its gun, its muzzle and its gunner's exit turn with it, the gun
// pointing along the placed yaw and the exit behind it on the north.
TEST_F(DemoVehicleCrew, TheGunOnItsStandFacesTheWayTheLevelTurnsIt)
{
    auto* stand = static_cast<CHLOVehicle*>(g_pHLOManager->GetHLOByID(GUN_STAND));
    ASSERT_NE(stand, nullptr);
    FVEC3 placed;
    stand->GetRotation(placed);
    ASSERT_NEAR(placed.y, 180.0f, 0.01f);
    const FVEC3 at = stand->GetPosition();
    FVEC3 gun;
    ASSERT_EQ(stand->GetWeaponConnectorPos(&gun, 0), 1);
    EXPECT_NEAR(AngleDifference(gun.y, placed.y), 0.0f, 0.5f) << gun.y;
    FVEC3 muzzle;
    ASSERT_NE(stand->GetMuzzlePosition(0, stand->GetSeatWeapon(0), &muzzle), nullptr);
    EXPECT_LT(muzzle.z, at.z - 20.0f) << "the muzzle is over the yard";
    const FVEC3 exit = Exit(stand, 0);
    EXPECT_NEAR(exit.x, at.x + 110.0f, 1.0f);
    EXPECT_NEAR(exit.z, at.z + 80.0f, 1.0f);
}

// The player fires the jeep's M2 and the gun on its stand: every shot
// flashes at the gun's muzzle, and every second shot's tracer streaks away
// from it.
TEST_F(DemoVehicleCrewMouse, TheMountedGunsFlashAndFireTracersFromTheirMuzzles)
{
    KeepOnFootOnly({rifleman});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    mouse.emplace();
    const SeenFire jeepGun = FireFor(25, jeep);
    ASSERT_GE(jeepGun.roundsFired, 4u);
    EXPECT_GE(jeepGun.flashFrames, int32_t(jeepGun.roundsFired) - 1) << "a flash with every shot";
    EXPECT_GE(jeepGun.tracers, int32_t(jeepGun.roundsFired / 2) - 1) << "a tracer with every second shot";
}

// The riders sit: the driver with his hands on the wheel, and the gunner at
// the M2 in his gun's own pose, whose frame follows the gun as he raises and
// lowers it (the first frame raised 30 degrees, the last lowered 30).
TEST_F(DemoVehicleCrew, TheRidersSitInTheirSeatsPosesAndTheGunnersFollowsHisGun)
{
    const auto playing = [](CHLOGrunt* soldier) -> const CAnim*
    {
        CAnimInstance* body = soldier->GetAnimInstance();
        return body && body->IsLayerPlaying(0) ? body->GetLayer(0)->m_pAnim : nullptr;
    };
    const auto anim = [](const char* name)
    { return g_pAnimManager->AddAnimation((std::string("data\\Characters\\Anims\\") + name).c_str()); };
    StandOff(rifleman, 0, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
    UntilSeated(rifleman);
    Frames(3);
    ASSERT_EQ(rifleman->IsVehicleDriver(), 1);
    ASSERT_NE(anim("Driving.prs"), nullptr);
    EXPECT_EQ(playing(rifleman), anim("Driving.prs")) << "the driver's pose";

    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    ASSERT_EQ(rifleman->action, ACTION_GUNNER);
    const CAnim* gunner = anim("GunnerM2.prs");
    ASSERT_NE(gunner, nullptr);
    EXPECT_EQ(playing(rifleman), gunner) << "the pose of the gun he mans";
    CAnimInstance* body = rifleman->GetAnimInstance();
    int32_t frames = 0;
    ASSERT_EQ(body->GetLayerFrameCount(0, frames), 1);
    ASSERT_GT(frames, 2);
    // Raised and lowered as far as the mount lets it, and level.
    float lastFrame = -1.0f;
    for (const float wanted : {-30.0f, 0.0f, 30.0f})
    {
        jeep->AimMount(0, FVEC3(0.0f, 0.0f, wanted), 1);
        for (int32_t frame = 0; frame < 60; ++frame)
            Frames(1);
        FVEC3 angles;
        jeep->GetMountAngles(0, &angles);
        const float share = std::clamp(0.5f + std::sin(angles.z * float(M_PI) / 180.0f), 0.0f, 1.0f);
        EXPECT_NEAR(body->GetLayerFrame(0), float(frames - 1) * share, 0.6f) << angles.z;
        EXPECT_GT(body->GetLayerFrame(0), lastFrame) << "lowered further: " << angles.z;
        lastFrame = body->GetLayerFrame(0);
    }
}

// After a drive the player moves to the M2; a squad member kneeling out in
// the yard, turning as the follow order reaches him, gets up, comes over
// and takes a passenger's seat, where he sits in the passenger's pose. When
// his leader climbs out he gets out at his own seat's door.
TEST_F(DemoVehicleCrew, ASquadMemberTakesAPassengerSeatBesideTheGunnerAndGetsOutAfterHim)
{
    CHLOGrunt* second = Soldier(SNIPER);
    ASSERT_NE(second, nullptr);
    KeepOnFootOnly({rifleman, second});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    HeldKeys keys;
    for (int32_t frame = 0; frame < 30; ++frame)
        keys.Frame({KEY_W});
    BrakeToAStop(keys);
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    // Out of boarding reach, kneeling, turned away from the way he faced.
    StandOff(second, 2, 250.0f);
    ASSERT_GT(Length(second->GetPosition() - jeep->GetPosition()), jeep->GetBoardingRange());
    rifleman->OrderFollow(second, 0);
    ASSERT_EQ(second->leader, rifleman);
    for (int32_t frame = 0; frame < 150 && second->vehicle != jeep; ++frame)
        Frames(1);
    ASSERT_EQ(second->vehicle, jeep) << "he boards his leader's jeep";
    int32_t seat = -1;
    EXPECT_EQ(jeep->GetCrewSeat(second, &seat), CREW_SEAT_OTHER);
    EXPECT_EQ(seat, 2) << "the passenger's seat by which he came";
    EXPECT_EQ(jeep->GetCrewIndex(rifleman), 1) << "his leader stays at the gun";
    UntilSeated(second);
    Frames(3);
    CAnimInstance* body = second->GetAnimInstance();
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(body->IsLayerPlaying(0));
    EXPECT_EQ(body->GetLayer(0)->m_pAnim, g_pAnimManager->AddAnimation("data\\Characters\\Anims\\Seated.prs"))
        << "the passenger's pose";

    const FVEC3 door = Exit(2);
    ASSERT_EQ(rifleman->ExitVehicle(0, 0, 1), 1);
    for (int32_t frame = 0; frame < 100 && second->vehicle; ++frame)
        Frames(1);
    EXPECT_EQ(second->vehicle, nullptr) << "he gets out after his leader";
    EXPECT_EQ(jeep->HasCrew(), 0);
    const FVEC3 out = second->GetPosition();
    EXPECT_LT(Length(FVEC3(out.x - door.x, 0.0f, out.z - door.z)), 40.0f) << "at his own seat's door";
}

namespace
{
// Where the enemy stands off the M2: the angle to the right of the gun as
// the jeep is parked (its nose east), and the distance from the jeep.
struct M2Shot
{
    float angle;
    float distance;
};

void PrintTo(const M2Shot& shot, std::ostream* out)
{
    *out << shot.angle << " degrees, " << shot.distance << " away";
}

class DemoVehicleCrewM2Range : public DemoVehicleCrewMouse, public ::testing::WithParamInterface<M2Shot>
{
};
} // namespace

// The M2's rounds hit an enemy near and far, on either side of the gun, once
// the mouse has turned it onto him; low over the jeep's rear they pass
// through the jeep itself. He is kept from stepping aside: a soldier
// a player's soldier aims at steps out of the line of fire, every two
// seconds, and a gun held still then fires past him.
TEST_P(DemoVehicleCrewM2Range, TheM2sRoundsHitAnEnemyTheMouseTurnedItOnto)
{
    const M2Shot shot = GetParam();
    CHLOGrunt* enemy = Soldier(LOOKOUT);
    ASSERT_NE(enemy, nullptr);
    KeepOnFootOnly({rifleman, enemy});
    ASSERT_NO_FATAL_FAILURE(BoardAtTheDriversDoor());
    ASSERT_NO_FATAL_FAILURE(MoveToTheGun());
    mouse.emplace();
    EnemyOffTheGun(jeep, shot.angle, shot.distance);
    // He stands on the yard's ground, inside its fence.
    for (int32_t frame = 0; frame < 10; ++frame)
        ProgramMouse::Frame();
    const FVEC3 at = enemy->GetPosition();
    ASSERT_GT(at.z, -2100.0f);
    ASSERT_GT(at.x, 0.0f);
    const float health = enemy->health;
    float largestStep = 0.0f;
    // The mount runs on to the last turn the mouse asked for: once it
    // stands, the mouse brings it back on.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        ASSERT_TRUE(TurnTheGunOnto(jeep, Chest(enemy), largestStep)) << "on the enemy";
        for (int32_t frame = 0; frame < 10; ++frame)
            ProgramMouse::Frame();
    }
    enemy->evasionBlock = HLOGameTime() + 60000;
    const float jeepHealth = jeep->health;
    ASSERT_GE(FireFor(25, jeep).roundsFired, 4u);
    EXPECT_EQ(jeep->health, jeepHealth) << "the rounds pass through the jeep that carries the gun";
    const FVEC3 off = GunOff(jeep, Chest(enemy));
    EXPECT_LT(enemy->health, health) << "its rounds hit the enemy; he stood at " << at.x << ", " << at.y
                                     << ", " << at.z << ", now " << enemy->GetPosition().x << ", "
                                     << enemy->GetPosition().y << ", " << enemy->GetPosition().z
                                     << "; the gun is off by " << off.x << ", " << off.y;
}

INSTANTIATE_TEST_SUITE_P(NearAndFarOnEitherSide, DemoVehicleCrewM2Range,
                         ::testing::Values(M2Shot{-100.0f, 500.0f}, M2Shot{-100.0f, 800.0f},
                                           M2Shot{100.0f, 500.0f}, M2Shot{150.0f, 500.0f},
                                           M2Shot{150.0f, 800.0f}));

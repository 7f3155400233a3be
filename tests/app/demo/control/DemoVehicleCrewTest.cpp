// The player and the demo level's parked jeep through the level frame and the
// player's keys: his soldier walks up to the jeep and ACTION seats him on its
// driver's seat; he drives it with the forward and strafe keys while his
// camera rides behind it; once it stands he climbs out at his door. A squad
// member follows his leader into the jeep.

#include "dynamics/WheeledDynObject.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerCamera.h"
#include "game/player/PlayerScreens.h"
#include "movie/CameraManager.h"
#include "records/StatRecords.h"
#include "render/text/OrvaneMenu.h"
#include "script/ScriptFunctionTable.h"
#include "support/demo/RecordedInput.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
using namespace recorded_input;

constexpr HLOID PARKED_JEEP = 101;
constexpr HLOID RIFLEMAN = 401;
constexpr HLOID SECOND = 402;

class DemoVehicleCrew : public PlayedDemoLevelTest
{
protected:
    DemoVehicleCrew() : PlayedDemoLevelTest("demovehiclecrew") {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CHLO* object = g_pHLOManager->GetHLOByID(PARKED_JEEP);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->type, uint32_t(HLOTYPE_VEHICLE));
        jeep = static_cast<CHLOVehicle*>(object);
        rifleman = Soldier(RIFLEMAN);
        ASSERT_EQ(player->m_pControlledUnit, rifleman);
        // The jeep comes to rest on its wheels.
        Frames(100);
        ASSERT_LT(jeep->GetBodySpeed(), 5.0f);
        // The yard's cut-scene plays the first time he enters the yard.
        rifleman->instance->SetPosition(FVEC3(1000.0f, 0.0f, -1100.0f), 1);
        Frames(120);
    }
    // The world point of the seat's exit (connector 1) or seat connector (0).
    FVEC3 Exit(int32_t seat)
    {
        FVEC3 at;
        EXPECT_EQ(jeep->GetSeatPosition(&at, seat, 1), 1) << seat;
        return at;
    }
    // The soldier stands the distance out from the seat's exit, on the far
    // side from the jeep, facing it.
    void StandOff(CHLOGrunt* soldier, int32_t seat, float distance)
    {
        const FVEC3 exit = Exit(seat);
        FVEC3 out = exit - jeep->GetPosition();
        out.y = 0.0f;
        out = Normalised(out);
        const FVEC3 at(exit.x + out.x * distance, jeep->GetPosition().y - 60.0f, exit.z + out.z * distance);
        soldier->instance->SetPosition(at, 1);
        FVEC3 facing;
        GetAnglesBetweenPoints(jeep->GetPosition(), at, facing);
        soldier->SetRotation(FVEC3(0.0f, facing.y, 0.0f));
        soldier->FindZone();
        Frames(2);
    }
    float JeepYaw()
    {
        FVEC3 angles;
        jeep->wheeledDynamics->GetAngles(angles);
        return angles.y;
    }

    CHLOVehicle* jeep = nullptr;
    CHLOGrunt* rifleman = nullptr;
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
    // He walks up to the driver's side and ACTION seats him.
    StandOff(rifleman, 0, 250.0f);
    Hold(KEY_W, 8);
    Frames(3);
    ASSERT_EQ(player->m_ContextAction, CONTEXT_BOARD) << "the jeep is offered";
    Tap(KEY_E);
    Frames(2);
    ASSERT_EQ(rifleman->vehicle, jeep);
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
    EXPECT_EQ(rifleman->vehicle, nullptr);
    EXPECT_EQ(jeep->GetCrewIndex(rifleman), -1);
    const FVEC3 out = rifleman->GetPosition();
    EXPECT_LT(Length(FVEC3(out.x - door.x, 0.0f, out.z - door.z)), 40.0f) << "at his own door";
    EXPECT_EQ(g_pCameraManager->GetChaseObject(player->m_pCamera->m_CameraId), rifleman->instance);
    EXPECT_EQ(jeep->GetPlayerControl(), 0);
}

TEST_F(DemoVehicleCrew, ASquadMemberBoardsHisLeadersJeep)
{
    CHLOGrunt* second = Soldier(SECOND);
    ASSERT_NE(second, nullptr);
    StandOff(rifleman, 0, 60.0f);
    StandOff(second, 2, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
    rifleman->OrderFollow(second, 0);
    ASSERT_EQ(second->leader, rifleman) << "he follows the player's soldier";
    for (int32_t frame = 0; frame < 100 && second->vehicle != jeep; ++frame)
        Frames(1);
    ASSERT_EQ(second->vehicle, jeep) << "the follower boards his leader's jeep";
    EXPECT_NE(jeep->GetCrewIndex(second), 0) << "not in the driver's seat";
    EXPECT_GT(jeep->GetCrewIndex(second), 0);
}

TEST_F(DemoVehicleCrew, TheScriptSeatsASoldierInTheJeepInReachAndTakesHimOut)
{
    CHLOGrunt* second = Soldier(SECOND);
    StandOff(second, 0, 60.0f);
    EXPECT_EQ(g_ScriptFunctionTable.VehicleGetGunner(PARKED_JEEP), -1) << "nobody mans the gun";
    ASSERT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(SECOND, CREW_SEAT_DRIVER), 1);
    EXPECT_EQ(second->vehicle, jeep);
    EXPECT_EQ(jeep->GetCrewIndex(second), 0);
    EXPECT_EQ(second->IsVehicleDriver(), 1);
    EXPECT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(SECOND, CREW_SEAT_DRIVER), 0)
        << "aboard already";
    // A soldier out of reach of any vehicle boards nothing.
    EXPECT_EQ(g_ScriptFunctionTable.GruntEmbarkVehicleAtPosition(RIFLEMAN, CREW_SEAT_DRIVER), 0);
    EXPECT_EQ(rifleman->vehicle, nullptr);
    Frames(5);
    g_ScriptFunctionTable.GruntDisembarkVehicle(SECOND, 1);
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
    CHLOGrunt* second = Soldier(SECOND);
    StandOff(rifleman, 0, 60.0f);
    StandOff(second, 2, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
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
    for (int32_t step = 0; step < 2; ++step)
    {
        Hold(KEY_PAGEDOWN, 1);
        for (int32_t i = 0; i < 25 && menu.GetScrollValue() != 0.0f; ++i)
            Frames(1);
    }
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

// With the jeep's middle in the yard's rock every exit comes out against the
// rock: nobody gets out until it stands free again.
TEST_F(DemoVehicleCrew, WithEveryExitBlockedHeStaysAboard)
{
    StandOff(rifleman, 0, 60.0f);
    int32_t kind = 0, index = 0;
    ASSERT_EQ(jeep->FindSeatForGrunt(rifleman, &kind, &index), 1);
    ASSERT_EQ(rifleman->EnterVehicle(jeep, kind, index, 0, 0), 1);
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

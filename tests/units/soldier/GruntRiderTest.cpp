// A rider and a vehicle double: the door or hatch he uses getting in and out
// (by propulsion, door list and seat), the item in hand put away at a seat,
// a player's vehicle stopped when he leaves it, the labels of the seats, the
// riders the AI handler updates, and the body steps of the movement step: a
// gunner's pose following the gun's pitch and the door or hatch opened and
// closed along the climbing animation.

#include "Tessaro3/Base/Hashes.h"
#include "anim/Anim.h"
#include "anim/AnimInstance.h"
#include "support/TestLocale.h"
#include "support/world/RagDollSkeleton.h"
#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"
#include "units/PlayerUnitLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Value of vehicleDoor while he uses no door. It has bit 0x80 set, the bit HatchStep goes by, so a
// door number with that bit added, such as 0x82, counts as no door too.
constexpr uint8_t NO_DOOR = 0xff;

// Which seat animations the rider's seat has: embark (6), disembark (7);
// each is the one animation given here (a stand-in never played, unless a
// test gives the soldier a body).
int32_t s_SeatAnims = 0;
// The seat animation link below captures nothing and reads these two statics instead. They outlive
// each test's fixture, so SetUp sets both again.
const CAnim* s_SeatAnim = nullptr;

// Places one soldier on foot and lends him what a test needs: a vehicle double local to the test,
// and a body owned by the fixture. Both are taken from him in TearDown before the world goes down.
class GruntRider : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so it has to be
        // asked for here before anything is placed.
        if (HasFatalFailure())
            return;
        s_SeatAnims = 0;
        // Any non-null address will do while the code just asks whether an animation exists. No
        // CAnim lives here, so a test that plays the seat animation must first point s_SeatAnim at
        // a real one, as GruntRiderStep does.
        s_SeatAnim = reinterpret_cast<const CAnim*>(uintptr_t(0x9000));
        // s_SeatAnims is a bit mask: bit 0 grants value 6 and bit 1 grants value 7. With 2, asking
        // for 7 gives the animation and asking for 6 gives null, so he can climb out but has
        // nothing to climb in with.
        g_GruntRuleLinks.seatAnimation = [](CHLOGrunt*, int32_t value) {
            return (value == 6 && (s_SeatAnims & 1)) || (value == 7 && (s_SeatAnims & 2)) ? s_SeatAnim
                                                                                          : nullptr;
        };
        soldier = Place("SAS_Rifleman", 0, 3);
        ASSERT_NE(soldier, nullptr);
        // GiveBody overwrites the instance, so the one he was placed with is kept for TearDown to
        // put back.
        bare = soldier->instance;
        soldier->SetAction(ACTION_STANCE);
        record.weaponSlotCount = 1;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp failed, so there may be no soldier yet.
        if (soldier)
        {
            // The vehicle was a local of the test body and is already destroyed here. The pointer
            // is dropped, not followed, so that the world's teardown does not meet it.
            soldier->vehicle = nullptr;
            soldier->player = nullptr;
            soldier->instance = bare;
        }
        GruntWorld::TearDown();
    }
    // The soldier's body: the 40-joint skeleton with its two layers, layer 0
    // playing an animation of the given frame count at the given frame.
    CAnimInstance* GiveBody(int32_t frames, float frame)
    {
        // A second call destroys the earlier body, so a pointer returned before it must not be
        // used afterwards.
        body = std::make_unique<CAnimInstance>();
        // EXPECT and not ASSERT, because the fatal form needs a function that returns void.
        EXPECT_EQ(body->Create(0, skeleton.Root(), nullptr, nullptr, FVEC3(0.0f, 0.0f, 0.0f),
                               FVEC3(0.0f, 0.0f, 0.0f), nullptr, 2),
                  1);
        anim.m_FrameCount = frames;
        // The layer points at the fixture's own anim, so a test that later changes
        // anim.m_FrameCount changes the animation being played.
        body->GetLayer(0)->m_pAnim = &anim;
        body->SetLayerFrame(0, frame);
        soldier->instance = body.get();
        return body.get();
    }

    CHLOGrunt* soldier = nullptr;
    CEnvInstance* bare = nullptr;
    VehicleStats record{};
    RagDollSkeleton skeleton;
    CAnim anim;
    // Declared after skeleton and anim so that it is destroyed before them; it was built from the
    // one and its layer points at the other.
    std::unique_ptr<CAnimInstance> body;
};
} // namespace

// Boards one vehicle per row and checks where the door number comes from. A car asks the vehicle
// for its nearest door, while a tank takes the low byte of the seat's value: 0x0301 gives hatch 1,
// and 0x00ff gives 0xff, which is NO_DOOR.
TEST_F(GruntRider, TheDoorHeBoardsByFollowsTheVehicle)
{
    struct Case
    {
        const char* what;
        int32_t propulsion, doorCount, seatAnims, doorMode, seat, seatValue;
        uint8_t door;
    };
    // doorMode 0 climbs in if there is an embark animation, 1 sits down at once, and 2 climbs in
    // even without one. A doorCount of -1 means the vehicle has no door list, 0 that the list is
    // empty.
    const Case cases[] = {
        {"a car gives the door nearest him", PROPULSION_WHEELS, 4, 1, 0, 2, 0, 3},
        {"a tank gives the seat's hatch", PROPULSION_TRACKS, 2, 1, 0, 2, 0x0301, 1},
        {"a seat without a hatch", PROPULSION_TRACKS, 2, 1, 0, 2, 0x00ff, NO_DOOR},
        {"no dynamics body, no doors", PROPULSION_WHEELS, -1, 1, 0, 2, 0, NO_DOOR},
        {"an empty door list", PROPULSION_WHEELS, 0, 1, 0, 2, 0, NO_DOOR},
        {"other vehicles use no door", PROPULSION_AMPHIBIOUS, 4, 1, 0, 2, 0, NO_DOOR},
        {"without an embark animation he sits at once", PROPULSION_WHEELS, 4, 0, 0, 2, 0, NO_DOOR},
        {"seated at once when asked", PROPULSION_WHEELS, 4, 1, 1, 2, 0, NO_DOOR},
        {"asked to climb in", PROPULSION_WHEELS, 4, 0, 2, 2, 0, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingVehicle ride(c.propulsion);
        ride.record = &record;
        ride.doorCount = c.doorCount;
        // Differs from the tank row's hatch 1, so the door found tells which source was used.
        ride.nearestDoor = 3;
        ride.offeredKind = CREW_SEAT_OTHER;
        record.seatValues[c.seat] = int16_t(c.seatValue);
        s_SeatAnims = c.seatAnims;
        soldier->SetAction(ACTION_STANCE);
        ASSERT_EQ(soldier->EnterVehicle(&ride, CREW_SEAT_OTHER, c.seat, 0, c.doorMode), 1);
        EXPECT_EQ(soldier->vehicleDoor, c.door);
        // The vehicle is asked just in the rows that end with door 3; with an empty list or none
        // the question is not put at all.
        EXPECT_EQ(ride.Called("FindNearestDoor"), c.door == 3);
        // Seated at once, he takes the passenger's pose; climbing in, the
        // pose waits for the animation's end.
        const bool climbing = c.doorMode == 2 || (c.doorMode == 0 && c.seatAnims);
        // Climbing does not depend on having a door: the amphibious row has an embark animation
        // and mode 0, so he embarks with NO_DOOR.
        EXPECT_EQ(soldier->action == ACTION_EMBARKING, climbing);
        // He is taken off by hand, without ExitVehicle, because the ride dies with this pass of
        // the loop. The door has to be reset with it or the next row would start with this one's.
        soldier->vehicle = nullptr;
        soldier->vehicleDoor = NO_DOOR;
    }
}

TEST_F(GruntRider, TheItemInHandIsPutAwayAtASeatButAnArmedPassengersStaysOut)
{
    CHLOItem* rifle = Item("M16", STAT_WEAPON);
    ASSERT_NE(rifle, nullptr);
    struct Case
    {
        int32_t kind, passengersArmed;
        bool shown;
    };
    for (const Case c : {Case{CREW_SEAT_DRIVER, 0, false}, Case{CREW_SEAT_WEAPON, 0, false},
                         Case{CREW_SEAT_OTHER, 0, false}, Case{CREW_SEAT_OTHER, 1, true}})
    {
        RecordingVehicle ride;
        ride.passengersArmed = c.passengersArmed;
        soldier->SetAction(ACTION_STANCE);
        soldier->EquipItem(rifle);
        // The model must be in view before he boards, or finding it hidden afterwards would prove
        // nothing.
        ASSERT_NE(soldier->flags2 & GRUNT2_ITEM_MODEL_SHOWN, 0u);
        ASSERT_EQ(soldier->EnterVehicle(&ride, c.kind, c.kind, 0, 0), 1);
        EXPECT_EQ((soldier->flags2 & GRUNT2_ITEM_MODEL_SHOWN) != 0, c.shown) << "seat kind " << c.kind;
        EXPECT_EQ(soldier->heldItem, rifle) << "put away, not dropped";
        // Getting out he takes it in hand again.
        ASSERT_EQ(soldier->ExitVehicle(0, 0, 1), 1);
        EXPECT_NE(soldier->flags2 & GRUNT2_ITEM_MODEL_SHOWN, 0u);
    }
}

TEST_F(GruntRider, LeavingThroughADoorHoldsTheCarsDoorsUntilHeIsOut)
{
    // Without an embark animation, mode 0 seats him at once and leaves vehicleDoor at NO_DOOR, so
    // the door checked below was chosen by ExitVehicle.
    s_SeatAnims = 2; // a disembark animation, none to embark
    record.seatValues[3] = 5;
    struct Case
    {
        const char* what;
        int32_t propulsion, doorCount, immediate;
        uint8_t door;
        bool busy;
    };
    // The doors are held busy for any car with a door list, even an empty one: doorCount 0 gives
    // NO_DOOR and still a busy call, while -1 gives neither.
    const Case cases[] = {
        {"a car: the nearest door, its doors busy", PROPULSION_WHEELS, 4, 0, 3, true},
        {"a tank: the seat's hatch", PROPULSION_TRACKS, 4, 0, 5, false},
        {"a car without doors in its list", PROPULSION_WHEELS, 0, 0, NO_DOOR, true},
        {"no dynamics body", PROPULSION_WHEELS, -1, 0, NO_DOOR, false},
        {"out at once: no door", PROPULSION_WHEELS, 4, 1, NO_DOOR, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RecordingVehicle ride(c.propulsion);
        ride.record = &record;
        ride.doorCount = c.doorCount;
        ride.nearestDoor = 3;
        soldier->SetAction(ACTION_STANCE);
        ASSERT_EQ(soldier->EnterVehicle(&ride, CREW_SEAT_OTHER, 3, 0, 0), 1);
        // Drops what boarding recorded, so the checks below see the calls of the exit alone.
        ride.calls.clear();
        ASSERT_EQ(soldier->ExitVehicle(0, 0, c.immediate), 1);
        EXPECT_EQ(soldier->vehicleDoor, c.door);
        EXPECT_EQ(ride.Called("SetDoorsBusy 1"), c.busy);
        if (!c.immediate)
        {
            EXPECT_EQ(soldier->action, ACTION_DISEMBARKING);
            EXPECT_FALSE(ride.Called("SetDoorsBusy 0")) << "not before he is out";
            // Finishes the exit directly instead of playing the disembark animation to its end. An
            // immediate exit has already done this inside ExitVehicle.
            g_GruntRuleLinks.leaveVehicle(soldier);
        }
        EXPECT_EQ(soldier->vehicle, nullptr);
        EXPECT_EQ(soldier->vehicleDoor, NO_DOOR);
        // The release goes out for each car with a door list, whether or not the doors were held:
        // the immediate row expects no "SetDoorsBusy 1" but does expect this call.
        EXPECT_EQ(ride.Called("SetDoorsBusy 0"), c.propulsion == PROPULSION_WHEELS && c.doorCount >= 0);
    }
}

TEST_F(GruntRider, LeavingAVehicleThePlayerDrivesStopsIt)
{
    RecordingVehicle jeep;
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_DRIVER, 0, 0, 0), 1);
    ASSERT_EQ(soldier->action, ACTION_DRIVE);
    jeep.calls.clear();
    jeep.playerDriven = 1;
    // With 1 as its first argument ExitVehicle refuses while the vehicle moves and returns 0, but
    // the controls are zeroed before he is turned down.
    jeep.moving = 1;
    // Stopped even when he stays aboard because it still moves.
    EXPECT_EQ(soldier->ExitVehicle(1, 0, 0), 0);
    EXPECT_TRUE(jeep.Called("SetThrottle 0 0"));
    EXPECT_TRUE(jeep.Called("SetDriveInput 0"));

    // A vehicle the AI drives goes on.
    jeep.calls.clear();
    // The refused exit left him in the driver's seat, so he need not board again for the second
    // half.
    jeep.playerDriven = 0;
    jeep.moving = 0;
    EXPECT_EQ(soldier->ExitVehicle(1, 0, 0), 1);
    EXPECT_FALSE(jeep.Called("SetThrottle 0 0"));
    EXPECT_FALSE(jeep.Called("SetDriveInput 0"));
}

namespace
{
class GruntRiderLabels : public GruntRider
{
protected:
    void SetUp() override
    {
        GruntRider::SetUp();
        if (HasFatalFailure())
            return;
        locale = std::make_unique<TestLocale>(
            "rider-labels",
            std::vector<std::pair<std::string, std::u16string>>{
                {"TXT_DRIVER", u"Driver"}, {"TXT_PASSENGER", u"Passenger"}, {"TXT_GUN", u"Machine gun"}});
        // The record holds hashes of the same keys the locale was given; that match is what lets a
        // label be found.
        record.driverLabelId = HashString("TXT_DRIVER");
        record.passengerLabelId = HashString("TXT_PASSENGER");
        gun.nameKey = HashString("TXT_GUN");
        record.weaponSlotCount = 2;
        // Weapon seat n mans weapon n - 1, so this one belongs to seat 2. Slot 0 stays null and
        // leaves seat 1 without a label.
        record.weapons[1] = &gun;
    }
    void TearDown() override
    {
        locale.reset();
        GruntRider::TearDown();
    }
    std::u16string Label(int32_t crewIndex)
    {
        const char16_t* text = soldier->GetVehicleSeatLabel(crewIndex);
        // A null label becomes a visible word, so it compares as text and cannot be mistaken for
        // an empty label.
        return text ? std::u16string(text) : std::u16string(u"(none)");
    }

    std::unique_ptr<TestLocale> locale;
    WeaponStats gun{};
};
} // namespace

TEST_F(GruntRiderLabels, EachSeatKindHasItsLabel)
{
    RecordingVehicle truck;
    truck.record = &record;
    const int32_t kinds[VEHICLE_SEATS] = {CREW_SEAT_DRIVER,     CREW_SEAT_WEAPON,     CREW_SEAT_WEAPON,
                                          CREW_SEAT_OTHER,      CREW_SEAT_NOT_ABOARD, CREW_SEAT_OTHER,
                                          CREW_SEAT_NOT_ABOARD, CREW_SEAT_NOT_ABOARD};
    std::copy(std::begin(kinds), std::end(kinds), truck.seatKinds);
    EXPECT_EQ(Label(0), u"(none)") << "on foot";
    soldier->vehicle = &truck;
    const struct
    {
        int32_t seat;
        std::u16string label;
    } cases[] = {
        {0, u"Driver"},      {1, u"(none)"},                    // weapon 0 has no record
        {2, u"Machine gun"}, {3, u"Passenger"}, {4, u"(none)"}, // not a seat
        {9, u"(none)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Label(c.seat), c.label) << "seat " << c.seat;

    // A record without texts has no labels.
    record.driverLabelId = 0;
    record.passengerLabelId = 0;
    EXPECT_EQ(Label(0), u"(none)");
    EXPECT_EQ(Label(3), u"(none)");
    // A weapon seat past the record's weapon slots has none either.
    record.weaponSlotCount = 1;
    // weapons[1] is still set here; it is the slot count of 1 that puts weapon 1 out of range.
    EXPECT_EQ(Label(2), u"(none)");
    truck.record = nullptr;
    EXPECT_EQ(Label(2), u"(none)") << "no record";
}

TEST_F(GruntRider, TheAIHandlerUpdatesRidersInTheOpen)
{
    struct Case
    {
        const char* what;
        int32_t propulsion, kind, seat, action, weaponSlots;
        int32_t needs;
    };
    // On tracks the commander's row is the one that gives 1: weapon seat 1, two weapon slots,
    // action 62. The rows after it give 0 for action 69, for a single slot, and for seat 2 with
    // action 61.
    const Case cases[] = {
        {"a car's passenger", PROPULSION_WHEELS, CREW_SEAT_OTHER, 3, 63, 2, 1},
        {"a tank's driver", PROPULSION_TRACKS, CREW_SEAT_DRIVER, 0, 58, 2, 0},
        {"a tank's commander", PROPULSION_TRACKS, CREW_SEAT_WEAPON, 1, 62, 2, 1},
        {"a tank's commander in action 69", PROPULSION_TRACKS, CREW_SEAT_WEAPON, 1, 69, 2, 0},
        {"the gunner of a one-gun tank", PROPULSION_TRACKS, CREW_SEAT_WEAPON, 1, 62, 1, 0},
        {"a tank's second gunner", PROPULSION_TRACKS, CREW_SEAT_WEAPON, 2, 61, 2, 0},
    };
    EXPECT_EQ(soldier->NeedsRiderUpdate(), 0) << "on foot";
    for (const Case& c : cases)
    {
        RecordingVehicle ride(c.propulsion);
        ride.record = &record;
        record.weaponSlotCount = uint8_t(c.weaponSlots);
        ride.rider = soldier;
        ride.riderKind = c.kind;
        ride.riderSeat = c.seat;
        soldier->vehicle = &ride;
        soldier->action = c.action;
        EXPECT_EQ(soldier->NeedsRiderUpdate(), c.needs) << c.what;
        soldier->vehicle = nullptr;
    }
}

TEST_F(GruntRider, TheGunnersPoseFollowsThePitchOfHisGun)
{
    RecordingVehicle jeep;
    jeep.rider = soldier;
    jeep.riderKind = CREW_SEAT_WEAPON;
    jeep.riderSeat = 1;
    soldier->vehicle = &jeep;
    CAnimInstance* pose = GiveBody(21, 0.0f);
    // With 21 frames a level gun shows the middle frame, 10. A pitch of 30 reaches the last frame,
    // 20, and -30 the first, 0; beyond that the frame is clamped, so 60 still gives 20 and -90
    // still gives 0.
    const struct
    {
        float pitch, frame;
    } cases[] = {{0.0f, 10.0f}, {30.0f, 20.0f}, {60.0f, 20.0f}, {-30.0f, 0.0f}, {-90.0f, 0.0f}};
    for (const auto& c : cases)
    {
        // The pitch is the z component. The 45 in x is there to show that turning the gun sideways
        // leaves the pose alone.
        jeep.mountAngles = FVEC3(45.0f, 0.0f, c.pitch);
        soldier->GunnerBodyStep();
        EXPECT_NEAR(pose->GetLayerFrame(0), c.frame, 1e-3f) << "pitch " << c.pitch;
    }
    EXPECT_TRUE(jeep.Called("GetMountAngles 0")) << "seat 1 mans weapon 0";

    // A one-frame animation is left alone.
    anim.m_FrameCount = 1;
    pose->SetLayerFrame(0, 0.0f);
    // The same pitch moved the 21-frame animation to frame 20, so staying at 0 shows that the step
    // was skipped.
    jeep.mountAngles = FVEC3(0.0f, 0.0f, 30.0f);
    soldier->GunnerBodyStep();
    EXPECT_EQ(pose->GetLayerFrame(0), 0.0f);
}

TEST_F(GruntRider, TheDoorOpensAsHeClimbsAndClosesBehindHim)
{
    struct Case
    {
        int32_t propulsion, action;
        float frame;
        const char* request; // "" for none
    };
    // A request names the door, then 1 to open or 0 to close. Climbing in, the door opens at the
    // start and closes from frame 8 on a car and 11 on a tank; climbing out, it closes from 8 and
    // 14. Between those points nothing is sent.
    const Case cases[] = {
        {PROPULSION_WHEELS, ACTION_EMBARKING, 0.5f, "RequestDoorOpen 2 1"},
        {PROPULSION_WHEELS, ACTION_EMBARKING, 4.0f, ""},
        {PROPULSION_WHEELS, ACTION_EMBARKING, 8.0f, "RequestDoorOpen 2 0"},
        {PROPULSION_WHEELS, ACTION_DISEMBARKING, 7.9f, ""},
        {PROPULSION_WHEELS, ACTION_DISEMBARKING, 8.0f, "RequestDoorOpen 2 0"},
        {PROPULSION_TRACKS, ACTION_EMBARKING, 0.0f, "RequestDoorOpen 2 1"},
        {PROPULSION_TRACKS, ACTION_EMBARKING, 10.9f, ""},
        {PROPULSION_TRACKS, ACTION_EMBARKING, 11.0f, "RequestDoorOpen 2 0"},
        {PROPULSION_TRACKS, ACTION_DISEMBARKING, 13.0f, ""},
        {PROPULSION_TRACKS, ACTION_DISEMBARKING, 14.0f, "RequestDoorOpen 2 0"},
        {PROPULSION_AMPHIBIOUS, ACTION_EMBARKING, 0.0f, ""},
    };
    GiveBody(30, 0.0f);
    for (const Case& c : cases)
    {
        RecordingVehicle ride(c.propulsion);
        ride.doorCount = 3;
        soldier->vehicle = &ride;
        soldier->vehicleDoor = 2;
        soldier->action = c.action;
        body->SetLayerFrame(0, c.frame);
        soldier->HatchStep();
        const std::string made = ride.calls.empty() ? "" : ride.calls.back();
        EXPECT_EQ(made, c.request) << "propulsion " << c.propulsion << " action " << c.action << " frame "
                                   << c.frame;
        // No door (bit 0x80), or a vehicle without a door list: nothing.
        ride.calls.clear();
        // Door 2 with the no-door bit added. The body stays at the row's frame, so a step that
        // ignored the bit would repeat the row's request.
        soldier->vehicleDoor = 0x82;
        soldier->HatchStep();
        ride.doorCount = -1;
        soldier->vehicleDoor = 2;
        soldier->HatchStep();
        EXPECT_TRUE(ride.calls.empty());
        soldier->vehicle = nullptr;
    }
}

namespace
{
// The rider in the whole movement step: every anim slot, weapon pose and
// seat animation is one real animation of 21 frames on his body, and his
// player's view is the test's.
class GruntRiderStep : public GruntRider
{
protected:
    void SetUp() override
    {
        GruntRider::SetUp();
        if (HasFatalFailure())
            return;
        s_StandInView = PlayerUnitView{};
        savedReader = g_pfnReadPlayerUnitView;
        g_pfnReadPlayerUnitView = ReadStandInView;
        // The whole movement step works on the animation itself, so the bare address from the base
        // SetUp is replaced by the fixture's real one.
        s_SeatAnim = &anim;
        g_GruntAnimSlots.get = [](int32_t) -> const CAnim* { return s_SeatAnim; };
        ResetGruntAnimSlots();
        g_GruntRuleLinks.weaponAnimation = [](const WeaponStats*, int32_t) -> const CAnim*
        { return s_SeatAnim; };
        GiveBody(21, 0.0f);
    }
    void TearDown() override
    {
        // The reader is a global that outlives the fixture, so the saved one goes back for the
        // tests that follow.
        g_pfnReadPlayerUnitView = savedReader;
        GruntRider::TearDown();
    }
    PlayerUnitReader savedReader = nullptr;
};
} // namespace

TEST_F(GruntRiderStep, TheMovementStepPosesTheGunnerAndWorksTheDoor)
{
    // An AI gunner: his pose follows the gun's pitch.
    RecordingVehicle jeep;
    jeep.seatWeapon = Item("M16", STAT_WEAPON);
    soldier->EquipItem(Item("M16", STAT_WEAPON));
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_WEAPON, 1, 0, 0), 1);
    ASSERT_EQ(soldier->action, ACTION_GUNNER);
    ASSERT_EQ(body->GetLayer(0)->m_pAnim, &anim) << "the gun's pose animation";
    jeep.mountAngles = FVEC3(0.0f, 0.0f, 30.0f);
    soldier->UpdateMovement();
    EXPECT_EQ(soldier->action, ACTION_GUNNER);
    EXPECT_NEAR(body->GetLayerFrame(0), 20.0f, 1e-3f);
    jeep.mountAngles = FVEC3(0.0f, 0.0f, -30.0f);
    soldier->UpdateMovement();
    EXPECT_NEAR(body->GetLayerFrame(0), 0.0f, 1e-3f);
    soldier->vehicle = nullptr;

    // Climbing into a car: the door he chose opens at the animation's start.
    RecordingVehicle car;
    car.doorCount = 2;
    car.nearestDoor = 1;
    // Set only now: it was 0 when he boarded the jeep, which put him straight at the gun, and with
    // 1 he climbs into the car and chooses a door.
    s_SeatAnims = 1;
    soldier->SetAction(ACTION_STANCE);
    ASSERT_EQ(soldier->EnterVehicle(&car, CREW_SEAT_OTHER, 2, 0, 0), 1);
    ASSERT_EQ(soldier->action, ACTION_EMBARKING);
    ASSERT_EQ(soldier->vehicleDoor, 1);
    body->SetLayerFrame(0, 0.0f);
    soldier->UpdateMovement();
    EXPECT_TRUE(car.Called("RequestDoorOpen 1 1"));
    soldier->vehicle = nullptr;
}

TEST_F(GruntRiderStep, APlayersGunnerAimsOnlyWithHisCrewScreenShut)
{
    RecordingVehicle jeep;
    ASSERT_EQ(soldier->EnterVehicle(&jeep, CREW_SEAT_WEAPON, 1, 0, 0), 1);
    ASSERT_EQ(soldier->action, ACTION_GUNNER);
    soldier->player = STAND_IN_PLAYER;
    s_StandInView.onPlayScreen = 1;
    s_StandInView.turnInput = 1.0f;
    jeep.mountAngles = FVEC3(10.0f, 0.0f, 0.0f);
    // The turn input is already 1, yet with the screen open the mount is aimed at its own angle,
    // so x stays 10. Once the screen is shut, the same input moves it past 10.
    s_StandInView.crewScreenOpen = 1;
    soldier->UpdateMovement();
    EXPECT_TRUE(jeep.Called("AimMount 0 1")) << "the mount is still held where it is";
    EXPECT_EQ(jeep.aimed.x, 10.0f);

    s_StandInView.crewScreenOpen = 0;
    soldier->UpdateMovement();
    EXPECT_GT(jeep.aimed.x, 10.0f);
    // In the first-person view the gun is not turned by these inputs.
    jeep.calls.clear();
    s_StandInView.controlMode = 1;
    soldier->UpdateMovement();
    EXPECT_FALSE(jeep.Called("AimMount 0 1"));
    soldier->vehicle = nullptr;
}

// The crew seats of vehicles of each kind: the seat numbering (driver,
// weapon seats, passengers; a gun on a stand starts at its weapon), the seat
// a soldier is offered, the gunners, and the exits walked round the seats.

#include "records/StatRecords.h"
#include "units/GruntTestWorld.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOVehicle.h"
#include "world/files/HLOPlacement.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
// Zero-fills the placement and sets just the type, the side and the id. Vehicles made from it
// share the id 950, so a test must tell them apart by pointer.
HLOPlacement CrewVehiclePlacement(uint8_t side)
{
    HLOPlacement placement{};
    placement.objectType = HLOTYPE_VEHICLE;
    // The side travels in the first placement byte. The test of hostility relies on this to make
    // vehicles that belong to sides 0, 1 and 2.
    placement.bytes[0] = side;
    placement.id = 950;
    return placement;
}

// A vehicle of the propulsion with the seats and weapon slots given; the
// weapons it made are those the test marks present. Its exits stand round
// it, and the spots the test blocks are not clear.
class CrewVehicle : public CHLOVehicle
{
public:
    // The kind is kept here as well as in the record because GetPropulsion is overridden. While
    // the base constructor runs, neither the override nor this field is in effect yet, so the
    // record handed to it must already be filled in.
    CrewVehicle(const VehicleStats* record, int32_t kind, uint8_t side)
        : CHLOVehicle(CrewVehiclePlacement(side), record), propulsion(kind)
    {
        body = TrackedNew<CEnvInstance>("CrewVehicle", MEMCAT_DEFAULT);
        instance = body.get();
        instance->SetPosition(FVEC3(0, 0, 0), 0);
        // A vehicle with no health refuses boarders, as the scripts' boarding test shows, so each
        // one starts with some.
        health = 100.0f;
    }
    // Members are destroyed before the base class destructor runs, so body has already released
    // the instance by then. Clearing the borrowed pointer first keeps the base from seeing a
    // dangling one.
    ~CrewVehicle() override { instance = nullptr; }
    int32_t GetPropulsion() override { return propulsion; }
    // The slots marked present share the fixture's one item. Code under test can tell a weapon
    // from no weapon, but not one slot's weapon from another's.
    CHLOItem* GetSeatWeapon(int32_t weapon) override { return present.count(weapon) ? gun : nullptr; }
    // Answers for exit connector 1 alone, and only for seats listed in exits. The seat number is
    // coded into the position: seat 3 leaves at x = 300. On failure the point is left untouched.
    int32_t GetSeatPosition(FVEC3* point, int32_t seat, int32_t exitConnector) override
    {
        if (exitConnector != 1 || !exits.count(seat))
            return 0;
        *point = FVEC3(100.0f * float(seat), 0.0f, 0.0f);
        return 1;
    }
    // Turns the x position back into a seat number, 300 giving 3, and logs it before answering, so
    // blocked spots appear in tried too. The out point is written even when the answer is 0.
    int32_t FindClearSpot(const FVEC3& point, CEnvInstance*, FVEC3* outPoint, CEnvInstance**, float) override
    {
        tried.push_back(int32_t(point.x / 100.0f));
        *outPoint = point;
        return blocked.count(int32_t(point.x / 100.0f)) ? 0 : 1;
    }

    int32_t propulsion;
    // Weapon indices, not seat numbers: on a tank index 0 is the weapon of seat 1.
    std::set<int32_t> present;
    std::set<int32_t> exits;
    std::set<int32_t> blocked;
    // Seats in the order their exits were tested. Seats without an exit never reach FindClearSpot
    // and so leave no entry.
    std::vector<int32_t> tried;
    CHLOItem* gun = nullptr;
    // Owns what the inherited instance pointer only borrows.
    TrackedPtr<CEnvInstance> body;
};

// weaponSlots is what the record declares. How many of those weapons exist is chosen separately in
// Make, so a slot can stand empty.
struct Kind
{
    const char* name;
    int32_t propulsion;
    uint8_t crew;
    uint8_t weaponSlots;
};

class VehicleCrew : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // code below would go on in a world that was not set up.
        if (HasFatalFailure())
            return;
        gun = Item("M16", STAT_WEAPON);
        ASSERT_NE(gun, nullptr);
    }
    void TearDown() override
    {
        // Seat links rider and vehicle both ways. The riders' side is undone while the crew arrays
        // can still be read; otherwise soldiers would keep pointers to destroyed vehicles during
        // the world's own teardown.
        for (TrackedPtr<CrewVehicle>& v : vehicles)
            for (int32_t i = 0; i < v->crewCount; ++i)
                if (v->crew[i])
                    v->crew[i]->vehicle = nullptr;
        vehicles.clear();
        GruntWorld::TearDown();
    }
    // A vehicle of the kind with its first `weapons` weapons made.
    CrewVehicle* Make(const Kind& kind, int32_t weapons, uint8_t side = 0)
    {
        // Each set of records has its own allocation because the structs point at one another and
        // the vehicle is given the address of the stats. Held by value in the vector, they would
        // move when it grows and break those pointers.
        records.push_back(std::make_unique<Records>());
        Records& r = *records.back();
        r.propulsion.propulsionType = kind.propulsion;
        r.base.crewSize = kind.crew;
        r.base.propulsion = &r.propulsion;
        r.stats.statType = STAT_MACHINE;
        // The cast only satisfies the field's type. The names are string literals, so nothing may
        // write through this pointer.
        r.stats.name = const_cast<char*>(kind.name);
        r.stats.baseStats = &r.base;
        r.stats.weaponSlotCount = kind.weaponSlots;
        vehicles.push_back(
            TrackedNew<CrewVehicle>("VehicleCrew", MEMCAT_DEFAULT, &r.stats, kind.propulsion, side));
        CrewVehicle* v = vehicles.back().get();
        v->gun = gun;
        // Fills indices from 0 upward, so 2 weapons on a tank mark 0 and 1. Passing fewer than the
        // kind's slots leaves the later ones empty.
        for (int32_t i = 0; i < weapons; ++i)
            v->present.insert(i);
        return v;
    }
    // A soldier sits in the seat (as the seat code leaves him).
    CHLOGrunt* Seat(CrewVehicle* v, int32_t seat, uint8_t side = 0)
    {
        // No boarding rule is consulted here, so a test can put a soldier of any side in any seat.
        // The seat must lie inside the crew array and should be free, since a previous occupant
        // would keep his vehicle pointer.
        CHLOGrunt* rider = Place("SAS_Rifleman", side, 3);
        v->crew[seat] = rider;
        rider->vehicle = v;
        return rider;
    }

    struct Records
    {
        PropulsionStats propulsion{};
        BaseVehicleStats base{};
        VehicleStats stats{};
    };
    // Declared before vehicles so that it is destroyed after them, because the vehicles were built
    // on pointers into these records.
    std::vector<std::unique_ptr<Records>> records;
    std::vector<TrackedPtr<CrewVehicle>> vehicles;
    CHLOItem* gun = nullptr;
};

// Crew 4 with one slot gives seat 0 to the driver, 1 to the gun, and 2 and 3 to passengers.
const Kind JEEP{"Jeep", PROPULSION_WHEELS, 4, 1};
const Kind TANK{"Tank", PROPULSION_TRACKS, 3, 2};
const Kind GUN_ON_STAND{"Gun", PROPULSION_NONE, 2, 1};
const Kind SEARCHLIGHT{"Light", PROPULSION_SEARCHLIGHT, 1, 1};
const Kind TRUCK{"Truck", PROPULSION_WHEELS, 6, 0};
// No crew seats at all, which makes it the case where a vehicle must answer from its own target
// instead of its riders'.
const Kind HELICOPTER{"Heli", PROPULSION_APACHE, 0, 0};
} // namespace

TEST_F(VehicleCrew, SeatsAreNumberedByVehicleKind)
{
    struct Case
    {
        const Kind* kind;
        int32_t seat;
        int32_t seatKind;  // GetSeatKind
        int32_t weapon;    // SeatToWeaponIndex
        int32_t riderKind; // GetCrewSeat of a soldier in the seat
    };
    // With a driver the weapon index is the seat minus one, so the driver maps to -1; without one
    // the two numbers are equal. The sum carries on past the real weapons, truck seat 5 giving 4,
    // so an index alone does not prove that a weapon is there.
    const Case cases[] = {
        {&JEEP, 0, CREW_SEAT_DRIVER, -1, CREW_SEAT_DRIVER},
        {&JEEP, 1, CREW_SEAT_WEAPON, 0, CREW_SEAT_WEAPON},
        {&JEEP, 2, CREW_SEAT_OTHER, 1, CREW_SEAT_OTHER},
        {&JEEP, 3, CREW_SEAT_OTHER, 2, CREW_SEAT_OTHER},
        {&TANK, 0, CREW_SEAT_DRIVER, -1, CREW_SEAT_DRIVER},
        {&TANK, 1, CREW_SEAT_WEAPON, 0, CREW_SEAT_WEAPON},
        {&TANK, 2, CREW_SEAT_WEAPON, 1, CREW_SEAT_WEAPON},
        // A gun on a stand has no driver: its weapon is seat 0, and the seat
        // after its weapons is a passenger's, not a weapon seat.
        {&GUN_ON_STAND, 0, CREW_SEAT_WEAPON, 0, CREW_SEAT_WEAPON},
        {&GUN_ON_STAND, 1, CREW_SEAT_OTHER, 1, CREW_SEAT_OTHER},
        {&SEARCHLIGHT, 0, CREW_SEAT_WEAPON, 0, CREW_SEAT_WEAPON},
        {&TRUCK, 0, CREW_SEAT_DRIVER, -1, CREW_SEAT_DRIVER},
        {&TRUCK, 1, CREW_SEAT_OTHER, 0, CREW_SEAT_OTHER},
        {&TRUCK, 5, CREW_SEAT_OTHER, 4, CREW_SEAT_OTHER},
    };
    for (const Case& c : cases)
    {
        // A new vehicle for each row keeps earlier riders out of the lookup. All its slots are
        // armed, so the seat's kind and the rider's kind must agree.
        CrewVehicle* v = Make(*c.kind, c.kind->weaponSlots);
        const std::string where = std::string(c.kind->name) + " seat " + std::to_string(c.seat);
        EXPECT_EQ(v->GetSeatKind(c.seat), c.seatKind) << where;
        EXPECT_EQ(v->SeatToWeaponIndex(c.seat), c.weapon) << where;
        EXPECT_EQ(v->WeaponIndexToSeat(c.weapon), c.seat) << where;
        CHLOGrunt* rider = Seat(v, c.seat);
        int32_t index = -1;
        EXPECT_EQ(v->GetCrewSeat(rider, &index), c.riderKind) << where;
        EXPECT_EQ(index, c.seat) << where;
        EXPECT_EQ(v->GetCrewIndex(rider), c.seat) << where;
    }
}

TEST_F(VehicleCrew, SeatsPastTheCrewAndSoldiersNotAboardAnswerNotAboard)
{
    CrewVehicle* jeep = Make(JEEP, 1);
    // A jeep's seats run from 0 to 3, so 4 is the first one past the crew.
    for (int32_t seat : {-1, 4, 7, 8})
        EXPECT_EQ(jeep->GetSeatKind(seat), CREW_SEAT_NOT_ABOARD) << seat;
    CHLOGrunt* walker = Place("SAS_Rifleman", 0, 3);
    // Starts at 5 to show that the index is overwritten on failure too. It becomes 0, which is
    // also the driver's seat, so callers must test the returned kind first; GetCrewIndex answers
    // -1 instead.
    int32_t index = 5;
    EXPECT_EQ(jeep->GetCrewSeat(walker, &index), CREW_SEAT_NOT_ABOARD);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(jeep->GetCrewIndex(walker), -1);
}

TEST_F(VehicleCrew, AWeaponSeatWithoutItsWeaponIsAPassengerSeat)
{
    CrewVehicle* tank = Make(TANK, 2);
    // Weapon 0 belongs to seat 1. The record still declares the slot, so the change of kind comes
    // from the missing weapon alone, and the seat keeps its number.
    tank->present.erase(0);
    CHLOGrunt* rider = Seat(tank, 1);
    int32_t index = 0;
    EXPECT_EQ(tank->GetCrewSeat(rider, &index), CREW_SEAT_OTHER);
    EXPECT_EQ(index, 1);
}

TEST_F(VehicleCrew, ASoldierIsOfferedTheDriverThenTheGunsThenThePassengerSeats)
{
    CrewVehicle* jeep = Make(JEEP, 1);
    struct Step
    {
        int32_t kind, seat;
    };
    const Step steps[] = {
        {CREW_SEAT_DRIVER, 0}, {CREW_SEAT_WEAPON, 1}, {CREW_SEAT_OTHER, 2}, {CREW_SEAT_OTHER, 3}};
    for (const Step& s : steps)
    {
        CHLOGrunt* next = Place("SAS_Rifleman", 1, 3);
        int32_t kind = -1, seat = -1;
        // Must be fatal, because the seat found is used below as an index into the crew array and
        // would still be -1 after a failure.
        ASSERT_EQ(jeep->FindSeatForGrunt(next, &kind, &seat), 1);
        EXPECT_EQ(kind, s.kind);
        EXPECT_EQ(seat, s.seat);
        Seat(jeep, seat, 1);
    }
    int32_t kind = -1, seat = -1;
    EXPECT_EQ(jeep->FindSeatForGrunt(Place("SAS_Rifleman", 1, 3), &kind, &seat), 0);
    EXPECT_EQ(kind, CREW_SEAT_NOT_ABOARD);

    CrewVehicle* gun = Make(GUN_ON_STAND, 1);
    ASSERT_EQ(gun->FindSeatForGrunt(Place("SAS_Rifleman", 1, 3), &kind, &seat), 1);
    EXPECT_EQ(kind, CREW_SEAT_WEAPON);
    EXPECT_EQ(seat, 0);
}

TEST_F(VehicleCrew, AHostileRiderKeepsOthersOutAndAnyOtherSideKeepsScriptsOut)
{
    CrewVehicle* jeep = Make(JEEP, 1);
    Seat(jeep, 1, 1);
    CHLOGrunt* own = Place("SAS_Rifleman", 0, 3);
    int32_t kind = 0, seat = 0;
    // The expectation asks the side table itself, so it holds whichever way sides 1 and 0 stand.
    // CanBoard below is stricter and refuses for a mere difference of side.
    EXPECT_EQ(jeep->FindSeatForGrunt(own, &kind, &seat), IsSideHostile(1, 0) ? 0 : 1);
    EXPECT_EQ(jeep->CanBoard(own, CREW_SEAT_DRIVER, &seat), 0);
    CHLOGrunt* friendOfRider = Place("SAS_Rifleman", 1, 3);
    ASSERT_EQ(jeep->CanBoard(friendOfRider, CREW_SEAT_DRIVER, &seat), 1);
    EXPECT_EQ(seat, 0);
}

TEST_F(VehicleCrew, ScriptsBoardTheGunOrTheDriverOrAPassengerSeat)
{
    CrewVehicle* jeep = Make(JEEP, 1);
    CHLOGrunt* soldier = Place("SAS_Rifleman", 0, 3);
    int32_t seat = -1;
    ASSERT_EQ(jeep->CanBoard(soldier, CREW_SEAT_WEAPON, &seat), 1);
    EXPECT_EQ(seat, 1);
    Seat(jeep, 0);
    ASSERT_EQ(jeep->CanBoard(soldier, CREW_SEAT_DRIVER, &seat), 1);
    EXPECT_EQ(seat, 2) << "past the gun, which a passenger is not offered";
    Seat(jeep, 1);
    // Seats 2 and 3 are still free, but a request for the gun does not fall back to a passenger
    // seat as a request for the driver's does.
    EXPECT_EQ(jeep->CanBoard(soldier, CREW_SEAT_WEAPON, &seat), 0);
    jeep->health = 0.0f;
    EXPECT_EQ(jeep->CanBoard(soldier, CREW_SEAT_OTHER, &seat), 0);
    CrewVehicle* gun = Make(GUN_ON_STAND, 1);
    // With no driver's seat to ask for, the request fails outright, although passenger seat 1 is
    // free.
    EXPECT_EQ(gun->CanBoard(soldier, CREW_SEAT_DRIVER, &seat), 0);
}

TEST_F(VehicleCrew, GunnersAreFoundInWeaponOrder)
{
    CrewVehicle* tank = Make(TANK, 2);
    EXPECT_EQ(tank->GetGunner(1), nullptr);
    Seat(tank, 0);
    CHLOGrunt* commander = Seat(tank, 2);
    // An argument of 1 asks for the first gunner found and 0 for the second. A man alone at the
    // second gun therefore counts as the first, until seat 1 is filled and he moves down to
    // second. The driver is never counted.
    EXPECT_EQ(tank->GetGunner(1), commander);
    EXPECT_EQ(tank->GetGunner(0), nullptr);
    CHLOGrunt* gunner = Seat(tank, 1);
    EXPECT_EQ(tank->GetGunner(1), gunner);
    EXPECT_EQ(tank->GetGunner(0), commander);
    EXPECT_EQ(tank->HasCrew(), 1);
    EXPECT_EQ(Make(JEEP, 1)->HasCrew(), 0);
}

TEST_F(VehicleCrew, TheExitSearchWalksRoundTheSeatsFromHisOwn)
{
    struct Case
    {
        int32_t seat;
        std::set<int32_t> exits, blocked;
        int32_t answer;
        std::vector<int32_t> tried;
    };
    // The answer is 0 for his own exit, 1 for another seat's and 2 for none. The walk wraps at the
    // crew size and tests each exit at most once: from seat 3 with exits 0, 1 and 3, it tries 3,
    // then 0, then 1.
    const Case cases[] = {
        {2, {0, 1, 2, 3}, {}, 0, {2}},
        {2, {0, 1, 2, 3}, {2}, 1, {2, 3}},
        {2, {0, 1, 2, 3}, {2, 3}, 1, {2, 3, 0}},
        {3, {0, 1, 3}, {3, 0}, 1, {3, 0, 1}},
        {1, {0, 1, 2, 3}, {0, 1, 2, 3}, 2, {1, 2, 3, 0}},
    };
    for (const Case& c : cases)
    {
        CrewVehicle* jeep = Make(JEEP, 1);
        jeep->exits = c.exits;
        jeep->blocked = c.blocked;
        CHLOGrunt* rider = Seat(jeep, c.seat);
        EXPECT_EQ(jeep->FindExitPoint(rider), c.answer) << "seat " << c.seat;
        EXPECT_EQ(jeep->tried, c.tried) << "seat " << c.seat;
    }
    CrewVehicle* jeep = Make(JEEP, 1);
    EXPECT_EQ(jeep->FindExitPoint(Place("SAS_Rifleman", 0, 3)), 2) << "not aboard";
}

TEST_F(VehicleCrew, DoorBusyHasItsOwnBit)
{
    CrewVehicle* jeep = Make(JEEP, 1);
    // Another flag is set beforehand so that a careless overwrite of the whole word would show.
    jeep->vehicleFlags = VEHICLEFLAG_GOAT_ALARMED;
    jeep->SetDoorsBusy(1);
    EXPECT_NE(jeep->vehicleFlags & VEHICLEFLAG_DOORS_BUSY, 0u);
    jeep->SetDoorsBusy(0);
    EXPECT_EQ(jeep->vehicleFlags, VEHICLEFLAG_GOAT_ALARMED)
        << "clearing the busy mark leaves the other flags";
}

// How the sides take a vehicle by its own side and its riders: side 0 is the
// player's, 1 his enemy, 2 a side at war with 1 only.
TEST_F(VehicleCrew, ItsSideAndItsRidersDecideWhoTakesItForAnEnemy)
{
    struct Rider
    {
        int32_t seat;
        uint8_t side;
    };
    struct Case
    {
        const char* what;
        uint8_t side;
        std::vector<Rider> riders;
        int32_t empty, local, hostileTo0, hostileTo1, friendlyTo0;
    };
    // Hostility and friendliness are not opposites. The last two rows both carry an enemy and are
    // hostile to side 0, yet adding a driver of side 2 ahead of him turns friendlyTo0 from 0 to 1.
    // The vehicle's own side also counts: the enemy's jeep stays hostile to side 0 even with the
    // player's man driving.
    const Case cases[] = {
        {"the player's side, empty", 0, {}, 1, 0, 0, 0, 0},
        {"the player's side, crewed", 0, {{2, 0}}, 0, 1, 0, 1, 1},
        {"the enemy's, empty", 1, {}, 1, 0, 1, 0, 0},
        {"the enemy's, taken by the player's men", 1, {{0, 0}}, 0, 1, 1, 1, 1},
        {"a third side's, empty", 2, {}, 1, 0, 0, 1, 0},
        {"a third side's, an enemy in the back", 2, {{3, 1}}, 0, 0, 1, 1, 0},
        {"a third side's, its own driver first", 2, {{0, 2}, {2, 1}}, 0, 0, 1, 1, 1},
    };
    for (const Case& c : cases)
    {
        CrewVehicle* jeep = Make(JEEP, 1, c.side);
        for (const Rider& r : c.riders)
            Seat(jeep, r.seat, r.side);
        EXPECT_EQ(jeep->IsEmpty(), c.empty) << c.what;
        EXPECT_EQ(jeep->HasLocalCrew(), c.local) << c.what;
        EXPECT_EQ(jeep->IsHostileTo(0), c.hostileTo0) << c.what;
        EXPECT_EQ(jeep->IsHostileTo(1), c.hostileTo1) << c.what;
        EXPECT_EQ(jeep->CrewFriendlyTo(0), c.friendlyTo0) << c.what;
    }
}

TEST_F(VehicleCrew, ARiderWithATargetOrInTheGunnersPoseIsFoundInAnySeat)
{
    CrewVehicle* jeep = Make(JEEP, 1);
    EXPECT_EQ(jeep->CrewHasTarget(), 0);
    EXPECT_EQ(jeep->AnyCrewInAction62(), 0);
    Seat(jeep, 0);
    // The last seat, behind a driver without a target, so a search that stopped at the first rider
    // would fail.
    CHLOGrunt* back = Seat(jeep, 3);
    CHLOGrunt* enemy = Place("SAS_Rifleman", 1, 3);
    EXPECT_EQ(jeep->CrewHasTarget(), 0);
    back->engageTarget = enemy;
    EXPECT_EQ(jeep->CrewHasTarget(), 1);
    back->engageTarget = nullptr;
    back->action = 62;
    EXPECT_EQ(jeep->AnyCrewInAction62(), 1);
    back->action = 0;
    // Without seats only a flier answers for itself.
    jeep->engageTarget = enemy;
    EXPECT_EQ(jeep->CrewHasTarget(), 0) << "a jeep has seats: its riders answer";
    jeep->engageTarget = nullptr;
    CrewVehicle* helicopter = Make(HELICOPTER, 0);
    EXPECT_EQ(helicopter->CrewHasTarget(), 0);
    helicopter->engageTarget = enemy;
    EXPECT_EQ(helicopter->CrewHasTarget(), 1);
    helicopter->engageTarget = nullptr;
}

// The exits of the free seats, for soldiers gathering at the vehicle.
TEST_F(VehicleCrew, TheFreeSeatsExitsAreFoundInSeatOrderOrNearestTheUnit)
{
    CrewVehicle* jeep = Make(JEEP, 1);
    jeep->exits = {0, 1, 2, 3};
    Seat(jeep, 1);
    FVEC3 a, b, c;
    // Seat 1 is taken, leaving 0, 2 and 3, whose exits lie at x = 0, 200 and 300. The call needs
    // three free seats and fails with two, rather than filling in part of them.
    ASSERT_EQ(jeep->GetFreeSeatPositions(&a, &b, &c), 1);
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(b.x, 200.0f);
    EXPECT_EQ(c.x, 300.0f);
    Seat(jeep, 0);
    EXPECT_EQ(jeep->GetFreeSeatPositions(&a, &b, &c), 0) << "only two are free";
    ASSERT_EQ(jeep->GetTwoFreeSeatPositions(&a, &b), 1);
    EXPECT_EQ(a.x, 200.0f);
    EXPECT_EQ(b.x, 300.0f);

    CHLOGrunt* walker = Place("SAS_Rifleman", 0, 3);
    // About 54 units from seat 3's exit at x = 300 and 130 from seat 2's at 200, so filling seat 3
    // must move the answer to seat 2.
    walker->instance->SetPosition(FVEC3(320.0f, 0.0f, 50.0f), 0);
    FVEC3 nearest;
    ASSERT_EQ(jeep->GetNearestFreeSeatPosition(walker, &nearest), 1);
    EXPECT_EQ(nearest.x, 300.0f);
    Seat(jeep, 3);
    ASSERT_EQ(jeep->GetNearestFreeSeatPosition(walker, &nearest), 1);
    EXPECT_EQ(nearest.x, 200.0f);
    Seat(jeep, 2);
    EXPECT_EQ(jeep->GetNearestFreeSeatPosition(walker, &nearest), 0) << "full";

    CrewVehicle* gun = Make(GUN_ON_STAND, 1);
    // Both seats have exits and are free, so the refusals below come from the kind of vehicle.
    gun->exits = {0, 1};
    EXPECT_EQ(gun->GetTwoFreeSeatPositions(&a, &b), 0) << "a gun on a stand gathers nobody";
    EXPECT_EQ(gun->GetNearestFreeSeatPosition(walker, &nearest), 0);
}

// After a view that hid it, the tank is shown again with only its first
// gunner up in his hatch; the driver and the second gun's rider stay inside.
TEST_F(VehicleCrew, ShownAgainATankKeepsItsRidersInsideButTheGunnerInTheHatch)
{
    CrewVehicle* tank = Make(TANK, 2);
    CHLOGrunt* riders[3] = {Seat(tank, 0), Seat(tank, 1), Seat(tank, 2)};
    // Everything is hidden first, so whatever is visible afterwards was shown by
    // UpdateCrewVisibility.
    tank->instance->HideTree();
    for (CHLOGrunt* rider : riders)
        rider->instance->HideTree();
    tank->UpdateCrewVisibility();
    EXPECT_EQ(tank->instance->m_Flags & EIFLAG_HIDDEN, 0u);
    EXPECT_NE(riders[0]->instance->m_Flags & EIFLAG_HIDDEN, 0u) << "the driver";
    EXPECT_EQ(riders[1]->instance->m_Flags & EIFLAG_HIDDEN, 0u) << "at the hatch";
    EXPECT_NE(riders[2]->instance->m_Flags & EIFLAG_HIDDEN, 0u) << "at the second gun";
}

namespace
{
// Two players' views as the controllers' words stand, by the player.
unsigned char s_PlayerStandIns[2][16];
// Only the addresses matter. The reader installed by the fixture compares them and never looks at
// the bytes, so code under test must reach a player's state through that reader.
CLocalPlayer* const DRIVING_PLAYER = reinterpret_cast<CLocalPlayer*>(s_PlayerStandIns[0]);
CLocalPlayer* const GUNNING_PLAYER = reinterpret_cast<CLocalPlayer*>(s_PlayerStandIns[1]);
PlayerUnitView s_Views[2];

// Both players on the play screen, steering right a little, strafing left and
// driving forward.
void ResetViews()
{
    // The turn and strafe values differ in size and sign, so the steering result reveals which
    // axis was read. Assigning a fresh view also clears any lock or mode a test row had set.
    for (PlayerUnitView& view : s_Views)
    {
        view = PlayerUnitView{};
        view.onPlayScreen = 1;
        view.turnInput = 0.25f;
        view.strafeInput = -0.5f;
        view.forwardInput = -1.0f;
    }
}

class VehicleController : public VehicleCrew
{
protected:
    void SetUp() override
    {
        VehicleCrew::SetUp();
        saved = g_pfnReadPlayerUnitView;
        // A lambda that captures nothing converts to the plain function pointer, which is why the
        // views are file statics and not fixture members. A player other than the gunning one gets
        // view 0.
        g_pfnReadPlayerUnitView = [](const CLocalPlayer* player, PlayerUnitView* out)
        { *out = s_Views[player == GUNNING_PLAYER ? 1 : 0]; };
        ResetViews();
    }
    void TearDown() override
    {
        // Has to come before the base TearDown, which empties the vehicle list and with it the
        // only way used here to reach the riders.
        for (TrackedPtr<CrewVehicle>& v : vehicles)
            for (int32_t i = 0; i < v->crewCount; ++i)
                if (v->crew[i])
                    v->crew[i]->player = nullptr;
        g_pfnReadPlayerUnitView = saved;
        VehicleCrew::TearDown();
    }
    PlayerUnitReader saved = nullptr;
};
} // namespace

// Who controls a vehicle: its player driver, else (on a tank) the player at
// its gun beside a driver of his side; his busy word and his mode word hold
// the input, and the gunner steers the hull with his second steering axis.
TEST_F(VehicleController, TheDriverOrTheTanksPlayerGunnerControlsIt)
{
    struct Case
    {
        const char* what;
        const Kind* kind;
        bool playerDriver, playerGunner;
        int32_t busy, modeWord, offPlayScreen;
        int32_t control, blocked;
        float steering;
    };
    // Control and blocked must be read together: a jeep's player gunner answers control 1 but is
    // blocked. The axes are still reported while blocked, so a caller that skips the blocked test
    // would drive on held input.
    const Case cases[] = {
        {"a player drives", &JEEP, true, false, 0, 0, 0, 1, 0, 0.25f},
        {"his order screen is open", &JEEP, true, false, 1, 0, 0, 1, 1, 0.25f},
        {"a menu of his is open", &JEEP, true, false, 0, 0, 1, 1, 1, 0.25f},
        {"his soldier acts on his own", &JEEP, true, false, 0, 2, 0, 1, 1, 0.25f},
        {"a jeep's player gunner does not drive", &JEEP, false, true, 0, 0, 0, 1, 1, -0.5f},
        {"a tank's player gunner steers the hull", &TANK, false, true, 0, 0, 0, 1, 0, -0.5f},
        {"unless his soldier acts on his own", &TANK, false, true, 0, 2, 0, 1, 1, -0.5f},
        {"nobody of the player's aboard", &TANK, false, false, 0, 0, 0, 0, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CrewVehicle* v = Make(*c.kind, c.kind->weaponSlots);
        // Both seats are filled in every row, so the outcome turns on which rider has a player and
        // not on whether a seat is empty.
        CHLOGrunt* driver = Seat(v, 0);
        CHLOGrunt* gunner = Seat(v, 1);
        driver->player = c.playerDriver ? DRIVING_PLAYER : nullptr;
        gunner->player = c.playerGunner ? GUNNING_PLAYER : nullptr;
        PlayerUnitView& view = s_Views[c.playerDriver ? 0 : 1];
        view.inputLocked = c.busy;
        view.controlMode = c.modeWord;
        view.onPlayScreen = !c.offPlayScreen;
        EXPECT_EQ(v->GetPlayerControl(), c.control);
        EXPECT_EQ(v->IsDriverInputBlocked(), c.blocked);
        // Starting from zero lets the row with no player pass whether the axes are written as zero
        // or left alone.
        float throttle = 0.0f, steering = 0.0f;
        v->GetDriverAxes(&throttle, &steering);
        EXPECT_EQ(steering, c.steering);
        // The forward input arrives with its sign unchanged, so -1 means full ahead, and it is the
        // same for a driver and a gunner.
        EXPECT_EQ(throttle, c.playerDriver || c.playerGunner ? -1.0f : 0.0f);
        // Rows share the two views, so a lock set for one would otherwise block the next. The
        // checks above are not fatal, so this is reached even after a mismatch.
        ResetViews();
    }
}

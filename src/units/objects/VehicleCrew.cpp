// The crew seats and doors of a vehicle. Seat 0 is the driver's on an
// ordinary vehicle; then come the seats of its mounted weapons in weapon
// order (from seat 0 on a fixed mount, which has no driver), then the
// passenger seats. A rider's model hangs on his seat's connector of the
// vehicle's animated model; he climbs out at his seat's exit connector, or at
// the next one round the seats whose spot beside the vehicle is clear.

#include "Tessaro3/Base/Log.h"
#include "anim/AnimInstance.h"
#include "anim/AnimManager.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/WheeledDynObject.h"
#include "records/StatRecords.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/env/InstancesOutOfTests.h"
#include "world/space/CollisionResult.h"
#include "world/space/SphereTriangles.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t EVENT_UNIT_CHANGED_SEAT = 30;
constexpr int32_t EVENT_QUERY_CREW_ANIMATIONS = 90;
constexpr int32_t ACTION_DISEMBARKING = 71;
// A standing soldier's two body spheres above a spot.
constexpr float CLEAR_SPOT_RADIUS = 35.0f;
// The low sphere's centre stands 55 above the ground and the high one's 125, both with radius 35,
// so together they cover 20 to 160 and meet at 90. Whatever stays under 20, such as a kerb, does
// not spoil a spot for the spheres.
constexpr float CLEAR_SPOT_LOW = 55.0f;
constexpr float CLEAR_SPOT_HIGH = 125.0f;
// The line from the vehicle to a spot: the caller's zone, movables too.
constexpr uint32_t CLEAR_SPOT_LINE_FLAGS = 0x5000000;
// How deep under an exit connector the ground is looked for.
constexpr float EXIT_GROUND_DEPTH = 100.0f;
// FindNearestDoor answers this for a vehicle without wheeled dynamics. RequestDoorOpen drops it
// through its range test, which holds as long as the vehicle has fewer than 256 door parts.
constexpr int32_t NO_DOOR = 0xff;

// A null instance and one that is not an animated model both come back as null, so callers need a
// single test before they use connectors.
CAnimInstance* ModelOf(CEnvInstance* instance)
{
    return dynamic_cast<CAnimInstance*>(instance);
}

// The request's user pointer must point at an int32_t. The walk is told to stop at the first
// triangle, so the number only tells touched from untouched and is no count of triangles.
int32_t CountTouched(SphereTriangleRequest& request, const FBSPPOLY&, const FPLANE&)
{
    ++*static_cast<int32_t*>(request.user);
    request.stop = 1;
    return 1;
}
} // namespace

namespace
{
// How many weapon entries the vehicle's record has (those past the table's
// room are not read).
int32_t WeaponEntries(const CHLOVehicle& vehicle)
{
    const VehicleStats* stats = vehicle.GetVehicleStats();
    // The clamp keeps an index below this count inside the record's weapons table. Without a
    // record there are no entries, and loops over them do nothing.
    return stats ? std::min<int32_t>(stats->weaponSlotCount, VEHICLE_WEAPON_SLOTS) : 0;
}

// The weapon seats of the weapons it has, in weapon order: the first free
// one (-1 for none), whether the walk ended at a weapon seat past the crew,
// and the first seat after all the seats walked.
struct WeaponSeatWalk
{
    int32_t freeSeat = -1;
    bool pastCrew = false;
    int32_t after = 0;
};

// The crew table must exist, as the seats are read without a test; the callers check it first.
// Example: an ordinary vehicle with crewCount 4 and weapons in entries 0 and 1 has weapon seats 1
// and 2. With seat 1 taken and seat 2 free, freeSeat is 2 and after is 3. An entry without a
// weapon is passed over and moves neither value.
WeaponSeatWalk WalkWeaponSeats(CHLOVehicle& vehicle)
{
    WeaponSeatWalk walk;
    walk.after = vehicle.FirstWeaponSeat();
    for (int32_t i = 0; i < WeaponEntries(vehicle); ++i)
    {
        if (!vehicle.HasWeaponAt(i))
            continue;
        const int32_t seat = vehicle.WeaponIndexToSeat(i);
        // Seats rise with the weapon index, so once one lies past the crew all later ones do too,
        // and reading crew for them would run off the table.
        if (seat >= vehicle.crewCount)
        {
            walk.pastCrew = true;
            break;
        }
        if (!vehicle.crew[seat] && walk.freeSeat < 0)
            walk.freeSeat = seat;
        walk.after = std::max(walk.after, seat + 1);
    }
    return walk;
}

// A rider of another side who is hostile to the grunt's side.
bool HostileRiderFor(const CHLOVehicle& vehicle, const CHLOGrunt* grunt)
{
    // The crew table is read without a null test, so callers must have checked it. A rider of
    // another side who is not hostile does not count, which lets allied sides share a vehicle.
    for (int32_t i = 0; i < vehicle.crewCount; ++i)
        if (vehicle.crew[i] && vehicle.crew[i]->side != grunt->side &&
            IsSideHostile(vehicle.crew[i]->side, grunt->side))
            return true;
    return false;
}
} // namespace

// ---- Seat numbering ----

int32_t CHLOVehicle::FirstWeaponSeat()
{
    return IsFixedMount() ? 0 : 1;
}

// The driver's seat 0 of an ordinary vehicle gives -1 here. HasWeaponAt rejects negative indexes,
// so a result can be handed to it unchecked.
int32_t CHLOVehicle::SeatToWeaponIndex(int32_t seat)
{
    return seat - FirstWeaponSeat();
}

int32_t CHLOVehicle::WeaponIndexToSeat(int32_t weapon)
{
    return weapon + FirstWeaponSeat();
}

int32_t CHLOVehicle::HasWeaponAt(int32_t i)
{
    if (i < 0 || i >= WeaponEntries(*this))
        return 0;
    // The answer rests on GetSeatWeapon, not on the record alone: an entry within the record's
    // count whose weapon is nullptr counts as no weapon. The seat walk, GetGunner and GetCrewSeat
    // all follow this answer.
    return GetSeatWeapon(i) ? 1 : 0;
}

// This goes by the record's slot count, whether or not a weapon is really mounted, while
// GetCrewSeat asks HasWeaponAt. With weaponSlotCount 2 on an ordinary vehicle, seat 0 is the
// driver's, 1 and 2 are weapon seats and 3 onward are passenger seats. It tells the kind of an
// empty seat as well as of a taken one.
int32_t CHLOVehicle::GetSeatKind(int32_t seat)
{
    const VehicleStats* stats = GetVehicleStats();
    if (!stats || !crew || seat < 0 || seat >= crewCount)
        return CREW_SEAT_NOT_ABOARD;
    if (seat == 0 && !IsFixedMount())
        return CREW_SEAT_DRIVER;
    // The weapon seats are counted from the record's weapon slots; the
    // first seat past them is a passenger's on a fixed mount too.
    return seat >= FirstWeaponSeat() + stats->weaponSlotCount ? CREW_SEAT_OTHER : CREW_SEAT_WEAPON;
}

int32_t CHLOVehicle::GetCrewIndex(CHLOGrunt* grunt)
{
    if (!grunt || !crew)
        return -1;
    for (int32_t i = 0; i < crewCount; ++i)
        if (crew[i] == grunt)
            return i;
    return -1;
}

// The index is set to 0 when the grunt is not aboard, and 0 is also a real seat. Callers must
// therefore judge by the returned kind and not by the index.
int32_t CHLOVehicle::GetCrewSeat(CHLOGrunt* grunt, int32_t* index)
{
    if (index)
        *index = 0;
    const int32_t seat = GetCrewIndex(grunt);
    if (seat < 0)
        return CREW_SEAT_NOT_ABOARD;
    if (index)
        *index = seat;
    if (seat == 0 && !IsFixedMount())
        return CREW_SEAT_DRIVER;
    return HasWeaponAt(SeatToWeaponIndex(seat)) ? CREW_SEAT_WEAPON : CREW_SEAT_OTHER;
}

int32_t CHLOVehicle::HasCrew()
{
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (crew[i])
            return 1;
    return 0;
}

int32_t CHLOVehicle::CountFreeSeats()
{
    // A fixed mount answers 1 whether or not somebody is sitting at it, so this is no test for a
    // free gun.
    if (IsFixedMount())
        return 1;
    int32_t free = 0;
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (!crew[i])
            ++free;
    return free;
}

int32_t CHLOVehicle::IsEmpty()
{
    return HasCrew() ? 0 : 1;
}

int32_t CHLOVehicle::HasLocalCrew()
{
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (crew[i] && crew[i]->IsOwnSide())
            return 1;
    return 0;
}

int32_t CHLOVehicle::CrewFriendlyTo(int32_t other)
{
    // The first rider found in seat order decides for the whole crew, and those behind him are not
    // asked. An empty vehicle is friendly to nobody and gives 0.
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (CHLOGrunt* rider = crew[i])
            return rider->side == other || !IsSideHostile(rider->side, other) ? 1 : 0;
    return 0;
}

int32_t CHLOVehicle::IsHostileTo(int32_t other)
{
    // A vehicle of the own side counts as hostile to its enemies only while someone is aboard, but
    // one of another side counts even when empty. If the vehicle's side is not hostile, a single
    // hostile rider is enough.
    if (IsSideHostile(side, other))
        return IsOwnSide() ? HasCrew() : 1;
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (crew[i] && IsSideHostile(crew[i]->side, other))
            return 1;
    return 0;
}

int32_t CHLOVehicle::CrewHasTarget()
{
    // Without a crew table the vehicle's own target counts, and then only in flight. A table whose
    // seats are all empty does not fall back on it and gives 0.
    if (!crew || crewCount <= 0)
        return IsFlying() && engageTarget ? 1 : 0;
    for (int32_t i = 0; i < crewCount; ++i)
        if (crew[i] && crew[i]->engageTarget)
            return 1;
    return 0;
}

int32_t CHLOVehicle::AnyCrewInAction62()
{
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (crew[i] && crew[i]->IsInAction62())
            return 1;
    return 0;
}

namespace
{
// The exit points of the first free seats of an ordinary vehicle, in seat
// order, as many as asked for; how many were found.
int32_t FreeSeatExits(CHLOVehicle& vehicle, FVEC3* const* out, int32_t wanted)
{
    if (vehicle.IsFixedMount() || !vehicle.crew)
        return 0;
    int32_t found = 0;
    for (int32_t seat = 0; seat < vehicle.crewCount && found < wanted; ++seat)
    {
        FVEC3 point;
        // A free seat without a usable exit connector is skipped and does not end the search.
        // Points are written as they are found, so when fewer turn up than were asked for, the
        // caller gets 0 but its first points may already be overwritten. The output pointers must
        // not be null.
        if (!vehicle.crew[seat] && vehicle.GetSeatPosition(&point, seat, 1))
            *out[found++] = point;
    }
    return found;
}
} // namespace

int32_t CHLOVehicle::GetFreeSeatPositions(FVEC3* a, FVEC3* b, FVEC3* c)
{
    FVEC3* const out[3] = {a, b, c};
    return FreeSeatExits(*this, out, 3) == 3 ? 1 : 0;
}

int32_t CHLOVehicle::GetTwoFreeSeatPositions(FVEC3* a, FVEC3* b)
{
    FVEC3* const out[2] = {a, b};
    return FreeSeatExits(*this, out, 2) == 2 ? 1 : 0;
}

int32_t CHLOVehicle::GetNearestFreeSeatPosition(CHLO* unit, FVEC3* point)
{
    if (!unit || !point || IsFixedMount() || !crew)
        return 0;
    const FVEC3 from = unit->GetPosition();
    // A negative value marks that nothing was found yet, as real distances are 0 or more. The
    // caller's point is written only when a seat is found, so it keeps its old value on a 0
    // answer.
    float best = -1.0f;
    for (int32_t seat = 0; seat < crewCount; ++seat)
    {
        FVEC3 exit;
        if (crew[seat] || !GetSeatPosition(&exit, seat, 1))
            continue;
        const float distance = Length(exit - from);
        if (best < 0.0f || distance < best)
        {
            best = distance;
            *point = exit;
        }
    }
    return best < 0.0f ? 0 : 1;
}

void CHLOVehicle::UpdateCrewVisibility()
{
    if (!instance)
        return;
    // The whole tree is shown first and the riders decide afterwards; in the other order a rider's
    // own choice would be overwritten. Only tracked vehicles ask their riders.
    instance->ShowTree();
    if (GetPropulsion() != PROPULSION_TRACKS)
        return;
    for (int32_t i = 0; crew && i < crewCount; ++i)
        if (crew[i])
            crew[i]->UpdateRiderVisibility();
}

// A nonzero argument asks for the first seated gunner in weapon order, zero for the second one.
// With gunners at weapons 0 and 2, GetGunner(1) gives the man at weapon 0 and GetGunner(0) the man
// at weapon 2. With one gunner aboard, GetGunner(0) is nullptr.
CHLOGrunt* CHLOVehicle::GetGunner(int32_t first)
{
    int32_t found = 0;
    for (int32_t i = 0; crew && i < WeaponEntries(*this); ++i)
    {
        const int32_t seat = WeaponIndexToSeat(i);
        if (!HasWeaponAt(i) || seat >= crewCount || !crew[seat])
            continue;
        if (first || found)
            return crew[seat];
        found = 1;
    }
    return nullptr;
}

// ---- Choosing a seat ----

int32_t CHLOVehicle::CanBoard(CHLOGrunt* grunt, int32_t kind, int32_t* index)
{
    if (index)
        *index = 0;
    if (health == 0.0f || !crew || crewCount <= 0 || !grunt)
        return 0;
    // This is stricter than FindSeatForGrunt: any rider of another side bars the grunt, hostile or
    // not.
    for (int32_t i = 0; i < crewCount; ++i)
        if (crew[i] && crew[i]->side != grunt->side)
            return 0;
    const WeaponSeatWalk weaponSeats = WalkWeaponSeats(*this);
    if (kind == CREW_SEAT_WEAPON)
    {
        if (weaponSeats.freeSeat < 0)
            return 0;
        if (index)
            *index = weaponSeats.freeSeat;
        return 1;
    }
    if (IsFixedMount())
        return 0;
    // The index was set to 0 at the top, which is the driver's seat, so nothing more has to be
    // written. A free driver's seat is offered for every kind other than a weapon seat.
    if (!crew[0])
        return 1;
    // Past the weapon seats, which a passenger is not offered.
    for (int32_t seat = std::max(weaponSeats.after, 1); seat < crewCount; ++seat)
        if (!crew[seat])
        {
            if (index)
                *index = seat;
            return 1;
        }
    return 0;
}

int32_t CHLOVehicle::FindNearestSeat(CHLOGrunt* grunt, int32_t* kind, int32_t* index, FVEC3* position)
{
    if (health == 0.0f || !crew || crewCount <= 0 || !grunt || HostileRiderFor(*this, grunt))
        return 0;
    const FVEC3 here = grunt->GetPosition();
    int32_t nearest = -1;
    float best = 0.0f;
    FVEC3 nearestAt(0.0f, 0.0f, 0.0f);
    for (int32_t seat = 0; seat < crewCount; ++seat)
    {
        FVEC3 at;
        if (!GetSeatPosition(&at, seat, 1))
            continue;
        const FVEC3 d = at - here;
        // Squared distances are compared, which gives the same order as true ones and saves the
        // square root.
        const float distance = Dot(d, d);
        if (nearest < 0 || distance < best)
        {
            nearest = seat;
            best = distance;
            nearestAt = at;
        }
    }
    // Taken seats take part in the search, so the grunt gets the seat whose exit he stands at or
    // none at all. If the nearest one is occupied the answer is 0, even with free seats further
    // off. The outputs are written only on success.
    if (nearest < 0 || crew[nearest])
        return 0;
    if (kind)
        *kind = GetSeatKind(nearest);
    if (index)
        *index = nearest;
    if (position)
        *position = nearestAt;
    return 1;
}

int32_t CHLOVehicle::FindSeatForGrunt(CHLOGrunt* grunt, int32_t* kind, int32_t* index)
{
    if (kind)
        *kind = CREW_SEAT_NOT_ABOARD;
    if (index)
        *index = 0;
    // A grunt of the own side gets the seat he stands nearest to. If that fails, the fixed order
    // below is tried: driver, first free weapon seat, then passenger seats. FindNearestSeat leaves
    // the outputs alone when it fails, so the defaults set above still hold.
    if (grunt && grunt->IsOwnSide() && FindNearestSeat(grunt, kind, index, nullptr))
        return 1;
    if (health == 0.0f || !crew || crewCount <= 0 || !grunt || HostileRiderFor(*this, grunt))
        return 0;
    // Either output may be null. The lambda returns 1 so that a branch can fill the outputs and
    // leave in a single statement.
    const auto give = [&](int32_t seatKind, int32_t seat)
    {
        if (kind)
            *kind = seatKind;
        if (index)
            *index = seat;
        return 1;
    };
    if (!IsFixedMount() && !crew[0])
        return give(CREW_SEAT_DRIVER, 0);
    const WeaponSeatWalk weaponSeats = WalkWeaponSeats(*this);
    if (weaponSeats.freeSeat >= 0)
        return give(CREW_SEAT_WEAPON, weaponSeats.freeSeat);
    // When the walk ended at a weapon seat past the crew, the passenger seats are not searched at
    // all.
    if (weaponSeats.pastCrew)
        return 0;
    for (int32_t seat = weaponSeats.after; seat < crewCount; ++seat)
        if (!crew[seat])
            return give(CREW_SEAT_OTHER, seat);
    return 0;
}

// ---- Taking, changing and leaving seats ----

namespace
{
void MarkTree(CEnvInstance* model, uint32_t bit, int32_t on)
{
    // Only the flags of this one model change, in spite of the name. The callers go through the
    // wheel models themselves so that body and wheels agree.
    if (model)
        model->m_Flags2 = on ? model->m_Flags2 | bit : model->m_Flags2 & ~bit;
}
} // namespace

void CHLOVehicle::MarkAIDriven(int32_t on)
{
    MarkTree(instance, EIFLAG2_AI_DRIVEN, on);
    for (CEnvInstance* wheel : wheelModels)
        MarkTree(wheel, EIFLAG2_AI_DRIVEN, on);
}

void CHLOVehicle::MarkDriverSeated(int32_t on)
{
    MarkTree(instance, EIFLAG2_DRIVER_SEATED, on);
    for (CEnvInstance* wheel : wheelModels)
        MarkTree(wheel, EIFLAG2_DRIVER_SEATED, on);
}

// This moves the grunt's model and switches the driver's marks and sounds, but it does not write
// the crew table; that is left to the callers. The old seat is undone first and then the new one
// taken. With CREW_SEAT_NOT_ABOARD as the new kind it stops after the first half and returns 1.
int32_t CHLOVehicle::PlaceCrewMember(CHLOGrunt* grunt, int32_t newKind, int32_t newIndex)
{
    CAnimInstance* model = ModelOf(instance);
    const VehicleStats* stats = GetVehicleStats();
    if (!model || !stats || !grunt)
        return 0;
    int32_t oldIndex = 0;
    // The old seat is looked up in the crew table, and only if the grunt's vehicle is set. Callers
    // must not change the table before a move out of a seat, and ChangeSeat clears the vehicle
    // pointer to skip this half.
    const int32_t oldKind = grunt->vehicle ? GetCrewSeat(grunt, &oldIndex) : CREW_SEAT_NOT_ABOARD;
    if (oldKind == CREW_SEAT_DRIVER)
    {
        SetThrottle(0.0f, 1);
        DriverSeatSound(0);
        MarkAIDriven(1);
        MarkDriverSeated(0);
    }
    if (oldKind != CREW_SEAT_NOT_ABOARD && oldIndex >= 0 && oldIndex < VEHICLE_SEATS)
        model->Detach(model->FindConnector(stats->seatConnectorKeys[oldIndex]));
    if (newKind == CREW_SEAT_NOT_ABOARD)
        return 1;
    if (newKind < CREW_SEAT_DRIVER || newKind > CREW_SEAT_OTHER || newIndex < 0 || newIndex >= VEHICLE_SEATS)
        return 0;
    if (newKind == CREW_SEAT_DRIVER)
    {
        MarkAIDriven(0);
        MarkDriverSeated(1);
        // Riders seated while the vehicle is made find no engine range yet;
        // the made vehicle starts its idle loop itself.
        DriverSeatSound(1);
        if (grunt->QueryState(1))
            throttle = 0.0f;
    }
    const int32_t connector = model->FindConnector(stats->seatConnectorKeys[newIndex]);
    if (connector < 0 || !grunt->instance)
        return 0;
    // Whatever still hangs on the new seat's connector is taken off first, so two riders do not
    // share a joint.
    model->Detach(connector);
    // The seat's joint is posed where the vehicle stands now.
    model->UseConnector(connector);
    // Position and rotation are zeroed because the model then hangs on the connector, so the rider
    // sits at the joint's origin and not offset by his old place in the world.
    grunt->instance->SetPosition(FVEC3(0.0f, 0.0f, 0.0f), 0);
    grunt->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
    model->LinkToConnector(connector, grunt->instance);
    return 1;
}

int32_t CHLOVehicle::TakeSeat(CHLOGrunt* grunt, int32_t kind, int32_t index)
{
    if (!grunt || !crew || index < 0 || index >= crewCount)
        return 0;
    // The seat is written without asking whether somebody sits there, so the caller must have
    // picked a free one. If the model cannot be placed, the entry is emptied again and the grunt
    // is not left half aboard.
    crew[index] = grunt;
    if (!PlaceCrewMember(grunt, kind, index))
    {
        crew[index] = nullptr;
        return 0;
    }
    return 1;
}

void CHLOVehicle::RemoveFromSeat(CHLOGrunt* grunt)
{
    // Only the table entry is cleared. The model stays on its connector and the grunt keeps his
    // vehicle pointer; PlaceCrewMember does the unhooking.
    const int32_t seat = grunt ? GetCrewIndex(grunt) : -1;
    if (seat >= 0)
        crew[seat] = nullptr;
}

int32_t CHLOVehicle::ChangeSeat(CHLOGrunt* grunt, int32_t seat)
{
    if (!crew || !grunt)
        return 0;
    // Anyone aboard who is climbing out blocks all seat changes, not only those that involve his
    // seat.
    for (int32_t i = 0; i < crewCount; ++i)
        if (crew[i] && crew[i]->action == ACTION_DISEMBARKING)
            return 0;
    if (crewCount <= 1 || seat < 0 || seat >= crewCount)
        return 0;
    const int32_t newKind = GetSeatKind(seat);
    int32_t oldIndex = 0;
    const int32_t oldKind = GetCrewSeat(grunt, &oldIndex);
    if (oldKind == CREW_SEAT_NOT_ABOARD || oldIndex == seat)
        return 0;
    // The item is read before the seats change, so the mount test further down judges what he held
    // in his old seat.
    CHLOItem* held = grunt->heldItem;
    CHLOGrunt* other = crew[seat];
    // Each leaves his seat's connector before the other takes it.
    if (other)
        PlaceCrewMember(other, CREW_SEAT_NOT_ABOARD, 0);
    PlaceCrewMember(grunt, newKind, seat);
    if (other)
    {
        // The table is not swapped yet, so the other man would still be found in the seat the
        // grunt has just taken. Suppose he was the driver: PlaceCrewMember would cut the throttle,
        // clear the driver marks and unhook the grunt from seat 0. A null vehicle makes him count
        // as not aboard, and the pointer is put back afterwards.
        CHLOVehicle* ride = other->vehicle;
        other->vehicle = nullptr;
        PlaceCrewMember(other, oldKind, oldIndex);
        other->vehicle = ride;
    }
    // The swap covers both cases: with an empty target seat the null entry moves to the old seat.
    // It comes after the model moves, which look up old seats in the table, and before
    // TakeSeatPose.
    std::swap(crew[oldIndex], crew[seat]);
    if (other)
        other->TakeSeatPose(oldKind, oldIndex);
    grunt->TakeSeatPose(newKind, seat);
    // The weapon is asked back to zero angles only if its seat is now empty. When two men trade
    // places, the new gunner keeps the aim.
    if (!trackedDynamics && !other && held && held->IsWeapon() && oldKind == CREW_SEAT_WEAPON)
        AimMount(SeatToWeaponIndex(oldIndex), FVEC3(0.0f, 0.0f, 0.0f), 0);
    if (CAnimInstance* model = ModelOf(instance))
        model->DeactivateUnusedConnectors();
    int32_t args[3] = {grunt->id, id, newKind};
    g_pfnHLOLevelEvent(EVENT_UNIT_CHANGED_SEAT, args);
    return 1;
}

// ---- Exits ----

int32_t CHLOVehicle::GetSeatPosition(FVEC3* point, int32_t seat, int32_t exitConnector)
{
    // An exitConnector of 1 asks for the seat's exit, anything else for the connector of the
    // seat's weapon. The seat is checked against VEHICLE_SEATS and not crewCount, so exits beyond
    // the crew's own seats can be asked for too. On failure the point is (0, 0, 0), so the return
    // value must be checked.
    if (point)
        *point = FVEC3(0.0f, 0.0f, 0.0f);
    const VehicleStats* stats = GetVehicleStats();
    if (!stats || seat < 0 || seat >= VEHICLE_SEATS)
        return 0;
    uint32_t key = 0;
    if (exitConnector == 1)
        key = stats->exitConnectorKeys[seat];
    else
    {
        // A weapon seat's own weapon, within the weapons the record has.
        const int32_t weapon = SeatToWeaponIndex(seat);
        if (weapon < 0 || weapon >= WeaponEntries(*this) || !stats->weapons[weapon])
            return 0;
        key = stats->weapons[weapon]->connectorKey;
    }
    CAnimInstance* model = ModelOf(instance);
    const int32_t connector = key && model ? model->FindConnector(key) : -1;
    const _MATRIX* matrix = connector >= 0 ? model->UseConnector(connector) : nullptr;
    if (!matrix)
        return 0;
    if (point)
        *point = matrix->GetTranslation();
    return 1;
}

int32_t CHLOVehicle::GetExitFacing(FVEC3* rotation, int32_t seat)
{
    const VehicleStats* stats = GetVehicleStats();
    CAnimInstance* model = ModelOf(instance);
    if (!stats || !model || seat < 0 || seat >= VEHICLE_SEATS || !stats->exitConnectorKeys[seat])
        return 0;
    const int32_t connector = model->FindConnector(stats->exitConnectorKeys[seat]);
    const _MATRIX* matrix = connector >= 0 ? model->UseConnector(connector) : nullptr;
    if (!matrix)
        return 0;
    // Only the turn about the vertical axis is kept from the connector's forward direction, so a
    // man leaving a tilted vehicle still stands upright. The rotation is left as it was when 0 is
    // returned.
    FVEC3 forward, angles;
    matrix->TransformNormal(FVEC3(0.0f, 0.0f, 1.0f), forward);
    GetDirectionAngles(forward, angles);
    if (rotation)
        *rotation = FVEC3(0.0f, -angles.y, 0.0f);
    return 1;
}

int32_t CHLOVehicle::FindClearSpot(const FVEC3& point, CEnvInstance* pointZone, FVEC3* outPoint,
                                   CEnvInstance** outZone, float depth)
{
    // The outputs are filled even when the spot is refused: first with the given point, then with
    // the ground under it once that is found. Only the return value says whether the spot can be
    // used.
    if (outPoint)
        *outPoint = point;
    if (outZone)
        *outZone = pointZone;
    if (!g_pEnvironment)
        return 0;
    // The vehicle with its wheels and riders is left out of its own spot tests.
    CInstancesOutOfTests hidden(instance);
    CollisionResult ground;
    ground.Clear();
    if (!g_pEnvironment->ProbeVertical(point, depth, &ground, 1) || !ground.instance)
        return 0;
    const FVEC3 spot = ground.GetWorldPoint();
    CEnvInstance* spotZone = ground.instance->GetRoot();
    if (outPoint)
        *outPoint = spot;
    if (outZone)
        *outZone = spotZone;
    for (const float height : {CLEAR_SPOT_LOW, CLEAR_SPOT_HIGH})
    {
        int32_t touched = 0;
        SphereTriangleRequest request;
        request.user = &touched;
        request.limit = 1;
        g_pEnvironment->VisitSphereTriangles(spotZone, FVEC3(spot.x, spot.y + height, spot.z),
                                             CLEAR_SPOT_RADIUS, CountTouched, request, 0.0f);
        if (touched)
            return 0;
    }
    // Even with room to stand, a spot is refused if something lies between it and the vehicle,
    // such as a wall. The line runs from the vehicle's position to the centre of the low sphere.
    CollisionResult line;
    line.Clear();
    const FVEC3 to(spot.x, spot.y + CLEAR_SPOT_LOW, spot.z);
    return g_pEnvironment->LineTest(zone, GetPosition(), to, &line, CLEAR_SPOT_LINE_FLAGS, nullptr) &&
                   line.hit
               ? 0
               : 1;
}

int32_t CHLOVehicle::FindExitPoint(CHLOGrunt* grunt)
{
    const int32_t seat = GetCrewIndex(grunt);
    if (!crew || crewCount <= 0 || seat < 0)
        return 2;
    // The search starts at the rider's own exit and wraps round, so seat 2 tries 2, 3 and on to
    // the last, then 0 and 1. The answer is 0 for his own exit, 1 for another and 2 for none or
    // not aboard. Nobody is moved; PutGruntOut searches again for itself.
    for (int32_t j = 0; j < VEHICLE_SEATS; ++j)
    {
        const int32_t exit = (seat + j) % VEHICLE_SEATS;
        FVEC3 at, spot;
        CEnvInstance* spotZone = nullptr;
        if (!GetSeatPosition(&at, exit, 1))
            continue;
        if (FindClearSpot(at, zone, &spot, &spotZone, EXIT_GROUND_DEPTH))
            return j == 0 ? 0 : 1;
    }
    return 2;
}

int32_t CHLOVehicle::PutGruntOut(CHLOGrunt* grunt)
{
    const int32_t seat = GetCrewIndex(grunt);
    if (!crew || seat < 0)
        return 0;
    FVEC3 spot(0.0f, 0.0f, 0.0f), facing(0.0f, 0.0f, 0.0f);
    CEnvInstance* spotZone = nullptr;
    int32_t found = 0;
    for (int32_t j = 0; j < VEHICLE_SEATS && !found; ++j)
    {
        const int32_t exit = (seat + j) % VEHICLE_SEATS;
        FVEC3 at;
        if (!GetSeatPosition(&at, exit, 1) || !GetExitFacing(&facing, exit))
            continue;
        if (IsFixedMount())
        {
            // A gun on a stand is left at its first exit, clear or not.
            spot = at;
            spotZone = zone;
            found = 1;
        }
        else
            found = FindClearSpot(at, zone, &spot, &spotZone, EXIT_GROUND_DEPTH);
    }
    // Nothing has been changed up to here, so a rider without a way out stays seated as he was.
    if (!found)
        return 0;
    const int32_t weaponSeat = GetCrewSeat(grunt, nullptr) == CREW_SEAT_WEAPON;
    // His model leaves the connector, but crew[seat] still names him after this method; emptying
    // the seat is a separate step, as in RemoveFromSeat.
    PlaceCrewMember(grunt, CREW_SEAT_NOT_ABOARD, 0);
    if (grunt->instance)
    {
        grunt->instance->SetTransformMode(0, 0);
        grunt->instance->SetPosition(spot, 1);
    }
    grunt->SetRotation(facing);
    grunt->SetZoneInstance(spotZone);
    if (weaponSeat && !trackedDynamics)
    {
        const int32_t mount = SeatToWeaponIndex(seat);
        FVEC3 aim(0.0f, 0.0f, 0.0f);
        // A gun on a stand stays where it was aimed.
        if (IsFixedMount())
            GetMountAngles(mount, &aim);
        AimMount(mount, aim, 0);
    }
    return 1;
}

// ---- Crew animations ----

namespace
{
// One seat's animation of the type, loaded once and shared by every vehicle
// of the type; a name that does not load leaves the seat without one.
void LoadSeatAnimation(const char* name, StatAnimation*& slot, bool embark)
{
    // A filled slot is kept, so later vehicles of the type reuse it. A name that failed leaves the
    // slot null and is tried and logged again at the next call.
    if (!name[0] || slot)
        return;
    CAnim* anim = g_pAnimManager ? g_pAnimManager->AddAnimation(name) : nullptr;
    if (!anim && embark)
        LogError("CHLOVehicle::LoadCrewAnimations", "Unable to load embark animation %s", name);
    else if (!anim)
        LogError("CHLOVehicle::LoadCrewAnimations", "Unable to load disembark animation %s", name);
    slot = reinterpret_cast<StatAnimation*>(anim);
}
} // namespace

void CHLOVehicle::LoadCrewAnimations()
{
    // The type's record is shared: its animation pointers are filled once
    // for the level, by the first vehicle whose script lets it.
    auto* record = const_cast<VehicleStats*>(GetVehicleStats());
    if (!record)
        return;
    // The first word starts as 1, so the animations are loaded unless the script sets it to 0.
    int32_t args[2] = {1, id};
    g_pfnHLOLevelEvent(EVENT_QUERY_CREW_ANIMATIONS, args);
    if (args[0] == 0)
        return;
    for (int32_t seat = 0; seat < VEHICLE_SEATS; ++seat)
    {
        LoadSeatAnimation(record->embarkAnimNames[seat], record->embarkAnims[seat], true);
        LoadSeatAnimation(record->disembarkAnimNames[seat], record->disembarkAnims[seat], false);
    }
}

// ---- Type values ----

float CHLOVehicle::GetBoardingRange()
{
    const VehicleStats* stats = GetVehicleStats();
    return stats ? stats->boardingRange : 0.0f;
}

int32_t CHLOVehicle::PassengersHoldWeapons()
{
    // No column of the vehicle table says so: passengers stow their weapons.
    return 0;
}

// ---- Doors and hatches ----

int32_t CHLOVehicle::HasDoors()
{
    return HasBody() && (wheeledDynamics || trackedDynamics) ? 1 : 0;
}

int32_t CHLOVehicle::GetDoorCount()
{
    // Wheeled dynamics go first, and RequestDoorOpen picks in the same order, so the count and the
    // part that is moved belong to the same object.
    if (wheeledDynamics)
        return wheeledDynamics->m_PartCount;
    if (trackedDynamics)
        return trackedDynamics->m_PartCount;
    return 0;
}

int32_t CHLOVehicle::FindNearestDoor(const FVEC3& point)
{
    // A tank's hatches are listed by seat in its record.
    return wheeledDynamics ? wheeledDynamics->FindNearestPart(point) : NO_DOOR;
}

void CHLOVehicle::RequestDoorOpen(int32_t door, int32_t open)
{
    if (door < 0 || door >= GetDoorCount())
        return;
    if (wheeledDynamics)
        open ? wheeledDynamics->OpenPart(door) : wheeledDynamics->ClosePart(door);
    else if (trackedDynamics)
        open ? trackedDynamics->OpenPart(door) : trackedDynamics->ClosePart(door);
}

void CHLOVehicle::SetDoorsBusy(int32_t busy)
{
    vehicleFlags = busy ? vehicleFlags | VEHICLEFLAG_DOORS_BUSY : vehicleFlags & ~VEHICLEFLAG_DOORS_BUSY;
}

// A soldier and the vehicle he rides: boarding at a seat, the seat's pose,
// leaving at once or through the leaving animation, and the seat questions
// the other parts ask of him. The vehicle keeps the crew and the seats; the
// soldier keeps his link to it, the kit he took off his back and the door
// he uses. The level script may refuse boarding and leaving, and hears of
// both once they are done.

#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "render/text/Locale.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>

namespace
{
constexpr int32_t EVENT_QUERY_EMBARK = 26;
constexpr int32_t EVENT_QUERY_DISEMBARK = 27;
constexpr int32_t EVENT_UNIT_EMBARKED = 28;
constexpr int32_t EVENT_UNIT_DISEMBARKED = 29;
constexpr int32_t RULE_BOARD = 63;
constexpr float REPAIR_RANGE = 300.0f;
constexpr int32_t RULE_SEAT_WEAPON = 64;
constexpr int32_t RULE_SEAT_SECOND_WEAPON = 65;
constexpr int32_t RULE_SEAT_DRIVER = 66;
constexpr int32_t RULE_SEAT_PASSENGER = 68;
constexpr int32_t RULE_SEAT_PASSENGER_ARMED = 69;
constexpr int32_t RULE_LEAVE = 74;
constexpr int32_t ACTION_PASSENGER_WEAPON = 64;
// The third of the gunner seat poses (after 61 and 62).
constexpr int32_t ACTION_GUNNER_POSE_3 = 69;
constexpr int32_t ACTION_EMBARKING = 70;
constexpr int32_t ACTION_DISEMBARKING = 71;
// Doors are kept in a byte and this value is reserved, so the highest door index that can be
// stored is 254.
constexpr uint8_t NO_DOOR = 0xff;
// The seat-pose animations of the seat (embark 6, disembark 7).
constexpr int32_t SEAT_EMBARK_ANIM = 6;
constexpr int32_t SEAT_DISEMBARK_ANIM = 7;
// How far under a seat's exit the ground must lie for the embark animation.
constexpr float EMBARK_SPOT_DEPTH = 100.0f;

// A query the level script may answer; the default stands without one.
int32_t AskScript(int32_t code, int32_t unit, int32_t vehicle)
{
    // The third argument is the answer and starts as 1, so a script that leaves it alone agrees;
    // writing 0 refuses. The return value of the event call is not used.
    int32_t args[3] = {unit, vehicle, 1};
    g_pfnHLOLevelEvent(code, args);
    return args[2];
}

// Only a notice: there is no answer slot, and the two arguments live no longer than the call.
void Tell(int32_t code, int32_t unit, int32_t vehicle)
{
    int32_t args[2] = {unit, vehicle};
    g_pfnHLOLevelEvent(code, args);
}

// A soldier with a player attached still counts as not under him while the control mode is 2.
// QueryState(1) makes the same test.
int32_t UnderPlayer(const CLocalPlayer* player)
{
    return player && ReadPlayerUnitView(player).controlMode != 2 ? 1 : 0;
}
} // namespace

// Everything that can refuse comes first: the script, the rule check, the seat and the state rule.
// Only then is the link set and his body changed, so a refusal leaves his kit, scale and flags as
// they were.
int32_t CHLOGrunt::EnterVehicle(CHLOVehicle* ride, int32_t seatRole, int32_t seatIndex, int32_t,
                                int32_t doorMode)
{
    if (!ride)
        return 0;
    if (!AskScript(EVENT_QUERY_EMBARK, id, ride->id))
        return 0;
    if (!IsRuleAllowed(RULE_BOARD))
        return 0;
    // The seat may already be his when the state rule fails, so the failure path gives it back.
    // The rule is not tried at all when no seat was taken.
    if (!ride->TakeSeat(this, seatRole, seatIndex) || !ApplyStateRule(RULE_BOARD))
    {
        ride->RemoveFromSeat(this);
        vehicle = nullptr;
        return 0;
    }
    // The link must be set before SitDown, because the seat pose, the door choice and
    // NeedsEmbarkAtOnce all read it.
    vehicle = ride;
    // Passing 1 for posed skips the seat pose at the start of SitDown, since the boarding rule has
    // just been applied. He still gets the seat pose there if he is to be seated at once.
    SitDown(seatRole, seatIndex, 1, doorMode);
    const int32_t propulsion = ride->GetPropulsion();
    // The back pack would poke through the seat: it comes off until he leaves.
    if (!ride->IsFixedMount())
    {
        CAnimInstance* body = GetAnimInstance();
        const int32_t spine = body ? body->FindConnector(spineConnectorHash) : -1;
        if (spine >= 0)
        {
            // The kit must be remembered before the connector is emptied; FinishLeaving hangs it
            // back on from this field.
            spineKitObject = body->GetAttached(spine);
            body->Detach(spine);
        }
    }
    if (ride->IsFixedMount())
        unitFlags &= ~UNIT_ON_FOOT;
    if (propulsion != PROPULSION_NONE && instance)
    {
        instance->m_Flags &= ~EIFLAG_RESAMPLE_LIGHTS;
        // His own body scale is dropped while he rides. FinishLeaving puts scaleXZ and scaleY back
        // under the same propulsion test, so the two must stay in step.
        instance->SetScale(FVEC3(1.0f, 1.0f, 1.0f));
    }
    ForgetTargets();
    mover.m_Flags &= ~MOVER_NOT_RESTING;
    Tell(EVENT_UNIT_EMBARKED, id, ride->id);
    // Line tests skip him from here until FinishLeaving clears the flag. A man on a fixed mount
    // can still be hit by them.
    if (!ride->IsFixedMount() && instance)
        instance->m_Flags |= EIFLAG_NO_LINE_TESTS;
    moveInfo.Reset();
    if (behaviour == BEHAVIOUR_FOLLOW_LEADER)
        SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_LEADERS_ORIENTATION);
    if (heldItem)
        g_GruntRuleLinks.stopItemSound(this, heldItem);
    return 1;
}

// Applies the state rule that belongs to the seat. It also resets vehicleDoor at its end, so a
// door has to be chosen after this call, as SitDown does; chosen before, it would be lost.
void CHLOGrunt::TakeSeatPose(int32_t seatRole, int32_t seatIndex)
{
    if (!vehicle)
        return;
    // On a tracked vehicle weapon seat 1 has a rule of its own. Seat 0 there, and any weapon seat
    // on other vehicles, uses the common one.
    if (seatRole == CREW_SEAT_WEAPON)
        ApplyStateRule(vehicle->GetPropulsion() == PROPULSION_TRACKS && seatIndex == 1
                           ? RULE_SEAT_SECOND_WEAPON
                           : RULE_SEAT_WEAPON);
    else if (seatRole == CREW_SEAT_DRIVER)
        ApplyStateRule(RULE_SEAT_DRIVER);
    else
    {
        if (vehicle->PassengersHoldWeapons())
        {
            ApplyStateRule(RULE_SEAT_PASSENGER_ARMED);
            if (heldItem)
                EquipItem(heldItem);
        }
        else
            ApplyStateRule(RULE_SEAT_PASSENGER);
    }
    if (vehicle->IsActive())
        UpdateRiderVisibility();
    vehicleDoor = NO_DOOR;
}

// For callers that do not know his seat: the vehicle is asked for it.
void CHLOGrunt::TakeSeatPoseOfVehicle()
{
    if (!vehicle)
        return;
    int32_t seat = 0;
    const int32_t role = vehicle->GetCrewSeat(this, &seat);
    TakeSeatPose(role, seat);
}

// A doorMode of 1 seats him at once and any other nonzero value goes by the door. With 0,
// NeedsEmbarkAtOnce decides: its 1 means at once, its 0 leaves the door path.
void CHLOGrunt::SitDown(int32_t seatRole, int32_t seatIndex, int32_t posed, int32_t doorMode)
{
    if (!posed)
        TakeSeatPose(seatRole, seatIndex);
    if (doorMode == 0)
        doorMode = NeedsEmbarkAtOnce();
    if (doorMode == 1)
        TakeSeatPose(seatRole, seatIndex);
    else if (vehicle && vehicle->HasDoors() && vehicle->GetDoorCount() > 0)
        vehicleDoor = ChooseVehicleDoor(seatIndex);
    // Seated, the item in hand leaves his hand's connector, except for a
    // passenger who keeps his weapon ready.
    if (action != ACTION_PASSENGER_WEAPON)
        HideHeldItemModel();
}

// A wheeled vehicle gives the door nearest to where he stands, whatever his seat; a tracked one
// goes by the seat alone. Other vehicles have no door to choose.
uint8_t CHLOGrunt::ChooseVehicleDoor(int32_t seatIndex)
{
    if (!vehicle)
        return NO_DOOR;
    const int32_t propulsion = vehicle->GetPropulsion();
    if (propulsion == PROPULSION_WHEELS)
    {
        const int32_t door = vehicle->FindNearestDoor(GetPosition());
        // A result of -1 or of 255 and above cannot be stored as a door and becomes NO_DOOR; 254
        // still fits.
        return door >= 0 && door < NO_DOOR ? uint8_t(door) : NO_DOOR;
    }
    if (propulsion != PROPULSION_TRACKS)
        return NO_DOOR;
    // A tank's seats each climb through their own hatch, listed in the record.
    const VehicleStats* record = vehicle->GetVehicleStats();
    // The index comes from the caller and is checked before it reaches the record's array.
    if (!record || seatIndex < 0 || seatIndex >= VEHICLE_SEATS)
        return NO_DOOR;
    // Only the low byte names the hatch: a seat value of 0x0102 gives door 2, and a low byte of
    // 0xff reads as NO_DOOR.
    return uint8_t(record->seatValues[seatIndex] & 0xff);
}

// Returns 1 once he is out or on his way out. A soldier already in the leaving action is turned
// away, so repeated requests do not start the exit again.
int32_t CHLOGrunt::ExitVehicle(int32_t onlyWhenStopped, int32_t, int32_t immediate)
{
    if (!IsActive() || action == ACTION_DISEMBARKING || !vehicle)
        return 0;
    CHLOVehicle* ride = vehicle;
    // A vehicle the player drives comes to a stop.
    if (ride->GetPlayerControl())
    {
        // This comes before the checks that can refuse, so the player's vehicle loses its throttle
        // even when nobody gets out.
        ride->SetThrottle(0.0f, 0);
        ride->SetDriveInput(0.0f);
    }
    // The dead are taken out without asking whether the vehicle moves or what the script says. The
    // script is not asked about a wreck either.
    if (health > 0.0f)
    {
        if (onlyWhenStopped == 1 && ride->IsMoving())
            return 0;
        if (ride->health > 0.0f && !AskScript(EVENT_QUERY_DISEMBARK, id, ride->id))
            return 0;
    }
    if (!UnderPlayer(player) && heldItem && heldItem->IsWeapon())
        static_cast<CHLOWeapon*>(heldItem)->ReleaseTrigger();
    // Read while he still has his seat in the crew; BeginLeaving needs the index afterwards to
    // find his hatch.
    const int32_t crewIndex = ride->GetCrewIndex(this);
    if (!ride->PutGruntOut(this))
        return 0;
    BeginLeaving(crewIndex, immediate);
    return 1;
}

// Either ends the ride on the spot or leaves him in the leaving action with the vehicle still
// linked, in which case FinishLeaving has to be called later to complete it.
void CHLOGrunt::BeginLeaving(int32_t crewIndex, int32_t immediate)
{
    // The order matters: the leaving rule is applied only when the animation can be used, and if
    // the rule is refused he leaves at once instead of being stuck in the seat.
    if (immediate || NeedsDisembarkAtOnce() || !ApplyStateRule(RULE_LEAVE))
        FinishLeaving();
    else if (vehicle && vehicle->HasDoors())
    {
        // A car's door set stays busy until he is out.
        if (vehicle->GetPropulsion() == PROPULSION_WHEELS)
            vehicle->SetDoorsBusy(1);
        if (vehicle->GetDoorCount() > 0)
            vehicleDoor = ChooseVehicleDoor(crewIndex);
    }
    // A closed tank may have hidden his model, see UpdateRiderVisibility.
    if (instance)
        instance->ShowTree();
}

// Undoes what boarding changed. Without a vehicle it does nothing, so a second call is harmless.
void CHLOGrunt::FinishLeaving()
{
    CHLOVehicle* ride = vehicle;
    if (!ride)
        return;
    vehicleDoor = NO_DOOR;
    ride->RemoveFromSeat(this);
    const int32_t propulsion = ride->GetPropulsion();
    SetAction(ride->IsFixedMount() ? 2 : 3);
    // The script is told while his own link to the vehicle is still set; it is cleared further
    // down.
    Tell(EVENT_UNIT_DISEMBARKED, id, ride->id);
    if (propulsion != PROPULSION_NONE)
    {
        if (CAnimInstance* body = GetAnimInstance())
        {
            const int32_t spine = body->FindConnector(spineConnectorHash);
            // With no kit remembered the connector is emptied instead.
            if (spine >= 0 && spineKitObject)
                body->AttachToConnector(spine, spineKitObject);
            else if (spine >= 0)
                body->Detach(spine);
        }
        // Frees the doors that BeginLeaving marked busy. An immediate exit passes here as well.
        if (propulsion == PROPULSION_WHEELS && ride->HasDoors())
            ride->SetDoorsBusy(0);
        if (instance)
            instance->SetScale(FVEC3(scaleXZ, scaleY, scaleXZ));
    }
    if (propulsion == PROPULSION_SEARCHLIGHT)
    {
        unitFlags |= UNIT_ON_FOOT;
        SetWaypoint(-1);
    }
    vehicle = nullptr;
    if (instance)
        instance->m_Flags |= EIFLAG_RESAMPLE_LIGHTS;
    // SitDown took the item's model off his hand, so it is equipped anew.
    if (heldItem)
        EquipItem(heldItem);
    mover.m_Flags |= MOVER_MODE_CHANGED;
    ForgetTargets();
    // A rag doll stays out of the line tests.
    if (!ragDoll && instance)
        instance->m_Flags &= ~EIFLAG_NO_LINE_TESTS;
    upperBodyValue = 0;
    // The flag is worked out afresh on leaving, because WantsToFire relies on it for a soldier who
    // is not under the player.
    if (PlayerWantsToFire())
        flags3 |= GRUNT3_WANTS_FIRE;
    else
        flags3 &= ~GRUNT3_WANTS_FIRE;
}

int32_t CHLOGrunt::IsVehicleGunner()
{
    return vehicle && vehicle->GetCrewSeat(this, nullptr) == CREW_SEAT_WEAPON ? 1 : 0;
}

int32_t CHLOGrunt::IsVehicleDriver()
{
    return vehicle && vehicle->GetCrewSeat(this, nullptr) == CREW_SEAT_DRIVER ? 1 : 0;
}

// Gives null when there is no vehicle, record or locale, when the seat kind is unknown, and when
// the text id is 0.
const char16_t* CHLOGrunt::GetVehicleSeatLabel(int32_t crewIndex)
{
    const VehicleStats* record = vehicle ? vehicle->GetVehicleStats() : nullptr;
    if (!record || !g_pLocale)
        return nullptr;
    uint32_t text = 0;
    switch (vehicle->GetSeatKind(crewIndex))
    {
    case CREW_SEAT_DRIVER:
        text = record->driverLabelId;
        break;
    case CREW_SEAT_WEAPON:
    {
        const int32_t weapon = vehicle->SeatToWeaponIndex(crewIndex);
        // The record's count is capped by the size of its array, so a count that is too large
        // cannot lead past the end. An empty slot leaves the text at 0.
        const int32_t slots = std::min<int32_t>(record->weaponSlotCount, VEHICLE_WEAPON_SLOTS);
        if (weapon >= 0 && weapon < slots && record->weapons[weapon])
            text = record->weapons[weapon]->nameKey;
        break;
    }
    case CREW_SEAT_OTHER:
        text = record->passengerLabelId;
        break;
    default:
        return nullptr;
    }
    return text ? g_pLocale->GetString(text) : nullptr;
}

// Every rider of a vehicle without tracks needs the update. On tracks only weapon seat 1 does, and
// not in the third gunner pose or when the record lists a single weapon slot.
int32_t CHLOGrunt::NeedsRiderUpdate()
{
    if (!vehicle)
        return 0;
    if (vehicle->GetPropulsion() != PROPULSION_TRACKS)
        return 1;
    // Inside a tank only the commander at the second gun stands in the open.
    int32_t seat = 0;
    const int32_t role = vehicle->GetCrewSeat(this, &seat);
    const VehicleStats* record = vehicle->GetVehicleStats();
    return role == CREW_SEAT_WEAPON && seat == 1 && action != ACTION_GUNNER_POSE_3 &&
                   !(record && record->weaponSlotCount == 1)
               ? 1
               : 0;
}

// Goats, searchlights and vehicles without propulsion leave their rider in the open; all other
// kinds count as closed.
int32_t CHLOGrunt::RidesClosedVehicle()
{
    if (!vehicle)
        return 0;
    const int32_t propulsion = vehicle->GetPropulsion();
    return propulsion != PROPULSION_GOAT && propulsion != PROPULSION_NONE &&
                   propulsion != PROPULSION_SEARCHLIGHT
               ? 1
               : 0;
}

void CHLOGrunt::UpdateRiderVisibility()
{
    if (!IsActive() || !instance)
        return;
    // He is shown first and hidden again only if his seat calls for it, so a change to an open
    // seat brings him back into view.
    instance->ShowTree();
    if (!vehicle || vehicle->GetPropulsion() != PROPULSION_TRACKS)
        return;
    int32_t seat = 0;
    const int32_t role = vehicle->GetCrewSeat(this, &seat);
    const VehicleStats* record = vehicle->GetVehicleStats();
    // Inside a tank only the commander at the second gun shows his head.
    if (!(role == CREW_SEAT_WEAPON && seat == 1) || (record && record->weaponSlotCount == 1))
        instance->HideTree();
}

// Answers 1 when the boarding animation has to be skipped: with no vehicle, no such animation, no
// exit position for his seat, or no clear spot by it.
int32_t CHLOGrunt::NeedsEmbarkAtOnce()
{
    if (!vehicle || !g_GruntRuleLinks.seatAnimation(this, SEAT_EMBARK_ANIM))
        return 1;
    // The animation starts where he stands outside his seat's door: with no
    // room to stand there he is seated at once.
    FVEC3 exit, spot;
    // The spot and its zone are only filled in for the call; what counts is whether one was found.
    CEnvInstance* spotZone = nullptr;
    const int32_t seat = vehicle->GetCrewIndex(this);
    return vehicle->GetSeatPosition(&exit, seat, 1) &&
                   vehicle->FindClearSpot(exit, vehicle->zone, &spot, &spotZone, EMBARK_SPOT_DEPTH)
               ? 0
               : 1;
}

// The dead, and soldiers without a leaving animation, go out at once.
int32_t CHLOGrunt::NeedsDisembarkAtOnce()
{
    return health <= 0.0f || !g_GruntRuleLinks.seatAnimation(this, SEAT_DISEMBARK_ANIM) ? 1 : 0;
}

// Returns the first vehicle that fits, going through sides 0, 1 and 2 in turn, and not the nearest
// one. He must have the spanner as his current item.
CHLOVehicle* CHLOGrunt::FindVehicleToRepair()
{
    CHLOItem* tool = GetCurrentItem();
    if (!tool || tool->StatType() != STAT_SPANNER || !g_pHLOManager)
        return nullptr;
    const FVEC3 here = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    CEnvInstance* worldRoot = g_pEnvironment ? g_pEnvironment->m_pCurrentRoot : nullptr;
    for (int32_t side = 0; side < 3; ++side)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_VEHICLE); object;
             object = object->next)
        {
            auto* damaged = static_cast<CHLOVehicle*>(object);
            // Only a vehicle that stands still, is damaged and is not yet destroyed can be
            // repaired.
            if (damaged->HasMoved() || damaged->health <= 0.0f || !damaged->IsDamaged())
                continue;
            // A vehicle of another zone counts only when it belongs to every
            // zone and hangs under the world itself.
            if (damaged->zone != zone &&
                !(damaged->instance && (damaged->instance->m_State & EISTATE_GLOBAL_ZONE) &&
                  damaged->instance->GetRoot() == worldRoot))
                continue;
            const FVEC3 at = damaged->GetPosition();
            // The direction he faces is his body's yaw here, while FindEnterableVehicle goes by
            // his view.
            if (Length(at - here) <= REPAIR_RANGE && IsInViewCone(here, rotation.y, at, 180.0f))
                return damaged;
        }
    return nullptr;
}

// Takes the first vehicle that fits and then asks it for a seat. Both out pointers may be null,
// and they are written only on success.
CHLOVehicle* CHLOGrunt::FindEnterableVehicle(int32_t* seatKind, int32_t* seatIndex)
{
    if (!IsRuleAllowed(RULE_BOARD) || !g_pHLOManager)
        return nullptr;
    const FVEC3 here = GetPosition();
    FVEC3 view;
    // The view adds his aim and head angles to his body's, so he can look at a vehicle without
    // turning to it.
    GetViewAngles(&view);
    CHLOVehicle* found = nullptr;
    for (int32_t side = 0; side < 3 && !found; ++side)
    {
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_VEHICLE); object && !found;
             object = object->next)
        {
            auto* ride = static_cast<CHLOVehicle*>(object);
            if (!(ride->unitFlags & UNIT_ENTERABLE))
                continue;
            // Belonging to every zone is enough here; the repair search also asks for the world's
            // own root.
            if (ride->zone != zone && !(ride->instance && (ride->instance->m_State & EISTATE_GLOBAL_ZONE)))
                continue;
            const FVEC3 at = ride->GetPosition();
            if (Length(at - here) > ride->GetBoardingRange())
                continue;
            if (ride->GetPropulsion() == PROPULSION_NONE)
            {
                // A gun on a stand is manned from behind it.
                FVEC3 facing;
                ride->GetRotation(facing);
                // The cone starts at the gun and follows its facing, with the soldier as the point
                // tested: whoever is inside it stands in front and is passed over.
                if (IsInViewCone(at, facing.y, here, 180.0f))
                    continue;
            }
            else if (!IsInViewCone(here, view.y, at, 180.0f))
                continue;
            found = ride;
        }
    }
    if (!found)
        return nullptr;
    int32_t kind = CREW_SEAT_NOT_ABOARD, index = 0;
    // If this vehicle has no seat for him the search ends, even if another one is in range.
    if (!found->FindSeatForGrunt(this, &kind, &index))
        return nullptr;
    if (seatKind)
        *seatKind = kind;
    if (seatIndex)
        *seatIndex = index;
    return found;
}

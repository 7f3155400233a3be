// The vehicle's thinking in the AI handler's slice, while it is awake: the
// blasts that reach it, the mines it sets off, a goat's fright, and the dust a
// helicopter's downwash stirs under it; and a driver's pause while one of his
// gunners fires.

#include "Tessaro3/Core/geometry/Maths.h"
#include "records/StatRecords.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/objects/VehicleStates.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"

namespace
{
// How far under a helicopter its downwash stirs the emitters.
constexpr float DOWNWASH_RADIUS = 3000.0f;
// A goat takes fright at a vehicle of its side this near that was hit this
// recently.
constexpr float GOAT_FRIGHT_DISTANCE = 100.0f;
constexpr uint32_t GOAT_FRIGHT_MS = 4000;

} // namespace

int32_t VehicleCutSceneRunning()
{
    return g_GruntRuleLinks.cutSceneRunning ? g_GruntRuleLinks.cutSceneRunning() : 0;
}

void CHLOVehicle::Think()
{
    if (g_pExplosionManager)
        g_pExplosionManager->ApplyToUnit(this, nullptr);
    if (!IsFixedMount())
        CHLOWeapon::TriggerNearbyMines(this);
    const int32_t propulsion = GetPropulsion();
    if (propulsion == PROPULSION_GOAT && !(vehicleFlags & VEHICLEFLAG_GOAT_ALARMED))
        CheckGoatAlarm();
    if ((propulsion == PROPULSION_CHINOOK || propulsion == PROPULSION_APACHE) && !VehicleCutSceneRunning() &&
        g_pEmitterManager)
        g_pEmitterManager->SetBoost(this, DOWNWASH_RADIUS);
}

void CHLOVehicle::CheckGoatAlarm()
{
    vehicleFlags &= ~VEHICLEFLAG_GOAT_ALARMED;
    if (!g_pHLOManager)
        return;
    const FVEC3 here = GetPosition();
    const uint32_t now = HLOGameTime();
    g_pHLOManager->ForEachActive(side, HLOTYPE_VEHICLE,
                                 [&](CHLO* object)
                                 {
                                     if (object == this)
                                         return;
                                     auto* other = static_cast<CHLOVehicle*>(object);
                                     if (other->lastHitTime && now - other->lastHitTime < GOAT_FRIGHT_MS &&
                                         LengthSquared(other->GetPosition() - here) <
                                             GOAT_FRIGHT_DISTANCE * GOAT_FRIGHT_DISTANCE)
                                         vehicleFlags |= VEHICLEFLAG_GOAT_ALARMED;
                                 });
}

void CHLOVehicle::CheckGunnerPause()
{
    const int32_t propulsion = GetPropulsion();
    if ((propulsion != PROPULSION_WHEELS && propulsion != PROPULSION_TRACKS) ||
        (unitFlags & UNIT_TARGETS_IGNORED) || g_GruntAIDisabledWord)
        return;
    // A gunner fires while he tracks a threat.
    int32_t firing = 0;
    for (int32_t seat = 0; crew && seat < crewCount && !firing; ++seat)
        if (CHLOGrunt* rider = crew[seat];
            rider && GetSeatKind(seat) == CREW_SEAT_WEAPON && rider->SawTargetWithin(0))
            firing = 1;
    if (firing && !(flags & HLOFLAG_10))
    {
        if (driveMode == DRIVE_WAYPOINTS)
        {
            driveMode = DRIVE_GUNNER_PAUSE;
            ApplyStateRule(VEHRULE_WAIT);
        }
    }
    else if (driveMode == DRIVE_GUNNER_PAUSE)
        driveMode = DRIVE_WAYPOINTS;
}

// The soldier's death where it meets the vehicle he rides and the civilians
// of the level: a rider inside a vehicle makes no death or fire cry, a rider
// who dies leaves his seat as his side and the mount say, and the local
// side's soldiers are told when they kill a civilian.

#include "records/StatRecords.h"
#include "render/screen/ScreenEffects.h"
#include "render/text/Locale.h"
#include "sound/SoundManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"

namespace
{
constexpr uint32_t CIVILIAN_KILLED_TEXT = 0xf11507c8;
constexpr int32_t CIVILIAN_KILLED_MS = 3000;
constexpr SoundEventId CIVILIAN_KILLED_SOUND = 2052;

void ShowCivilianKilled(CHLOGrunt*)
{
    if (g_pScreenEffects && g_pLocale)
        g_pScreenEffects->ShowMessage(g_pLocale->GetString(CIVILIAN_KILLED_TEXT), CIVILIAN_KILLED_MS);
    CSoundBank* bank = g_ImpactLinks.interfaceBank ? g_ImpactLinks.interfaceBank() : nullptr;
    if (bank && g_pSoundManager)
        g_pSoundManager->PlayEvent2D(bank, CIVILIAN_KILLED_SOUND, 0);
}
} // namespace

GruntDeathLinks g_GruntDeathLinks = {
    [](CHLOVehicle* vehicle) { return vehicle->GetVehicleStats(); },
    ShowCivilianKilled,
    [](CHLOGrunt* rider) { return rider->GetRidingItem(); },
};

int32_t CHLOGrunt::RiddenPropulsion()
{
    const VehicleStats* record = vehicle ? g_GruntDeathLinks.vehicleStats(vehicle) : nullptr;
    const BaseVehicleStats* base = record ? record->baseStats : nullptr;
    return base && base->propulsion ? base->propulsion->propulsionType : -1;
}

int32_t CHLOGrunt::RidesInside()
{
    if (!vehicle)
        return 0;
    const int32_t propulsion = RiddenPropulsion();
    return propulsion != PROPULSION_GOAT && propulsion != PROPULSION_NONE &&
                   propulsion != PROPULSION_SEARCHLIGHT
               ? 1
               : 0;
}

int32_t CHLOGrunt::RidesFixedMount()
{
    const int32_t propulsion = vehicle ? RiddenPropulsion() : -1;
    return propulsion == PROPULSION_NONE || propulsion == PROPULSION_SEARCHLIGHT ? 1 : 0;
}

void CHLOGrunt::NoticeCivilianKilled(CHLO* killer)
{
    if (!IsActive() || !IsCivilian() || !killer || !killer->IsGrunt() || killer->side != LocalSide)
        return;
    g_GruntDeathLinks.civilianKilled(this);
}

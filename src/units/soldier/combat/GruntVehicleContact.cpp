// The contact of a soldier's body with another body: a vehicle that runs
// him down hurts him (the hit lands at his next AI pre-step) or, for an
// enemy touched by the player's side, bursts him; any other body touching
// him (a crate, a barrel, the world) does him no contact damage.

#include "units/soldier/HLOGrunt.h"

#include "sound/SoundManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/env/EnvInstance.h"

#include <cmath>

namespace
{
// A vehicle touching him adds this to the contact's strength.
constexpr float CONTACT_DAMAGE_BASE = 1000.0f;
// The throttle above which a vehicle runs a soldier down.
constexpr float FAST_THROTTLE = 0.15f;
// The bump of a vehicle against his body, from the interface bank.
constexpr SoundEventId CONTACT_SOUND = 1467;
constexpr float CONTACT_SOUND_RADIUS = 1000.0f;
constexpr int32_t CONTACT_SOUND_PRIORITY = 7;
// The pending scripted animation's play mode that clears it.
constexpr int32_t PENDING_ACTION_CLEAR = 3;

// One of the vehicle's seated soldiers is of the own side.
int32_t CrewedByOwnSide(CHLOVehicle* vehicle)
{
    if (!vehicle->HasCrew() || !vehicle->crew)
        return 0;
    for (int32_t i = 0; i < vehicle->crewCount; ++i)
        if (CHLOGrunt* rider = vehicle->crew[i]; rider && rider->IsOwnSide())
            return 1;
    return 0;
}
} // namespace

int32_t CHLOGrunt::VehicleContactCallback(CEnvInstance* self, float strength, CEnvInstance* other)
{
    CHLO* owner = self ? self->m_pOwner : nullptr;
    if (!owner || !owner->IsGrunt())
        return 0;
    return static_cast<CHLOGrunt*>(owner)->OnVehicleContact(self, strength, other);
}

int32_t CHLOGrunt::OnVehicleContact(CEnvInstance* self, float strength, CEnvInstance* other)
{
    const float amount = strength + CONTACT_DAMAGE_BASE;
    // A dead soldier's body touched by anything takes line tests again.
    if (health <= 0.0f && self)
        self->m_Flags &= ~EIFLAG_NO_LINE_TESTS;
    CHLO* owner = other ? other->m_pOwner : nullptr;
    // Only a vehicle's contact does contact damage: the strength plus 1000
    // kills whatever the strength, so a crate coming to rest on him, or any
    // other body, leaves him unhurt. The contact itself stays: his rag doll
    // still lands on the crate rather than through it.
    if (!owner || owner->type != HLOTYPE_VEHICLE)
        return 1;
    auto* v = static_cast<CHLOVehicle*>(owner);
    const int32_t crewed = CrewedByOwnSide(v);
    if (g_pSoundManager && !g_pSoundManager->IsKeyPlaying(soundKey))
        if (CSoundBank* bank = g_ImpactLinks.interfaceBank ? g_ImpactLinks.interfaceBank() : nullptr)
        {
            const FVEC3 at = GetPosition();
            g_pSoundManager->PlayEvent(bank, CONTACT_SOUND, &at, CONTACT_SOUND_RADIUS, soundKey,
                                       CONTACT_SOUND_PRIORITY);
        }
    const int32_t fast = std::fabs(v->throttle) > FAST_THROTTLE;
    const int32_t cutScene = g_GruntRuleLinks.cutSceneRunning ? g_GruntRuleLinks.cutSceneRunning() : 0;
    auto runDown = [this, amount, v](int32_t clearAction)
    {
        pendingHitAmount = amount;
        pendingHitSource = v;
        if (clearAction)
            SetPendingAction(nullptr, PENDING_ACTION_CLEAR);
    };
    if (!v->IsOwnSide() && !crewed)
    {
        if (IsOwnSide())
        {
            if (fast)
                runDown(1);
            return 1;
        }
        if (cutScene || !IsOtherSide())
            return 0;
        if (fast)
            runDown(1);
        return 0;
    }
    if (IsOtherSide())
    {
        if (cutScene)
            runDown(1);
        else
            TryGib(amount, 0, v, 0);
        return 0;
    }
    if (cutScene || (leader && leader->vehicle == v))
        return 0;
    if (fast)
        runDown(0);
    return 1;
}

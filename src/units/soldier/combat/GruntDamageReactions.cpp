// What harm sets off in a soldier beyond the damage itself: an enemy hurt by
// a blast turns on the unit that set it off, a soldier killed while readying
// a throw lets the grenade fall live from his hand, and a soldier healed back
// to life washes off his blood and blocks line tests again.

#include "anim/AnimInstance.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"

namespace
{
// The animation frame of the throw up to which the grenade is still in his
// hand: 2.6 in upper-body state 27, 3.5 in the other readying states.
constexpr float READY_FRAME = 3.5f;
constexpr float READY_FRAME_STATE_27 = 2.6f;
constexpr int32_t UPPER_BODY_LAYER = 1;

int32_t IsReadyingThrow(int32_t state)
{
    return state == 5 || state == 6 || state == 7 || state == 26 || state == 27;
}
} // namespace

int32_t CHLOGrunt::IgnoresTargets() const
{
    return g_GruntAIDisabledWord || (unitFlags & UNIT_TARGETS_IGNORED) ? 1 : 0;
}

void CHLOGrunt::TurnOnBlastAttacker(CHLO* attacker)
{
    if (behaviour == BEHAVIOUR_LEGGING_IT || !attacker || !attacker->IsUnit() || !IsOtherSide() ||
        IgnoresTargets() || !IsSideHostile(side, 0) || engageTarget || !IsHostileInRange(attacker))
        return;
    SetTarget(attacker);
    SetBehaviour(BEHAVIOUR_HUNT_ENEMY);
}

void CHLOGrunt::DropReadiedGrenade()
{
    if (!IsReadyingThrow(upperBodyState) || !heldItem)
        return;
    const CAnimInstance* body = GetAnimInstance();
    const float frame = body ? body->GetLayerFrame(UPPER_BODY_LAYER) : 0.0f;
    if (frame > (upperBodyState == 27 ? READY_FRAME_STATE_27 : READY_FRAME))
        return;
    // He is dead: the grenade leaves his hand slowly, with the fuse it has.
    if (CHLOWeapon* grenade = GetHeldWeapon(); grenade && grenade->IsHandGrenade() && grenade->GetCount() > 0)
        grenade->ThrowGrenade(this);
    EquipItem(nullptr, 0);
}

void CHLOGrunt::HealBody()
{
    if (health <= 0.0f)
        return;
    flags2 &= ~GRUNT2_REALLY_DEAD;
    if (health > 0.5f * GetMaxHealth())
        if (CAnimInstance* body = GetAnimInstance())
            body->ClearColourize();
    // On foot or at a fixed mount his body takes the line tests again.
    if (instance && (!vehicle || RidesFixedMount()))
        instance->m_Flags &= ~EIFLAG_NO_LINE_TESTS;
}

// The soldier's grenade throw: in the throw states the hand grenade in his
// hand leaves it at the throw animation's release frame, or at once when a
// cooked grenade has burned too long; then come the warnings, the state that
// follows the throw and the item he holds next.

#include "units/soldier/HLOGrunt.h"

#include "anim/AnimInstance.h"
#include "units/AIHandler.h"
#include "units/objects/HLOManager.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

namespace
{
// The upper-body state whose throw animation lets go earlier, and the
// release frames of the upper-body layer.
constexpr int32_t UPPER_THROW_EARLY = 27;
constexpr float RELEASE_FRAME = 3.5f;
constexpr float RELEASE_FRAME_EARLY = 2.6f;
// A cooked explosive grenade still held longer than this goes at once.
constexpr uint32_t FUSE_FORCE_MS = 3000;
constexpr int32_t RULE_TAKE_ITEM = 5;
constexpr int32_t RULE_GRENADE_THROWN = 8;
// The hand check runs from his chest to his hand.
constexpr int32_t JOINT_CHEST = 17;
constexpr int32_t JOINT_HAND = 6;
// The thrower's warning (and its quiet line) and the warned soldier's cry.
constexpr int32_t LINE_GRENADE = 2005;
constexpr int32_t LINE_GRENADE_QUIET = 3955;
constexpr int32_t LINE_TAKE_COVER = 101;
// How near a player's soldier a comrade must be to cry out for him.
constexpr float WARNING_RANGE = 1000.0f;
constexpr int32_t QUERY_PLAYER_CONTROLLED = 1;

int32_t BodyLineBlocked(CHLOGrunt* soldier, const FVEC3& from, const FVEC3& to)
{
    if (!g_pEnvironment)
        return 0;
    CEnvInstance* body = soldier->instance;
    const int32_t collidable = body ? body->SetCollidable(0, 1) : 0;
    CollisionResult hit;
    const int32_t blocked =
        g_pEnvironment->LineTest(soldier->zone, from, to, &hit, QFLAG_ZONE_CALLER, nullptr) && hit.hit ? 1
                                                                                                       : 0;
    if (body)
        body->SetCollidable(collidable, 1);
    return blocked;
}

// Who cries out for the enemy the grenade flies at: for a soldier a player
// controls, the first other living soldier of his side near him (none when
// nobody is); for any other soldier, the enemy himself.
CHLOGrunt* WarnedSoldier(CHLOGrunt* enemy)
{
    if (!enemy->QueryState(QUERY_PLAYER_CONTROLLED))
        return enemy;
    if (!g_pHLOManager)
        return nullptr;
    const FVEC3 at = enemy->GetPosition();
    for (CHLO* object = g_pHLOManager->GetFirstActive(enemy->side, HLOTYPE_GRUNT); object;
         object = object->next)
    {
        auto* comrade = static_cast<CHLOGrunt*>(object);
        if (comrade != enemy && comrade->health > 0.0f &&
            Length(comrade->GetPosition() - at) <= WARNING_RANGE)
            return comrade;
    }
    return nullptr;
}
} // namespace

GruntBodyLineTest g_pfnGruntBodyLineBlocked = BodyLineBlocked;

void CHLOGrunt::ThrowStep()
{
    CHLOItem* item = heldItem;
    if (!item || !item->IsWeapon() || !item->IsHandGrenade())
        return;
    auto* grenade = static_cast<CHLOWeapon*>(item);
    // An action that holds his upper body holds the throw too: the state
    // that follows the throw could not be taken.
    if (GruntActionTable[action].upperBodyLocked)
        return;

    // A cooked grenade held too long goes at once; any other waits for the
    // release frame of the throw animation. A throw animation that ends
    // short of that frame, or none at all, lets the grenade go as it ends:
    // the state after it would leave the grenade in his hand.
    const int32_t forced =
        grenade->IsExplosiveGrenade() && grenade->triggerPressed && grenade->TimeSincePress() > FUSE_FORCE_MS;
    if (forced)
        ApplyUpperBodyRule(RULE_TAKE_ITEM);
    else
    {
        if (!(flags2 & GRUNT2_UPPER_ANIM_VALID))
            return;
        const CAnimInstance* body = GetAnimInstance();
        const float release = upperBodyState == UPPER_THROW_EARLY ? RELEASE_FRAME_EARLY : RELEASE_FRAME;
        if (body && !IsLayerFinished(1) && body->GetLayerFrame(1) <= release)
            return;
    }

    // Nothing to throw, or scenery between his chest and his hand: he waits.
    if (grenade->GetCount() == 0)
        return;
    FVEC3 chest, hand;
    if (GetBonePosition(JOINT_CHEST, &chest) && GetBonePosition(JOINT_HAND, &hand) &&
        g_pfnGruntBodyLineBlocked(this, chest, hand))
        return;

    if (!grenade->ThrowGrenade(this))
        return;
    if (!forced)
        HideHeldItemModel();
    flags2 |= GRUNT2_ARMING_LATCH;

    if (!(flags2 & GRUNT2_SILENT))
        Speak(LINE_GRENADE, LINE_GRENADE_QUIET, 0, 1, 0, 0, nullptr);
    if (IsOwnSide() && engageTarget && engageTarget->IsGrunt())
    {
        auto* enemy = static_cast<CHLOGrunt*>(engageTarget);
        if (CHLOGrunt* warned = WarnedSoldier(enemy))
            warned->Speak(LINE_TAKE_COVER, LINE_TAKE_COVER, 0, 1, 0, 0, nullptr);
        g_pfnWarnOfGrenade(enemy->GetPosition(), 1);
    }

    ApplyUpperBodyRule(RULE_GRENADE_THROWN);
    flags2 = (flags2 & ~GRUNT2_EVADE_BLOCKED) | GRUNT2_AFTER_THROW;
    if (IsOtherSide())
        EquipItem(nullptr);
    else if (grenade->GetCount() == 0)
    {
        HideHeldItemModel();
        RestorePreviousItem();
    }
    if (!QueryState(QUERY_PLAYER_CONTROLLED))
        ChooseWeapon(1);
}

// The context actions of keys, item exchange and dropped explosives: a
// locked door (the soldier's interaction object) or vehicle whose key he
// carries is opened with it, one whose key he lacks only shows its prompt; a
// dead comrade's kit is taken and a living comrade's handed over through the
// give-and-take list; with a bomb defusing kit he works on a dropped
// explosive.

#include "game/GameCalls.h"
#include "game/KeyLockList.h"
#include "records/StatRecords.h"
#include "game/player/ContextActionCodes.h"
#include "game/player/LocalPlayer.h"
#include "sound/SoundManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

namespace
{
constexpr int32_t EVENT_USE_ITEM_EQUIPPED = 64;
constexpr int32_t EVENT_USE_POSITION = 93;
constexpr int32_t RULE_USE_KEY = 81;
constexpr int32_t RULE_USE_OTHER_KEY = 128;
constexpr int32_t CHARGE_WAIT_START = 19;
constexpr float KEY_SOUND_RADIUS = 1000.0f;
constexpr uint32_t KEY_SOUND_PRIORITY = 7;

// The level script may move the pose the soldier takes at the object; the
// words are laid out as the script's event record has them.
struct UsePositionArgs
{
    int32_t object;
    int32_t pad;
    float* position;
    float* orientation;
};

int32_t KeyRuleFor(const CHLOItem& key)
{
    return key.StatType() == STAT_KEY ? RULE_USE_KEY : RULE_USE_OTHER_KEY;
}

void TellKeyEquipped(const CHLOGrunt& soldier, const CHLOItem& key)
{
    if (!g_GameCalls.levelScriptBound())
        return;
    int32_t args[2] = {soldier.id, key.id};
    g_GameCalls.levelEvent(EVENT_USE_ITEM_EQUIPPED, args);
}
} // namespace

uint32_t CLocalPlayer::ChooseVehicleKeyAction(CHLOGrunt* soldier, CHLO* vehicle)
{
    if (!g_pKeyLockList || !vehicle || !g_pKeyLockList->IsLocked(vehicle->id))
        return 0;
    m_pContextTarget = vehicle;
    const CHLOItem* inHand = soldier->heldItem;
    return inHand && g_pKeyLockList->KeyFits(inHand->id, vehicle->id) ? CONTEXT_USE_KEY : CONTEXT_NO_KEY;
}

uint32_t CLocalPlayer::ChooseObjectKeyAction(CHLOGrunt* soldier, CHLO* object)
{
    if (!g_pKeyLockList || !object || !g_pKeyLockList->IsLocked(object->id))
        return 0;
    const int32_t keyId = g_pKeyLockList->GetKeyItem(object->id);
    CHLOItem* key = keyId == -1 ? nullptr : soldier->FindItemByID(keyId);
    if (!key)
        return CONTEXT_NO_KEY;
    if (!soldier->IsRuleAllowed(KeyRuleFor(*key)))
        return 0;
    m_pContextTarget = object;
    return CONTEXT_USE_KEY;
}

uint32_t CLocalPlayer::ChoosePartnerAction(CHLOGrunt* soldier)
{
    if (CHLOGrunt* dead = soldier->FindDeadSquadMate())
    {
        m_pContextTarget = dead;
        return CONTEXT_TAKE_ITEMS;
    }
    if (CHLOGrunt* partner = soldier->FindTransferPartner())
    {
        m_pContextTarget = partner;
        return CONTEXT_GIVE_ITEMS;
    }
    return 0;
}

uint32_t CLocalPlayer::ChooseDroppedExplosiveAction(CHLOGrunt* soldier)
{
    if (!soldier->HoldsBombDefusingKit())
        return 0;
    CHLOWeapon* dropped = soldier->FindNearbyDroppedWeapon();
    if (!dropped)
        return 0;
    m_pContextTarget = dropped;
    return CONTEXT_WORK_EXPLOSIVE;
}

void CLocalPlayer::OpenTransferList(CHLOGrunt* partner, int32_t take)
{
    // Taking lists the partner's items; giving lists his own, so the
    // partner is named only once the list is open.
    m_pTransferPartner = take ? partner : nullptr;
    ShowItemScreen(1);
    m_pTransferPartner = partner;
}

void CLocalPlayer::ExecuteKeyAction(CHLOGrunt* soldier, uint32_t code)
{
    switch (code)
    {
    case CONTEXT_TAKE_ITEMS:
    case CONTEXT_GIVE_ITEMS:
        if (auto* partner = dynamic_cast<CHLOGrunt*>(m_pContextTarget))
            OpenTransferList(partner, code == CONTEXT_TAKE_ITEMS);
        break;
    case CONTEXT_WORK_EXPLOSIVE:
        if (auto* dropped = dynamic_cast<CHLOItem*>(m_pContextTarget))
            soldier->ChargeWait(dropped, CHARGE_WAIT_START);
        break;
    case CONTEXT_USE_KEY:
        UseKeyOn(soldier, m_pContextTarget);
        break;
    default:
        break;
    }
}

void CLocalPlayer::UseKeyOn(CHLOGrunt* soldier, CHLO* object)
{
    if (!object || !g_pKeyLockList)
        return;
    if (object->type == HLOTYPE_VEHICLE)
    {
        // The key that fits is the one in his hand.
        if (CHLOItem* key = soldier->heldItem)
        {
            TellKeyEquipped(*soldier, *key);
            g_pKeyLockList->Unlock(key->id, object->id);
        }
        return;
    }
    const int32_t keyId = g_pKeyLockList->GetKeyItem(object->id);
    CHLOItem* key = keyId == -1 ? nullptr : soldier->FindItemByID(keyId);
    if (!key)
        return;
    if (soldier->heldItem != key)
        soldier->EquipItem(key);
    TellKeyEquipped(*soldier, *key);
    FVEC3 position = object->GetPosition();
    FVEC3 orientation;
    object->GetRotation(orientation);
    orientation.y += 180.0f;
    if (g_GameCalls.levelScriptBound())
    {
        UsePositionArgs args{object->id, 0, &position.x, &orientation.x};
        g_GameCalls.levelEvent(EVENT_USE_POSITION, reinterpret_cast<int32_t*>(&args));
    }
    if (!soldier->StartAtPose(position, orientation, KeyRuleFor(*key)))
        return;
    soldier->useTarget = object;
    if (g_pSoundManager && key->soundBank)
    {
        const FVEC3 at = soldier->GetPosition();
        g_pSoundManager->PlayEvent(key->soundBank, SoundEventId(0), &at, KEY_SOUND_RADIUS, key->soundKey,
                                   KEY_SOUND_PRIORITY);
    }
}

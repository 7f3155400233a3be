#include "units/weapons/HLOItem.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "records/StatRecords.h"
#include "render/textures/TextureManager.h"
#include "sound/SoundManager.h"
#include "units/GameStats.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/env/EnvInstance.h"

#include <cstring>
#include <string>

ItemLinks g_ItemLinks = {};
int32_t g_ItemFireSwitch = 1;
int32_t g_ItemFireCompanion = 1;
CSoundBank* g_pNightVisionSoundBank = nullptr;

namespace
{
constexpr uint32_t ITEM_SOUND_PRIORITY = 7;
constexpr float MEDI_KIT_SOUND_RADIUS = 200.0f;
constexpr uint32_t NEVER_USED = 1;
// The mission level whose objects load no sound banks.
constexpr int32_t LEVEL_WITHOUT_BANKS = 10;
constexpr uint32_t INSTANCE_NO_BANKS = 0x20000;

int32_t CutSceneRunning()
{
    return g_ItemLinks.cutSceneRunning ? g_ItemLinks.cutSceneRunning() : 0;
}
} // namespace

uint32_t ItemNow()
{
    return g_pGameClock ? g_pGameClock->m_Time : 0u;
}

uint32_t MediKitUses(const InventoryStats* record)
{
    const int32_t level = g_ItemLinks.difficultyLevel ? g_ItemLinks.difficultyLevel() : 1;
    return level == 3 ? 3u : record->roundsPerPack;
}

CHLOItem::CHLOItem(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLO(placement, statRecord, statNameHash), count(0), lastUseTime(NEVER_USED), fireMode(0),
      triggerPressed(0), triggerPressTime(0), triggerReleaseTime(0), fired(0), owner(nullptr), spare(0)
{
    type = placement.objectType == HLOTYPE_WEAPON ? HLOTYPE_WEAPON : HLOTYPE_ITEM;
    g_ItemFireSwitch = 1;
    g_ItemFireCompanion = 1;
    g_ItemTransferSwitch = 1;
    const InventoryStats* record = GetStats();
    if (record && record->statType == STAT_MEDI_KIT)
        SetCount(MediKitUses(record));
    else if (record && record->statType == STAT_AMMO)
        count = 1;
    if (instance)
    {
        instance->SetCollidable(0, 1);
        instance->HideTree();
    }
    flags |= HLOFLAG_KEEP_NOT_COLLIDABLE;
    if (g_pGameStats)
        g_pGameStats->Add(CGameStats::ITEMS_CREATED);
    if (record && record->statType == STAT_UNIFORM && std::strcmp(record->DestroyedModelName, "-1") != 0 &&
        record->DestroyedModelName[0])
        if (g_pTextureManager)
            g_pTextureManager->AddTexture((std::string(record->DestroyedModelName) + ".png").c_str(), 0);
    if (record && record->SoundBankName[0] && std::strcmp(record->SoundBankName, "-1") != 0 &&
        !(g_pHLOManager && g_pHLOManager->creationFlag) &&
        !(instance && (instance->m_Flags & INSTANCE_NO_BANKS)) &&
        (!g_ItemLinks.missionLevelIndex || g_ItemLinks.missionLevelIndex() != LEVEL_WITHOUT_BANKS) &&
        g_pSoundManager)
    {
        soundBank = g_pSoundManager->LoadSoundBank(record->SoundBankName, 0);
        if (!soundBank)
            LogInfo("CHLOItem::CHLOItem", "NO SOUND BANK FOR THIS WEAPON");
        if (record->statType == STAT_NIGHT_VISION_GOGGLES)
            g_pNightVisionSoundBank = soundBank;
    }
    if (instance)
        instance->m_Flags |= ITEM_INSTANCE_FLAG;
}

int32_t CHLOItem::StatType() const
{
    return GetStats() ? GetStats()->statType : STAT_NONE;
}

int32_t CHLOItem::IsWeapon() const
{
    return StatType() == STAT_WEAPON;
}

int32_t CHLOItem::WeaponClass() const
{
    return IsWeapon() ? static_cast<const WeaponStats*>(stat)->weaponClass : -1;
}

int32_t* CHLOItem::OwnerCopy() const
{
    if (StatType() != STAT_MEDI_KIT || !owner || !g_ItemLinks.mediKitCount)
        return nullptr;
    return g_ItemLinks.mediKitCount(owner);
}

uint32_t CHLOItem::GetCount() const
{
    const int32_t* copy = OwnerCopy();
    return copy ? uint32_t(*copy) : count;
}

void CHLOItem::SetCount(uint32_t n)
{
    count = n;
    if (int32_t* copy = OwnerCopy())
        *copy = int32_t(n);
}

void CHLOItem::AddCount(uint32_t n)
{
    count += n;
    if (int32_t* copy = OwnerCopy())
        *copy += int32_t(n);
}

void CHLOItem::SubtractCount(uint32_t n)
{
    count -= n;
    if (int32_t* copy = OwnerCopy())
        *copy -= int32_t(n);
}

int32_t CHLOItem::IsReady(CHLO* user)
{
    const InventoryStats* record = GetStats();
    const float repeat = record ? record->repeatTimeMs : 0.0f;
    const float wait = g_ItemLinks.skillFactor ? g_ItemLinks.skillFactor(user, 3, repeat) : repeat;
    return float(ItemNow() - lastUseTime) > wait;
}

void CHLOItem::Refill(int32_t)
{
    if (StatType() == STAT_MEDI_KIT && GetCount() == 0)
        SetCount(MediKitUses(GetStats()));
}

int32_t CHLOItem::PressTrigger(int32_t)
{
    if (!g_ItemFireSwitch)
        return 0;
    const int32_t was = triggerPressed;
    if (!triggerPressed)
        triggerPressed = 1;
    return was;
}

int32_t CHLOItem::IsMultiUseItem() const
{
    switch (WeaponClass())
    {
    case WEAPON_ANTI_TANK:
    case WEAPON_ANTI_TANK_WITH_DELAY:
    case WEAPON_C4_CHARGE:
    case WEAPON_CLAYMORE:
        return 0;
    default:
        return 1;
    }
}

int32_t CHLOItem::IsFirearm() const
{
    const int32_t c = WeaponClass();
    return (c >= 0 && c <= 6) || c == 9 || c == 11 || c == 12 || c == 14 || c == 18 || c == 20;
}

int32_t CHLOItem::IsHandGrenade() const
{
    const int32_t c = WeaponClass();
    return c == WEAPON_GRENADE || c == WEAPON_SMOKE_GRENADE || c == WEAPON_PHOS_GRENADE;
}

int32_t CHLOItem::IsExplosiveGrenade() const
{
    const int32_t c = WeaponClass();
    return c == WEAPON_GRENADE || c == WEAPON_PHOS_GRENADE;
}

int32_t CHLOItem::IsSmokeGrenade() const
{
    return WeaponClass() == WEAPON_SMOKE_GRENADE;
}

int32_t CHLOItem::IsPhosGrenade() const
{
    return WeaponClass() == WEAPON_PHOS_GRENADE;
}

int32_t CHLOItem::IsWornUniform() const
{
    return StatType() == STAT_UNIFORM && fired;
}

void CHLOItem::PlayBankEvent(int32_t event, const FVEC3* position, float radius, uint32_t priority)
{
    if (g_pSoundManager && soundBank)
        g_pSoundManager->PlayEvent(soundBank, SoundEventId(event), position, radius, soundKey, priority);
}

void CHLOItem::UseOn(CHLO* user, CHLOGrunt* target, int32_t playSound)
{
    switch (StatType())
    {
    case STAT_MEDI_KIT:
        UseMediKit(user, target, playSound);
        break;
    case STAT_C4_DETONATOR:
        UseDetonator(user);
        break;
    case STAT_SPANNER:
    {
        // Only a living object is mended: a wreck stays a wreck.
        CHLO* object = g_ItemLinks.useTarget ? g_ItemLinks.useTarget(user) : nullptr;
        if (!object || !object->IsUnit() || static_cast<CHLOUnit*>(object)->health <= 0.0f || !IsReady(user))
            return;
        lastUseTime = ItemNow();
        if (g_ItemLinks.healObject)
            g_ItemLinks.healObject(object, float(GetStats()->damage));
        break;
    }
    default:
        break;
    }
}

void CHLOItem::UseMediKit(CHLO* user, CHLOGrunt* target, int32_t playSound)
{
    if (GetCount() == 0 || !target || !g_ItemLinks.canTakeHeal || !g_ItemLinks.canTakeHeal(target) ||
        !IsReady(user))
        return;
    lastUseTime = ItemNow();
    if (!CutSceneRunning())
        SubtractCount(1);
    if (GetCount() == 0)
    {
        if (g_ItemLinks.cheatOption && g_ItemLinks.cheatOption(2))
        {
            if (g_ItemLinks.difficultyLevel && g_ItemLinks.difficultyLevel() == 3)
                SetCount(3);
            else
                AddCount(GetStats()->roundsPerPack);
        }
        else if (g_ItemLinks.putAwayItem)
            g_ItemLinks.putAwayItem(user, this);
    }
    const float amount = g_ItemLinks.skillFactor
                             ? g_ItemLinks.skillFactor(user, 13, float(GetStats()->damage))
                             : float(GetStats()->damage);
    if (g_ItemLinks.heal)
        g_ItemLinks.heal(target, amount, user);
    if (playSound && user)
    {
        const FVEC3 at = user->GetPosition();
        PlayBankEvent(0, &at, MEDI_KIT_SOUND_RADIUS, ITEM_SOUND_PRIORITY);
    }
}

void CHLOItem::UseDetonator(CHLO* user)
{
    CHLOWeapon* earliest = nullptr;
    int32_t armed = 0;
    if (g_pHLOManager)
        g_pHLOManager->ForEachActive(side, HLOTYPE_WEAPON,
                                     [&](CHLO* object)
                                     {
                                         auto* charge = static_cast<CHLOWeapon*>(object);
                                         if (!charge->fired || charge->fireMode != FIREMODE_128)
                                             return;
                                         ++armed;
                                         if (!earliest || charge->lastUseTime < earliest->lastUseTime)
                                             earliest = charge;
                                     });
    if (earliest)
    {
        earliest->Detonate(user, 1.0f, 0);
        if (g_ItemLinks.speak)
            g_ItemLinks.speak(user, 2005, 3955);
        if (armed == 1 && user && user->side == LocalSide && g_ItemLinks.takeDefaultItem)
            g_ItemLinks.takeDefaultItem(user);
    }
    if (g_pSoundManager && soundBank)
        g_pSoundManager->PlayEvent(soundBank, 0, nullptr, 0.0f, soundKey, ITEM_SOUND_PRIORITY);
}

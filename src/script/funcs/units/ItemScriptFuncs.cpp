// The script functions that hand items between a level and its soldiers:
// giving and taking items, the medical kit's count and hold, what a soldier
// carries or holds, a unit handed to a player, the friendly-damage switch, an
// item dropped by its id and a test for a live hand grenade.

#include "script/ScriptFuncs.h"
#include "script/ScriptFunctionTable.h"
#include "script/UnitScriptLookup.h"

#include "Tessaro3/Base/Log.h"
#include "game/GameOptions.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "records/StatRecords.h"
#include "units/HLOUnit.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

namespace
{
// What a script asks with -2 in place of an item id: any medical kit.
constexpr HLOID ANY_MEDI_KIT = -2;
// What a script asks with -1 in place of an item id: nothing in hand.
constexpr HLOID NO_ITEM = -1;

int32_t IsMediKit(const CHLOItem* item)
{
    return item && item->StatType() == STAT_MEDI_KIT ? 1 : 0;
}

// The soldier's medical kit; null (logged) when he carries none.
CHLOItem* CarriedMediKit(const char* slot, CHLOGrunt* soldier)
{
    CHLOItem* kit = soldier->FindMediKit();
    if (!kit)
        LogWarning(slot, "soldier %d carries no medical kit", int(soldier->id));
    return kit;
}

// A kit left with no uses is not kept in hand.
void SetKitCount(CHLOGrunt* soldier, CHLOItem* kit, uint32_t count)
{
    kit->SetCount(count);
    if (count == 0 && soldier->heldItem == kit)
        soldier->EquipItem(nullptr, 0);
}

// The item of the id that the soldier carries; null when he lacks it.
CHLOItem* CarriedItem(const char* slot, CHLOGrunt* soldier, HLOID itemId)
{
    CHLOItem* item = soldier->FindItemByID(itemId);
    if (!item)
        LogWarning(slot, "soldier %d does not carry item %d", int(soldier->id), int(itemId));
    return item;
}

int32_t TakeItem(const char* slot, HLOID id, HLOID itemId, int32_t putInWorld)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt(slot, id);
    CHLOItem* item = soldier ? CarriedItem(slot, soldier, itemId) : nullptr;
    if (!item)
        return 0;
    soldier->RemoveInventoryItem(item, putInWorld, 0);
    return item->owner == soldier ? 0 : 1;
}
} // namespace

// An item already in somebody's inventory is refused: added a second time it
// would sit in two slots (or, merged into itself, lose its rounds).
extern "C" int32_t Script_GruntGiveItem(HLOID id, HLOID itemId)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntGiveItem", id);
    CHLOItem* item = soldier ? ScriptLookUpItem("GruntGiveItem", itemId) : nullptr;
    if (!item)
        return 0;
    if (item->owner)
    {
        LogWarning("GruntGiveItem", "item %d is carried by soldier %d already", int(itemId),
                   int(item->owner->id));
        return 0;
    }
    return soldier->AddInventoryItem(item, 0, 0) ? 1 : 0;
}

extern "C" int32_t Script_GruntTakeItemObject(HLOID id, HLOID itemId)
{
    return TakeItem("GruntTakeItemObject", id, itemId, 0);
}

extern "C" int32_t Script_GruntTakeItemObjectKeep(HLOID id, HLOID itemId)
{
    return TakeItem("GruntTakeItemObjectKeep", id, itemId, 1);
}

extern "C" void Script_GruntEmptyMediKit(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntEmptyMediKit", id);
    if (CHLOItem* kit = soldier ? CarriedMediKit("GruntEmptyMediKit", soldier) : nullptr)
        SetKitCount(soldier, kit, 0);
}

extern "C" void Script_GruntSetMediKitCount(HLOID id, int32_t count)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntSetMediKitCount", id);
    CHLOItem* kit = soldier ? CarriedMediKit("GruntSetMediKitCount", soldier) : nullptr;
    if (!kit)
        return;
    if (count < 0)
    {
        LogWarning("GruntSetMediKitCount", "a count of %d uses", int(count));
        return;
    }
    SetKitCount(soldier, kit, uint32_t(count));
}

extern "C" int32_t Script_GruntHasItem(HLOID id, HLOID itemId)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntHasItem", id);
    return soldier ? soldier->HasItemWithID(itemId) : 0;
}

extern "C" int32_t Script_GruntHasMediKitLeft(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntHasMediKitLeft", id);
    CHLOItem* kit = soldier ? soldier->FindMediKit() : nullptr;
    return kit && kit->GetCount() != 0 ? 1 : 0;
}

extern "C" int32_t Script_GruntIsHoldingItem(HLOID id, HLOID itemId)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntIsHoldingItem", id);
    const CHLOItem* held = soldier ? soldier->heldItem : nullptr;
    if (!held)
        return 0;
    if (itemId == ANY_MEDI_KIT)
        return IsMediKit(held);
    return held->GetId() == itemId ? 1 : 0;
}

extern "C" int32_t Script_GruntEquipItemByKey(HLOID id, HLOID itemId)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntEquipItemByKey", id);
    if (!soldier)
        return 0;
    if (itemId == NO_ITEM)
    {
        soldier->EquipItem(nullptr, 0);
        return 1;
    }
    CHLOItem* item = soldier->FindItemByID(itemId);
    if (!item)
        return 0;
    soldier->EquipItem(item, 0);
    return 1;
}

extern "C" int32_t Script_GruntEquipMediKit(HLOID id)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntEquipMediKit", id);
    CHLOItem* kit = soldier ? soldier->FindMediKit() : nullptr;
    if (!kit)
        return 0;
    soldier->EquipItem(kit, 0);
    return 1;
}

// The unit is kept as the player's to give back after a scripted sequence,
// and the player controls it from now on.
extern "C" int32_t Script_SetPlayerHLO(HLOID id, int32_t player)
{
    CHLOUnit* unit = ScriptLookUpUnit("SetPlayerHLO", id);
    if (!unit)
        return 0;
    if (!g_pPlayerManager || player < 0 || player >= SCRIPT_SAVED_PLAYER_UNITS ||
        player >= g_pPlayerManager->m_PlayerCount)
    {
        LogWarning("SetPlayerHLO", "there is no local player %d", int(player));
        return 0;
    }
    SavedPlayerUnits[player] = unit;
    g_pPlayerManager->m_Players[player].SetControlledUnit(unit);
    return 1;
}

// The names say the opposite of what they do: slot 458 lets the player's
// side be hurt by its own, 459 makes it immune, and cut-scenes call them so.
extern "C" void Script_DisablePlayerDamage()
{
    setFriendlyDamage(1);
}

extern "C" void Script_EnablePlayerDamage()
{
    setFriendlyDamage(0);
}

extern "C" void Script_GruntDropItemByKey(HLOID id, HLOID itemId)
{
    CHLOGrunt* soldier = ScriptLookUpGrunt("GruntDropItemByKey", id);
    if (CHLOItem* item = soldier ? CarriedItem("GruntDropItemByKey", soldier, itemId) : nullptr)
        soldier->DropItem(item, 0);
}

extern "C" int32_t Script_GruntHasLiveExplosive(HLOID id)
{
    CHLO* object = ScriptFindObject(id);
    if (!object || object->type != HLOTYPE_GRUNT)
        return 0;
    auto* soldier = static_cast<CHLOGrunt*>(object);
    for (int32_t i = 0; soldier->inventory && i < GRUNT_INVENTORY_SLOTS; ++i)
    {
        const CHLOItem* item = soldier->inventory[i];
        if (item && item->IsHandGrenade() && item->GetCount() > 0)
            return 1;
    }
    return 0;
}

// The soldier's 25 inventory slots: the items made for him at construction,
// adding with the merge rules of ammunition, weapons and medical kits, taking
// an item in hand, removing, dropping and picking up, and the look-ups over
// the slots. Carried items stay objects of the manager, inactive and hidden,
// with the soldier as their owner.

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <cmath>
#include <cstring>

// Items enter the slots through AddInventoryItem, which gives an object a slot or pours its count
// into one already carried, and leave mainly through RemoveInventoryItem. EquipItem sets the item
// in hand and remembers the one before it, so removing, restoring and picking up go through it.
// CreateStartInventory allocates and clears the slot array, so it has to run before most of the
// other methods. The hooks in this table start out null and are tested before each call here,
// while InstallGruntItemLinks fills the opposite set, through which items and weapons ask about
// their soldier.
GruntInventoryLinks g_GruntInventoryLinks = {};

namespace
{
constexpr uint32_t PLACEMENT_FLAGS_INVENTORY = 64;
constexpr uint32_t INSTANCE_NO_BANKS = 0x20000;
constexpr uint32_t INSTANCE_CARRIED = 0x400;
constexpr uint32_t INSTANCE_IN_HAND = 0x800;
constexpr uint32_t FLAGS2_ITEM_CHANGED = 0x400;
// The square of 140, compared with a squared distance so that no root is needed.
constexpr float PICKUP_RANGE_SQUARED = 19600.0f;
// Used twice for a tossed item: this far ahead of the soldier and this far above his position.
constexpr float DROP_AHEAD = 100.0f;
constexpr float DROP_SPEED = 250.0f;
constexpr float DROP_PITCH = 25.0f;
// Ground higher than the start point by less than this still takes the item; anything higher
// counts as a wall.
constexpr float STEP_UP_LIMIT = 50.0f;
constexpr uint32_t DROP_LIFETIME_MS = 20000;
// A tossed item flies against the world and bounces off it, never off
// itself (an armed charge keeps a collidable instance while it flies).
constexpr uint32_t DROP_GROUP_FLAGS = PGFLAG_COLLIDES | PGFLAG_BOUNCES | PGFLAG_SKIP_OWNER;
// It bounces at half its speed while faster than this (and off any unit).
constexpr float DROP_REBOUND_FACTOR = 0.5f;
constexpr float DROP_REST_SPEED = 60.000004f;
constexpr float DROP_REST_RAISE = 5.0f;

// While a soldier's start inventory is made, ammunition takes a slot of its
// own: its count from the stat row is applied after it is added, and the
// packs are absorbed into their weapons at the end (merged at once, the
// row's count would land on a pack already emptied and be lost).
int32_t s_MakingStartInventory = 0;

// Accepts null, so the loops can pass an empty slot straight in.
int32_t KindOf(const CHLOItem* item)
{
    return item ? item->StatType() : STAT_NONE;
}

// Each piece of such a weapon is an object with a slot of its own, while the count of all pieces
// is gathered on one of them.
int32_t IsSingleUse(const CHLOItem* item)
{
    return item && item->IsWeapon() && !item->IsMultiUseItem();
}

int32_t IsFist(const CHLOItem* item)
{
    return item && item->WeaponClass() == WEAPON_FIST;
}

int32_t IsAntiTank(const CHLOItem* item)
{
    // The -1 for a null item matches neither class.
    const int32_t c = item ? item->WeaponClass() : -1;
    return c == WEAPON_ANTI_TANK || c == WEAPON_ANTI_TANK_WITH_DELAY;
}

// The weapon record an AMMO item feeds.
const void* FedWeapon(const CHLOItem* ammo)
{
    // Null for anything but ammunition, which the look-ups use to skip their loops.
    return KindOf(ammo) == STAT_AMMO ? static_cast<const void*>(ammo->GetStats()->ammoWeapon) : nullptr;
}

// The rounds packs of ammunition give a weapon: packs x per-pack value x the
// weapon's rounds per clip.
uint32_t RoundsOfPacks(const CHLOItem* ammo, const CHLOItem* weapon)
{
    // With 2 packs of 3 clips and 30 rounds to a clip this gives 180. An empty pack gives 0 here,
    // whereas AddInventoryItem counts an empty pack as one.
    return ammo->GetCount() * ammo->GetStats()->roundsPerPack * weapon->GetStats()->roundsPerPack;
}

// A MEDI KIT and a hand grenade are never taken out of the slots.
int32_t StaysCarried(const CHLOItem* item)
{
    // The item must not be null, since the second test reads it; both callers check that first.
    // When used up, these two kinds stay in their slot with a count of 0.
    return KindOf(item) == STAT_MEDI_KIT || item->IsHandGrenade();
}

int32_t IsEmptyHandGrenade(const CHLOItem* item)
{
    return item && item->IsHandGrenade() && item->GetCount() == 0;
}

int32_t IsEmptyMediKit(const CHLOItem* item)
{
    return KindOf(item) == STAT_MEDI_KIT && item->GetCount() == 0;
}

int32_t IsArmedExplosive(const CHLOItem* item)
{
    return item && item->IsWeapon() && item->fired &&
           (static_cast<const CHLOWeapon*>(item)->IsCharge() || item->IsHandGrenade());
}

// A level script's answer to a query about a soldier and an item; the block
// carries 1, which stands while no script answers.
int32_t ScriptAllows(int32_t code, const CHLOGrunt* soldier, const CHLOItem* item)
{
    int32_t args[3] = {soldier->GetId(), item->GetId(), 1};
    g_pfnHLOLevelEvent(code, args);
    return args[2];
}

// A dropped item's instance is moved to the point (CHLO::PlaceAt only turns
// an object toward a point).
void PutItemAt(CHLO* item, const FVEC3& point)
{
    if (item->instance)
        item->instance->SetPosition(point, 0);
}

void Hide(CHLOItem* item)
{
    if (item->instance)
        item->instance->HideTree();
    item->SetActive(0);
}
} // namespace

// ---- Creation ----

CHLOItem* CHLOGrunt::CreateInventoryHLO(const void* record)
{
    // Makes the object for a stat record, puts it in the slots and returns it. The record is read
    // through the head it begins with. Null comes back for a null record, a kind that does not
    // belong in the slots, a model that cannot be loaded or an object the manager does not make.
    const auto* head = static_cast<const StatHead*>(record);
    if (!head)
        return nullptr;
    // He carries one kit at most: a second kit entry gets the carried one back, so that its count
    // is added there.
    if (head->statType == STAT_MEDI_KIT)
        if (CHLOItem* carried = FindMediKit())
            return carried;
    // While the hook is not set, only weapons pass the test below.
    const int32_t inventoryKind =
        g_GruntInventoryLinks.isInventoryStatType ? g_GruntInventoryLinks.isInventoryStatType(record) : 0;
    if (!inventoryKind && head->statType != STAT_WEAPON)
        return nullptr;
    HLOPlacement placement{};
    placement.bytes[0] = side;
    // The placement starts zeroed and the copy stops one byte short, so a long name is cut but
    // still ends in a zero.
    std::strncpy(placement.statName, head->name ? head->name : "", sizeof placement.statName - 1);
    placement.statType = head->statType;
    placement.id = HLOID_UNASSIGNED;
    placement.objectFlags = PLACEMENT_FLAGS_INVENTORY;
    placement.objectType = head->statType == STAT_WEAPON ? HLOTYPE_WEAPON : HLOTYPE_ITEM;
    std::strncpy(placement.objectName, head->ModelName, sizeof placement.objectName - 1);
    placement.object =
        g_pEnvironment ? g_pEnvironment->FindOrLoadObject(-1, head->ModelName, 1, nullptr) : nullptr;
    if (!placement.object || !g_pHLOManager)
        return nullptr;
    CHLO* made = g_pHLOManager->CreateHLO(&placement);
    if (!made || (made->type != HLOTYPE_ITEM && made->type != HLOTYPE_WEAPON))
        return nullptr;
    auto* item = static_cast<CHLOItem*>(made);
    // Passing creating as 1 keeps the item out of his hand; CreateStartInventory chooses what he
    // holds once all items are made.
    if (!AddInventoryItem(item, 1, 0))
        ReportError("Unable to add HLO to Grunt %s", head->name ? head->name : "");
    if (instance && item->instance)
        item->instance->m_Flags |= instance->m_Flags & INSTANCE_NO_BANKS;
    if (item->instance)
        item->instance->m_Flags |= INSTANCE_CARRIED;
    // A new kit starts at 0 and gets its count from the entry that asked for it.
    if (head->statType == STAT_MEDI_KIT)
        item->SetCount(0);
    return item;
}

// Order matters here: the default item comes first, then the items of his stat row, then those of
// the placement, and since each takes the first free slot this is also the order in which the
// search for an item to hold meets them.
void CHLOGrunt::CreateStartInventory(const HLOPlacement& placement)
{
    inventory = TrackedNewArray<CHLOItem*>("CHLOGrunt::CHLOGrunt", MEMCAT_DEFAULT, GRUNT_INVENTORY_SLOTS);
    // The look-ups take any non-null slot for an item, so the array is cleared before the first
    // item is made.
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        inventory[i] = nullptr;
    s_MakingStartInventory = 1;
    if (g_GruntInventoryLinks.defaultItemStat)
        CreateInventoryHLO(g_GruntInventoryLinks.defaultItemStat());
    // Soldiers of sides hostile to side 0 keep the counts their items were
    // made with.
    const int32_t keepsMadeCounts = !IsOwnSide() && IsSideHostile(side, 0);
    // Turns an entry's count into the item's own: 4 packs at 30 per pack make 120. An entry count
    // of 0 leaves the item as it was made.
    const auto applyCount = [&](CHLOItem* item, int32_t entryCount)
    {
        if (!item || entryCount == 0 || keepsMadeCounts)
            return;
        // Clearing first makes the entry replace the made count. A kit is not cleared, because
        // several entries can return the same kit and their counts have to add up.
        if (KindOf(item) != STAT_MEDI_KIT)
            item->SetCount(0);
        // At difficulty level 3 the kit holds exactly 3, whatever the entry says.
        if (KindOf(item) == STAT_MEDI_KIT && g_ItemLinks.difficultyLevel &&
            g_ItemLinks.difficultyLevel() == 3)
            item->SetCount(3);
        else
            item->AddCount(uint32_t(entryCount) * item->GetStats()->roundsPerPack);
    };
    // Makes an entry's item and gives it the entry's count. A single-use weapon
    // whose pieces went to one already carried leaves its count there too, in
    // place of the count it was made with, so that the pieces of all items
    // come to the entries' counts and it stays an empty item of its own.
    const auto makeEntry = [&](const void* record, int32_t entryCount, int32_t oneAntiTank)
    {
        // The holder has to be found before the new item is made, because AddInventoryItem moves
        // the new item's count onto it and only the count noted here can tell how much was there
        // before.
        CHLOItem* holder = nullptr;
        for (int32_t i = 0; record && i < GRUNT_INVENTORY_SLOTS && !holder; ++i)
            if (IsSingleUse(inventory[i]) && inventory[i]->stat == record && inventory[i]->GetCount() > 0)
                holder = inventory[i];
        const uint32_t held = holder ? holder->GetCount() : 0;
        CHLOItem* item = CreateInventoryHLO(record);
        // Placement entries pass oneAntiTank and get one anti-tank weapon at most; stat row
        // entries keep their full count.
        if (oneAntiTank && IsAntiTank(item) && entryCount > 1)
            entryCount = 1;
        // True when the new item's pieces went to the holder. If the holder had 1 and the new item
        // was made with 4, the holder now has 5 and the item 0; the holder is put back to 1, and
        // an entry of 2 at one per pack brings it to 3.
        if (holder && item && item != holder && item->GetCount() == 0 && holder->GetCount() != held &&
            entryCount != 0 && !keepsMadeCounts)
        {
            holder->SetCount(held);
            holder->AddCount(uint32_t(entryCount) * item->GetStats()->roundsPerPack);
        }
        else
            applyCount(item, entryCount);
        return item;
    };
    // A kit of several charges (two C4) is that many items, the count on the
    // first and the others empty, as picking the charges up one by one
    // leaves them: each charge set down is an object of its own.
    const auto makePieces = [&](const void* record, int32_t entryCount, int32_t oneAntiTank)
    {
        const auto* head = static_cast<const StatHead*>(record);
        // The class is read only when the record is a weapon's, since other records are not
        // WeaponStats; -1 sends them down the single-entry path.
        const int32_t c =
            head && head->statType == STAT_WEAPON ? static_cast<const WeaponStats*>(record)->weaponClass : -1;
        if ((c != WEAPON_C4_CHARGE && c != WEAPON_CLAYMORE) || keepsMadeCounts || entryCount <= 1)
            return makeEntry(record, entryCount, oneAntiTank);
        // With an entry count of 2 and one per pack, the first call leaves an item with 1, and the
        // second raises that to 2 and adds an item with 0.
        CHLOItem* first = makeEntry(record, 1, oneAntiTank);
        for (int32_t piece = 1; piece < entryCount; ++piece)
            makeEntry(record, 1, oneAntiTank);
        return first;
    };
    if (const HumanStats* human = GetHumanStats())
        for (int32_t i = 0; i < human->itemSlotCount && i < UNIT_ITEM_SLOTS; ++i)
            if (human->items[i])
                makePieces(human->items[i], human->itemCounts[i], 0);
    CHLOItem* firstPlaced = nullptr;
    for (int32_t i = 0; i < placement.attachmentCount && i < HLO_MAX_ATTACHMENTS; ++i)
    {
        const HLOAttachment& entry = placement.attachments[i];
        // A blank entry is skipped, not taken as the end of the list, so later entries still
        // count.
        if (!entry.name[0] || !g_pHLOManager || !g_pHLOManager->statLookup)
            continue;
        // The buffer is one byte longer than the name field and starts zeroed, so a name that
        // fills the whole field still ends in a zero for HashName.
        char name[HLO_STAT_NAME_SIZE + 1] = {};
        std::memcpy(name, entry.name, HLO_STAT_NAME_SIZE);
        CHLOItem* item =
            makePieces(g_pHLOManager->statLookup(HashName(name), entry.values[0]), entry.values[1], 1);
        if (!firstPlaced && item)
            firstPlaced = item;
    }
    // From here on ammunition that is added merges at once with the weapon or pack it fits.
    s_MakingStartInventory = 0;
    // The first item made from the placement goes in his hand only if the first entry has a name;
    // otherwise the general choice below decides.
    if (placement.attachmentCount > 0 && placement.attachments[0].name[0] && firstPlaced)
        EquipItem(firstPlaced);
    if (!heldItem)
    {
        // The first slot is the fallback, so a soldier with nothing better ends up holding
        // whatever lies there, such as his fist, or nothing if it is empty.
        CHLOItem* choice = inventory[0];
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        {
            CHLOItem* item = inventory[i];
            if (item && !IsFist(item) && !IsEmptyMediKit(item) && !IsEmptyHandGrenade(item))
            {
                choice = item;
                break;
            }
        }
        if (choice)
            EquipItem(choice);
    }
    AbsorbCarriedAmmo();
}

// Gives each pack's rounds to the weapon it feeds and frees its slot. A pack whose weapon he does
// not carry keeps its slot and waits for AddInventoryItem to find the weapon.
void CHLOGrunt::AbsorbCarriedAmmo()
{
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
    {
        CHLOItem* ammo = inventory[i];
        if (KindOf(ammo) != STAT_AMMO)
            continue;
        if (CHLOItem* weapon = FindWeaponForAmmo(ammo))
        {
            weapon->AddCount(RoundsOfPacks(ammo, weapon));
            ammo->owner = nullptr;
            inventory[i] = nullptr;
        }
    }
}

// ---- Adding and taking in hand ----

CHLOItem* CHLOGrunt::AddInventoryItem(CHLOItem* item, int32_t creating, int32_t noEquip)
{
    // Returns the item itself when it took a slot, the carried item when it was merged into that
    // one, and null when it was refused. Callers tell a merge by comparing the result with what
    // they passed in.
    if (!item)
        return nullptr;
    int32_t add = 1;
    int32_t equip = 0;
    int32_t merged = 0;
    CHLOItem* result = item;
    const int32_t kind = KindOf(item);
    if (kind == STAT_AMMO && !s_MakingStartInventory)
    {
        if (CHLOItem* weapon = FindWeaponForAmmo(item))
        {
            // A pack with no count stands for one pack: with 2 clips per pack and 30 rounds per
            // clip it still gives 60 rounds.
            const uint32_t packs = item->GetCount() ? item->GetCount() : 1;
            weapon->AddCount(packs * item->GetStats()->roundsPerPack * weapon->GetStats()->roundsPerPack);
            item->SetCount(0);
            add = 0;
            merged = 1;
            result = weapon;
        }
        else if (CHLOItem* pack = FindAmmoForWeapon(item, 0))
        {
            // Without the weapon, the packs are gathered on one that already has a count, so more
            // ammunition of the same sort needs no further slot.
            pack->AddCount(item->GetCount() ? item->GetCount() : 1);
            item->SetCount(0);
            add = 0;
            merged = 1;
            result = pack;
        }
        else if (item->GetCount() == 0)
            item->SetCount(1);
    }
    else if (kind == STAT_WEAPON && item->WeaponClass() != WEAPON_COMBAT_KNIFE)
    {
        // A combat knife never gets here, so a second one is not merged and takes a slot of its
        // own.
        if (CHLOItem* same = FindSameWeapon(item))
        {
            // A second fist, or a duplicate with nothing in it, has nothing to give and is
            // refused.
            if (IsFist(item) || item->GetCount() == 0)
                return nullptr;
            same->AddCount(item->GetCount());
            item->SetCount(0);
            // A single-use weapon gives up its count but still goes on to take a slot: a carried
            // charge with 1 becomes 2, and the new one lies beside it with 0. RemoveInventoryItem
            // later hands the count on from piece to piece.
            if (!IsSingleUse(item))
            {
                add = 0;
                merged = 1;
                result = same;
                if (creating && !item->IsHandGrenade())
                    ReportError("Duplicate weapon - %s for Grunt ID - %d", item->GetStats()->name, id);
            }
        }
        else
            for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            {
                // A weapon new to him takes the rounds of the packs that were waiting for it.
                // Their slots become free before the search for a slot below, so this works even
                // when all slots were taken.
                CHLOItem* pack = inventory[i];
                if (pack && FedWeapon(pack) == item->stat)
                {
                    item->AddCount(RoundsOfPacks(pack, item));
                    RemoveInventoryItem(pack, 0, 0);
                }
            }
    }
    else if (kind == STAT_MEDI_KIT)
    {
        if (CHLOItem* carried = FindMediKit())
        {
            // A kit already in the slots would otherwise be merged with itself and lose its count.
            if (carried == item)
                return nullptr;
            carried->AddCount(item->count);
            item->count = 0;
            add = 0;
            merged = 1;
            result = carried;
        }
    }
    int32_t tookSlot = 0;
    if (add)
    {
        // Only a pickup can put the item in his hand, and only if that hand is empty or bare. A
        // piece that has just given its count away is left out, as it has nothing to use.
        if (!creating && !(IsSingleUse(item) && item->GetCount() == 0))
            equip = !heldItem || IsFist(heldItem);
        int32_t slot = 0;
        while (slot < GRUNT_INVENTORY_SLOTS && inventory[slot])
            ++slot;
        if (slot == GRUNT_INVENTORY_SLOTS)
        {
            // A single-use weapon that gave its pieces to a carried one takes
            // one back: it stays in the world, armed with it.
            if (IsSingleUse(item) && item->GetCount() == 0)
                if (CHLOItem* same = FindSameWeapon(item))
                {
                    // With 2 carried and 1 found, the merge above made 3 and 0; this returns them
                    // to 2 and 1.
                    same->SubtractCount(1);
                    item->AddCount(1);
                }
            return nullptr;
        }
        inventory[slot] = item;
        item->owner = this;
        if (kind == STAT_MEDI_KIT)
            mediKitCount += int32_t(item->count);
        // RemoveInventoryItem sets this flag again when the item leaves the slots.
        if (item->instance)
            item->instance->m_Flags &= ~ITEM_INSTANCE_FLAG;
        tookSlot = 1;
    }
    // A merged firearm matches none of these cases, so it is not hidden and stays in the world
    // with a count of 0. Merged ammunition, and a hand grenade or kit emptied into the carried
    // one, disappear.
    if (tookSlot || (kind == STAT_AMMO && merged) || IsEmptyHandGrenade(item) || IsEmptyMediKit(item))
    {
        Hide(item);
        // For armour the damage field of its stats is stored on the soldier while he wears it;
        // RemoveInventoryItem sets it back to 0.
        if (kind == STAT_BODY_ARMOUR)
            kindCountB = item->GetStats()->damage;
        else if (kind == STAT_HEAD_ARMOUR)
            kindCountA = item->GetStats()->damage;
        if (equip && !noEquip)
            EquipItem(result);
    }
    return result;
}

// Puts the item in his hand, or empties the hand when given null. It does not check that the item
// is in his slots, so callers pass only carried ones.
void CHLOGrunt::EquipItem(CHLOItem* item, int32_t)
{
    CHLOItem* old = heldItem;
    // Taking the same item again skips this block, so the animation and the fire time are not
    // disturbed, but the model is still hung anew and the aim error cleared below.
    if (item != old)
    {
        flags2 |= FLAGS2_ITEM_CHANGED;
        if (old && old->instance)
            old->instance->m_Flags &= ~INSTANCE_IN_HAND;
        // The old model is hidden when nothing visible replaces it or when the new item hangs on a
        // different connector; the null test comes first because the later ones read the item.
        if (!item || IsFist(item) || (old && item->GetStats()->connectorKey != old->GetStats()->connectorKey))
            HideHeldItemModel();
        // The action's animation is restarted only if the set really changed, so swapping between
        // two weapons of one set does not interrupt his movement.
        const int32_t oldSet = weaponAnimSet;
        SetWeaponAnimSet(item);
        if (weaponAnimSet != oldSet)
            StartActionAnimation(action, 1);
        ApplyUpperBodyRule(5);
        nextFireTime = 0;
    }
    // Emptying the hand leaves previousItem alone, so the item from before can still be restored
    // after a removal.
    if (item)
    {
        flags2 &= ~GRUNT2_RESTORE_ITEM;
        previousItem = old;
    }
    heldItem = item;
    if (item && item->IsWeapon() && !QueryState(1))
        static_cast<CHLOWeapon*>(item)->StampGrenadeReady();
    if (item && !IsFist(item))
    {
        HangItemModel(item);
        ShowHeldItemModel();
        if (item->instance)
            item->instance->m_Flags |= INSTANCE_IN_HAND;
    }
    aimError = aimErrorRate = FVEC3(0.0f, 0.0f, 0.0f);
    if (player)
        g_PlayerUnitNotices.itemChanged(player);
}

void CHLOGrunt::RestorePreviousItem()
{
    // The remembered pointer is only compared with the slots and not read, since that item may
    // have left them since. If it is gone, he keeps what he holds unless that is an empty hand
    // grenade.
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (previousItem && inventory[i] == previousItem)
        {
            EquipItem(previousItem);
            break;
        }
    // Also catches the case where the item just restored is itself an empty hand grenade.
    if (IsEmptyHandGrenade(heldItem))
    {
        // His best loaded weapon: the first firearm with rounds.
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            if (inventory[i] && inventory[i]->IsFirearm() && inventory[i]->GetCount() > 0)
            {
                EquipItem(inventory[i]);
                return;
            }
        EquipItem(nullptr);
    }
}

// ---- Removing, emptying, dropping ----

void CHLOGrunt::RemoveInventoryItem(CHLOItem* item, int32_t putInWorld, int32_t)
{
    // Kits and hand grenades are turned away here, so every caller can rely on them keeping their
    // slot.
    if (!item || StaysCarried(item))
        return;
    int32_t slot = 0;
    while (slot < GRUNT_INVENTORY_SLOTS && inventory[slot] != item)
        ++slot;
    if (slot == GRUNT_INVENTORY_SLOTS)
        return;
    // Whatever mode he had chosen, the launcher leaves his slots in burst mode.
    if (item->WeaponClass() == WEAPON_GRENADE_LAUNCHER)
        static_cast<CHLOWeapon*>(item)->SetFireMode(FIREMODE_BURST, 0);
    // Noted now because EquipItem clears heldItem, and the hand-over of pieces below still needs
    // to know.
    const int32_t wasHeld = heldItem == item;
    if (wasHeld)
        EquipItem(nullptr);
    if (KindOf(item) == STAT_BODY_ARMOUR)
        kindCountB = 0;
    else if (KindOf(item) == STAT_HEAD_ARMOUR)
        kindCountA = 0;
    // The reverse of the merge in AddInventoryItem: one piece leaves and the rest stay. A charge
    // with 3 gives 2 to another of its sort and goes out with 1. If he carries no other, it keeps
    // the whole count.
    if (IsSingleUse(item) && item->GetCount() > 1)
        for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
            if (inventory[i] && inventory[i] != item && inventory[i]->stat == item->stat)
            {
                inventory[i]->AddCount(item->GetCount() - 1);
                item->SetCount(1);
                if (wasHeld)
                {
                    // The hand passes from piece to piece: the item he held
                    // before the first stays the one to put back.
                    CHLOItem* const before = previousItem;
                    EquipItem(inventory[i]);
                    // The hand was emptied above, so EquipItem has just overwritten previousItem
                    // with null.
                    previousItem = before;
                }
                break;
            }
    item->owner = nullptr;
    if (item->instance)
        item->instance->m_Flags |= ITEM_INSTANCE_FLAG;
    inventory[slot] = nullptr;
    // Without putInWorld the object stays inactive and hidden, with neither slot nor owner;
    // absorbed packs end this way.
    if (!putInWorld)
        return;
    item->SetActive(1);
    if (item->instance)
        item->instance->ShowTree();
    item->SetZone(zone);
    item->SetRegionLink(regionLink);
    item->SyncZoneLink();
    if (item->instance)
    {
        // A weapon that CanBeTaken turns down skips this call and keeps the collision setting it
        // had.
        if (!item->IsWeapon() || static_cast<CHLOWeapon*>(item)->CanBeTaken())
            item->instance->SetCollidable(0, 0);
        item->instance->SetVisible(0, 0);
    }
}

void CHLOGrunt::EmptyInventory(int32_t removeFist)
{
    // Removing a piece with a count above 1 passes the rest to another of its sort. Earlier slots
    // are already cleared by then, so the rest goes to a later one, and the loop still reaches it.
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
    {
        CHLOItem* item = inventory[i];
        if (!item)
            continue;
        // These two kinds cannot leave the slots, so they are emptied in place.
        if (KindOf(item) == STAT_MEDI_KIT || item->IsHandGrenade())
            item->SetCount(0);
        else if (!IsFist(item) || removeFist == 1)
            RemoveInventoryItem(item, 0, 1);
    }
}

int32_t CHLOGrunt::DropItem(CHLOItem* item, int32_t placed)
{
    // Only what can leave his slots is dropped: a kit or a hand grenade
    // would be tossed and reported dropped while he still carries it.
    if (!item || IsFist(item) || vehicle || item->owner != this || StaysCarried(item))
        return 0;
    // Only a toss asks the level script; setting an item down does not.
    if (!placed && !ScriptAllows(GRUNTEVENT_QUERY_DROP_ITEM, this, item))
        return 0;
    FVEC3 rotation;
    GetRotation(rotation);
    const FVEC3 at = GetPosition();
    FVEC3 point;
    float yaw, pitch, speed;
    if (placed)
    {
        // His own position stands in if joint 6, the weapon hand, cannot be found.
        point = at;
        GetBonePosition(6, &point);
        yaw = item->WeaponClass() == WEAPON_CLAYMORE ? rotation.y + 180.0f : 0.0f;
        pitch = speed = 0.0f;
    }
    else
    {
        // Yaw is in degrees, with 0 along positive z: at 0 the point lies 100 further in z, at 90
        // it lies 100 further in x.
        const float radians = rotation.y * float(M_PI) / 180.0f;
        point = FVEC3(at.x + DROP_AHEAD * std::sin(radians), at.y + DROP_AHEAD,
                      at.z + DROP_AHEAD * std::cos(radians));
        yaw = float(RandomIntBelow(359));
        pitch = DROP_PITCH;
        speed = DROP_SPEED;
    }
    FVEC3 ground = point;
    CEnvInstance* groundInstance = g_pEnvironment ? g_pEnvironment->FindGround(point, &ground) : nullptr;
    int32_t falls = 0;
    // Three cases follow. Ground at or below the point lets the item fall. Ground less than 50
    // above it lifts the start to 10 above that ground and takes the speed away: a point at 100
    // with ground at 130 starts at 140. With no ground, or ground higher still, the item is laid
    // at his own position without a flight.
    if (groundInstance && ground.y <= point.y)
        falls = 1;
    else if (groundInstance && ground.y - point.y < STEP_UP_LIMIT)
    {
        point.y = ground.y + 10.0f;
        falls = 1;
        speed = 0.0f;
    }
    else
        point = at;
    // The object's first flag bit is its active bit: the item is made active
    // (and moved to the manager's active list) when it leaves his slots below.
    if (falls && g_pParticleGroupManager)
    {
        ParticleGroupRequest request;
        request.Clear();
        request.kind = PGKIND_LAUNCH;
        request.startInstance = zone;
        request.start = point;
        request.yaw = yaw;
        request.pitch = pitch;
        request.speed = speed;
        request.flags = DROP_GROUP_FLAGS;
        // The item is the group's owner so that the callbacks can find the object to move and its
        // own instance is left out of the collisions.
        request.owner = item;
        request.shooter = this;
        request.hitCallback = DroppedItemHitCallback;
        request.updateCallback = DroppedItemLandCallback;
        CParticleGroup* group = g_pParticleGroupManager->StartGroup(request);
        // The item is still in his slots at this point, so a failed launch leaves his inventory
        // unchanged.
        if (!group)
            return 0;
        group->SetLifetime(DROP_LIFETIME_MS);
    }
    // The launch has already copied its start point, so this raises only the item's resting place
    // and not its flight.
    if (item->IsWeapon() && static_cast<CHLOWeapon*>(item)->IsThrownCharge())
        point.y += 3.5f;
    FVEC3 turn(90.0f, 0.0f, 0.0f);
    if (placed)
    {
        if (item->IsWeapon() && static_cast<CHLOWeapon*>(item)->IsThrownCharge())
        {
            turn = FVEC3(0.0f, 0.0f, -28.0f);
            if (IsOwnSide())
                static_cast<CHLOWeapon*>(item)->placedBy = this;
        }
        else
            turn = FVEC3(0.0f, 0.0f, item->WeaponClass() == WEAPON_CLAYMORE ? 90.0f : 180.0f);
    }
    // This must come before RemoveInventoryItem, which clears heldItem. An item from his hand is
    // turned the way he faces, any other takes the yaw of its launch.
    turn.y = item == heldItem ? rotation.y : yaw;
    RemoveInventoryItem(item, 1, 0);
    if (item->instance)
    {
        PutItemAt(item, point);
        item->SetRotation(turn);
    }
    // Sent last, so a script that reacts finds the item already out of the slots and at its place
    // in the world.
    int32_t args[2] = {id, item->GetId()};
    g_pfnHLOLevelEvent(GRUNTEVENT_ITEM_DROPPED, args);
    return 1;
}

void DroppedItemHitCallback(CParticleGroup* group, CollisionResult* hit)
{
    if (!group)
        return;
    // Without a collision the item comes to rest at the group's last position.
    FVEC3 point = group->m_Position;
    if (hit)
    {
        point = hit->GetWorldPoint();
        const bool unitHit = hit->owner && hit->owner->IsUnit();
        // A hit on the world at speed 100 rebounds at 50; a hit at 50 comes to rest. On a unit it
        // bounces at any speed, so nothing is left lying on someone.
        if ((group->m_Flags & PGFLAG_BOUNCES) && (group->m_Speed > DROP_REST_SPEED || unitHit))
        {
            float yaw = 0.0f, pitch = 0.0f;
            HitNormalToAngles(*hit, group->m_PrevPosition, &yaw, &pitch);
            group->Restart(point, DROP_REBOUND_FACTOR, yaw, pitch);
            return;
        }
    }
    CHLO* item = group->m_pOwner;
    if (!item)
        return;
    // An armed timed charge lies flat on what it hit; anything else rests
    // a little above it.
    const bool carried = item->type == HLOTYPE_ITEM || item->type == HLOTYPE_WEAPON;
    // The type is tested before the cast because fireMode and fired exist only on items; any other
    // object is simply raised.
    const auto* dropped = carried ? static_cast<const CHLOItem*>(item) : nullptr;
    if (!dropped || dropped->fireMode != FIREMODE_TIMED || !dropped->fired)
        point.y += DROP_REST_RAISE;
    PutItemAt(item, point);
}

// Given to the launch as its update callback, so the item's instance follows the group through the
// flight.
void DroppedItemLandCallback(CParticleGroup* group)
{
    if (!group || !group->m_pOwner)
        return;
    CHLO* item = group->m_pOwner;
    PutItemAt(item, group->m_Position);
    // Zone and region links follow too, since FindNearestPickup only considers items in the
    // soldier's own zone.
    if (group->m_pStartInstance)
    {
        item->SetRegionLink(group->m_pStartInstance);
        item->SetZone(group->m_pStartInstance);
        item->SyncZoneLink();
    }
}

// ---- Picking up ----

int32_t CHLOGrunt::CanPickUp(CHLOItem* item)
{
    // Answers beforehand whether AddInventoryItem would have a use for the item, without changing
    // anything. Cases that merge or free a slot succeed even when all slots are taken.
    if (!item || IsFist(item))
        return 0;
    const int32_t kind = KindOf(item);
    if (kind == STAT_AMMO && (FindWeaponForAmmo(item) || FindAmmoForWeapon(item, 0)))
        return 1;
    if (kind == STAT_WEAPON && item->WeaponClass() != WEAPON_COMBAT_KNIFE)
    {
        if (CHLOItem* same = FindSameWeapon(item))
        {
            if (item->GetCount() == 0)
                return 0;
            // A single-use weapon needs a slot even when its sort is carried, so it falls through
            // to the count of slots at the end. For a weapon new to him, a waiting pack is enough,
            // because its slot becomes free when the weapon takes the rounds.
            if (!IsSingleUse(same))
                return 1;
        }
        else if (FindAmmoPackFor(item))
            return 1;
    }
    if (kind == STAT_MEDI_KIT && FindMediKit())
        return 1;
    return CarriedCount() < GRUNT_INVENTORY_SLOTS;
}

int32_t CHLOGrunt::PickUpWithMessage(CHLOItem* item)
{
    // Returns 0 with no notice and no event when nothing was taken.
    CHLOItem* result = AddInventoryItem(item, 0, 0);
    if (!result)
        return 0;
    // A single-use weapon that gave its count away still took a slot and comes back as itself, so
    // it is reported as not merged.
    const int32_t merged = result != item ? 1 : 0;
    if (g_GruntInventoryLinks.pickupNotice && QueryState(1))
        g_GruntInventoryLinks.pickupNotice(this, item, merged && item->IsWeapon() && !item->IsHandGrenade());
    int32_t args[3] = {id, item->GetId(), merged};
    g_pfnHLOLevelEvent(GRUNTEVENT_ITEM_PICKED_UP, args);
    if (side == LocalSide && g_GruntInventoryLinks.completePickupObjective)
        g_GruntInventoryLinks.completePickupObjective(this, item);
    // AddInventoryItem takes in hand only what got a slot. This covers the merges: ammunition
    // picked up with bare hands makes him draw the weapon it went into.
    if ((!heldItem || IsFist(heldItem)) && result->IsWeapon())
        EquipItem(result);
    return 1;
}

CHLOItem* CHLOGrunt::FindNearestPickup()
{
    if (!g_pHLOManager)
        return nullptr;
    const FVEC3 at = GetPosition();
    CHLOItem* nearest = nullptr;
    // Starting at the range limit means that nothing at 140 units or beyond is ever chosen.
    float best = PICKUP_RANGE_SQUARED;
    const auto consider = [&](CHLO* object)
    {
        // The cast holds because the loops below pass only weapons and items.
        auto* item = static_cast<CHLOItem*>(object);
        if (item->owner || object->zone != zone)
            return;
        if (IsAntiTank(item) && item->GetCount() == 0)
            return;
        if (IsArmedExplosive(item))
            return;
        // AddInventoryItem would refuse an empty duplicate, so it must not hide a useful item
        // lying further away.
        if (item->IsWeapon() && FindSameWeapon(item) && item->GetCount() == 0)
            return;
        const FVEC3 d = object->GetPosition() - at;
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (distance < best)
        {
            best = distance;
            nearest = item;
        }
    };
    for (int32_t s = 0; s < HLO_SIDE_COUNT; ++s)
    {
        g_pHLOManager->ForEachActive(s, HLOTYPE_WEAPON, consider);
        g_pHLOManager->ForEachActive(s, HLOTYPE_ITEM, consider);
    }
    // The script is asked once, about the nearest item only; if it refuses, the next nearest is
    // not tried.
    if (nearest && !ScriptAllows(GRUNTEVENT_QUERY_PICKUP, this, nearest))
        return nullptr;
    return nearest;
}

// ---- Look-ups ----

int32_t CHLOGrunt::CarriedCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        n += inventory[i] ? 1 : 0;
    return n;
}

CHLOItem* CHLOGrunt::FindMediKit()
{
    // Unlike most look-ups here, this one and FindSameWeapon also accept a soldier whose slot
    // array does not exist yet.
    for (int32_t i = 0; inventory && i < GRUNT_INVENTORY_SLOTS; ++i)
        if (KindOf(inventory[i]) == STAT_MEDI_KIT)
            return inventory[i];
    return nullptr;
}

CHLOItem* CHLOGrunt::FindWeaponForAmmo(CHLOItem* ammo)
{
    const void* fed = FedWeapon(ammo);
    for (int32_t i = 0; fed && i < GRUNT_INVENTORY_SLOTS; ++i)
        if (inventory[i] && inventory[i]->IsWeapon() && inventory[i]->stat == fed)
            return inventory[i];
    return nullptr;
}

// Finds another pack that feeds the same weapon as the given pack. With wantEmpty 0 it must have a
// count, with any other value it must be empty.
CHLOItem* CHLOGrunt::FindAmmoForWeapon(CHLOItem* item, int32_t wantEmpty)
{
    const void* fed = FedWeapon(item);
    for (int32_t i = 0; fed && i < GRUNT_INVENTORY_SLOTS; ++i)
    {
        CHLOItem* pack = inventory[i];
        if (pack && pack != item && FedWeapon(pack) == fed && (pack->GetCount() == 0) == (wantEmpty != 0))
            return pack;
    }
    return nullptr;
}

CHLOItem* CHLOGrunt::FindAmmoPackFor(CHLOItem* weapon)
{
    // Null and non-weapons with a negative class, anti-tank weapons and knives have no packs to
    // look for.
    const int32_t c = weapon ? weapon->WeaponClass() : -1;
    if (c < 0 || IsAntiTank(weapon) || c == WEAPON_COMBAT_KNIFE)
        return nullptr;
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (inventory[i] && FedWeapon(inventory[i]) == weapon->stat)
            return inventory[i];
    return nullptr;
}

CHLOItem* CHLOGrunt::FindSameWeapon(CHLOItem* item)
{
    for (int32_t i = 0; item && inventory && i < GRUNT_INVENTORY_SLOTS; ++i)
    {
        CHLOItem* carried = inventory[i];
        // An emptied single-use piece is passed over, so the result is the one that holds the
        // count. Other weapons match even when empty, which lets found rounds refill them.
        if (carried && carried->IsWeapon() && carried->stat == item->stat &&
            (!IsSingleUse(carried) || carried->GetCount() > 0))
            return carried;
    }
    return nullptr;
}

CHLOItem* CHLOGrunt::FindItemByID(HLOID itemId)
{
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
        if (inventory[i] && inventory[i]->GetId() == itemId)
            return inventory[i];
    return nullptr;
}

int32_t CHLOGrunt::HasItemWithID(HLOID itemId)
{
    return FindItemByID(itemId) ? 1 : 0;
}

int32_t CHLOGrunt::HasUsableItem(int32_t excludeSpecial)
{
    for (int32_t i = 0; i < GRUNT_INVENTORY_SLOTS; ++i)
    {
        CHLOItem* item = inventory[i];
        if (!item || IsFist(item) || item->IsWornUniform() || IsEmptyMediKit(item) ||
            IsEmptyHandGrenade(item))
            continue;
        // With excludeSpecial set, a knife or night vision goggles alone do not count as having
        // something to use.
        if (excludeSpecial &&
            (item->WeaponClass() == WEAPON_COMBAT_KNIFE || KindOf(item) == STAT_NIGHT_VISION_GOGGLES))
            continue;
        return 1;
    }
    return 0;
}

int32_t CHLOGrunt::CanSwitchItem()
{
    // The action is an index into the table, so it is checked before the row is read.
    if (action < 0 || action >= GRUNT_ACTION_COUNT)
        return 0;
    const GruntAction& row = GruntActionTable[action];
    if (row.animKind == ANIMKIND_WEAPON && (row.animValue == 1 || row.animValue == 4))
        return 0;
    if (!row.upperBodyLocked)
    {
        const int32_t s = upperBodyState;
        if ((s >= 5 && s <= 8) || s == 15 || (s >= 24 && s <= 27) || (s >= 32 && s <= 38))
            return 0;
        // The rule is really applied here, so this is more than a question, and its result is
        // returned at once without the checks further down.
        if (s == 9 || s == 10)
            return ApplyUpperBodyRule(10) ? 1 : 0;
    }
    if ((action >= 121 && action <= 123) || action == 113 || QueryState(14) || IsOnLadder())
        return 0;
    // An armed charge has to stay in his hand; an armed hand grenade does not block the switch
    // here.
    if (heldItem && IsArmedExplosive(heldItem) && static_cast<CHLOWeapon*>(heldItem)->IsCharge())
        return 0;
    if (heldItem && heldItem->WeaponClass() == WEAPON_ANTI_TANK_WITH_DELAY && heldItem->triggerPressed)
        return 0;
    return 1;
}

// ---- The soldier's answers to items and weapons ----

namespace
{
CHLOGrunt* AsGrunt(CHLO* object)
{
    return object && object->IsGrunt() ? static_cast<CHLOGrunt*>(object) : nullptr;
}

} // namespace

// For a soldier this always fills the point and returns 1; for anything else it returns 0 and
// leaves the point alone.
int32_t GruntMuzzlePoint(CHLO* shooter, CHLOItem* weapon, FVEC3& out, const _MATRIX** connector)
{
    CHLOGrunt* soldier = AsGrunt(shooter);
    if (!soldier)
        return 0;
    // The muzzle of the weapon's model at its connector; without it his
    // weapon hand (joint 6), and without a skeleton his position.
    const _MATRIX* muzzle = soldier->GetWeaponConnectorPoint(0, weapon ? weapon : soldier->heldItem, &out);
    // Null is stored when the model gives no muzzle, even though the point is still filled from
    // his hand or position.
    if (connector)
        *connector = muzzle;
    if (muzzle || soldier->GetBonePosition(6, &out))
        return 1;
    out = soldier->GetPosition();
    return 1;
}

void InstallGruntItemLinks()
{
    // Hooks that take a plain CHLO test its type and fall back to a neutral answer. Those that
    // take a CHLOGrunt read it directly, so their callers must pass a real soldier.
    g_ItemLinks.skillFactor = [](CHLO* user, int32_t kind, float value)
    { return user && user->IsUnit() ? static_cast<CHLOUnit*>(user)->GetSkillFactor(kind, value) : value; };
    g_ItemLinks.isPlayerControlled = [](CHLO* unit)
    { return unit && unit->IsUnit() ? static_cast<CHLOUnit*>(unit)->QueryState(1) : 0; };
    // Hands out the address of the counter, so item code can change it as well as read it.
    g_ItemLinks.mediKitCount = [](CHLOGrunt* owner) { return &owner->mediKitCount; };
    g_ItemLinks.canTakeHeal = [](CHLOGrunt* target)
    {
        const float wanted = target->GetMaxHealth();
        // Healing still on its way counts as received: with 60 health, 40 pending and a maximum of
        // 100 the answer is no.
        return !(target->flags2 & GRUNT2_REALLY_DEAD) && target->health + target->pendingHeal < wanted ? 1
                                                                                                       : 0;
    };
    g_ItemLinks.heal = [](CHLOGrunt* target, float amount, CHLO* user)
    { target->TakeMediKitHeal(amount, user); };
    g_ItemLinks.putAwayItem = [](CHLO* user, CHLOItem* item)
    {
        // A kit used up from the weapon screen was never in his hand: the
        // weapon he holds stays there.
        CHLOGrunt* soldier = AsGrunt(user);
        if (soldier && item && soldier->heldItem == item)
            soldier->RestorePreviousItem();
    };
    g_ItemLinks.takeDefaultItem = [](CHLO* user)
    {
        CHLOGrunt* soldier = AsGrunt(user);
        for (int32_t i = 0; soldier && i < GRUNT_INVENTORY_SLOTS; ++i)
            if (IsFist(soldier->inventory[i]))
            {
                soldier->EquipItem(soldier->inventory[i]);
                return;
            }
    };
    g_ItemLinks.speak = [](CHLO* user, int32_t line, int32_t alternative)
    {
        if (CHLOGrunt* soldier = AsGrunt(user))
            soldier->Speak(line, alternative, 0, 1, 0, 0, nullptr);
    };
    g_ItemLinks.useTarget = [](CHLO* user)
    {
        CHLOGrunt* soldier = AsGrunt(user);
        return soldier ? soldier->useTarget : nullptr;
    };
    g_ItemLinks.healObject = [](CHLO* object, float amount)
    {
        if (object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->Heal(amount);
    };
    g_WeaponLinks.stance = [](CHLO* soldier) { return AsGrunt(soldier) ? AsGrunt(soldier)->stance : 2; };
    g_WeaponLinks.jointPosition = [](CHLO* soldier, int32_t joint, FVEC3& out) {
        return soldier && soldier->IsUnit() ? static_cast<CHLOUnit*>(soldier)->GetBonePosition(joint, &out)
                                            : 0;
    };
    g_WeaponLinks.aimAngles = [](CHLO* shooter, FVEC3& angles)
    {
        // The soldier's aim is added to the angles passed in, and twice the ground slope is taken
        // from the pitch, so a slope of 5 lowers it by 10. In a vehicle the angles stay as they
        // were.
        if (CHLOGrunt* soldier = AsGrunt(shooter); soldier && !soldier->vehicle)
        {
            angles = angles + soldier->aim;
            angles.x -= 2.0f * soldier->groundSlope;
        }
    };
    g_WeaponLinks.aimPoint = [](CHLO* shooter, CHLOWeapon* weapon, FVEC3& out)
    {
        // Stays null when the shooter is not a soldier, since GruntMuzzlePoint then returns before
        // storing anything.
        const _MATRIX* connector = nullptr;
        GruntMuzzlePoint(shooter, weapon, out, &connector);
        return connector;
    };
    g_WeaponLinks.firstPerson = [](CHLO* shooter)
    {
        CHLOGrunt* soldier = AsGrunt(shooter);
        // The player's view is read only once QueryState(1) has confirmed that the soldier is
        // under a player's control.
        return soldier && soldier->QueryState(1) && ReadPlayerUnitView(soldier->player).controlMode == 1 ? 1
                                                                                                         : 0;
    };
    g_WeaponLinks.inLineOfFire = [](CHLO* shooter)
    {
        CHLOGrunt* soldier = AsGrunt(shooter);
        return soldier &&
                       ((soldier->flags3 & GRUNT3_LINE_OF_FIRE) || soldier->vehicle || soldier->QueryState(1))
                   ? 1
                   : 0;
    };
}

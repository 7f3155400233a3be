#pragma once
// Stat records of items and weapons made by a test (no model, no sound
// bank), and the items built on them as the factory's constructors build
// them, for the tests of what players and soldiers do with items.

#include "Tessaro3/Base/MemoryTracker.h"
#include "records/StatRecords.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"

#include <cstring>

namespace
{
inline InventoryStats TestItemRecord(int32_t statType)
{
    InventoryStats s{};
    s.statType = statType;
    std::strcpy(s.DestroyedModelName, "-1");
    std::strcpy(s.SoundBankName, "-1");
    return s;
}

inline WeaponStats TestWeaponRecord(int32_t weaponClass, uint16_t perMagazine = 30)
{
    WeaponStats w{};
    static_cast<InventoryStats&>(w) = TestItemRecord(STAT_WEAPON);
    w.weaponClass = weaponClass;
    w.roundsPerPack = perMagazine;
    return w;
}

// A weapon (HLO type 6) or another item (type 5) on the record, by its kind.
inline TrackedPtr<CHLOItem> MakeTestItem(const char* owner, const InventoryStats* record, uint32_t count)
{
    HLOPlacement placement{};
    CHLOItem* item = nullptr;
    if (record->statType == STAT_WEAPON)
    {
        placement.objectType = HLOTYPE_WEAPON;
        item = TrackedNew<CHLOWeapon>(owner, MEMCAT_DEFAULT, placement, static_cast<const void*>(record), 0u)
                   .release();
    }
    else
    {
        placement.objectType = HLOTYPE_ITEM;
        item = TrackedNew<CHLOItem>(owner, MEMCAT_DEFAULT, placement, static_cast<const void*>(record), 0u)
                   .release();
    }
    if (item)
        item->count = count;
    return TrackedPtr<CHLOItem>(item, TrackedDeleter<CHLOItem>{owner});
}
} // namespace

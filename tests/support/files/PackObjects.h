#pragma once
// Objects made by the game's factory from the demo pack's stat rows, as a
// level's placements make them, in a small object manager of their own: the
// stat tables loaded from the pack's source folder, the manager made and the
// factory's callbacks installed; stopping frees them again.

#include "Tessaro3/Base/MemoryTracker.h"
#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "support/files/CheckoutPaths.h"
#include "support/files/StatTablePack.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/files/HLOPlacement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// A placement of the stat row's object, active unless the flags say otherwise.
inline HLOPlacement PackPlacement(const char* stat, int32_t statType, int32_t objectType,
                                  uint32_t objectFlags = HLOFLAG_ACTIVE)
{
    HLOPlacement placement{};
    std::strncpy(placement.statName, stat, sizeof placement.statName - 1);
    placement.statType = statType;
    placement.objectType = objectType;
    placement.objectFlags = objectFlags;
    return placement;
}

// An item or weapon of the stat row; null when the factory made something else.
inline CHLOItem* MakePackItem(const char* stat, int32_t statType, uint32_t objectFlags = 0)
{
    HLOPlacement placement =
        PackPlacement(stat, statType, statType == STAT_WEAPON ? HLOTYPE_WEAPON : HLOTYPE_ITEM, objectFlags);
    CHLO* made = CreateHLO_callback(&placement);
    return made && (made->type == HLOTYPE_WEAPON || made->type == HLOTYPE_ITEM) ? static_cast<CHLOItem*>(made)
                                                                                : nullptr;
}

// An item of the stat row lying active in the level with the id and count; null
// (and a failure) when the factory made none.
inline CHLOItem* MakeLyingPackItem(const char* stat, int32_t statType, uint32_t count, HLOID id)
{
    CHLOItem* item = MakePackItem(stat, statType, HLOFLAG_ACTIVE);
    EXPECT_NE(item, nullptr) << stat;
    if (!item)
        return nullptr;
    item->id = id;
    item->SetCount(count);
    return item;
}

// A soldier of the stat row on the side, placed in the stance (3: standing)
// with no waypoint and no alertness given; an id of 0 leaves the choice to
// the factory.
inline CHLOGrunt* MakePackSoldier(const char* stat, uint8_t side, int32_t stance = 3, HLOID id = 0,
                                  int32_t waypoint = -1, int32_t alertness = 0)
{
    HLOPlacement placement = PackPlacement(stat, STAT_HUMAN, HLOTYPE_GRUNT);
    placement.bytes[0] = side;
    placement.id = id;
    placement.value13 = waypoint;
    placement.value17 = stance;
    placement.value18 = alertness;
    placement.floats20[0] = -1000.0f;
    CHLO* made = CreateHLO_callback(&placement);
    return made && made->IsGrunt() ? static_cast<CHLOGrunt*>(made) : nullptr;
}

// A door of the stat row with the id; null when the factory made something
// else.
inline CHLODoor* MakePackDoor(const char* stat, HLOID id)
{
    HLOPlacement placement = PackPlacement(stat, STAT_DOOR, HLOTYPE_DOOR);
    placement.id = id;
    CHLO* made = CreateHLO_callback(&placement);
    return made && made->type == uint32_t(HLOTYPE_DOOR) ? static_cast<CHLODoor*>(made) : nullptr;
}

class PackObjects
{
public:
    // The owner names the manager's allocation.
    void Start(const char* owner)
    {
        statsInit();
        ASSERT_EQ(LoadStatTableTexts(ReadStatTableTexts(SourceDir() + "/data/tree")), 1);
        manager = TrackedNew<CHLOManager>(owner, MEMCAT_DEFAULT, 3, 10, 1);
        g_pHLOManager = manager.get();
        InstallHLOCallbacks();
    }
    void Stop()
    {
        manager.reset();
        g_pHLOManager = nullptr;
        statsShutDown();
    }

    TrackedPtr<CHLOManager> manager;
};

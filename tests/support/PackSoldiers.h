#pragma once
// Soldiers made by the game's factory from the demo pack's stat tables in a
// high-level object manager of the test's own, each with a bare placed
// instance for his model; the manager and the tables go with the object.

#include "Tessaro3/Core/MemoryTracker.h"
#include "game/HLOFactory.h"
#include "game/StatRecords.h"
#include "support/StatTablePack.h"
#include "units/HLOGrunt.h"
#include "units/HLOManager.h"
#include "world/EnvInstance.h"

#include <cstring>
#include <string>
#include <vector>

struct PackSoldiers
{
    PackSoldiers()
    {
        statsInit();
        loaded = LoadStatTableTexts(ReadStatTableTexts(std::string(Q2_SOURCE_DIR) + "/data/tree")) == 1;
        manager = TrackedNew<CHLOManager>("PackSoldiers", MEMCAT_DEFAULT, 3, 10, 1);
        g_pHLOManager = manager.get();
        InstallHLOCallbacks();
        LocalSide = 0;
    }
    ~PackSoldiers()
    {
        manager.reset();
        g_pHLOManager = nullptr;
        statsShutDown();
    }
    PackSoldiers(const PackSoldiers&) = delete;
    PackSoldiers& operator=(const PackSoldiers&) = delete;

    // A soldier of a "Units.txt" type on a side, at a position; null when the
    // factory makes none.
    CHLOGrunt* Place(const char* stat, uint8_t side = 0, const FVEC3& position = FVEC3(0, 0, 0))
    {
        HLOPlacement placement{};
        std::strncpy(placement.statName, stat, sizeof placement.statName - 1);
        placement.statType = STAT_HUMAN;
        placement.objectType = HLOTYPE_GRUNT;
        placement.bytes[0] = side;
        placement.objectFlags = HLOFLAG_ACTIVE;
        placement.value13 = -1;
        placement.value17 = 3;
        placement.floats20[0] = -1000.0f;
        CHLO* made = CreateHLO_callback(&placement);
        if (!made || !made->IsGrunt())
            return nullptr;
        bodies.push_back(TrackedNew<CEnvInstance>("PackSoldiers", MEMCAT_DEFAULT));
        made->instance = bodies.back().get();
        made->instance->SetPosition(position, 0);
        return static_cast<CHLOGrunt*>(made);
    }

    bool loaded = false;
    TrackedPtr<CHLOManager> manager;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
};

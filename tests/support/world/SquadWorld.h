#pragma once
// Soldiers made by the game's factory from the demo pack's stat tables, in a
// small object manager with a game clock the test sets: the squad and the
// opponents that mission, squad and heads-up tests look at.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/LocalSide.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "records/StatRecords.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The world itself, for fixtures that need it beside another one.
class SquadWorldParts
{
public:
    // The owner names the world's allocations; the game clock starts at the
    // time (in milliseconds).
    void Start(const char* owner = "SquadWorld", uint32_t time = 1000)
    {
        allocationOwner = owner;
        pack.Start(owner);
        savedClock = g_pGameClock;
        clock.m_Time = time;
        clock.m_FrameDelta = 0.04f;
        g_pGameClock = &clock;
        savedSender = g_pfnHLOLevelEvent;
        g_pfnHLOLevelEvent = [](int32_t, int32_t*) { return 0; };
        savedSide = LocalSide;
        LocalSide = 0;
    }
    void Stop()
    {
        for (CHLO* object : placed)
            object->instance = nullptr;
        LocalSide = savedSide;
        g_pfnHLOLevelEvent = savedSender;
        g_pGameClock = savedClock;
        pack.manager->PurgeHLOs();
        pack.Stop();
    }
    // A soldier of the stat row on the side with a body of his own standing
    // at (x, 0, z); null (and a failure) when the factory made none.
    CHLOGrunt* Placed(const char* stat, uint8_t side, HLOID id, float x = 0.0f, float z = 0.0f)
    {
        CHLOGrunt* soldier = MakePackSoldier(stat, side, 3, id);
        EXPECT_NE(soldier, nullptr) << stat;
        if (!soldier)
            return nullptr;
        bodies.push_back(TrackedNew<CEnvInstance>(allocationOwner, MEMCAT_DEFAULT));
        soldier->instance = bodies.back().get();
        soldier->instance->SetPosition(FVEC3(x, 0.0f, z), 0);
        placed.push_back(soldier);
        return soldier;
    }
    // A placed soldier with one contact sphere of radius 35 at his middle,
    // found by his id.
    CHLOGrunt* Soldier(const char* stat, uint8_t side, HLOID id, float x = 0.0f, float z = 0.0f)
    {
        CHLOGrunt* soldier = Placed(stat, side, id, x, z);
        if (!soldier)
            return nullptr;
        soldier->mover.m_SphereCount = 1;
        soldier->mover.SetPoint(0, FVEC3(0.0f, 55.0f, 0.0f), 35.0f);
        pack.manager->BuildIDLookupArray();
        return soldier;
    }

    // Soldiers of the stat rows and sides, numbered 1, 2, ... in turn.
    struct SquadRow
    {
        const char* stat;
        uint8_t side;
    };
    template <size_t N> std::array<CHLOGrunt*, N> Squad(const SquadRow (&rows)[N])
    {
        std::array<CHLOGrunt*, N> squad{};
        for (size_t n = 0; n < N; ++n)
            squad[n] = Soldier(rows[n].stat, rows[n].side, HLOID(n + 1));
        return squad;
    }

    PackObjects pack;
    const char* allocationOwner = "SquadWorld";
    std::vector<TrackedPtr<CEnvInstance>> bodies;
    std::vector<CHLO*> placed;
    CGameClock clock;
    CGameClock* savedClock = nullptr;
    HLOLevelEventSender savedSender = nullptr;
    uint8_t savedSide = 0;
};

class SquadWorld : public ::testing::Test, public SquadWorldParts
{
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
};

// The world with the game's first player added to the player manager.
class SquadPlayerWorld : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        g_pPlayerManager->RemoveAll();
        player = g_pPlayerManager->AddPlayer();
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override
    {
        g_pPlayerManager->RemoveAll();
        SquadWorld::TearDown();
    }

    CLocalPlayer* player = nullptr;
};
} // namespace

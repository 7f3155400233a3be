/*
 * Building a Squad loads the stat tables, then sets up the manager, rule sets, waypoint ring and
 * clock and publishes each through a global pointer before the factory makes the first soldier.
 * The mover hook is swapped for a function that reads the same global clock, so the frame delta
 * set here decides how far a soldier walks per step. The globals are not restored afterwards, so
 * the Squad has to outlive whatever uses them.
 */
#pragma once
// 64 soldiers made by the game's factory from the demo pack's stat and rule
// tables, walking a waypoint round, with a flat-floor stand-in for the
// world's mover: the squad of the soldier benchmarks.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/HLOFactory.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "rules/RuleSet.h"
#include "tests/support/files/CheckoutPaths.h"
#include "tests/support/files/StatTablePack.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kSoldiers = 64;
const std::string kPack = SourceDir() + "/data/tree";

std::string ReadText(const std::string& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The mover on a flat floor: it walks at the wanted direction and speed.
int32_t FlatFloorStep(CHLOGrunt* soldier, uint32_t, float*)
{
    CWorldMover& m = soldier->mover;
    const float dt = g_pGameClock->GetFrameDelta();
    // With a unit direction, a wanted speed of 300 at 1/60 s moves the soldier 5 units; nothing
    // blocks the step.
    m.m_LastDisplacement = m.m_WantedDirection * (m.m_WantedSpeed * dt);
    m.m_Position = m.m_Position + m.m_LastDisplacement;
    m.m_OnFloor = 1;
    m.m_HeightAboveFloor = 0.0f;
    return MOVER_MOVED;
}

struct Squad
{
    // Borrowed pointers, never deleted here; soldiers[i] stands in bodies[i], which this struct
    // owns.
    std::vector<CHLOGrunt*> soldiers;
    TrackedPtr<CHLOManager> manager;
    CRuleSet movement, upperBody;
    TrackedPtr<CWaypointManager> waypoints;
    std::vector<TrackedPtr<CEnvInstance>> bodies;
    CGameClock clock;
    // Stays false if the tables fail to load or the factory returns null, which can leave the
    // squad partly filled.
    bool ready = false;

    Squad()
    {
        statsInit();
        if (LoadStatTableTexts(ReadStatTableTexts(kPack)) != 1)
            return;
        manager = TrackedNew<CHLOManager>("GruntBench", MEMCAT_DEFAULT, 3, 10, 1);
        g_pHLOManager = manager.get();
        InstallHLOCallbacks();
        const std::string moves = ReadText(kPack + "/MovementStateRules.txt");
        const std::string upper = ReadText(kPack + "/UpperBodyStateRules.txt");
        movement.Parse("MovementStateRules.txt", moves.data(), uint32_t(moves.size()));
        upperBody.Parse("UpperBodyStateRules.txt", upper.data(), uint32_t(upper.size()));
        g_pMovementRules = &movement;
        g_pUpperBodyRules = &upperBody;
        waypoints = TrackedNew<CWaypointManager>("GruntBench", MEMCAT_DEFAULT);
        char list[] = "ENDWAYPTS";
        char* cursor = list;
        waypoints->Read(&cursor, 0, 0);
        const FVEC3 corners[4] = {FVEC3(0, 0, 0), FVEC3(3000, 0, 0), FVEC3(3000, 0, 3000), FVEC3(0, 0, 3000)};
        for (int i = 0; i < 4; ++i)
            waypoints->AddWaypoint(corners[i], nullptr);
        // Closes the ring 0, 1, 2, 3 and back to 0, counting on the corners having those indices.
        for (int i = 0; i < 4; ++i)
            waypoints->SetNext(i, (i + 1) % 4, -1, 0);
        g_pWaypointManager = waypoints.get();
        g_pfnGruntMoverStep = FlatFloorStep;
        clock.m_Time = 1000;
        clock.m_FrameDelta = 1.0f / 60.0f;
        g_pGameClock = &clock;
        LocalSide = 0;
        for (int i = 0; i < kSoldiers; ++i)
        {
            HLOPlacement placement{};
            // The placement is zeroed, so copying at most size - 1 characters keeps the name
            // terminated.
            std::strncpy(placement.statName, "Enemy_Soldier", sizeof placement.statName - 1);
            placement.statType = STAT_HUMAN;
            placement.objectType = HLOTYPE_GRUNT;
            placement.bytes[0] = 1;
            placement.objectFlags = HLOFLAG_ACTIVE;
            // Both values follow i, so 0 and 2 here go with 3 below, and 1 and 3 with 4.
            placement.value13 = i % 4;
            placement.value17 = 3 + (i % 2);
            placement.floats20[0] = -1000.0f;
            CHLO* made = CreateHLO_callback(&placement);
            if (!made)
                return;
            soldiers.push_back(static_cast<CHLOGrunt*>(made));
            bodies.push_back(TrackedNew<CEnvInstance>("GruntBench", MEMCAT_DEFAULT));
            made->instance = bodies.back().get();
            // Rows of eight, 100 units apart: soldier 10 stands at (200, 0, 100).
            made->instance->SetPosition(FVEC3(float(i % 8) * 100.0f, 0.0f, float(i / 8) * 100.0f), 0);
            // In the player's view: no soldier of the squad sleeps unseen.
            made->instance->m_LastDrawnFrame = g_RenderFrame;
        }
        ready = true;
    }
};
} // namespace

#pragma once
// The unit script functions' world: the soldiers' test world of the demo
// pack with a sphere and a box region, two waypoints, a door, a player
// manager whose players the test hands units, and the log collected, so a
// test calls the slots through the script function table as a level script
// does and sees what they changed and what they logged.

#include "Tessaro3/Base/Random.h"
#include "game/player/PlayerManager.h"
#include "script/ScriptFunctionTable.h"
#include "support/LogCapture.h"
#include "support/world/RecordingVehicle.h"
#include "units/GruntTestWorld.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOFeature.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A vehicle double that also records what the level scripts ask of it.
class ScriptVehicle : public RecordingVehicle
{
public:
    using RecordingVehicle::RecordingVehicle;
    void SetRunFlag(int32_t run) override { Note("SetRunFlag " + std::to_string(run)); }
    int32_t HasCrew() override { return crewed; }
    void RearmHellfires() override { Note("RearmHellfires"); }
    int32_t crewed = 0;
};

class UnitScriptWorld : public GruntWorld
{
protected:
    static constexpr int32_t SPHERE_REGION = 0;
    static constexpr int32_t BOX_REGION = 1;
    static constexpr int32_t NEAR_WAYPOINT = 0;
    static constexpr int32_t FAR_WAYPOINT = 1;
    static constexpr HLOID MISSING_ID = 9999;

    void SetUp() override
    {
        GruntWorld::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(CoreInitTrigLookupTable(32768), 1);
        savedRegions = g_pRegionManager;
        regions = TrackedNew<CRegionManager>("UnitScriptWorld", MEMCAT_DEFAULT);
        // The sphere's box is left at a far point: a region reader leaves it
        // as it found it.
        _REGION sphere{};
        sphere.kind = REGION_SPHERE;
        sphere.radius = 100.0f;
        sphere.box.centre = FVEC3(-5000.0f, 0.0f, 0.0f);
        regions->Add(sphere);
        _REGION box{};
        box.kind = REGION_BOX;
        box.box.centre = FVEC3(1000.0f, 0.0f, 0.0f);
        box.box.halfExtents = FVEC3(100.0f, 100.0f, 100.0f);
        box.box.axisX = FVEC3(1.0f, 0.0f, 0.0f);
        box.box.axisY = FVEC3(0.0f, 1.0f, 0.0f);
        box.box.axisZ = FVEC3(0.0f, 0.0f, 1.0f);
        regions->Add(box);
        regions->ArrayFromList(0);
        g_pRegionManager = regions.get();
        const FVEC3 facing(0.0f, 90.0f, 0.0f);
        ASSERT_EQ(waypoints->AddWaypoint(FVEC3(50.0f, 0.0f, 0.0f), &facing), NEAR_WAYPOINT);
        ASSERT_EQ(waypoints->AddWaypoint(FVEC3(0.0f, 0.0f, 3000.0f), &facing), FAR_WAYPOINT);
        savedPlayers = g_pPlayerManager;
        players = TrackedNew<CPlayerManager>("UnitScriptWorld", MEMCAT_DEFAULT);
        g_pPlayerManager = players.get();
        savedLocal = currentLocalPlayer;
        currentLocalPlayer = 0;
        soldier = Soldier(1, 1001);
        ASSERT_NE(soldier, nullptr);
        door = MakePackDoor("Door_Wood", 1002);
        ASSERT_NE(door, nullptr);
        log = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        log.reset();
        for (auto& vehicle : vehicles)
            vehicle->Leave();
        for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
            players->m_Players[i].m_pControlledUnit = nullptr;
        currentLocalPlayer = savedLocal;
        g_pPlayerManager = savedPlayers;
        g_pRegionManager = savedRegions;
        CoreShutdownTrigLookupTable();
        GruntWorld::TearDown();
        vehicles.clear();
    }
    // A rifleman of the side with the id, standing at the origin.
    CHLOGrunt* Soldier(uint8_t side, HLOID id)
    {
        CHLOGrunt* made = Place("SAS_Rifleman", side, 3);
        if (!made)
            return nullptr;
        made->id = id;
        pack.manager->BuildIDLookupArray();
        return made;
    }
    ScriptVehicle* Vehicle(uint8_t side, HLOID id)
    {
        vehicles.push_back(std::make_unique<ScriptVehicle>(PROPULSION_WHEELS, side, id));
        vehicles.back()->Join();
        pack.manager->BuildIDLookupArray();
        return vehicles.back().get();
    }
    CHLOItem* Rifle(HLOID id)
    {
        CHLOItem* made = MakeLyingPackItem("M16", STAT_WEAPON, 30, id);
        if (made && !made->instance)
        {
            bodies.push_back(TrackedNew<CEnvInstance>("UnitScriptWorld", MEMCAT_DEFAULT));
            made->instance = bodies.back().get();
            made->instance->SetPosition(FVEC3(0, 0, 0), 0);
        }
        pack.manager->BuildIDLookupArray();
        return made;
    }
    static void MoveTo(CHLO* object, const FVEC3& point) { object->instance->SetPosition(point, 0); }
    // The player controls the unit.
    void Control(int32_t index, CHLO* unit)
    {
        while (players->m_PlayerCount <= index)
            players->AddPlayer();
        players->m_Players[index].m_pControlledUnit = unit;
    }
    // The warnings logged since the last call, emptied.
    std::string Warnings()
    {
        std::string warnings = log->Complaints();
        log->Clear();
        return warnings;
    }

    const ScriptFunctionTable& t = g_ScriptFunctionTable;
    TrackedPtr<CRegionManager> regions;
    CRegionManager* savedRegions = nullptr;
    TrackedPtr<CPlayerManager> players;
    CPlayerManager* savedPlayers = nullptr;
    int32_t savedLocal = 0;
    std::vector<std::unique_ptr<ScriptVehicle>> vehicles;
    CHLOGrunt* soldier = nullptr;
    CHLODoor* door = nullptr;
    std::unique_ptr<LogCapture> log;
};
} // namespace

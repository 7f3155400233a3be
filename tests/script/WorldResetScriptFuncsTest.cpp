// The script functions that look over and reset the world round a scripted
// sequence, called through the script function table as a level script
// calls them, and the region particles they schedule on the ring.

#include "script/UnitScriptWorld.h"

#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "game/Game.h"
#include "game/RegionParticles.h"
#include "game/TimedCallbackIds.h"
#include "movie/TimedCallbackRing.h"
#include "script/ScriptWorld.h"
#include "units/HLOUnit.h"
#include "units/objects/TimedEventList.h"
#include "units/weapons/HLOWeapon.h"
#include "world/WorldGlobals.h"

#include <string>
#include <vector>

namespace
{
class WorldResetSlots : public UnitScriptWorld
{
protected:
    void SetUp() override
    {
        UnitScriptWorld::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(ring.Allocate(&buffer), 1);
        SetTimedCallbackIds(&ring);
        savedRing = g_pTimedCallbackRing;
        g_pTimedCallbackRing = &ring;
    }
    void TearDown() override
    {
        g_pTimedCallbackRing = savedRing;
        UnitScriptWorld::TearDown();
    }

    CLinearBuffer buffer{65536, "world reset slots test"};
    CTimedCallbackRing ring{200};
    CTimedCallbackRing* savedRing = nullptr;
};
} // namespace

// The particles are spread over the time: one record a particle's interval,
// several when more than one particle falls in a frame; nothing for a short
// time, no particles (no interval to spread them by) or an unknown region.
TEST_F(WorldResetSlots, RegionParticlesSpreadTheirCountOverTheDuration)
{
    const struct
    {
        const char* name;
        int32_t region;
        uint32_t duration;
        int32_t count;
        int32_t records;
        const char* warning;
    } cases[] = {
        {"a short time", BOX_REGION, 199, 10, 0, nullptr},
        {"no particles", BOX_REGION, 1000, 0, 0, "no particles asked for"},
        {"fewer than a particle a frame", BOX_REGION, 1000, 10, 1, nullptr},
        {"ten particles a frame", SPHERE_REGION, 1000, 300, 10, nullptr},
        {"a flood", BOX_REGION, 200, 100000, 30, "are used"},
        {"no such region", 7, 1000, 10, 0, "no region 7"},
    };
    for (const auto& c : cases)
    {
        ring.Clear();
        EXPECT_EQ(ScheduleRegionParticles(c.region, c.duration, c.count, 3, 1, 0), c.records) << c.name;
        EXPECT_EQ(ring.CountPending(), c.records) << c.name;
        const std::string warnings = Warnings();
        if (c.warning)
        {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.name;
        }
    }
    // The slot passes its region, time, count and kind straight on.
    ring.Clear();
    t.RegionParticles(BOX_REGION, 1000, 10, 3);
    EXPECT_EQ(ring.CountPending(), 1);
    t.RegionParticles(BOX_REGION, -5, 10, 3);
    EXPECT_EQ(ring.CountPending(), 1);
}

// The view steps over the living units in play, wrapping past the top id;
// with one such unit it stays on it.
TEST_F(WorldResetSlots, UpdateNextUnitStepsOverLivingUnitsInPlay)
{
    // Ids the manager's look-up array holds.
    soldier->id = 11;
    door->id = 12;
    CHLOGrunt* away = Soldier(1, 13);
    CHLOGrunt* dead = Soldier(2, 14);
    ASSERT_NE(dead, nullptr);
    away->SetActive(0);
    dead->health = 0.0f;
    dead->SetActive(0);
    for (int32_t step = 0; step < 3; ++step)
    {
        t.UpdateNextUnit();
        EXPECT_EQ(ScriptNextUnitCursor(), uint32_t(soldier->id)) << step;
    }
    CHLOGrunt* second = Soldier(2, 15);
    ASSERT_NE(second, nullptr);
    t.UpdateNextUnit();
    EXPECT_EQ(ScriptNextUnitCursor(), uint32_t(second->id));
    t.UpdateNextUnit();
    EXPECT_EQ(ScriptNextUnitCursor(), uint32_t(soldier->id));
    // A cursor left beyond the top id (a level with more objects came
    // before) ends its walk in this level even when no unit is eligible.
    second->id = 900;
    pack.manager->BuildIDLookupArray();
    t.UpdateNextUnit();
    EXPECT_EQ(ScriptNextUnitCursor(), 900u);
    second->id = 15;
    pack.manager->BuildIDLookupArray();
    soldier->SetActive(0);
    second->SetActive(0);
    t.UpdateNextUnit();
    EXPECT_EQ(ScriptNextUnitCursor(), 15u);
    soldier->SetActive(1);
    // The listing reads the soldiers in play and the reserved slots.
    EXPECT_GT(t.PrintReservedSlots(), int32_t(std::string("Reserved slots: 0").size()));
}

// Vehicles in the region leave play; those outside and soldiers stay.
TEST_F(WorldResetSlots, ApplyToUnitsInRegionTakesOutTheVehiclesInIt)
{
    ScriptVehicle* inside = Vehicle(1, 1200);
    ScriptVehicle* alsoInside = Vehicle(1, 1201);
    ScriptVehicle* outside = Vehicle(1, 1202);
    MoveTo(inside, FVEC3(1000.0f, 0.0f, 0.0f));
    MoveTo(alsoInside, FVEC3(1050.0f, 0.0f, 50.0f));
    MoveTo(outside, FVEC3(0.0f, 0.0f, 0.0f));
    MoveTo(soldier, FVEC3(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(t.ApplyToUnitsInRegion(BOX_REGION), 0);
    EXPECT_EQ(inside->IsActive(), 0);
    EXPECT_EQ(alsoInside->IsActive(), 0);
    EXPECT_EQ(outside->IsActive(), 1);
    EXPECT_EQ(soldier->IsActive(), 1);
    EXPECT_EQ(t.ApplyToUnitsInRegion(9), 0);
    EXPECT_NE(Warnings().find("no region 9"), std::string::npos);
}

// Every soldier on foot, in play or not, goes back to no behaviour with his
// trigger released.
TEST_F(WorldResetSlots, ResetAllSoldiersClearsBehaviourAndTriggers)
{
    CHLOGrunt* away = Soldier(2, 1003);
    ASSERT_NE(away, nullptr);
    away->SetActive(0);
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    soldier->heldItem = rifle;
    auto* weapon = static_cast<CHLOWeapon*>(rifle);
    weapon->triggerPressed = 1;
    for (CHLOGrunt* each : {soldier, away})
    {
        each->behaviour = BEHAVIOUR_FOLLOW_ROUTE;
        each->moveState = MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION;
        each->unitFlags |= 0x400;
    }
    t.ResetAllSoldiers();
    for (CHLOGrunt* each : {soldier, away})
    {
        EXPECT_EQ(each->behaviour, 0);
        EXPECT_EQ(each->moveState, 0);
        EXPECT_EQ(each->unitFlags & 0x400u, 0u);
    }
    EXPECT_EQ(weapon->triggerPressed, 0);
    soldier->heldItem = nullptr;
}

TEST_F(WorldResetSlots, TimedEventFoundByItsSlot)
{
    static CTimedEventList list(10);
    const auto saved = g_GameSaveCalls.timedEvents;
    g_GameSaveCalls.timedEvents = nullptr;
    EXPECT_EQ(t.FindActiveTimedEvent(), 0);
    g_GameSaveCalls.timedEvents = [] { return &list; };
    EXPECT_EQ(t.FindActiveTimedEvent(), 0);
    list.slots[3].inUse = 1;
    EXPECT_EQ(t.FindActiveTimedEvent(), (int64_t(1) << 32) | 3);
    list.slots[3].inUse = 0;
    g_GameSaveCalls.timedEvents = saved;
}

TEST_F(WorldResetSlots, SettingsAndRefusals)
{
    const float savedFactor = g_LevelSightFactor;
    t.SetGlobalValue(0.5f);
    EXPECT_EQ(g_LevelSightFactor, 0.5f);
    g_LevelSightFactor = savedFactor;
    t.SetDustColour(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(DustColour[1], 0.5f);
    EXPECT_EQ(DustColour[3], 1.0f);

    EXPECT_EQ(t.GetObjectValue(nullptr), 0.0f);
    t.DamageInstance(nullptr, 50.0f);
    EXPECT_EQ(t.SpawnSurfaceEffectAtWaypoint(NEAR_WAYPOINT, 4), 0);
    EXPECT_EQ(t.SpawnSurfaceEffectAtWaypoint(99, 4), 0);
    EXPECT_EQ(t.UnitAddLight(soldier->id, 3), -1);
    EXPECT_EQ(t.UnitAddLight(MISSING_ID, 3), -1);
    t.FeatureSetTarget(soldier->id, nullptr, 1);
    const std::string warnings = Warnings();
    EXPECT_NE(warnings.find("no surface 4"), std::string::npos);
    EXPECT_NE(warnings.find("no waypoint 99"), std::string::npos);
    EXPECT_NE(warnings.find("no light 3"), std::string::npos);
    EXPECT_NE(warnings.find("is a soldier, not a feature"), std::string::npos);
}

// Only a destructible below full health is reset: one at 1.0 is left as it
// is, one at 0.5 and a destroyed one get their stat's health back.
TEST_F(WorldResetSlots, ResetDestroyedObjectsTakesOnlyDamagedOnes)
{
    const float kept[] = {1.0f, 0.5f, 0.0f};
    std::vector<CHLODestructible*> made;
    for (float health : kept)
    {
        HLOPlacement placement = PackPlacement("Crate_Stack", STAT_BUILDING, HLOTYPE_DESTRUCTIBLE);
        CHLO* object = CreateHLO_callback(&placement);
        ASSERT_TRUE(object && object->type == uint32_t(HLOTYPE_DESTRUCTIBLE));
        auto* destructible = static_cast<CHLODestructible*>(object);
        ASSERT_GT(destructible->damageStats.health, 1.0f);
        destructible->health = health;
        made.push_back(destructible);
    }
    t.ResetDestroyedObjects();
    EXPECT_EQ(made[0]->health, 1.0f);
    EXPECT_EQ(made[1]->health, made[1]->damageStats.health);
    EXPECT_EQ(made[2]->health, made[2]->damageStats.health);
}

// Slot 77 kills a feature or a building whatever its armour: a kill of its
// health and one more, taken through the armour, left an armoured one
// standing.
TEST_F(WorldResetSlots, UnitKillDestroysArmouredFeaturesAndBuildings)
{
    const struct
    {
        const char* stat;
        int32_t statType;
        int32_t objectType;
        float armour;
    } cases[] = {
        {"Crate_Stack", STAT_BUILDING, HLOTYPE_DESTRUCTIBLE, 0.0f},
        {"Crate_Stack", STAT_BUILDING, HLOTYPE_DESTRUCTIBLE, 10.0f},
        {"Crate", STAT_FEATURE, HLOTYPE_FEATURE, 10.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.stat) + " armour " + std::to_string(c.armour));
        HLOPlacement placement = PackPlacement(c.stat, c.statType, c.objectType);
        CHLO* object = CreateHLO_callback(&placement);
        ASSERT_TRUE(object && object->type == uint32_t(c.objectType));
        if (c.objectType == HLOTYPE_DESTRUCTIBLE)
        {
            auto* building = static_cast<CHLODestructible*>(object);
            building->damageStats.armour = c.armour;
            building->damageStats.armourApplies = 1;
        }
        else
        {
            auto* feature = static_cast<CHLOFeature*>(object);
            feature->damageStats.armour = c.armour;
            feature->damageStats.armourApplies = 1;
        }
        ASSERT_EQ(t.UnitIsDead(object->id), 0);
        t.UnitKill(object->id, -1);
        EXPECT_EQ(t.UnitIsDead(object->id), 1);
        EXPECT_LE(t.UnitGetHealth(object->id), 0.0f);
    }
}

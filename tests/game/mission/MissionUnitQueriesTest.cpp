// The mission's objectives over real soldiers: the health, death and region
// answers the game installs for the units decide the soldier and region
// conditions of a mission script information text.

#include "game/mission/MissionUnitQueries.h"

#include "game/GameCalls.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "support/files/MissionScriptText.h"
#include "support/world/SquadWorld.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

namespace
{
// Region 0: a sphere of radius 100 at the origin; region 1: a box 200 wide
// and deep around (1000, 0, 0).
class MissionQueriesTest : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        // Both tables are copied before InstallMissionUnitQueries writes its answers, or TearDown
        // would put the installed ones back.
        savedWorld = g_MissionWorldCalls;
        savedCalls = g_GameCalls;
        // With no script bound the mission settles its objectives itself, and a screen change it
        // asks for goes nowhere.
        g_GameCalls.levelScriptBound = [] { return 0; };
        g_GameCalls.goToScreen = [](int32_t) {};
        InstallMissionUnitQueries();
        savedMission = g_pMission;
        g_pMission = &mission;
        savedRegions = g_pRegionManager;
        regions = TrackedNew<CRegionManager>("MissionQueriesTest", MEMCAT_DEFAULT);
        _REGION sphere{};
        sphere.kind = REGION_SPHERE;
        sphere.radius = 100.0f;
        regions->Add(sphere);
        _REGION box{};
        box.kind = REGION_BOX;
        box.box.centre = FVEC3(1000.0f, 0.0f, 0.0f);
        // Half sizes: along x the box runs from 900 to 1100. The unit axes below leave it
        // unrotated.
        box.box.halfExtents = FVEC3(100.0f, 100.0f, 100.0f);
        box.box.axisX = FVEC3(1.0f, 0.0f, 0.0f);
        box.box.axisY = FVEC3(0.0f, 1.0f, 0.0f);
        box.box.axisZ = FVEC3(0.0f, 0.0f, 1.0f);
        regions->Add(box);
        // Has to follow the last Add. Regions are then numbered in the order they were added, the
        // sphere 0 and the box 1.
        regions->ArrayFromList(0);
        g_pRegionManager = regions.get();
    }
    void TearDown() override
    {
        g_pLevelInformation->ReleaseLevelInformation();
        // The region manager and the mission are members that die with the fixture, so the globals
        // stop pointing at them here.
        g_pRegionManager = savedRegions;
        g_pMission = savedMission;
        g_GameCalls = savedCalls;
        g_MissionWorldCalls = savedWorld;
        SquadWorld::TearDown();
    }
    void Load(const std::vector<Description>& descriptions)
    {
        ASSERT_EQ(g_pLevelInformation->ReadMissionScriptInfo(SiFile(descriptions).c_str(), "test.si"), 1);
    }
    int32_t Status(int32_t i) { return g_pLevelInformation->GetObjective(i)->status; }

    CMission mission;
    CMission* savedMission = nullptr;
    TrackedPtr<CRegionManager> regions;
    CRegionManager* savedRegions = nullptr;
    MissionWorldCalls savedWorld{};
    GameUpwardCalls savedCalls{};
};
} // namespace

TEST_F(MissionQueriesTest, MissionQueriesARegionMeetsASoldiersContactSphereNotJustHisFeet)
{
    CHLOGrunt* soldier = Soldier("SAS_Rifleman", 0, 1);
    struct Case
    {
        // Where his feet stand; the sphere that is tested has its middle 55 higher.
        FVEC3 at;
        int32_t region;
        int32_t expected;
    };
    // His sphere (radius 35, 55 up) reaches a sphere region 134 away at his
    // middle height, not 136; a box region counts the radius on every axis.
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, 0, 1},       {{134.0f, -55.0f, 0.0f}, 0, 1}, {{136.0f, -55.0f, 0.0f}, 0, 0},
        {{1134.0f, 0.0f, 0.0f}, 1, 1},    {{1136.0f, 0.0f, 0.0f}, 1, 0},  {{1000.0f, -191.0f, 0.0f}, 1, 0},
        {{1000.0f, -180.0f, 0.0f}, 1, 1}, {{0.0f, 0.0f, 0.0f}, 7, 0},
    };
    for (const Case& c : cases)
    {
        soldier->instance->SetPosition(c.at, 0);
        // At y -55 the sphere's middle is at height 0, and it reaches region 0 up to 100 + 35 =
        // 135: 134 meets it, 136 does not. The box ends at 1100 + 35 = 1135 along x. Below, its
        // limit for the middle is -135: feet at -180 put the middle at -125, inside, and feet at
        // -191 put it at -136, outside. Region 7 does not exist and answers 0.
        EXPECT_EQ(g_MissionWorldCalls.isInRegion(soldier, c.region), c.expected)
            << c.at.x << "," << c.at.y << " region " << c.region;
    }
}

TEST_F(MissionQueriesTest, MissionQueriesSoldierHealthAndDeathsDecideTheSoldierConditions)
{
    // He starts at the origin, outside the box around x 1000 in which the other two stand. That
    // splits the any and all conditions on the first check.
    CHLOGrunt* first = Soldier("SAS_Rifleman", 0, 1, 0.0f, 0.0f);
    CHLOGrunt* second = Soldier("SAS_Sniper", 0, 2, 1000.0f, 0.0f);
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, 3, 1000.0f, 0.0f);
    Load({Description{.condition = "ANY_ALIVE_PLAYER_HLO_IN_REGION", .regions = {1}},
          Description{.condition = "ALL_ALIVE_PLAYER_HLOS_IN_REGION", .regions = {1}},
          Description{.condition = "ALL_HLOS_DESTROYED", .ids = {3}},
          Description{.condition = "ONE_PLAYER_GRUNT_DEAD_OR_ALL_UNCONSCIOUS"}});
    // The two region conditions are decided by this call and the other two by CheckObjectives, so
    // both are needed.
    mission.CheckAreaObjectives();
    mission.CheckObjectives();
    EXPECT_EQ(Status(0), 2) << "the second soldier stands in the box";
    EXPECT_EQ(Status(1), 1) << "the first does not";
    EXPECT_EQ(Status(2), 1) << "the enemy lives";
    EXPECT_EQ(Status(3), 1) << "both soldiers live";

    enemy->health = 0.0f;
    first->health = 0.0f;
    // The time of death is set along with the health because the wait before a squad soldier
    // counts as dead is measured from it.
    first->deathTime = clock.m_Time;
    mission.CheckAreaObjectives();
    mission.CheckObjectives();
    EXPECT_EQ(Status(1), 2) << "the one who lives stands in the box: the fallen holds nobody back";
    EXPECT_EQ(Status(2), 2) << "the enemy is destroyed";
    EXPECT_EQ(Status(3), 1) << "a soldier just down is not yet dead, and the other lives";

    // One past 180000, which is three minutes in milliseconds. No health changes here: the clock
    // alone completes the last condition.
    clock.m_Time += 180001;
    mission.CheckObjectives();
    EXPECT_EQ(Status(3), 2) << "down for three minutes he counts as dead";
    EXPECT_EQ(MissionSoldierReallyDead(second), 0);
}

TEST_F(MissionQueriesTest, MissionQueriesHealthOfEachKindAndDeadOtherSides)
{
    CHLOGrunt* enemy = Soldier("Enemy_Soldier", 1, 3);
    EXPECT_EQ(MissionObjectHealth(enemy), enemy->health);
    // No object reads as full health, so a missing one is not taken for destroyed. The death query
    // agrees and answers 0 for it.
    EXPECT_EQ(MissionObjectHealth(nullptr), 1.0f);
    enemy->health = 0.0f;
    // No time has passed since this death, which for a squad soldier would still mean not yet
    // dead. The wait does not apply to side 1.
    enemy->deathTime = clock.m_Time;
    EXPECT_EQ(MissionSoldierReallyDead(enemy), 1) << "a soldier of another side is dead at once";
    EXPECT_EQ(MissionSoldierReallyDead(nullptr), 0);
}

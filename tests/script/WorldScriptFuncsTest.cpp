// The script functions that act on the world as a whole, called through the
// script function table as a level script calls them, and the damage zones'
// pass of the level frame: soldiers hurt in zones (overlapping zones, a
// soldier gibbed while the pass walks his side), the world buffer of the
// soldiers' places, the sky records a sequence applies and the master
// volume's fades.

#include "Tessaro3/Core/GameClock.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"
#include "script/ScriptFunctionTable.h"
#include "script/ScriptWorld.h"
#include "sound/SoundManager.h"
#include "units/GruntTestWorld.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/RegionManager.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class WorldSlots : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        savedRegions = g_pRegionManager;
        g_pRegionManager = &regions;
        // Region 0 round the origin, region 1 overlapping it, region 2 far away.
        std::string text = "3 R Yard 1 0 0 0 100 R Pit 1 50 0 0 100 R Far 1 5000 0 0 10 END";
        char* cursor = text.data();
        ASSERT_EQ(regions.Read(&cursor), 1);
        savedInfo = g_pLevelInformation;
        g_pLevelInformation = &info;
        savedMission = g_pMission;
        g_pMission = &mission;
        player = Place("SAS_Rifleman", 0, 3);
        guard = Place("SAS_Rifleman", 1, 3);
        ASSERT_TRUE(player && guard);
        player->SetActive(1);
        guard->SetActive(1);
        player->player = &localPlayer;
        // The local side's soldiers take no friendly damage unless told.
        player->SetDamageImmune(0);
        clock.m_FrameDelta = 0.5f;
    }
    void TearDown() override
    {
        player->player = nullptr;
        info.ReleaseLevelInformation();
        g_pMission = savedMission;
        g_pLevelInformation = savedInfo;
        g_pRegionManager = savedRegions;
        ReleaseWorldBuffer();
        GruntWorld::TearDown();
    }
    // Damage zones given as "active affectsAI rate region" lines.
    void Zones(const std::string& lines, int32_t count)
    {
        const std::string text = "MISSION_SCRIPT_INFO\nVERSION 4\nAREAS 0\nEND_AREAS\nSPAWNPOINTS 0 0\n"
                                 "DAMAGE ZONES " +
                                 std::to_string(count) + "\n" + lines + "\nOBJECTIVE DESCRIPTIONS 0\nEND\n";
        ASSERT_EQ(info.ReadMissionScriptInfo(text.c_str(), "zones.si"), 1);
        ASSERT_EQ(info.GetDamageZoneCount(), uint32_t(count));
    }

    CRegionManager regions;
    CRegionManager* savedRegions = nullptr;
    CLevelInformation info;
    CLevelInformation* savedInfo = nullptr;
    CMission mission;
    CMission* savedMission = nullptr;
    CLocalPlayer localPlayer;
    CHLOGrunt *player = nullptr, *guard = nullptr;
    const ScriptFunctionTable& table = g_ScriptFunctionTable;
};
} // namespace

TEST_F(WorldSlots, DamageZonesHurtEachSoldierOnceAFrameByWhatTheyAffect)
{
    struct Case
    {
        const char* name;
        std::string zones;
        int32_t count;
        float playerLoss;
        bool guardKilled;
    };
    const Case cases[] = {
        // Rate 10 a second for half a second: 5 off the player, once although
        // he stands in both zones.
        {"overlapping", "A 1 0 10 0 X\nB 1 0 10 1 X", 2, 5.0f, false},
        {"off (2 is not on)", "A 2 1 10 0 X", 1, 0.0f, false},
        {"elsewhere", "A 1 1 10 2 X", 1, 0.0f, false},
        {"kills the AI too", "A 1 1 10 0 X", 1, 5.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Zones(c.zones, c.count);
        player->health = 100.0f;
        guard->health = 100.0f;
        ApplyDamageZones();
        EXPECT_FLOAT_EQ(player->health, 100.0f - c.playerLoss);
        EXPECT_EQ(guard->health <= 0.0f, c.guardKilled);
    }
}

TEST_F(WorldSlots, AKillingZoneKillsThePlayerAtOnceAndSlotsSwitchIt)
{
    Zones("A 1 0 -1 0 X", 1);
    table.SetDamageZoneActive(0, 0);
    ApplyDamageZones();
    EXPECT_GT(player->health, 0.0f);
    table.SetDamageZoneActive(7, 1); // no such zone: nothing changes
    table.SetDamageZoneActive(-1, 1);
    EXPECT_EQ(info.GetDamageZone(0u)->active, 0);
    table.SetDamageZoneActive(0, 1);
    ApplyDamageZones();
    EXPECT_EQ(player->IsReallyDead(), 1);
    EXPECT_GT(guard->health, 0.0f) << "the zone does not affect the AI";
}

// Soldiers gibbed by a zone leave their side's list while the pass walks it:
// every soldier behind them is still reached.
TEST_F(WorldSlots, AGibbedSoldierDoesNotStopThePassOverHisSide)
{
    CHLOGrunt* second = Place("SAS_Sniper", 1, 3);
    CHLOGrunt* third = Place("SAS_Sniper", 1, 3);
    ASSERT_TRUE(second && third);
    second->SetActive(1);
    third->SetActive(1);
    Zones("A 1 1 10 0 X", 1);
    ApplyDamageZones();
    EXPECT_LE(guard->health, 0.0f);
    EXPECT_LE(second->health, 0.0f);
    EXPECT_LE(third->health, 0.0f);
}

TEST_F(WorldSlots, TheWorldBufferPutsSoldiersBackWhereTheyStood)
{
    EXPECT_EQ(table.RestoreWorldBuffer(), 0) << "nothing saved yet";
    player->instance->SetPosition(FVEC3(10.0f, 0.0f, 20.0f), 0);
    table.SaveWorldBuffer();
    const int32_t saved = WorldBufferCount();
    EXPECT_GE(saved, 2);
    player->instance->SetPosition(FVEC3(500.0f, 0.0f, 500.0f), 0);
    guard->SetActive(0);
    // A second save frees the first and keeps the places of now.
    table.SaveWorldBuffer();
    player->instance->SetPosition(FVEC3(-1.0f, 0.0f, -1.0f), 0);
    guard->SetActive(1);
    EXPECT_EQ(table.RestoreWorldBuffer(), saved);
    FVEC3 at;
    player->instance->GetPosition(at);
    EXPECT_EQ(at, FVEC3(500.0f, 0.0f, 500.0f));
    EXPECT_FALSE(guard->IsActive());
}

TEST_F(WorldSlots, SkyRecordsAreHandedOutOnlyWhileMadeAndASecondBackupStartsAgain)
{
    table.BackupSkyProperties(1);
    ScriptSkyRecord* first = nullptr;
    ScriptSkyRecord* second = reinterpret_cast<ScriptSkyRecord*>(&first);
    table.LoadSkyInit(&first, "NoSuchSky.txt");
    EXPECT_NE(first, nullptr);
    table.LoadSkyInit(&second, "NoSuchSky.txt");
    EXPECT_EQ(second, nullptr) << "only one record was made";
    // A second backup frees the first one's records and hands out from its
    // own first record again.
    table.BackupSkyProperties(1);
    EXPECT_EQ(SkyRecordsMade(), 1);
    table.LoadSkyInit(&second, "NoSuchSky.txt");
    EXPECT_NE(second, nullptr);
    ResetSkyRecords();
    EXPECT_EQ(SkyRecordsMade(), 0);
}

TEST_F(WorldSlots, MasterVolumeFadesReachTheirEndsAndAFadeOfNoTimeIsAtOnce)
{
    CSoundManager sound;
    CSoundManager* saved = g_pSoundManager;
    g_pSoundManager = &sound;
    sound.masterFade = 1.0f;
    table.FadeOutMasterVolume(4);
    EXPECT_FLOAT_EQ(sound.masterFadeRate, -0.25f);
    table.FadeInMasterVolume(0);
    EXPECT_FLOAT_EQ(sound.masterFade, 1.0f);
    EXPECT_FLOAT_EQ(sound.masterFadeRate, 0.0f);
    table.FadeOutMasterVolume(0);
    EXPECT_FLOAT_EQ(sound.masterFade, 0.0f);
    table.SetMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(sound.masterFade, 0.5f);
    g_pSoundManager = saved;
}

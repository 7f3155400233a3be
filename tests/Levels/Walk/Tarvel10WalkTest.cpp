// Mission 10, the campaign's last, played through the real game on its level
// by the walker (support/levels/LevelWalker.h): the squad leaves its landing
// place, destroys the first armour, marks the second for the air strike (its
// own helicopter comes, calls it and hits), burns the fuel depot; the helicopter that takes the squad out is
// called, the last wave comes down the valley as the squad reaches the field, and once the field is clear and
// the helicopter has landed the squad gathered round it ends the mission with its success screen. A man
// fallen on the way does not hold the end. A game saved half-way plays on to the same end once loaded. The
// helicopter lost, or the whole squad, fails the mission.

#include "support/levels/LevelWalker.h"

#include "app/GameSystem.h"
#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "game/mission/MissionSequence.h"
#include "records/StatRecords.h"
#include "script/LevelScriptInterface.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
using level_walk::Active;
using level_walk::DoorOpening;
using level_walk::Object;
using level_walk::StatusOf;
constexpr HLOID SQUAD[] = {120, 1, 103, 101};
constexpr HLOID FIRST_ARMOUR[] = {104, 124};
constexpr HLOID SECOND_ARMOUR[] = {105, 121};
constexpr HLOID FIRST_AIRCRAFT = 111;
constexpr HLOID SECOND_AIRCRAFT = 110;
constexpr HLOID EXTRACTION = 127;
constexpr HLOID FUEL_TANK = 114;
constexpr HLOID LAST_TRUCK = 177;
constexpr HLOID LAST_WAVE_DOOR = 180;
constexpr HLOID SHED_GROUP[] = {63, 64};
constexpr uint32_t SHED_POINT = 18;
// A spawn point's state once it is off for good.
constexpr uint32_t SPAWN_STATE_OFF_FOR_GOOD = 3;
constexpr int32_t LANDING_PLACE = 3;
constexpr int32_t FIELD = 36;
constexpr int32_t LANDING_SPOT = 4;
constexpr int32_t OBJ_FIRST_ARMOUR = 1;
constexpr int32_t OBJ_SECOND_ARMOUR = 2;
constexpr int32_t OBJ_DEPOT = 3;
constexpr int32_t OBJ_VALLEY = 4;
constexpr int32_t OBJ_EXTRACTION = 6;
// The script's flag bits the walk follows.
constexpr uint32_t F_FIRST_STRIKE = 0x10;
constexpr uint32_t F_SECOND_STRIKE = 0x20;
constexpr uint32_t F_LAST_WAVE = 0x1000;
constexpr uint32_t F_OBJECTIVE4 = 0x2000;
constexpr uint32_t F_PICKUP_SENT = 0x8000;
constexpr uint32_t F_AT_76 = 0x10000;
constexpr uint32_t F_TRUCK_LOST = 0x40000;
constexpr uint32_t F_FIELD_CLEAR = 0x100000;
constexpr uint32_t F_CALL_MADE = 0x200000;
constexpr uint32_t F_AT_38 = 0x1000000;
constexpr int32_t STRIKE_LINES[3] = {2937, 2648, 1688};
// The result screens' entries and screens.
constexpr int16_t CONTINUE_ENTRY = 3052;
constexpr int16_t ANSWER_NO = 5302;
constexpr int32_t SCREEN_MISSION_STATISTICS = 21;
constexpr int32_t QUESTION_LEAVE_WITH_PROFILE = 38;
constexpr int32_t KEY_ESCAPE_SCREEN = 1;

class Tarvel10Walk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!DemoLevelSession::PackBuilt())
            GTEST_SKIP() << "the demo data pack is not built";
        if (CLevelWalker::LongWalksSkipped())
            GTEST_SKIP() << "the mission's walks run in the release build";
    }
};

bool Dead(HLOID id)
{
    return g_ScriptFunctionTable.UnitGetHealth(id) <= 0.0f;
}

bool Completed(int32_t index)
{
    return StatusOf(index) == OBJECTIVE_STATUS_COMPLETED;
}

// The script's saved words: the flag word and the used strike lines.
struct ScriptWords
{
    uint32_t flags = 0;
    int32_t stop38Due = 0;
    int32_t lineUsed[3] = {};
};

ScriptWords ReadScriptWords()
{
    ScriptWords words;
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 40)
        return words;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    std::memcpy(&words.stop38Due, slot + 20, 4);
    std::memcpy(&words.flags, slot + 24, 4);
    std::memcpy(words.lineUsed, slot + 28, 12);
    return words;
}

bool FlagsSet(uint32_t bits)
{
    return (ReadScriptWords().flags & bits) == bits;
}

// A soldier put on the floor at the point (the walk is not what is tested).
void PutAt(HLOID id, float x, float z)
{
    CHLO* object = Object(id);
    if (object && object->IsUnit() && static_cast<CHLOUnit*>(object)->instance)
        static_cast<CHLOUnit*>(object)->instance->SetPosition(FVEC3(x, 0.0f, z), 1);
}

// The living squad put round the point.
void SquadTo(float x, float z)
{
    const float offsets[4][2] = {{-200, 0}, {-70, -100}, {70, -100}, {200, 0}};
    for (size_t i = 0; i < 4; ++i)
        if (!Dead(SQUAD[i]))
            PutAt(SQUAD[i], x + offsets[i][0], z + offsets[i][1]);
}

// The squad takes no harm on the way: the walk tests the mission's steps,
// not the fights.
void SpareTheSquad()
{
    for (HLOID id : SQUAD)
        if (CHLO* object = Object(id); object && object->IsUnit() && !Dead(id))
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// The enemy's soldiers standing in the region fall.
void ClearRegion(int32_t region)
{
    if (!g_pHLOManager)
        return;
    for (CHLO* object = g_pHLOManager->GetFirstActive(1, HLOTYPE_GRUNT); object;)
    {
        CHLO* next = object->next;
        if (!Dead(object->id) && g_ScriptFunctionTable.UnitIsInRegion(object->id, region))
            g_ScriptFunctionTable.UnitKill(object->id, -1);
        object = next;
    }
}

// The designator's two questions to the level, as the player's view asks
// them once the target has stayed in its sight: may it be marked, and the
// mark itself.
bool Designate(HLOID target)
{
    int32_t query[2] = {target, 1};
    SendLevelEventToScript(EVENT_QUERY_DESIGNATOR, query);
    if (query[1] == 0)
        return false;
    int32_t designate[2] = {0, target};
    SendLevelEventToScript(EVENT_QUERY_DESIGNATE, designate);
    CLevelWalker::Frame();
    return true;
}

bool Speaking(HLOID speaker)
{
    return g_ScriptFunctionTable.UnitIsSpeaking(speaker) == 1;
}

// The leader takes the designator of his kit in hand.
void LeaderTakesTheDesignator()
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(SQUAD[0]) : nullptr;
    ASSERT_NE(object, nullptr);
    auto* leader = static_cast<CHLOGrunt*>(object);
    for (int32_t slot = 0; slot < GRUNT_INVENTORY_SLOTS; ++slot)
        if (CHLOItem* item = leader->inventory[slot]; item && item->StatType() == STAT_LASER_DESIGNATOR)
        {
            g_ScriptFunctionTable.GruntEquipItemByKey(SQUAD[0], item->id);
            return;
        }
    ADD_FAILURE() << "the leader's kit has no designator";
}

// The first strike: the squad's leader (120) carries the laser designator.
// The armour cannot be marked from the landing place; from the road it is,
// and the first helicopter comes in and strikes it.
void FirstStrike()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(LANDING_PLACE));
    EXPECT_FALSE(Designate(FIRST_ARMOUR[0])) << "marked from the landing place";
    SquadTo(-600, 4200);
    LeaderTakesTheDesignator();
    CLevelWalker::Frame();
    ASSERT_TRUE(Designate(FIRST_ARMOUR[0]))
        << "the first armour cannot be marked with the leader's designator";
    EXPECT_TRUE(FlagsSet(F_FIRST_STRIKE));
    EXPECT_TRUE(Active(FIRST_AIRCRAFT));
    EXPECT_TRUE(CLevelWalker::Until([] { return Dead(FIRST_ARMOUR[0]) && Dead(FIRST_ARMOUR[1]); }, 90000))
        << "the first strike hits";
    EXPECT_TRUE(CLevelWalker::Until([] { return Completed(OBJ_FIRST_ARMOUR); }, 5000));
}

// The second strike, called by its own helicopter with a line the first did
// not say.
void SecondStrike()
{
    SquadTo(1200, 11800);
    CLevelWalker::Frame();
    ASSERT_TRUE(Designate(SECOND_ARMOUR[1])) << "the second armour cannot be marked";
    EXPECT_TRUE(FlagsSet(F_SECOND_STRIKE));
    EXPECT_TRUE(Active(SECOND_AIRCRAFT));
    EXPECT_TRUE(CLevelWalker::Until([] { return Speaking(SECOND_AIRCRAFT); }, 2000))
        << "the second helicopter calls its own strike";
    const ScriptWords words = ReadScriptWords();
    EXPECT_EQ(words.lineUsed[0] + words.lineUsed[1] + words.lineUsed[2], 2) << "two strikes, two lines";
    EXPECT_TRUE(CLevelWalker::Until([] { return Dead(SECOND_ARMOUR[0]) && Dead(SECOND_ARMOUR[1]); }, 90000))
        << "the second strike hits";
    EXPECT_TRUE(CLevelWalker::Until([] { return Completed(OBJ_SECOND_ARMOUR); }, 5000));
}

// The depot's tanks go up together.
void BurnTheDepot()
{
    SquadTo(1600, 3000);
    g_ScriptFunctionTable.UnitKill(FUEL_TANK, -1);
    EXPECT_TRUE(CLevelWalker::Until([] { return Completed(OBJ_DEPOT); }, 5000)) << "the depot burns";
    for (HLOID tank : {115, 116, 117})
        EXPECT_TRUE(Dead(tank)) << "tank " << tank;
}

// The valley's work done: the helicopter is called and comes; the squad on
// the field brings the last wave; the pick-up waits for the helicopter to
// stop south of the wall, not for a deadline never set.
void TheValleysWorkDone()
{
    EXPECT_TRUE(CLevelWalker::Until([] { return Completed(OBJ_VALLEY); }, 5000));
    EXPECT_TRUE(FlagsSet(F_OBJECTIVE4));
    EXPECT_TRUE(CLevelWalker::Until([] { return FlagsSet(F_CALL_MADE); }, 35000)) << "the pilot's call";
    EXPECT_FALSE(Active(EXTRACTION));
}

// The enemies still standing fall to the squad, and their bodies are
// handed over, until the level has room for the shed's two men: how many a
// strike helicopter fires on along its way differs from run to run.
// The enemy's soldiers standing fall, all but the shed's group.
void EnemyFalls()
{
    for (CHLO* object = g_pHLOManager->GetFirstActive(1, HLOTYPE_GRUNT); object;)
    {
        CHLO* next = object->next;
        if (!Dead(object->id) && object->id != SHED_GROUP[0] && object->id != SHED_GROUP[1])
            g_ScriptFunctionTable.UnitKill(object->id, -1);
        object = next;
    }
}

void TheSquadClearsTheWay()
{
    const auto active = []
    {
        int32_t count = 0;
        for (int32_t side = 0; side < g_pHLOManager->sideCount; ++side)
            for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object;
                 object = object->next)
                ++count;
        return count;
    };
    EnemyFalls();
    EXPECT_TRUE(CLevelWalker::Until([&active] { return active() <= 16 - 2; }, 30000))
        << active() << " soldiers in play";
}

// The north shed's point spawns without end; with the last truck lost it
// spawns once more and is then off for good, its record's count left as the
// level gave it. A point nearer the squad may bring its men in first and
// take the room the shed's two need (which are still to come differs with
// what the strike helicopters fired on): they fall as they come.
void TheShedsPointSpawnsOnceMore()
{
    const SpawnPoint* point = g_pLevelInformation ? g_pLevelInformation->GetSpawnPoint(SHED_POINT) : nullptr;
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(CLevelWalker::Until(
        []
        {
            if (Active(SHED_GROUP[0]) || Dead(SHED_GROUP[0]))
                return true;
            EnemyFalls();
            return false;
        },
        40000))
        << "the shed's point never spawned; state " << point->state;
    for (HLOID id : SHED_GROUP)
        g_ScriptFunctionTable.UnitKill(id, -1);
    CLevelWalker::Wait(1000);
    EXPECT_TRUE(CLevelWalker::Until([point] { return point->state == SPAWN_STATE_OFF_FOR_GOOD; }, 40000))
        << "the shed's point spawns on; state " << point->state;
    EXPECT_EQ(point->remaining, -1) << "the script wrote the game's spawn record";
}

void TheLastWaveAndTheExtraction()
{
    SquadTo(0, 16800);
    EXPECT_TRUE(CLevelWalker::Until([] { return FlagsSet(F_LAST_WAVE); }, 2000)) << "the last wave";
    EXPECT_TRUE(CLevelWalker::Until([] { return DoorOpening(LAST_WAVE_DOOR); }, 5000));
    EXPECT_TRUE(Active(LAST_TRUCK));
    g_ScriptFunctionTable.UnitKill(LAST_TRUCK, -1);
    EXPECT_TRUE(CLevelWalker::Until([] { return FlagsSet(F_TRUCK_LOST); }, 5000));
    TheSquadClearsTheWay();
    TheShedsPointSpawnsOnceMore();
    // South of the wall, away from where the helicopter lands.
    SquadTo(2500, 14000);
    EXPECT_TRUE(CLevelWalker::Until([] { return Active(EXTRACTION); }, 100000)) << "the helicopter comes";
    EXPECT_NE(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_ACTIVE) << "sent before it stopped";
    EXPECT_FALSE(FlagsSet(F_PICKUP_SENT));
    EXPECT_TRUE(CLevelWalker::Until([] { return FlagsSet(F_AT_38); }, 90000)) << "the helicopter stops";
    EXPECT_TRUE(CLevelWalker::Until([] { return FlagsSet(F_PICKUP_SENT); }, 2000))
        << "sent once stopped, the truck lost and the shed's point low";
    EXPECT_EQ(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_ACTIVE);
    // The field cleared while the helicopter comes down.
    EXPECT_TRUE(CLevelWalker::Until(
        []
        {
            ClearRegion(FIELD);
            return FlagsSet(F_FIELD_CLEAR);
        },
        20000))
        << "the field is never clear";
    // It comes down slowly (at a fifth of its throttle).
    EXPECT_TRUE(CLevelWalker::Until([] { return FlagsSet(F_AT_76); }, 180000)) << "the helicopter lands";
    // Gathered round it, then one steps away before two seconds: no end.
    SquadTo(0, 17300);
    CLevelWalker::Wait(1200);
    CHLO* leaver = nullptr;
    for (HLOID id : SQUAD)
        if (!Dead(id))
            leaver = Object(id);
    ASSERT_NE(leaver, nullptr);
    PutAt(leaver->id, 0, 12000);
    CLevelWalker::Wait(2000);
    EXPECT_NE(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_COMPLETED) << "completed with a man away";
    SquadTo(0, 17300);
    EXPECT_TRUE(CLevelWalker::Until([] { return Completed(OBJ_EXTRACTION); }, 5000))
        << "the squad gathered is not taken out";
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 10000));
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}

// After the last mission the campaign ends: "Continue" on the success
// screen leads to the squad's statistics, leaving them asks whether to keep
// the campaign in the profile, and the sequence goes on to the closing movie
// (and from it to the front end), not to another mission.
void TheCampaignEnds()
{
    ASSERT_TRUE(CLevelWalker::ChooseEntry(CONTINUE_ENTRY)) << "screen " << g_CurrentScreenId;
    for (int32_t frame = 0; frame < 200 && g_CurrentScreenId != SCREEN_MISSION_STATISTICS; ++frame)
    {
        CLevelWalker::Frame();
        CLevelWalker::ScreenFrame();
    }
    ASSERT_EQ(g_CurrentScreenId, SCREEN_MISSION_STATISTICS);
    SettleScreenFades();
    for (int32_t frame = 0; frame < 50; ++frame)
        CLevelWalker::ScreenFrame();
    for (int32_t i = 0; i < 20 && g_CurrentScreenId == SCREEN_MISSION_STATISTICS; ++i)
        CLevelWalker::PressOnScreen(KEY_ESCAPE_SCREEN);
    ASSERT_EQ(g_CurrentScreenId, QUESTION_LEAVE_WITH_PROFILE) << "no question after the last mission";
    const int32_t entry = g_pMissionSequence->GetCurrentIndex();
    ASSERT_TRUE(CLevelWalker::ChooseEntry(ANSWER_NO)) << "screen " << g_CurrentScreenId;
    for (int32_t frame = 0; frame < 50 && g_pMissionSequence->GetCurrentIndex() == entry; ++frame)
        CLevelWalker::ScreenFrame();
    EXPECT_EQ(std::string(g_pMissionSequence->GetEntryName()), "FOU") << "the campaign's closing movie";
    EXPECT_EQ(g_pMissionSequence->GetEntryKind(), 5);
    g_pMissionSequence->Advance();
    EXPECT_EQ(g_pMissionSequence->GetEntryKind(), ENTRY_KIND_FRONT_END) << g_pMissionSequence->GetEntryName();
}

void FirstHalf()
{
    ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
    EXPECT_EQ(CLevelWalker::PlayerUnit()->id, 1) << "the squad's lowest id is the player's soldier";
    // After the level's first frame, which sets the sides (and with them
    // who takes harm).
    CLevelWalker::Wait(2000);
    SpareTheSquad();
    FirstStrike();
    SecondStrike();
}
} // namespace

// The mission to its end, the squad whole or with a man fallen on the way.
TEST_F(Tarvel10Walk, TheStrikesTheDepotAndTheFieldLeadToTheExtraction)
{
    const struct
    {
        const char* tag;
        HLOID fallen; // -1: nobody
    } cases[] = {
        {"walk-t10-whole", -1},
        {"walk-t10-fallen", 103},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel10.dll");
        ASSERT_FALSE(HasFatalFailure());
        // The campaign's last mission, as the campaign reaches it.
        ASSERT_TRUE(g_pMissionSequence->SelectByName("Tarvel10.dll"));
        FirstHalf();
        if (c.fallen >= 0)
        {
            static_cast<CHLOUnit*>(Object(c.fallen))->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
            g_ScriptFunctionTable.UnitKill(c.fallen, -1);
            CLevelWalker::Wait(2000);
            EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        }
        BurnTheDepot();
        TheValleysWorkDone();
        TheLastWaveAndTheExtraction();
        if (c.fallen < 0)
            TheCampaignEnds();
        walker.Stop();
    }
}

// Saved once the valley's work is done and loaded again: the call, the
// helicopter and the end come as they would have.
TEST_F(Tarvel10Walk, AGameSavedHalfWayPlaysOnToTheEndWhenLoaded)
{
    CLevelWalker walker("walk-t10-save");
    walker.Start("Tarvel10.dll");
    ASSERT_FALSE(HasFatalFailure());
    FirstHalf();
    BurnTheDepot();
    EXPECT_TRUE(CLevelWalker::Until([] { return Completed(OBJ_VALLEY); }, 5000));
    CLevelWalker::Wait(2000);
    const ScriptWords before = ReadScriptWords();
    ASSERT_EQ(g_pGame->SaveGame("tarvel10-half", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("tarvel10-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    const ScriptWords after = ReadScriptWords();
    EXPECT_EQ(after.flags, before.flags);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(after.lineUsed[i], before.lineUsed[i]) << "strike line " << STRIKE_LINES[i];
    for (int32_t index : {OBJ_FIRST_ARMOUR, OBJ_SECOND_ARMOUR, OBJ_DEPOT, OBJ_VALLEY})
        EXPECT_TRUE(Completed(index)) << "objective " << index;
    for (HLOID id : {FIRST_ARMOUR[0], SECOND_ARMOUR[0]})
        EXPECT_TRUE(Dead(id)) << "armour " << id << " back after the load";
    CLevelWalker::Wait(200);
    SpareTheSquad();
    EXPECT_TRUE(CLevelWalker::Until([] { return FlagsSet(F_CALL_MADE); }, 35000)) << "the pilot's call";
    TheLastWaveAndTheExtraction();
    walker.Stop();
}

// The helicopter destroyed (the squad unharmed: the loss alone fails, once
// the players have seen it), or the whole squad: the mission is lost and its
// failure screen shows.
TEST_F(Tarvel10Walk, TheHelicoptersOrTheSquadsLossFailsTheMission)
{
    const struct
    {
        const char* tag;
        std::initializer_list<HLOID> killed;
        uint32_t notBefore, within;
    } cases[] = {
        {"walk-t10-helicopter", {EXTRACTION}, 2500, 5000},
        {"walk-t10-squad", {101, 103, 1, 120}, 0, 30000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel10.dll");
        ASSERT_FALSE(HasFatalFailure());
        CLevelWalker::Wait(3000);
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        if (c.notBefore)
            SpareTheSquad();
        for (HLOID id : c.killed)
            g_ScriptFunctionTable.UnitKill(id, -1);
        if (c.notBefore)
        {
            CLevelWalker::Wait(c.notBefore);
            EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING) << "failed before the loss was seen";
        }
        EXPECT_TRUE(CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; },
                                        c.within - c.notBefore));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

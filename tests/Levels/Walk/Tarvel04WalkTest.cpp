// Mission 4 played through the real game on its level by the walker
// (support/levels/LevelWalker.h): an alerted sentry runs to his group's alarm
// switch and raises the alarm (the switches turn on, the loudspeakers sound,
// the screen says so); the player's soldier switches it off again at a
// switch. The squad takes the radio hut and the two gun pits (before either
// wall the player is told a charge brings it down), the vehicle passes the
// road's four checkpoints and, brought whole to the extraction point, wins
// the mission with its success screen. A game saved half-way, with two door
// pairs open and the alarm sounding, keeps their route links and the alarm
// and plays on to the same end once loaded. The vehicle destroyed, or the
// whole squad dead, fails the mission with its failure screen.

#include "support/levels/LevelWalker.h"
#include "support/levels/MissionWalks.h"

#include "app/Loader.h"
#include "app/Shell.h"
#include "game/Game.h"
#include "game/mission/LevelInformation.h"
#include "game/mission/Mission.h"
#include "render/screen/ScreenEffects.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "script/LevelScriptInterface.h"
#include "sound/SoundManager.h"
#include "units/objects/HLODoor.h"
#include "world/SwitchManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace
{
using level_walk::Object;
using level_walk::StatusOf;
constexpr HLOID SQUAD[] = {0, 12, 11, 10};
constexpr HLOID VEHICLE = 105;
// Sentries who run for the alarm: one of the barracks and one of the
// north-west compound, each by his group's first switch, and the west
// compound's 65 along his own path.
constexpr HLOID BARRACKS_RUNNER = 34;
constexpr HLOID SENTRY_65 = 65;
constexpr HLOID NORTH_WEST_RUNNER = 38; // whose alarm sets the north-west gun firing
// The alarm switches' keys, the first (west compound) with its use place.
constexpr uint32_t ALARM_SWITCHES[] = {0xE7AF85F1u, 0xE7AF8547u, 0xE7AF859Cu, 0xE7AF851Cu,
                                       0xE7AF8571u, 0xAF85F1C7u, 0xAF85F171u, 0xAF85F1F1u};
constexpr int32_t WEST_SWITCH_PLACE = 50;
// The levers that stay thrown once worked, their use places and flag bits.
struct Lever
{
    uint32_t key;
    int32_t place;
    uint32_t bit;
};
constexpr Lever LEVERS[] = {
    {0xE7AF85AAu, 58, 0x200000}, {0xE7AF85EAu, 59, 0x400000}, {0xAF85F12Au, 60, 0x800000}};
constexpr int32_t ALARM_SOUNDS[] = {6, 7, 32, 33, 34, 35, 36};
// The places: the guns' pits, the vehicle's checkpoints, the extraction.
constexpr int32_t WEST_GUN_PIT = 41;
constexpr int32_t NORTH_WEST_GUN_PIT = 42;
constexpr int32_t VEHICLE_CHECKPOINTS[] = {27, 28, 30, 32};
constexpr int32_t EXTRACTION = 0;
constexpr int32_t BEFORE_WEST_WALL = 47, BEFORE_EAST_WALL = 46;
constexpr int32_t OBJ_WEST_GUN = 1;
constexpr int32_t OBJ_NORTH_WEST_GUN = 2;
constexpr int32_t OBJ_EXTRACTION = 3;
constexpr int32_t OBJ_RADIO_HUT = 7;
constexpr int32_t OBJ_WEST_REINFORCEMENTS = 8;
constexpr int32_t RADIO_HUT = 43;
// The script's flag word: the alarm, the checkpoints, the door pairs' links.
constexpr uint32_t ALARM_RAISED = 0x100000;
constexpr uint32_t ALARM_LINE_PENDING = 0x4;
constexpr uint32_t CHECKPOINTS_PASSED = 0x40 | 0x80 | 0x100 | 0x200;
constexpr uint32_t PAIR_102 = 0x20000, PAIR_57 = 0x40000, PAIR_159 = 0x80000;

struct DoorPairLinks
{
    HLOID doors[2];
    uint32_t bit;
    int32_t links[2][2];
};
constexpr DoorPairLinks DOOR_PAIRS[] = {{{102, 103}, PAIR_102, {{417, 416}, {414, 415}}},
                                        {{57, 58}, PAIR_57, {{470, 472}, {471, 473}}},
                                        {{159, 158}, PAIR_159, {{479, 481}, {480, 482}}}};

class Tarvel04Walk : public level_walk::PackWalk
{
};

// The script's saved words: the alarm count and the flag word.
struct ScriptWords
{
    int32_t alarms = -1;
    uint32_t flags = 0;
};

ScriptWords ReadScriptWords()
{
    ScriptWords words;
    LevelCallbacks* callbacks = GetLevelCallbacks();
    if (!callbacks || callbacks->LevelStateSize() != 76)
        return words;
    uint8_t slot[LEVEL_SCRIPT_SAVE_SLOT_BYTES] = {};
    callbacks->LevelSaveState(slot);
    std::memcpy(&words.alarms, slot + 56, 4);
    std::memcpy(&words.flags, slot + 60, 4);
    return words;
}

bool Raised()
{
    return (ReadScriptWords().flags & ALARM_RAISED) != 0;
}

int32_t SwitchValue(uint32_t key)
{
    CSwitch* s = g_pSwitchManager ? g_pSwitchManager->FindSwitch(key) : nullptr;
    return s ? s->GetValue() : -1;
}

bool SoundOn(int32_t index)
{
    const SoundEnvironment* environment =
        g_pSoundManager ? g_pSoundManager->GetEnvironment(uint32_t(index)) : nullptr;
    return environment && environment->active != 0;
}

bool Linked(int32_t a, int32_t b)
{
    if (!TheMarkerManager)
        return false;
    for (int32_t slot = 0; slot < MARKER_LINKS; ++slot)
        if (TheMarkerManager->GetLink(uint32_t(a), slot) == uint16_t(b))
            return true;
    return false;
}

// Both links of the pair, both ways.
bool PairLinked(const DoorPairLinks& pair)
{
    for (const auto& link : pair.links)
        if (!Linked(link[0], link[1]) || !Linked(link[1], link[0]))
            return false;
    return true;
}

bool PairUnlinked(const DoorPairLinks& pair)
{
    for (const auto& link : pair.links)
        if (Linked(link[0], link[1]) || Linked(link[1], link[0]))
            return false;
    return true;
}

// The squad and its vehicle take no harm on the way: the walk tests the
// mission's steps, not the fights.
void SpareTheSquad()
{
    for (HLOID id : SQUAD)
        if (CHLO* object = Object(id); object && object->IsUnit())
            static_cast<CHLOUnit*>(object)->unitFlags |= UNIT_DAMAGE_IMMUNE;
    if (CHLO* vehicle = Object(VEHICLE); vehicle && vehicle->IsUnit())
        static_cast<CHLOUnit*>(vehicle)->unitFlags |= UNIT_DAMAGE_IMMUNE;
}

// The vehicle put on the ground in the middle of the region (the drive is
// not what is tested).
bool PutVehicleIn(int32_t region)
{
    CHLO* object = Object(VEHICLE);
    const _REGION* r = g_pRegionManager ? g_pRegionManager->GetRegion(region) : nullptr;
    if (!object || !object->IsUnit() || !static_cast<CHLOUnit*>(object)->instance || !r)
        return false;
    FVEC3 at = r->box.centre;
    at.y = 60.0f;
    static_cast<CHLOUnit*>(object)->instance->SetPosition(at, 1);
    CLevelWalker::Frame();
    return true;
}

// The big text the screen shows, or "".
std::u16string ScreenText()
{
    return g_pScreenEffects && g_pScreenEffects->IsMessageActive()
               ? std::u16string(g_pScreenEffects->GetMessage())
               : std::u16string();
}

std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

void ExpectAlarm(bool on, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_EQ(Raised(), on);
    for (uint32_t key : ALARM_SWITCHES)
        EXPECT_EQ(SwitchValue(key), on ? 1 : 0) << std::hex << "switch 0x" << key;
    for (int32_t index : ALARM_SOUNDS)
        EXPECT_EQ(SoundOn(index), on) << "loudspeaker " << index;
}

// A sentry is alerted while he tracks nobody: he runs to his group's switch
// and the alarm is raised.
void ARunnerRaisesTheAlarm(HLOID runner)
{
    ASSERT_FALSE(Raised()) << "the alarm is quiet at the start";
    const int32_t before = ReadScriptWords().alarms;
    g_ScriptFunctionTable.UnitSetCurrentAlertness(runner, 3);
    ASSERT_TRUE(CLevelWalker::Until(Raised, 60000)) << "no sentry raised the alarm";
    EXPECT_EQ(ReadScriptWords().alarms, before + 1);
    EXPECT_TRUE(ScreenText() == u"The alarm has been raised!")
        << "the screen says \"" << Narrow(ScreenText()) << "\", not that the alarm is raised";
    CLevelWalker::Wait(400);
    ExpectAlarm(true, "raised");
}

// The player's soldier works an alarm switch while the alarm sounds: it is
// switched off.
void ThePlayerSwitchesTheAlarmOff()
{
    ASSERT_TRUE(Raised());
    ASSERT_TRUE(CLevelWalker::GoToRegion(WEST_SWITCH_PLACE));
    CHLOUnit* player = CLevelWalker::PlayerUnit();
    ASSERT_TRUE(g_pSwitchManager->Activate(player->GetPosition(), player->id)) << "the switch is not at hand";
    EXPECT_TRUE(CLevelWalker::Until([] { return !Raised(); }, 10000)) << "the alarm still sounds";
    CLevelWalker::Wait(400);
    ExpectAlarm(false, "switched off");
}

// Before either wall the player is told a charge brings it down, for as
// long as he stands there; away from them nothing is said.
void TheWallsAskForACharge()
{
    for (int32_t region : {BEFORE_WEST_WALL, BEFORE_EAST_WALL})
    {
        ASSERT_TRUE(CLevelWalker::GoToRegion(region));
        CLevelWalker::TakePrompt();
        CLevelWalker::Wait(400);
        EXPECT_TRUE(CLevelWalker::TakePrompt() == u"Place a charge to bring the wall down")
            << "region " << region;
    }
    ASSERT_TRUE(CLevelWalker::GoToRegion(WEST_GUN_PIT));
    CLevelWalker::TakePrompt();
    CLevelWalker::Wait(400);
    EXPECT_TRUE(CLevelWalker::TakePrompt().empty());
}

// The west compound's radio hut taken: before its reinforcements were called
// (the west compound's alarm calls them) their objective is done with it;
// after, it stands.
void TakeTheRadioHut(bool reinforcementsCame)
{
    EXPECT_EQ(StatusOf(OBJ_WEST_REINFORCEMENTS),
              reinforcementsCame ? OBJECTIVE_STATUS_ACTIVE : OBJECTIVE_STATUS_INACTIVE);
    ASSERT_TRUE(CLevelWalker::GoToRegion(RADIO_HUT));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_RADIO_HUT) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    CLevelWalker::Wait(200);
    EXPECT_EQ(StatusOf(OBJ_WEST_REINFORCEMENTS),
              reinforcementsCame ? OBJECTIVE_STATUS_ACTIVE : OBJECTIVE_STATUS_COMPLETED);
}

// The player's soldier throws the lever: it stays thrown.
void ThrowTheLever(const Lever& lever)
{
    ASSERT_EQ(SwitchValue(lever.key), 1) << "the lever starts unthrown";
    ASSERT_TRUE(CLevelWalker::GoToRegion(lever.place));
    CHLOUnit* player = CLevelWalker::PlayerUnit();
    ASSERT_TRUE(g_pSwitchManager->Activate(player->GetPosition(), player->id)) << "the lever is not at hand";
    EXPECT_TRUE(CLevelWalker::Until([&lever] { return !(ReadScriptWords().flags & lever.bit); }, 10000));
    EXPECT_EQ(SwitchValue(lever.key), 0);
}

// The gun pits taken: the way north opens.
void TakeTheGunPits()
{
    ASSERT_TRUE(CLevelWalker::GoToRegion(WEST_GUN_PIT));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_WEST_GUN) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_EQ(StatusOf(OBJ_EXTRACTION), OBJECTIVE_STATUS_INACTIVE);
    ASSERT_TRUE(CLevelWalker::GoToRegion(NORTH_WEST_GUN_PIT));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_NORTH_WEST_GUN) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_EXTRACTION) == OBJECTIVE_STATUS_ACTIVE; }, 5000));
}

// The vehicle through the checkpoints to the extraction point: the mission
// is won.
void BringTheVehicleOut()
{
    for (int32_t region : VEHICLE_CHECKPOINTS)
    {
        ASSERT_TRUE(PutVehicleIn(region));
        CLevelWalker::Wait(400);
    }
    EXPECT_EQ(ReadScriptWords().flags & CHECKPOINTS_PASSED, CHECKPOINTS_PASSED);
    EXPECT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
    ASSERT_TRUE(PutVehicleIn(EXTRACTION));
    EXPECT_TRUE(
        CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_COMPLETED; }, 10000));
    EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_SUCCESS, 30000))
        << "screen " << g_CurrentScreenId;
}

void OpenThePair(const DoorPairLinks& pair)
{
    for (HLOID door : pair.doors)
        g_ScriptFunctionTable.DoorOpenAndHold(door);
    EXPECT_TRUE(CLevelWalker::Until([&pair] { return (ReadScriptWords().flags & pair.bit) != 0; }, 10000))
        << "door " << pair.doors[0] << " reports no open state";
    EXPECT_TRUE(PairLinked(pair)) << "door " << pair.doors[0];
}
} // namespace

void WalkTarvel04ToItsEnd()
{
    CLevelWalker::Wait(2000);
    SpareTheSquad();
    TheWallsAskForACharge();
    TakeTheRadioHut(false);
    TakeTheGunPits();
    BringTheVehicleOut();
}

// The mission to its end: with the alarm never raised, or raised by a
// runner (of the barracks, of the north-west compound, or 65 along his path)
// and switched off by the player.
TEST_F(Tarvel04Walk, TheVehicleBroughtOutWinsTheMission)
{
    const struct
    {
        const char* tag;
        HLOID runner; // -1: the alarm is never raised
        bool westReinforcements;
    } cases[] = {
        {"walk-t04-barracks", BARRACKS_RUNNER, false},
        {"walk-t04-sentry65", SENTRY_65, true},
        {"walk-t04-northwest", NORTH_WEST_RUNNER, false},
        {"walk-t04-quiet", -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel04.dll");
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(CLevelWalker::PlayerUnit(), nullptr);
        EXPECT_EQ(CLevelWalker::PlayerUnit()->id, SQUAD[0]) << "the squad's leader is the player's soldier";
        CLevelWalker::Wait(2000);
        SpareTheSquad();
        ExpectAlarm(false, "at the start");
        if (c.runner >= 0)
        {
            ARunnerRaisesTheAlarm(c.runner);
            ThePlayerSwitchesTheAlarmOff();
        }
        else
            TheWallsAskForACharge();
        TakeTheRadioHut(c.westReinforcements);
        TakeTheGunPits();
        BringTheVehicleOut();
        walker.Stop();
    }
}

// Saved with the north-west hut's and the barracks' doors open, the gate's
// lever thrown and the alarm sounding, and loaded again: their pairs keep
// their route links (the east gate's, never opened, stays closed to routes),
// the lever stays thrown, the alarm sounds on until the player switches it
// off, and the mission plays on to the same end.
TEST_F(Tarvel04Walk, AGameSavedHalfWayKeepsItsOpenDoorsAndPlaysOn)
{
    CLevelWalker walker("walk-t04-save");
    walker.Start("Tarvel04.dll");
    ASSERT_FALSE(HasFatalFailure());
    CLevelWalker::Wait(2000);
    SpareTheSquad();
    EXPECT_TRUE(PairUnlinked(DOOR_PAIRS[0]) && PairUnlinked(DOOR_PAIRS[1]) && PairUnlinked(DOOR_PAIRS[2]))
        << "the doors' pairs start closed to routes";
    OpenThePair(DOOR_PAIRS[1]);
    OpenThePair(DOOR_PAIRS[2]);
    ASSERT_TRUE(CLevelWalker::GoToRegion(WEST_GUN_PIT));
    ASSERT_TRUE(
        CLevelWalker::Until([] { return StatusOf(OBJ_WEST_GUN) == OBJECTIVE_STATUS_COMPLETED; }, 5000));
    ThrowTheLever(LEVERS[0]);
    ARunnerRaisesTheAlarm(BARRACKS_RUNNER);
    const ScriptWords before = ReadScriptWords();
    ASSERT_EQ(g_pGame->SaveGame("tarvel04-half", 0), 1);

    ASSERT_EQ(g_pGame->LoadGame("tarvel04-half"), 1);
    EndCurrentStage();
    SetOption('u', 1);
    EnterLevel();
    ClearOption('u');
    TestFrameClock::GameClockFromNow();
    ASSERT_EQ(AppState, APPSTATE_IN_LEVEL);
    CLevelWalker::Frame();
    const ScriptWords after = ReadScriptWords();
    // The leader's pending alarm line may be said on the first frame after the load.
    EXPECT_EQ(after.flags & ~ALARM_LINE_PENDING, before.flags & ~ALARM_LINE_PENDING);
    EXPECT_EQ(after.alarms, before.alarms);
    EXPECT_TRUE(after.flags & PAIR_57);
    EXPECT_TRUE(after.flags & PAIR_159);
    EXPECT_TRUE(PairLinked(DOOR_PAIRS[1])) << "doors 57 and 58 open after the load";
    EXPECT_TRUE(PairLinked(DOOR_PAIRS[2])) << "doors 159 and 158 open after the load";
    EXPECT_TRUE(PairUnlinked(DOOR_PAIRS[0])) << "doors 102 and 103 were never opened";
    ExpectAlarm(true, "after the load");
    for (const Lever& lever : LEVERS)
        EXPECT_EQ(SwitchValue(lever.key), lever.key == LEVERS[0].key ? 0 : 1)
            << std::hex << "lever 0x" << lever.key << " after the load";
    EXPECT_EQ(StatusOf(OBJ_WEST_GUN), OBJECTIVE_STATUS_COMPLETED);
    SpareTheSquad();
    ThePlayerSwitchesTheAlarmOff();
    TakeTheGunPits();
    BringTheVehicleOut();
    walker.Stop();
}

// The vehicle destroyed (its loss alone ends the mission, the squad
// unharmed), or the whole squad dead: the mission is lost and its failure
// screen shows.
TEST_F(Tarvel04Walk, TheVehiclesOrTheSquadsLossFailsTheMission)
{
    const struct
    {
        const char* tag;
        std::initializer_list<HLOID> killed;
        const char16_t* says; // the screen's text on the loss, or null
    } cases[] = {
        {"walk-t04-vehicle", {VEHICLE}, u"The vehicle is destroyed"},
        {"walk-t04-squad", {10, 11, 12, 0}, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tag);
        CLevelWalker walker(c.tag);
        walker.Start("Tarvel04.dll");
        ASSERT_FALSE(HasFatalFailure());
        CLevelWalker::Wait(2000);
        SpareTheSquad();
        ASSERT_EQ(CLevelWalker::MissionState(), MISSION_RUNNING);
        for (HLOID id : c.killed)
        {
            static_cast<CHLOUnit*>(Object(id))->unitFlags &= ~UNIT_DAMAGE_IMMUNE;
            g_ScriptFunctionTable.UnitKill(id, -1);
        }
        if (c.says)
        {
            CLevelWalker::Frame();
            EXPECT_TRUE(ScreenText() == c.says) << "the screen does not say what was lost";
        }
        EXPECT_TRUE(
            CLevelWalker::Until([] { return CLevelWalker::MissionState() == MISSION_STATE_FAILED; }, 10000));
        EXPECT_TRUE(CLevelWalker::UntilResultScreen(CLevelWalker::SCREEN_FAILED, 30000))
            << "screen " << g_CurrentScreenId;
        walker.Stop();
    }
}

// The script functions of a scripted sequence, called through the script
// function table as a level script calls them: control taken from the
// player and given back, the letter box and fades, the world frozen round
// the sequence's actors and thawed, the screens, the clock and the AI put
// back, and the level script told that the sequence ended.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameCalls.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerManager.h"
#include "render/screen/ScreenEffects.h"
#include "script/CutSceneControl.h"
#include "script/ScriptFuncs.h"
#include "script/ScriptFunctionTable.h"
#include "units/GruntTestWorld.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Plays scripted sequences through the slots of the script function table and checks what they put
// on and what the ending calls take off again. The fixture replaces the engine's global pointers
// and game-call hooks with its own objects, so screen changes, the screen-switch lock and level
// events land in the statics below. The main path takes control from the player, starts the cut
// scene and then ends it by one of several slots. Shutdown has to run while the replacements are
// still installed, and the saved globals go back after it.
struct HeardEnd
{
    int32_t code;
    // The two values the script gave when ending the movie, pointer-sized as in the event's
    // argument block.
    intptr_t first, second;
};
// The hooks are lambdas that capture nothing, so what they hear is kept at file scope and cleared
// by SetUp before each test.
std::vector<int32_t> s_Screens;
std::vector<HeardEnd> s_Events;
// Holds the last value passed, not a count: one unlock brings it to 0 however often it was locked.
int32_t s_Locked = 0;

class CutSceneSlots : public GruntWorld
{
protected:
    void SetUp() override
    {
        GruntWorld::SetUp();
        s_Screens.clear();
        s_Events.clear();
        s_Locked = 0;
        // The whole set of hooks is copied before four of them are replaced, so one assignment in
        // TearDown puts them back.
        savedCalls = g_GameCalls;
        g_GameCalls.goToScreen = [](int32_t screen) { s_Screens.push_back(screen); };
        g_GameCalls.setScreenSwitchLocked = [](int32_t locked) { s_Locked = locked; };
        g_GameCalls.levelScriptBound = [] { return 1; };
        // The block is read as the arguments of a cut-scene end whatever the code is, so the
        // stored values mean something for that event alone. They are copied out, and the block
        // itself is not kept.
        g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
        {
            const auto* block = reinterpret_cast<const EventCutsceneEndedArgs*>(args);
            s_Events.push_back({code, block->first, block->second});
            return 1;
        };
        savedEnvironment = g_pEnvironment;
        g_pEnvironment = &world;
        // Starts with bit 0x1 clear, so a test that finds it set knows the sequence did it.
        world.m_EnvFlags = 0;
        savedEffects = g_pScreenEffects;
        effects.SetClocks(&clock, &real);
        g_pScreenEffects = &effects;
        savedPlayers = g_pPlayerManager;
        g_pPlayerManager = &players;
        InstallCutSceneControl();

        hero = Place("SAS_Rifleman", 0, 3);
        bystander = Place("SAS_Rifleman", 1, 3);
        actor = Place("SAS_Sniper", 1, 3);
        sleeper = Place("SAS_Sniper", 1, 3);
        ASSERT_TRUE(hero && bystander && actor && sleeper);
        hero->SetActive(1);
        bystander->SetActive(1);
        actor->SetActive(1);
        // The one soldier who is inactive from the start. The end of a sequence must tell him from
        // those the freeze put to sleep, and wake just the latter.
        sleeper->SetActive(0);
        // Set on the actor alone: he is expected to stay active through the freeze and to be
        // inactive after the end, the reverse of the bystander.
        actor->instance->m_Flags |= EIFLAG_20000;
        player = players.AddPlayer();
        ASSERT_NE(player, nullptr);
        player->SetControlledUnit(hero);
        clock.m_Running = 1;
    }
    void TearDown() override
    {
        // Runs before the globals go back, because shutdown reaches the screen lock through the
        // hook installed here.
        ScriptFuncsShutdown();
        players.m_PlayerCount = 0;
        g_pPlayerManager = savedPlayers;
        g_pScreenEffects = savedEffects;
        g_pEnvironment = savedEnvironment;
        g_GameCalls = savedCalls;
        g_GruntAIDisabledWord = 0;
        // The letter's low five bits pick the option's entry: 'u' is 0x75, and 0x75 & 0x1F is 21.
        g_Options['u' & 0x1F] = 0;
        GruntWorld::TearDown();
    }

    CEnvironment world{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr};
    CGameClock real;
    CScreenEffects effects{-1};
    CPlayerManager players;
    CLocalPlayer* player = nullptr;
    CHLOGrunt *hero = nullptr, *bystander = nullptr, *actor = nullptr, *sleeper = nullptr;
    GameUpwardCalls savedCalls{};
    CEnvironment* savedEnvironment = nullptr;
    CScreenEffects* savedEffects = nullptr;
    CPlayerManager* savedPlayers = nullptr;
    const ScriptFunctionTable& table = g_ScriptFunctionTable;
};
} // namespace

TEST_F(CutSceneSlots, ASequenceTakesControlFreezesTheWorldAndItsEndGivesEverythingBack)
{
    table.SetPlayerControl(0);
    EXPECT_EQ(player->m_pControlledUnit, nullptr);
    EXPECT_EQ(player->m_Active, 0u);
    // Taken away a second time: the unit of the first time is still kept.
    table.SetPlayerControl(0);
    table.EnableLetterBox();
    EXPECT_EQ(effects.GetBarState(), CScreenEffects::BARS_CLOSING);

    // Stopped by hand, since SetUp left it running; otherwise the check below would pass even if
    // StartCutScene never touched the clock.
    clock.m_Running = 0;
    table.StartCutScene(1);
    EXPECT_EQ(s_Screens, std::vector<int32_t>({42}));
    EXPECT_EQ(s_Locked, 1);
    EXPECT_EQ(world.m_EnvFlags & 0x1, 0x1u);
    EXPECT_EQ(g_GruntAIDisabledWord, 1);
    EXPECT_EQ(clock.m_Running, 1) << "the sequence's timers run on the game clock";
    EXPECT_FALSE(bystander->IsActive());
    EXPECT_FALSE(hero->IsActive());
    EXPECT_TRUE(actor->IsActive());
    EXPECT_FALSE(sleeper->IsActive());

    table.FadeScreenDown(1000.0f, 0, 0, 0);
    EXPECT_EQ(effects.IsFading(), 1);

    table.MovieEnd(7, 8);
    // Looks at the last entry, as the 42 from the start is still in the list.
    EXPECT_EQ(s_Screens.back(), 19);
    EXPECT_EQ(s_Locked, 0);
    EXPECT_EQ(world.m_EnvFlags & 0x1, 0u);
    EXPECT_EQ(g_GruntAIDisabledWord, 0);
    EXPECT_EQ(UnitsFrozenForCutScene, 0);
    EXPECT_TRUE(bystander->IsActive());
    EXPECT_TRUE(hero->IsActive());
    EXPECT_FALSE(actor->IsActive()) << "an actor goes when his sequence ends";
    EXPECT_FALSE(sleeper->IsActive()) << "what slept before the sequence sleeps after it";
    // The hero comes back although the second SetPlayerControl(0) found no unit under control, so
    // that call must not overwrite the kept one with null.
    EXPECT_EQ(player->m_pControlledUnit, hero);
    EXPECT_EQ(player->m_Active, 1u);
    EXPECT_EQ(effects.GetBarState(), CScreenEffects::BARS_OPENING);
    ASSERT_EQ(s_Events.size(), 1u);
    EXPECT_EQ(s_Events[0].code, EVENT_CUTSCENE_ENDED);
    EXPECT_EQ(s_Events[0].first, 7);
    EXPECT_EQ(s_Events[0].second, 8);
}

TEST_F(CutSceneSlots, TheEndsOfASequenceLeaveNoCutSceneStateBehind)
{
    struct Case
    {
        const char* name;
        int32_t freeze;
        // Takes the table as a parameter, so the lambdas in the rows capture nothing and convert
        // to a plain function pointer.
        void (*end)(const ScriptFunctionTable&);
    };
    const Case cases[] = {
        {"cameras only", 0, [](const ScriptFunctionTable& t) { t.EndCutSceneCameras(nullptr, 5); }},
        {"stopped", 1, [](const ScriptFunctionTable& t) { t.StopCutScene(); }},
        {"movie end", 0, [](const ScriptFunctionTable& t) { t.MovieEnd(0, 5); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so the last screen seen below comes from this row's sequence and
        // not from the one before.
        s_Screens.clear();
        table.SetPlayerControl(0);
        table.StartCutScene(c.freeze);
        c.end(table);
        EXPECT_EQ(world.m_EnvFlags & 0x1, 0u);
        EXPECT_EQ(s_Locked, 0);
        // Stops the test here on an empty list, where back() would be undefined.
        ASSERT_FALSE(s_Screens.empty());
        EXPECT_EQ(s_Screens.back(), 19);
        EXPECT_EQ(g_GruntAIDisabledWord, 0);
        EXPECT_EQ(player->m_pControlledUnit, hero);
        EXPECT_TRUE(bystander->IsActive());
    }
}

TEST_F(CutSceneSlots, GivingControlBackWithNothingKeptGivesNoUnit)
{
    // The player has no unit when control is given back, so he becomes active with none. A unit
    // still kept from an earlier sequence would show up here.
    player->SetControlledUnit(nullptr);
    table.SetPlayerControl(1);
    EXPECT_EQ(player->m_Active, 1u);
    EXPECT_EQ(player->m_pControlledUnit, nullptr);
}

TEST_F(CutSceneSlots, SkipIsTakenOnceAndUnattendedRunsSkipAtOnce)
{
    clock.m_Time = 4321;
    EXPECT_EQ(table.IsSkipPressed(), 0);
    // No key is pressed in this test; the option alone turns the answer from 0 to 1, and the game
    // time of 4321 is noted as the skip time.
    g_Options['u' & 0x1F] = 1;
    EXPECT_EQ(table.IsSkipPressed(), 1);
    EXPECT_EQ(SkipTime, 4321u);
    EXPECT_EQ(table.IsCancelKeyOrClickReleased(), 1);
    // An unattended run shows no letter box.
    table.EnableLetterBox();
    EXPECT_EQ(effects.GetBarState(), CScreenEffects::BARS_IDLE);
}

TEST_F(CutSceneSlots, AFlashOfNoLengthIsRefusedAndLeavesTheNextFlashFree)
{
    // A length of zero must not count as a running flash, or the 300 that follows could not start.
    table.FlashScreen(0.0f, 255, 0, 0);
    EXPECT_EQ(effects.IsFlashing(), 0);
    table.FlashScreen(300.0f, 255, 0, 0);
    EXPECT_EQ(effects.IsFlashing(), 1);
}

TEST_F(CutSceneSlots, AFrozenClockHidesOwnSideSoldiersAndShowsThemAgain)
{
    table.FreezeGameClock(1);
    EXPECT_EQ(clock.m_Running, 0);
    EXPECT_NE(hero->instance->m_Flags & EIFLAG_HIDDEN, 0u);
    EXPECT_EQ(bystander->instance->m_Flags & EIFLAG_HIDDEN, 0u) << "another side's soldier stays";
    table.UnfreezeGameClock();
    EXPECT_EQ(clock.m_Running, 1);
    EXPECT_EQ(hero->instance->m_Flags & EIFLAG_HIDDEN, 0u);
}

// A level stopped in the middle of a sequence leaves the next one free: the
// screen switch unlocked, the soldiers' AI on and the game clock running.
TEST_F(CutSceneSlots, ALevelStopInTheMiddleOfASequenceTakesNoneOfItIntoTheNext)
{
    table.StartCutScene(1);
    // StartCutScene set the clock running, so it is stopped again to show that shutdown itself
    // restarts it.
    clock.m_Running = 0;
    ASSERT_EQ(s_Locked, 1);
    // TearDown calls this again, so shutdown has to bear being run twice in a row.
    ScriptFuncsShutdown();
    EXPECT_EQ(s_Locked, 0);
    EXPECT_EQ(g_GruntAIDisabledWord, 0);
    EXPECT_EQ(clock.m_Running, 1);
}

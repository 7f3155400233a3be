// The player's objectives key: which presses open and close the objectives
// screen on which screens and levels, and what the level script hears.

#include "Tessaro3/Core/Input.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "game/player/LocalPlayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t KEY_ESCAPE = 1;

// The hooks below are lambdas without captures, so what they record and what they answer lives in
// statics. SetUp resets them for each test.
std::vector<int32_t> s_ScreensGoneTo;
std::vector<int32_t> s_LevelEvents;
int32_t s_Fading = 0;
int32_t s_Bound = 1;

// Replaces the game's screen, fade and level-script calls with doubles, so the key can be tested
// without screens or a level. The tables and globals it changes are saved first and restored at
// the end.
class LocalPlayerObjectivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedGame = g_GameCalls;
        savedScreen = g_PlayerScreenCalls;
        savedMission = g_pMission;
        savedScreenId = g_CurrentScreenId;
        g_pMission = &mission;
        s_ScreensGoneTo.clear();
        s_LevelEvents.clear();
        s_Fading = 0;
        s_Bound = 1;
        g_GameCalls.goToScreen = [](int32_t screen)
        {
            s_ScreensGoneTo.push_back(screen);
            // The double changes the current screen at once, as the test reads the result from
            // this global.
            g_CurrentScreenId = screen;
        };
        g_GameCalls.levelScriptBound = [] { return s_Bound; };
        g_GameCalls.levelEvent = [](int32_t code, int32_t* args)
        {
            // Packs event and first argument into one number: event 33 with state 1 becomes 331,
            // with state 0 it becomes 330. A call without arguments would give 329, which no case
            // expects.
            s_LevelEvents.push_back(code * 10 + (args ? args[0] : -1));
            return 0;
        };
        g_PlayerScreenCalls.screenFading = [] { return s_Fading; };
        g_PlayerScreenCalls.clearMenuInputConsumed = [] {};
        // Key states are global, so they are cleared before the test and again after it, lest a
        // pressed Esc reach another test.
        ClearKeyStates();
    }
    void TearDown() override
    {
        ClearKeyStates();
        g_GameCalls = savedGame;
        g_PlayerScreenCalls = savedScreen;
        g_pMission = savedMission;
        g_CurrentScreenId = savedScreenId;
    }

    CMission mission;
    CLocalPlayer player;
    GameUpwardCalls savedGame{};
    PlayerScreenCalls savedScreen{};
    CMission* savedMission = nullptr;
    int32_t savedScreenId = 0;
};
} // namespace

TEST_F(LocalPlayerObjectivesTest, TheKeyOpensAndClosesTheObjectivesOnlyFromPlay)
{
    struct Case
    {
        const char* name;
        int32_t screen;
        int32_t open;    // objectivesOpen before
        int32_t pressed; // OBJECTIVES this frame
        int32_t escape;  // Esc this frame
        int32_t level;   // the mission's level index
        int32_t fading;
        int32_t screenAfter, openAfter;
        std::vector<int32_t> events; // code x 10 + the new state
    };
    // Screen 19 is play, 18 the objectives and 20 the pause menu. A refused press must leave
    // screen and flag as they were and send no event. In the last row the event is still sent,
    // because whether a script is bound is answered by the s_Bound hook and not by the level
    // index.
    const Case cases[] = {
        {"OBJECTIVES in play opens them", 19, 0, 1, 0, 3, 0, 18, 1, {331}},
        {"OBJECTIVES on them closes them", 18, 1, 1, 0, 3, 0, 19, 0, {330}},
        {"Esc on them closes them", 18, 1, 0, 1, 3, 0, 19, 0, {330}},
        {"Esc in play does nothing", 19, 0, 0, 1, 3, 0, 19, 0, {}},
        {"not from the pause menu", 20, 0, 1, 0, 3, 0, 20, 0, {}},
        {"not during a fade", 19, 0, 1, 0, 3, 1, 19, 0, {}},
        {"not on a training course", 19, 0, 1, 0, 11, 0, 19, 0, {}},
        {"a level without a script keeps them", 19, 0, 1, 0, 16, 0, 18, 1, {331}},
    };
    for (const Case& c : cases)
    {
        g_CurrentScreenId = c.screen;
        // Each row sets the screen, the flag, both keys, the level and the fade, so no row depends
        // on what the one before it left behind.
        player.m_ObjectivesOpen = c.open;
        player.m_ControlStates[CONTROL_OBJECTIVES] = c.pressed ? CONTROL_STATE_PRESSED : 0;
        g_KeyStates[KEY_ESCAPE] = c.escape ? BUTTON_PRESSED : BUTTON_UP;
        mission.m_LevelIndex = c.level;
        s_Fading = c.fading;
        s_LevelEvents.clear();
        player.UpdateObjectivesKey();
        EXPECT_EQ(g_CurrentScreenId, c.screenAfter) << c.name;
        EXPECT_EQ(player.m_ObjectivesOpen, c.openAfter) << c.name;
        EXPECT_EQ(s_LevelEvents, c.events) << c.name;
    }
    // Without a level script nobody is told.
    s_Bound = 0;
    // The last row left an event in the list, and the check for silence needs an empty one.
    s_LevelEvents.clear();
    g_CurrentScreenId = 19;
    player.m_ObjectivesOpen = 0;
    player.m_ControlStates[CONTROL_OBJECTIVES] = CONTROL_STATE_PRESSED;
    player.UpdateObjectivesKey();
    // The screen opens just as it does with a script. Only the report is left out.
    EXPECT_EQ(g_CurrentScreenId, 18);
    EXPECT_TRUE(s_LevelEvents.empty());
}

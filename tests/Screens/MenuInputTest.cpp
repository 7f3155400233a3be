// The menus read the local players' control states, which the control
// mapper's bindings drive, and the mouse wheel.

#include "Screens/MenuInput.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/Input.h"
#include "game/controls/ControlIds.h"
#include "game/controls/ControlMapper.h"
#include "game/player/PlayerManager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
// Key codes here serve twice: as the index into g_KeyStates and as the key half of a binding made
// by MakeInputCode.
constexpr int32_t KEY_S = 31;
constexpr int32_t KEY_DOWN_ARROW = 336;

// Holds a mapper of its own but leaves it out of g_pControlMapper, so each test chooses whether
// the menus run with bindings or without.
struct MenuInputFixture : ::testing::Test
{
    CControlMapper mapper;
    CControlMapper* savedMapper = nullptr;
    int16_t savedCount = 0;

    void SetUp() override
    {
        savedMapper = g_pControlMapper;
        savedCount = g_pPlayerManager->m_PlayerCount;
        ASSERT_EQ(mapper.Create(1, 3, CONTROL_COUNT), 1);
        g_pfnMenuControlState = ReadMenuControl;
        g_MenuPlayerCount = 1;
        ClearKeyStates();
        // Repeat state outlives a single menu query, so it is cleared here and in TearDown to keep
        // one test's press from counting as held in the next.
        resetMenuRepeat();
    }
    void TearDown() override
    {
        ClearKeyStates();
        g_MouseWheelDelta = 0;
        // The mapper dies with the fixture, so the global must stop pointing at it first.
        g_pControlMapper = savedMapper;
        g_pPlayerManager->RemoveAll();
        // Only the number of players is restored, by adding that many again after RemoveAll.
        for (int16_t i = 0; i < savedCount; ++i)
            g_pPlayerManager->AddPlayer();
        resetMenuRepeat();
    }
};
} // namespace

TEST_F(MenuInputFixture, ABoundKeyMovesTheMenuThroughThePlayersControlStates)
{
    mapper.SetMapping(0, 0, CONTROL_MENU_DOWN, MakeInputCode(INPUT_KIND_KEY, KEY_S));
    g_pControlMapper = &mapper;
    g_pPlayerManager->RemoveAll();
    ASSERT_NE(g_pPlayerManager->AddPlayer(), nullptr);
    g_KeyStates[KEY_S] = BUTTON_PRESSED;
    // Key states reach a bound control only through this update; the menu query below reads the
    // player's stored state, not the key.
    g_pPlayerManager->UpdateAll();
    EXPECT_EQ(menuDownPressed(0), 1);
    EXPECT_EQ(ReadMenuControl(0, CONTROL_MENU_DOWN), CONTROL_PRESSED | CONTROL_HELD);
    // The arrow key is not bound here, so it does nothing.
    resetMenuRepeat();
    g_KeyStates[KEY_S] = BUTTON_UP;
    g_KeyStates[KEY_DOWN_ARROW] = BUTTON_PRESSED;
    // Two updates, so the reading is not taken in the one that first sees S up.
    g_pPlayerManager->UpdateAll();
    g_pPlayerManager->UpdateAll();
    EXPECT_EQ(menuDownPressed(0), 0);
    // A player not in use reads nothing.
    EXPECT_EQ(ReadMenuControl(1, CONTROL_MENU_DOWN), 0);
}

TEST_F(MenuInputFixture, WithoutBindingsTheArrowsStillWork)
{
    // No UpdateAll runs in this test, so the answer has to come straight from g_KeyStates.
    g_pControlMapper = nullptr;
    g_KeyStates[KEY_DOWN_ARROW] = BUTTON_PRESSED;
    EXPECT_EQ(menuDownPressed(0), 1);
}

TEST_F(MenuInputFixture, TheWheelScrollsTheLists)
{
    g_pControlMapper = &mapper;
    g_MouseWheelDelta = 1;
    EXPECT_EQ(menuAxisUp(0), 1);
    EXPECT_EQ(menuAxisDown(0), 0);
    resetMenuRepeat();
    // The sign picks the direction and the size does not show: -2 still answers 1.
    g_MouseWheelDelta = -2;
    EXPECT_EQ(menuAxisDown(0), 1);
}

// Frames of the down key, each with its time on the interface clock and its
// state; the rows the menu moves in each, through the arrow alone and through
// a player whose profile binds it.
struct RepeatCase
{
    const char* name;
    std::vector<std::pair<uint32_t, ButtonState>> frames;
    // Parallel to frames, one expected answer for each, since the loop indexes both with f.
    std::vector<int32_t> moves;
};

TEST_F(MenuInputFixture, AHeldKeyRepeatsButATapAcrossASlowFrameMovesOneRow)
{
    // In the held case 200 is short of the 250 ms wait and 260 moves; 330 is only 70 ms after that
    // move, 370 is 110 ms after it and moves again. The release at 500 moves nothing although 130
    // ms have passed. A release also ends the wait, so the press at 320 moves at once.
    const RepeatCase cases[] = {
        {"held: at once, after 250 ms, then every 100 ms, never in the frame of its release",
         {{0, BUTTON_PRESSED}, {200, BUTTON_HELD}, {260, BUTTON_HELD}, {330, BUTTON_HELD}, {370, BUTTON_HELD},
          {500, BUTTON_RELEASED}, {520, BUTTON_UP}},
         {1, 0, 1, 0, 1, 0, 0}},
        {"a tap across one slow frame", {{0, BUTTON_PRESSED}, {300, BUTTON_RELEASED}, {600, BUTTON_UP}}, {1, 0, 0}},
        {"a tap inside one frame, then another", {{0, BUTTON_CLICKED}, {300, BUTTON_UP}, {600, BUTTON_CLICKED}},
         {1, 0, 1}},
        {"pressed again in the frame after a release", {{0, BUTTON_PRESSED}, {300, BUTTON_RELEASED},
                                                        {320, BUTTON_PRESSED}}, {1, 0, 1}},
    };
    CGameClock clock;
    CGameClock* savedClock = g_pInterfaceClock;
    g_pInterfaceClock = &clock;
    for (const bool bound : {false, true})
        for (const RepeatCase& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + (bound ? ", bound" : ", arrow alone"));
            ClearKeyStates();
            // Each case starts again at time 0, so repeat times left by the previous case would
            // lie in the future.
            resetMenuRepeat();
            g_pPlayerManager->RemoveAll();
            g_pControlMapper = nullptr;
            if (bound)
            {
                mapper.SetMapping(0, 0, CONTROL_MENU_DOWN, MakeInputCode(INPUT_KIND_KEY, KEY_DOWN_ARROW));
                g_pControlMapper = &mapper;
                ASSERT_NE(g_pPlayerManager->AddPlayer(), nullptr);
            }
            for (size_t f = 0; f < c.frames.size(); ++f)
            {
                // Time and key state are set before the update and the query, so both see the same
                // frame.
                clock.m_Time = c.frames[f].first;
                g_KeyStates[KEY_DOWN_ARROW] = c.frames[f].second;
                g_pPlayerManager->UpdateAll();
                EXPECT_EQ(menuDownPressed(0), c.moves[f]) << "frame " << f << " at " << clock.m_Time << " ms";
            }
        }
    g_pInterfaceClock = savedClock;
}

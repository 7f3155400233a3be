// The mouse in the demo level as the program runs it: SDL's mouse events reach
// the DirectInput mouse through the window, the level frame turns them into
// the player's turn and fire, and the pointer is held while the mouse looks
// and let go in a menu.

#include "Screens/ScreenSwitch.h"
#include "Screens/ingame/PauseResultMenus.h"
#include "Tessaro3/Core/Input.h"
#include "game/player/PlayerCamera.h"
#include "support/demo/RecordedInput.h"
#include "support/demo/RecordedMouse.h"
#include "units/weapons/HLOItem.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using namespace recorded_input;

class DemoMouseLook : public PlayedDemoLevelTest
{
protected:
    DemoMouseLook() : PlayedDemoLevelTest("demomouse", "Demo.env", DemoDisplay::Full) {}
    void SetUp() override
    {
        PlayedDemoLevelTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        mouse.emplace();
    }
    void TearDown() override
    {
        mouse.reset();
        PlayedDemoLevelTest::TearDown();
    }
    static void MouseFrame() { ProgramMouse::Frame(); }
    static void Push(Uint32 type, int32_t xrel, Uint8 button = 0)
    {
        if (type == SDL_MOUSEMOTION)
            ProgramMouse::Move(xrel);
        else
            ProgramMouse::Button(type, button);
    }
    std::optional<ProgramMouse> mouse;
};
} // namespace

TEST_F(DemoMouseLook, MovingTheMouseTurnsTheSoldierAndHoldsThePointerUntilAMenu)
{
    CHLOGrunt* rifleman = Soldier(401);
    ASSERT_NE(rifleman, nullptr);
    EXPECT_EQ(IsPointerHeld(), 0);
    const float before = Yaw(rifleman);
    for (int32_t i = 0; i < 3; ++i)
    {
        Push(SDL_MOUSEMOTION, 100);
        MouseFrame();
    }
    EXPECT_GT(AngleDifference(before, Yaw(rifleman)), 5.0f);
    EXPECT_EQ(IsPointerHeld(), 1);

    Tap(KEY_ESC);
    for (int32_t i = 0; i < 1000 && (g_FadeInPending || g_FadeOutPending); ++i)
        MouseFrame();
    ASSERT_EQ(g_CurrentScreenId, SCREEN_PAUSE);
    EXPECT_EQ(IsPointerHeld(), 0);
}

// A click shorter than a frame (pressed and let go before the next frame)
// still pulls the trigger.
TEST_F(DemoMouseLook, AQuickClickOfTheFireButtonPullsTheTrigger)
{
    CHLOGrunt* rifleman = Soldier(401);
    CHLO* object = g_pHLOManager->GetHLOByID(301);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->type, uint32_t(HLOTYPE_WEAPON));
    CHLOItem* rifle = static_cast<CHLOItem*>(object);
    rifleman->heldItem = rifle;
    rifle->owner = rifleman;
    Push(SDL_MOUSEBUTTONDOWN, 0, SDL_BUTTON_LEFT);
    Push(SDL_MOUSEBUTTONUP, 0, SDL_BUTTON_LEFT);
    MouseFrame();
    EXPECT_EQ(rifle->triggerPressed, 1);
    MouseFrame();
    MouseFrame();
    EXPECT_EQ(rifle->triggerPressed, 0);
    rifleman->heldItem = nullptr;
    rifle->owner = nullptr;
}

// The turn keys turn him at his action's rate (135 degrees a second standing)
// however long the frames last.
TEST_F(DemoMouseLook, TheTurnKeysTurnAtTheSameRateAtAnyFrameLength)
{
    CHLOGrunt* rifleman = Soldier(401);
    for (uint32_t ms : {10u, 250u})
    {
        const float before = Yaw(rifleman);
        InputWindowMessage(WM_KEYDOWN, 0, intptr_t(uint32_t(KEY_RIGHTARROW) << 16));
        for (uint32_t t = 0; t < 1000; t += ms)
        {
            TestFrameClock::Advance(ms);
            LevelFrame();
            InputEndFrame();
        }
        InputWindowMessage(WM_KEYUP, 0, intptr_t(uint32_t(KEY_RIGHTARROW) << 16));
        EXPECT_NEAR(AngleDifference(before, Yaw(rifleman)), 135.0f, 1.0f) << ms << " ms frames";
        Frames(10);
    }
}

// In the first-person view the turn keys turn him as well: Right to the
// right, Left back to the left.
TEST_F(DemoMouseLook, TheTurnKeysTurnHimInTheFirstPersonView)
{
    CHLOGrunt* rifleman = Soldier(401);
    Tap(KEY_V);
    Frames(1);
    ASSERT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD);
    for (const auto& [key, sign] : {std::pair{KEY_RIGHTARROW, 1.0f}, std::pair{KEY_LEFTARROW, -1.0f}})
    {
        const float before = Yaw(rifleman);
        Hold(key, 25);
        EXPECT_GT(sign * AngleDifference(before, Yaw(rifleman)), 20.0f) << key;
        EXPECT_EQ(player->m_pCamera->m_Mode, PLAYER_CAMERA_HEAD) << key;
    }
}

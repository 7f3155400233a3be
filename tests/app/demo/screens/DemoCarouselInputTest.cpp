// The weapon screen's opening and scrolling in the demo level as the program
// runs them: INVENTORY ("I") opens nothing while the front end's screen
// switching is locked, and the carousel scrolls with the menus' axis tests,
// so a scroll key (or a walk key) held down repeats.

#include "Screens/ScreenSwitch.h"
#include "game/player/LocalPlayer.h"
#include "game/player/PlayerScreens.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/RecordedInput.h"
#include "units/soldier/HLOGrunt.h"

#include <gtest/gtest.h>

namespace
{
using namespace recorded_input;

class DemoCarouselInput : public PlayedDemoLevelTest
{
protected:
    DemoCarouselInput() : PlayedDemoLevelTest("democarouselinput") {}

    void TearDown() override
    {
        setScreenSwitchLocked(0);
        PlayedDemoLevelTest::TearDown();
    }
    COrvaneMenu& Menu() { return *player->m_pWeaponScreen->menu; }
    // Plays until the carousel stands still (at most a second).
    void Settle()
    {
        for (int32_t i = 0; i < 25 && Menu().GetScrollValue() != 0.0f; ++i)
            Play({});
    }
};
} // namespace

TEST_F(DemoCarouselInput, TheInventoryKeyOpensNothingWhileScreenSwitchingIsLocked)
{
    const struct
    {
        int32_t locked;
        int32_t opens;
    } cases[] = {{1, 0}, {0, 1}, {1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "locked " << c.locked);
        setScreenSwitchLocked(c.locked);
        Play({{KEY_I}, {}});
        Frames(3);
        EXPECT_EQ(player->m_WeaponScreenOpen, c.opens);
        Play({{}, {KEY_I}});
        Frames(3);
        EXPECT_EQ(player->m_WeaponScreenOpen, 0);
    }
}

TEST_F(DemoCarouselInput, AScrollKeyHeldDownRepeatsAfterAQuarterSecond)
{
    const struct
    {
        int32_t key;
        int32_t frames; // held, 40 ms each
        int32_t step;   // entries the selection moves
    } cases[] = {
        {KEY_PAGEDOWN, 1, 1},
        {KEY_PAGEDOWN, 6, 1}, // let go before the repeat
        {KEY_PAGEDOWN, 8, 2}, // the first repeat at 280 ms
        {KEY_PAGEUP, 8, -2},
        // The walk keys, as the basic course's prompt names them.
        {KEY_S, 1, 1},
        {KEY_W, 8, -2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " held " << c.frames << " frames");
        Play({{KEY_I}, {}});
        Frames(2);
        ASSERT_EQ(player->m_WeaponScreenOpen, 1);
        // From the middle entry, so that both ways have two entries.
        Menu().SetSelection(2, int16_t(1061 + 2));
        Settle();
        const int16_t before = Menu().GetSelectedId();
        Hold(c.key, c.frames);
        Settle();
        EXPECT_EQ(Menu().GetSelectedId() - before, c.step);
        Play({{}, {KEY_I}});
        Frames(3);
        ASSERT_EQ(player->m_WeaponScreenOpen, 0);
    }
}

// The menus' opening animations as the front-end frame runs them: the value
// animator, advanced by the front-end effects once per frame, opens the
// title, emblem, hints, picture and item list at their times.

#include "Screens/FeEffects.h"
#include "Screens/FrontEnd.h"
#include "Screens/MenuRegistry.h"
#include "Screens/MenuScreen.h"
#include "render/text/OrvaneMenu.h"
#include "support/demo/MenuDriver.h"
#include "world/ValueAnimator.h"

#include <gtest/gtest.h>

namespace
{
// Each test starts on a settled main menu and enters it again itself, which restarts the
// animations. It records the clock in start so that RunTo can count from the entry.
class FeEffectsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        goToScreen(SCREEN_MAIN_MENU);
        menus.Settle();
        screen = getMenuScreen(SCREEN_MAIN_MENU);
        // A fatal failure here keeps the test body from running with a null screen.
        ASSERT_NE(screen, nullptr);
    }
    // Frames up to ms after the screen was entered.
    void RunTo(uint32_t ms)
    {
        // Steps whole frames and stops at the first one at or past the asked time. It can only go
        // forward, so a test must ask for its times in rising order.
        while (menus.clock.m_Time < start + ms)
            menus.Frame();
    }

    MenuDriver menus;
    CMenuScreen* screen = nullptr;
    uint32_t start = 0;
};

struct OpeningPoint
{
    // Values expected at one time after the entry; open means that the item list has left its
    // unrolling state.
    uint32_t ms;
    float title, emblem, leftHint, rightHint;
    bool open;
};

TEST_F(FeEffectsTest, EnteringAMenuOpensItsPanelAtTheDesignsTimes)
{
    // Entering the screen again lays it out afresh: every value from 0.
    start = menus.clock.m_Time;
    screen->Enter();
    EXPECT_EQ(screen->titleReveal, 0.0f);
    EXPECT_EQ(screen->emblemGrey, 0.0f);
    EXPECT_EQ(screen->GetWidget()->m_RevealProgress, 0.0f);
    EXPECT_EQ(screen->GetWidget()->GetState(), COrvaneMenu::STATE_UNROLLING);

    // The first update (20 ms in) starts every delay; a ramp starts at the
    // first update after its delay and runs for its duration.
    const OpeningPoint points[] = {
        {100, 0.0f, 0.0f, 0.0f, 0.0f, false},
        {220, 256.0f * 100.0f / 8000.0f, 0.0f, 0.0f, 0.0f, false},
        {1100, 256.0f * 980.0f / 8000.0f, 0.0f, 256.0f * 880.0f / 6000.0f, 256.0f * 680.0f / 6000.0f, false},
        {1200, 256.0f * 1080.0f / 8000.0f, 0.0f, 256.0f * 980.0f / 6000.0f, 256.0f * 780.0f / 6000.0f, true},
        {1500, 256.0f * 1380.0f / 8000.0f, 255.0f * 80.0f / 150.0f, 256.0f * 1280.0f / 6000.0f,
         256.0f * 1080.0f / 6000.0f, true},
        {1600, 256.0f * 1480.0f / 8000.0f, 255.0f, 256.0f * 1380.0f / 6000.0f, 256.0f * 1180.0f / 6000.0f,
         true},
        {8200, 256.0f, 255.0f, 256.0f, 256.0f, true},
    };
    // Example for the title: its delay starts at 20 ms and the ramp at 120 ms, so at 1500 ms it
    // has run 1380 of 8000 ms and stands at 256 * 1380 / 8000 = 44.16. The left hint starts at 220
    // ms, the right hint at 420 ms and the emblem at 1420 ms.
    for (const OpeningPoint& p : points)
    {
        RunTo(p.ms);
        SCOPED_TRACE(p.ms);
        EXPECT_NEAR(screen->titleReveal, p.title, 0.01f);
        EXPECT_NEAR(screen->emblemGrey, p.emblem, 0.01f);
        EXPECT_NEAR(screen->leftHintReveal, p.leftHint, 0.01f);
        EXPECT_NEAR(screen->rightHintReveal, p.rightHint, 0.01f);
        EXPECT_EQ(screen->GetWidget()->GetState() != COrvaneMenu::STATE_UNROLLING, p.open);
    }
    // The title's ramp is the last to end, at 120 + 8000 = 8120 ms, so by 8200 ms no animation may
    // still be held.
    EXPECT_EQ(g_ValueAnimator.CountBusy(), 0);
}

// A key pressed while the list unrolls is not lost: it ends the unrolling
// and moves the selection in its own frame.
TEST_F(FeEffectsTest, AnUnrollingListTakesAKeyAtOnceAndEndsItsUnrolling)
{
    // Entered without settling afterwards, so that the list is caught while it unrolls.
    screen->Enter();
    start = menus.clock.m_Time;
    const int16_t first = menus.Widget()->GetSelectedId();
    ASSERT_EQ(menus.Widget()->GetState(), COrvaneMenu::STATE_UNROLLING);
    // A frame without a key comes first, to show that it is the key and not the passing frame that
    // ends the unrolling.
    menus.Frame();
    EXPECT_EQ(menus.Widget()->GetState(), COrvaneMenu::STATE_UNROLLING) << "no key: still unrolling";
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_PRESSED | CONTROL_HELD;
    menus.Frame();
    EXPECT_NE(menus.Widget()->GetSelectedId(), first);
    EXPECT_EQ(menus.Widget()->GetState(), COrvaneMenu::STATE_ACTIVE);
}

TEST_F(FeEffectsTest, PanelFramesDrawThemselvesInAsTheyGrow)
{
    // The panel frames are reached through the derived class, while the global pointer has the
    // type of its base.
    auto* effects = static_cast<CFrontEndEffects*>(g_pFeEffects);
    start = menus.clock.m_Time;
    screen->Enter();
    // The header, body and footer boxes.
    ASSERT_GE(effects->GetFrameCount(), 3);
    // Frames are numbered in the order header, body, footer, and the checks below rely on those
    // indices.
    const ScreenRect& header = screen->headerBox;
    EXPECT_EQ(effects->GetFrame(0).left, header.left);
    EXPECT_EQ(effects->GetFrame(0).bottom, header.bottom);
    const struct
    {
        uint32_t ms;
        // A state of 0 is a box not yet begun and 3 the last state seen. The header begins first,
        // then the body, then the footer, which is still at 1 when the other two have reached 3.
        int32_t header, body, footer;
    } points[] = {{100, 0, 0, 0}, {300, 1, 0, 0}, {400, 1, 1, 0}, {700, 3, 3, 1}, {800, 3, 3, 3}};
    for (const auto& p : points)
    {
        RunTo(p.ms);
        SCOPED_TRACE(p.ms);
        EXPECT_EQ(effects->GetFrame(0).state, p.header);
        EXPECT_EQ(effects->GetFrame(1).state, p.body);
        EXPECT_EQ(effects->GetFrame(2).state, p.footer);
    }
    // Eight frames at most.
    effects->ClearFrames();
    // The frames were cleared just before, so every slot is free and each of these calls must
    // succeed. The one after the loop gets null and leaves the count as it is.
    for (int32_t i = 0; i < CFrontEndEffects::MAX_FRAMES; ++i)
        EXPECT_NE(effects->AddFrame(0, 0, 10, 10, 0), nullptr);
    EXPECT_EQ(effects->AddFrame(0, 0, 10, 10, 0), nullptr);
    EXPECT_EQ(effects->GetFrameCount(), CFrontEndEffects::MAX_FRAMES);
}

TEST_F(FeEffectsTest, ShuttingTheMenusDownFreesEveryAnimation)
{
    screen->Enter();
    // Makes sure that animations are running, or the count of 0 after the shutdown would prove
    // nothing.
    EXPECT_GT(g_ValueAnimator.CountBusy(), 0);
    shutDownGameMenus();
    EXPECT_EQ(g_ValueAnimator.CountBusy(), 0);
    // Builds the menus again so that they exist once more after this test.
    createGameMenus();
}
} // namespace

namespace
{
struct GlobePlaceCase
{
    int32_t width;
    FVEC3 position;
    // The scale is 640 divided by the width, for example 640 / 1024 = 0.625. The position follows
    // no such ratio: 2280 * 0.8 would be 1824, but 800 pixels gives 1880.
    float scale;
};
} // namespace

TEST(FeEffectsBackdrop, TheGlobeStandsWhereTheScreenWidthPutsItAndShrinksWithIt)
{
    const GlobePlaceCase cases[] = {
        {640, {2280, 370, 6500}, 1.0f},  {800, {1880, 320, 6500}, 0.8f}, {1024, {1550, 270, 6500}, 0.625f},
        {1280, {1200, 230, 6500}, 0.5f}, {1600, {0, 0, 6500}, 0.4f},
    };
    for (const GlobePlaceCase& c : cases)
    {
        SCOPED_TRACE(c.width);
        const FVEC3 at = globePosition(c.width);
        EXPECT_EQ(at.x, c.position.x);
        EXPECT_EQ(at.y, c.position.y);
        EXPECT_EQ(at.z, c.position.z);
        EXPECT_FLOAT_EQ(globeScale(c.width), c.scale);
    }
}

TEST(FeEffectsBackdrop, SquadModelsFollowTheVariantAndThePrisonerLevels)
{
    // The first argument picks the SAS or DF names and the second is the level. Levels 5 and 6
    // give the prisoner models, while 4 and 7 on either side of them give the standard ones.
    EXPECT_STREQ(squadModelNames(0, 0)[0], "RIFLEMAN_SAS_STANDARD");
    EXPECT_STREQ(squadModelNames(0, 4)[3], "DEMOLITION_SAS_STANDARD");
    EXPECT_STREQ(squadModelNames(1, 2)[1], "SNIPER_DF_STANDARD");
    EXPECT_STREQ(squadModelNames(0, 5)[2], "HEAVY_SAS_PRISONER");
    EXPECT_STREQ(squadModelNames(1, 6)[0], "RIFLEMAN_DF_PRISONER");
    EXPECT_STREQ(squadModelNames(1, 7)[0], "RIFLEMAN_DF_STANDARD");
}

TEST(FeEffectsBackdrop, TheBackdropLevelMovesByItsRateAndStopsAtItsEnds)
{
    CFeEffects* effects = g_pFeEffects;
    effects->SetBackdropLevel(0);
    // The rate is added once per Render call, whatever the time passed: 0.4, 0.8, then 1.2 held at
    // 1.0.
    effects->SetBackdropFadeRate(0.4f);
    const float rising[] = {0.4f, 0.8f, 1.0f, 1.0f};
    for (float level : rising)
    {
        effects->Render();
        EXPECT_FLOAT_EQ(effects->GetCurrentSceneFade(), level);
    }
    // Falls from 1.0 to about 0.3, which needs a tolerance for rounding. The next step would give
    // -0.4 and is held at 0, so that check can be exact.
    effects->SetBackdropFadeRate(-0.7f);
    effects->Render();
    EXPECT_NEAR(effects->GetCurrentSceneFade(), 0.3f, 1e-6f);
    effects->Render();
    EXPECT_EQ(effects->GetCurrentSceneFade(), 0.0f);
    // Stopped at 0: a later frame leaves it there.
    effects->Render();
    EXPECT_EQ(effects->GetCurrentSceneFade(), 0.0f);
}

/*
 * Drives the menu screen switch through its global state and checks which screen is current, which
 * one is drawn, and what sounds, menu modes and backdrop calls result. A switch changes the
 * current id at once, but with a fade-out the leaving and entering wait until updateScreenFade
 * finds the time used up. Tests therefore advance the clock first and update the fade after it, or
 * let Settle finish the switch. The ids, fade flags and the driver's records are shared, so a test
 * sets or clears what it measures just before the step in question.
 */
#include "Screens/FlowMenus.h"
#include "Screens/MessageMenus.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"
#include "support/demo/MenuDriver.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// What the switches ask of the backdrop.
struct RecordingBackdrop : CFeEffects
{
    void Render() override {}
    void Update() override {}
    void ReleaseBackdrop() override {}
    int32_t HasCurrentScene() override { return 0; }
    float GetCurrentSceneFade() override { return 0.0f; }
    void SetBackdropFadeRate(float rate) override { rates.push_back(rate); }
    void SetBackdropLevel(int32_t level) override { levels.push_back(level); }
    // Really empties the list, so it holds just the frames added since the last clear, however
    // often a screen has been drawn.
    void ClearFrames() override { frames.clear(); }
    float* AddFrame(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t description) override
    {
        frames.push_back({left, top, right, bottom, description});
        return nullptr;
    }
    void DrawFrames() override { ++framesDrawn; }
    struct Frame
    {
        int32_t left, top, right, bottom, description;
    };
    // Calls are kept in order: back() is the latest request, and an empty list proves that none
    // was made.
    std::vector<Frame> frames;
    int32_t framesDrawn = 0;
    std::vector<float> rates;
    std::vector<int32_t> levels;
};

// Counts resets in place of the base class's Reset, which is not run.
struct CountingMission : CMission
{
    void Reset() override { ++resets; }
    int32_t resets = 0;
};
// Outlives the single test, so a test that reads the count sets it to zero first.
CountingMission s_CountingMission;

class ScreenSwitchTest : public ::testing::Test
{
protected:
    MenuDriver menus;
};
} // namespace

TEST_F(ScreenSwitchTest, EveryIdOfTheTableHasItsObjectAndNoOther)
{
    for (int32_t id : {1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 18,
                       19, 20, 21, 22, 23, 25, 26, 40, 44, 45, 46, 50, 51, 52, 53})
        EXPECT_NE(getMenuScreen(id), nullptr) << id;
    for (int32_t id : {0, 4, 16, 17, 41, 42, 43, 47, 48, 49, 54, -1})
        EXPECT_EQ(getMenuScreen(id), nullptr) << id;
    // Two ids may share one object: 24 answers with that of 23, and 39 with that of 26.
    EXPECT_EQ(getMenuScreen(23), getMenuScreen(24));
    EXPECT_EQ(getMenuScreen(26), getMenuScreen(39));
}

TEST_F(ScreenSwitchTest, AFadeOutDrawsTheOldScreenThenLeavesAndEntersAfter300ms)
{
    goToScreen(2);
    menus.Settle();
    // Drops what the switch to screen 2 recorded, so that the later checks see the switch from 2
    // to 8 alone.
    MenuDriver::s_Sounds.clear();
    MenuDriver::s_MenuModes.clear();

    goToScreen(8);
    EXPECT_EQ(getCurrentScreen(), 8);
    EXPECT_EQ(g_FadeOutPending, 1);
    // Leave and Enter wait: no sound, no menu mode yet; input is ignored.
    EXPECT_TRUE(MenuDriver::s_Sounds.empty());
    menus.Advance(150);
    // The answer is the id of the screen to draw, which is still 2 although the current id is
    // already 8. 150 of 300 ms gives a progress of 0.5.
    EXPECT_EQ(updateScreenFade(), 2);
    EXPECT_EQ(g_FadePhase, 1);
    EXPECT_NEAR(g_FadeProgress, 0.5f, 0.01f);
    EXPECT_EQ(processCurrentScreen(), 0);
    EXPECT_TRUE(MenuDriver::s_MenuModes.empty());

    menus.Advance(150);
    // With 300 ms gone, this one call leaves screen 2, enters screen 8 and starts the fade-in.
    EXPECT_EQ(updateScreenFade(), 8);
    EXPECT_EQ(g_FadePhase, 2);
    EXPECT_EQ(MenuDriver::s_Sounds, std::vector<uint16_t>{SOUND_LEAVE_SCREEN});
    EXPECT_EQ(MenuDriver::s_MenuModes, std::vector<int32_t>{1});
    // The fade-in starts now and ends 300 ms later.
    EXPECT_EQ(g_FadeInPending, 1);
    menus.Advance(299);
    updateScreenFade();
    EXPECT_EQ(g_FadeInPending, 1);
    menus.Advance(1);
    updateScreenFade();
    EXPECT_EQ(g_FadeInPending, 0);
    EXPECT_EQ(g_FadeProgress, 1.0f);
}

TEST_F(ScreenSwitchTest, TheFrontEndToItselfEntersAtOnceAndOnlyFadesIn)
{
    goToScreen(2);
    menus.Settle();
    MenuDriver::s_Sounds.clear();
    goToScreen(2);
    EXPECT_EQ(g_FadeOutPending, 0);
    EXPECT_EQ(g_FadeInPending, 1);
    // The sound is there without any clock advance or fade update, so goToScreen itself did the
    // leaving.
    EXPECT_EQ(MenuDriver::s_Sounds, std::vector<uint16_t>{SOUND_LEAVE_SCREEN});
}

TEST_F(ScreenSwitchTest, GameScreenSoundsAndTheSwitchLock)
{
    struct Case
    {
        int32_t from, to;
        std::vector<uint16_t> sounds;
    };
    const Case cases[] = {
        {19, 20, {SOUND_TO_GAME}}, // 19 is left silently; entering the pause plays 16
        {20, 19, {SOUND_TO_GAME}}, // leaving for the game
        {2, 42, {}},               // a cut-scene plays nothing
        {2, 3, {SOUND_LEAVE_SCREEN}},
    };
    for (const Case& c : cases)
    {
        // The starting id is written directly after a reset; going there with goToScreen could add
        // sounds of its own to the record.
        resetScreenSwitch();
        g_CurrentScreenId = c.from;
        MenuDriver::s_Sounds.clear();
        goToScreen(c.to);
        menus.Settle();
        EXPECT_EQ(MenuDriver::s_Sounds, c.sounds) << c.from << " -> " << c.to;
    }

    // The last case went from 2 to 3. The locked request leaves the current id at 3, and the
    // previous id then reads 3 as well, not 2. Processing answers 0 for as long as the lock is
    // set.
    setScreenSwitchLocked(1);
    goToScreen(2);
    EXPECT_EQ(getCurrentScreen(), 3);
    EXPECT_EQ(getPreviousScreen(), 3);
    EXPECT_EQ(isScreenSwitchLocked(), 1);
    EXPECT_EQ(processCurrentScreen(), 0);
    setScreenSwitchLocked(0);
    goToScreen(2);
    EXPECT_EQ(getCurrentScreen(), 2);
}

TEST_F(ScreenSwitchTest, AHeldDirectionRepeatsAfter250msThenEvery100ms)
{
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_HELD;
    std::vector<uint32_t> answers;
    for (uint32_t t = 0; t <= 600; t += 10)
    {
        if (menuDownPressed(0))
            answers.push_back(t);
        menus.Advance(10);
    }
    // The wait must be exceeded, not just reached: at 250 exactly 250 ms have passed and nothing
    // is answered, so the 10 ms steps give 260. Later gaps are 110 for the same reason.
    EXPECT_EQ(answers, (std::vector<uint32_t>{0, 260, 370, 480, 590}));
    // Released, the next press answers at once.
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = 0;
    // The clock stands at 610, only 20 ms after the last answer at 590. The next press therefore
    // answers because of the release polled here, not because the repeat time ran out.
    EXPECT_EQ(menuDownPressed(0), 0);
    MenuDriver::s_Controls[0][CONTROL_MENU_DOWN] = CONTROL_HELD;
    EXPECT_EQ(menuDownPressed(0), 1);
}

TEST_F(ScreenSwitchTest, WalkKeysAndTheSecondPlayer)
{
    // On screen 15 the forward and strafe keys do not act as menu directions, but turning left
    // does. The forward key is still held when the id becomes 2, and there it counts as up.
    g_CurrentScreenId = 15;
    MenuDriver::s_Controls[0][CONTROL_FORWARD] = CONTROL_HELD;
    MenuDriver::s_Controls[0][CONTROL_STRAFE_LEFT] = CONTROL_HELD;
    EXPECT_EQ(menuUpPressed(0), 0);
    EXPECT_EQ(menuLeftPressed(0), 0);
    MenuDriver::s_Controls[0][CONTROL_TURN_LEFT] = CONTROL_HELD;
    EXPECT_EQ(menuLeftPressed(0), 1);
    g_CurrentScreenId = 2;
    EXPECT_EQ(menuUpPressed(0), 1);

    // With two players, asking for player 0's back also accepts the press of player 1. With the
    // count back at 1, the same press, still set, is ignored.
    g_MenuPlayerCount = 2;
    MenuDriver::s_Controls[1][CONTROL_MENU_BACK] = CONTROL_PRESSED;
    MenuDriver::s_Controls[1][CONTROL_MENU_UP] = CONTROL_HELD;
    EXPECT_EQ(menuBackPressed(0), 1);
    EXPECT_EQ(g_SelectionHighlight, 0);
    EXPECT_EQ(menuUpPressed(1), 1);
    g_MenuPlayerCount = 1;
    EXPECT_EQ(menuBackPressed(0), 0);
}

TEST_F(ScreenSwitchTest, IdsWithoutAScreenAnswerForThemselves)
{
    g_CurrentScreenId = 41;
    // Cleared first, so the value found afterwards must have been written by processCurrentScreen.
    g_pMissionSequence->m_Request = 0;
    EXPECT_EQ(processCurrentScreen(), SCREEN_RESULT_SHELL);
    EXPECT_EQ(g_pMissionSequence->m_Request, SCREEN_RESULT_SHELL);
    g_pMissionSequence->m_Request = 0;
    // Screen 4 is the way out of the program: the closing splash screens.
    g_CurrentScreenId = 4;
    EXPECT_EQ(processCurrentScreen(), SCREEN_RESULT_SPLASH);
    // Id 4 has no screen object, so this checks that drawing copes with getMenuScreen giving null.
    renderCurrentScreen();
}

TEST_F(ScreenSwitchTest, TheBackdropFadesOutWithTheOldScreenAndBackInPastHalfTheNewOnesFadeIn)
{
    RecordingBackdrop backdrop;
    CFeEffects* saved = g_pFeEffects;
    g_pFeEffects = &backdrop;
    // A fixed frame delta makes the rates predictable: 0.02 gives 0.1, five times the delta,
    // negative while fading out and positive while coming back.
    g_pInterfaceClock->m_SmoothedFrameDelta = 0.02f;
    goToScreen(2);
    menus.Settle();
    backdrop.rates.clear();
    backdrop.levels.clear();

    goToScreen(8);
    menus.Advance(100);
    updateScreenFade();
    ASSERT_FALSE(backdrop.rates.empty());
    EXPECT_FLOAT_EQ(backdrop.rates.back(), -0.1f);
    EXPECT_TRUE(backdrop.levels.empty());
    // The fade-out ends: the front end is left and the backdrop's level drops.
    menus.Advance(200);
    updateScreenFade();
    EXPECT_EQ(backdrop.levels, std::vector<int32_t>{0});
    // The difficulty screen shows its picture: past half its fade-in the
    // backdrop comes back.
    backdrop.rates.clear();
    // 100 of 300 ms is a third of the fade-in, so no rate is set yet; the next 100 ms make it two
    // thirds, past the half, and bring exactly one call.
    menus.Advance(100);
    updateScreenFade();
    EXPECT_TRUE(backdrop.rates.empty());
    menus.Advance(100);
    updateScreenFade();
    ASSERT_EQ(backdrop.rates.size(), 1u);
    EXPECT_FLOAT_EQ(backdrop.rates[0], 0.1f);
    // The backdrop is a local object, so the global pointer must be put back before it goes out of
    // scope.
    g_pFeEffects = saved;
}

TEST_F(ScreenSwitchTest, BackToTheFrontEndResetsTheVariantTheMissionAndTheFades)
{
    QuestionCalls saved = g_QuestionCalls;
    g_QuestionCalls.mission = [] { return static_cast<CMission*>(&s_CountingMission); };
    s_CountingMission.resets = 0;
    g_UniformVariant = 1;
    g_ShellFrontEndMenu = 0;
    // Left unsettled, so the cleared fade flags below come from resetMenuFlow and not from time
    // passing.
    goToScreen(8);
    EXPECT_EQ(resetMenuFlow(), SCREEN_RESULT_FRONT_END);
    EXPECT_EQ(g_UniformVariant, 0);
    EXPECT_EQ(g_ShellFrontEndMenu, 1);
    EXPECT_EQ(s_CountingMission.resets, 1);
    EXPECT_EQ(g_FadeInPending, 0);
    EXPECT_EQ(g_FadeOutPending, 0);

    // Screen 41 moves the campaign on with a fresh mission.
    g_CurrentScreenId = 41;
    EXPECT_EQ(processCurrentScreen(), SCREEN_RESULT_SHELL);
    // One reset came from resetMenuFlow and the second from processing screen 41.
    EXPECT_EQ(s_CountingMission.resets, 2);
    g_pMissionSequence->m_Request = 0;
    g_ShellFrontEndMenu = 0;
    g_QuestionCalls = saved;
}

TEST_F(ScreenSwitchTest, TheObjectivesDetailViewIsAFlagAndTheMouseTestAsksItsWidget)
{
    EXPECT_EQ(isObjectiveDetailView(), 0);
    setObjectiveDetailView(1);
    EXPECT_EQ(isObjectiveDetailView(), 1);
    setObjectiveDetailView(0);
    EXPECT_EQ(isObjectiveDetailView(), 0);
    // No mouse over the objectives' entries while nothing is shown.
    EXPECT_EQ(isMouseOverObjective(), 0);
}

TEST_F(ScreenSwitchTest, ThePauseSelectWaitsForAFreshSelectAfterItsScreenEnters)
{
    setPauseMenuSelectWait(0);
    // With the wait off the answer is 1 though no control is pressed, so it means that a select
    // may count, not that the key is down.
    EXPECT_EQ(pauseMenuSelectPressed(0), 1);
    setPauseMenuSelectWait(1);
    EXPECT_EQ(pauseMenuSelectPressed(0), 0);
    MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = CONTROL_PRESSED;
    // The press that gets the answer also ends the wait, which is why the call after its release
    // still gives 1.
    EXPECT_EQ(pauseMenuSelectPressed(0), 1);
    MenuDriver::s_Controls[0][CONTROL_MENU_FORWARD] = 0;
    // The wait is over: the test answers 1 until the screen enters again.
    EXPECT_EQ(pauseMenuSelectPressed(0), 1);
}

TEST_F(ScreenSwitchTest, AScreenLaysItsPanelFramesOutAndDrawsThemLast)
{
    RecordingBackdrop backdrop;
    CFeEffects* saved = g_pFeEffects;
    g_pFeEffects = &backdrop;
    goToScreen(8);
    menus.Settle();
    CMenuScreen* screen = getMenuScreen(8);
    // Header, body and footer, the picture box and the description panel.
    ASSERT_EQ(backdrop.frames.size(), 5u);
    EXPECT_EQ(backdrop.frames[0].top, screen->headerBox.top);
    EXPECT_EQ(backdrop.frames[1].top, screen->bodyBox.top);
    EXPECT_EQ(backdrop.frames[2].bottom, screen->footerBox.bottom);
    EXPECT_EQ(backdrop.frames[3].left, screen->pictureBox.left);
    EXPECT_EQ(backdrop.frames[4].left, screen->extraBox.left);
    EXPECT_EQ(backdrop.frames[4].description, 1);
    EXPECT_GT(backdrop.framesDrawn, 0);
    g_pFeEffects = saved;
}

TEST_F(ScreenSwitchTest, TheMapViewPagesOnlyOnTheBriefingAndObjectivesScreens)
{
    for (int32_t id : {2, 18, 25})
    {
        g_CurrentScreenId = id;
        // The screens here have no pages: every answer is 0.
        EXPECT_EQ(mapViewPageBack(), 0) << id;
        EXPECT_EQ(mapViewPageForward(), 0) << id;
    }
    // The count is cut to whole characters, so 3.7 shows three. Below zero shows nothing, a count
    // past the end shows the whole text, and a null text gives an empty one. Wrapping the result
    // in a string compares characters rather than addresses.
    EXPECT_EQ(std::u16string(revealedText(u"Objectives", 3.7f).c_str()), u"Obj");
    EXPECT_EQ(std::u16string(revealedText(u"Objectives", -2.0f).c_str()), u"");
    EXPECT_EQ(std::u16string(revealedText(u"Objectives", 10.0f).c_str()), u"Objectives");
    EXPECT_EQ(std::u16string(revealedText(u"Objectives", 40.0f).c_str()), u"Objectives");
    EXPECT_EQ(std::u16string(revealedText(nullptr, 10.0f).c_str()), u"");
    // Longer than the holder's own room: the cut text is whole all the same.
    const std::u16string longText(100, u'x');
    EXPECT_EQ(std::u16string(revealedText(longText.c_str(), 80.0f).c_str()), std::u16string(80, u'x'));
    EXPECT_EQ(std::u16string(revealedText(longText.c_str(), 63.0f).c_str()), std::u16string(63, u'x'));
}

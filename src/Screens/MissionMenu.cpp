/*
 * Shows the mission review: a framed screen with a panel that lists figures for the mission beside
 * the totals. CMissionMenu sets up, processes and draws its m_Panel along with itself, and decides
 * where backing out leads. The figures come through g_ReviewCalls on each draw, and nothing is
 * listed while that call answers 0. m_Reveal, restarted by Setup and by each page change, makes
 * the rows appear one after another.
 */
#include "Screens/MissionMenu.h"

#include "Screens/FrontEnd.h"
#include "Screens/MenuHelpers.h"
#include "Screens/MenuInput.h"
#include "Screens/MenuMissionLinks.h"
#include "Screens/MessageMenus.h"
#include "Screens/PauseResultMenus.h"
#include "Screens/ScreenSwitch.h"
#include "Tessaro3/Core/Options.h"
#include "Tessaro3/Core/WideString.h"
#include "game/GameServices.h"
#include "game/Mission.h"
#include "movie/MoviePause.h"
#include "render/text/Locale.h"
#include "render/text/OrvaneMenu.h"
#include "render/text/TextRender.h"
#include "world/ValueAnimator.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

namespace
{
constexpr int32_t GERMAN = 2;
constexpr int32_t QUESTION_LEAVE_WITH_PROFILE = 38;
constexpr int32_t ROW_HEIGHT = 17;
constexpr int32_t STEPS = 17;

int32_t NoFigures(SoldierFigures*)
{
    return 0;
}

bool German()
{
    // Without a locale the answer is false.
    return g_pLocale && g_pLocale->m_CurrentLanguage == GERMAN;
}
} // namespace

ReviewCalls g_ReviewCalls = {NoFigures};

int32_t statsAccuracy(uint32_t shots, uint32_t hits)
{
    // Avoids 0 / 0, whose result could not be converted to an integer.
    if (shots == 0)
        return 0;
    const double ratio = double(hits) / double(shots);
    // Rounds to the nearest whole percent, so 2 hits of 3 shots give 67. The cap matters when hits
    // exceed shots: 6 of 4 shows 100, not 150.
    return std::min(int32_t(ratio * 100.0 + 0.5), 100);
}

void statsTimeText(uint32_t milliseconds, char* out, int32_t size)
{
    // Part seconds are dropped: 3725999 ms becomes 3725 s and "01:02:05". Hours are not wrapped
    // and can take more than two digits.
    const uint32_t seconds = milliseconds / 1000u;
    std::snprintf(out, size_t(size), "%02u:%02u:%02u", seconds / 3600u, seconds / 60u % 60u, seconds % 60u);
}

// The panel.
bool CStatsPanelScreen::Setup()
{
    // The panel is laid out apart from the screen that owns it, since Render places the rows by
    // its own hintLeft and listTop.
    ComputeLayout();
    m_Reveal = 0.0f;
    g_ValueAnimator.Start(&m_Reveal, 1.0f, 0.0f, 0.5f, 0);
    return true;
}

void CStatsPanelScreen::SetPage(int32_t n)
{
    // 0 toggles, from page 1 to 2 and from any other page to 1; other values are taken as they
    // are.
    m_Page = n == 0 ? (m_Page == 1 ? 2 : 1) : n;
    m_Reveal = 0.0f;
    g_ValueAnimator.Start(&m_Reveal, 1.0f, 0.0f, 0.5f, 0);
}

int32_t CStatsPanelScreen::Process()
{
    // The page tests keep a repeated press from restarting the reveal. In German, Down does not
    // lead to page 1.
    if (menuUpPressed(0) && m_Page != 2)
        SetPage(2);
    else if (menuDownPressed(0) && m_Page != 1 && !German())
        SetPage(1);
    return 0;
}

void CStatsPanelScreen::Render()
{
    CTextRender* font = g_MenuContext.smallFont;
    SoldierFigures figures{};
    if (!font || !g_ReviewCalls.figures(&figures) || m_Page != 1)
        return;
    // Page 1: the combat figures, a row for each step the reveal has reached.
    const int32_t x = hintLeft, y = listTop;
    const uint32_t* m = figures.mission;
    const uint32_t* t = figures.total;
    // Each value as its column shows it.
    auto number = [](uint32_t value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%u", value);
        return std::string(text);
    };
    auto percent = [](uint32_t shots, uint32_t hits)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%d %%", statsAccuracy(shots, hits));
        return std::string(text);
    };
    auto time = [](uint32_t milliseconds)
    {
        char text[32];
        statsTimeText(milliseconds, text, int32_t(sizeof(text)));
        return std::string(text);
    };
    struct Row
    {
        uint32_t label;
        std::string mission, total;
    };
    // Both columns use the same indices. The fifth row is what remains of the hits: 20 with 3 and
    // 5 taken off shows 12. The values are unsigned, so the two parts must not add up to more than
    // the hits. The seventh row is the sum of the two below it.
    const Row rows[] = {
        {0xBC2B1A19u, number(m[0]), number(t[0])},
        {0x1271967Bu, number(m[1]), number(t[1])},
        {0x7652A233u, number(m[2]), number(t[2])},
        {0x9BC959A0u, number(m[3]), number(t[3])},
        {0x3EC3697Cu, number(m[1] - m[2] - m[3]), number(t[1] - t[2] - t[3])},
        {0x8C748AC2u, percent(m[0], m[1]), percent(t[0], t[1])},
        {0x39996243u, number(m[4] + m[5]), number(t[4] + t[5])},
        {0x403062E2u, number(m[4]), number(t[4])},
        {0xCDE54066u, number(m[5]), number(t[5])},
        {0xFD81DB78u, number(m[6]), number(t[6])},
        {0xFD6C6D41u, number(m[7]), number(t[7])},
        {0x3E6C1DEFu, time(m[8]), time(t[8])},
    };
    font->SetColour(0xFFFFFFFFu);
    char16_t wide[32];
    // The first row appears at 4/17, about 0.24, and the last at 15/17, about 0.88. The thresholds
    // rise with the step, so the first row not yet reached ends the loop.
    for (int32_t step = 0; step < int32_t(std::size(rows)); ++step)
    {
        // The k-th element shows once the reveal reaches k / 17; the rows
        // are elements 4 to 15.
        if (m_Reveal < float(step + 4) / float(STEPS))
            break;
        const float rowY = float(y + 22 + (step + 1) * ROW_HEIGHT);
        font->DrawString(MenuText(rows[step].label), float(x + 6), rowY);
        // Both columns share the buffer, so each text is drawn before the next is converted. The
        // longest values have 10 characters, well within 32.
        WideFromAnsi(wide, rows[step].mission.c_str());
        font->DrawString(wide, float(x + 116), rowY);
        WideFromAnsi(wide, rows[step].total.c_str());
        font->DrawString(wide, float(x + 186), rowY);
    }
}

// The review.
bool CMissionMenu::Setup()
{
    if (widget)
    {
        BeginItemSetup();
        // Must follow BeginItemSetup, which gives the widget up and down; those keys turn the
        // panel's pages here, so the widget takes left and right instead.
        widget->SetInputCallbacks(menuSelectPressed, menuLeftPressed, menuRightPressed, nullptr, nullptr, 0,
                                  0, 0, 0, 0);
    }
    SetupFrame(0, 0, 1);
    m_Panel.Setup();
    return true;
}

void CMissionMenu::Enter()
{
    PauseGameForMovie(1, PAUSE_KEEP_REAL_CLOCK);
    // Noted on entry because Process needs it later to choose the way back.
    m_FromPauseMenu = getPreviousScreen() == SCREEN_PAUSE ? 1 : 0;
    Setup();
}

int32_t CMissionMenu::Process()
{
    CMission& mission = menuMission();
    // With this option the review is skipped without waiting for a key.
    if (IsOptionSet('u'))
    {
        g_pMissionSequence->Advance();
        mission.Reset();
        return SCREEN_RESULT_SHELL;
    }
    m_Panel.Process();
    if (!menuBackPressed(0))
        return 0;
    // A review opened from the pause menu returns there. Otherwise the completed screen follows,
    // except at level index 9, where question 38 is asked unless option 'P' moves straight on.
    if (m_FromPauseMenu)
        goToScreen(SCREEN_PAUSE);
    else if (g_MissionCalls.levelIndex() != 9)
        goToScreen(SCREEN_COMPLETED_AFTER_STATS);
    else if (IsOptionSet('P'))
    {
        goToScreen(SCREEN_IN_GAME);
        g_pMissionSequence->Advance();
        mission.Reset();
        return SCREEN_RESULT_SHELL;
    }
    else
        goToScreen(QUESTION_LEAVE_WITH_PROFILE);
    return 0;
}

void CMissionMenu::Render()
{
    m_Panel.Render();
    CMenuScreen::Render();
}

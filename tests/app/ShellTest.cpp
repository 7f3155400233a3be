#include "app/Shell.h"
#include "app/ProgramEntry.h"
#include "game/GameServices.h"
#include "platform/win/Win.h"
#include "support/LogCapture.h"
#include "support/MenuDriver.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = g_pMissionSequence;
        g_pMissionSequence = &sequence;
        AppState = APPSTATE_SHELL;
    }
    void TearDown() override
    {
        g_pMissionSequence = saved;
        g_FrontEndReturn = 0;
        setMenuFlow(0);
        AppState = APPSTATE_FRONT_END;
    }
    MenuDriver menus;
    CMissionSequence sequence;
    CMissionSequence* saved = nullptr;
};
} // namespace

TEST_F(ShellTest, TheEntryKindChoosesTheStageAndTheFirstScreen)
{
    struct Case
    {
        const char* what;
        int32_t kind;
        int32_t custom;
        int32_t flow;
        int32_t frontEndReturn;
        int32_t state;
        int32_t screen;
        const char* logged;
    };
    const Case cases[] = {
        {"front end", ENTRY_KIND_FRONT_END, 0, 0, 0, APPSTATE_FRONT_END, SCREEN_MAIN_MENU, ""},
        {"front end, mission list flow", ENTRY_KIND_FRONT_END, 0, 14, 0, APPSTATE_FRONT_END, 13, ""},
        {"front end, return flag", ENTRY_KIND_FRONT_END, 0, 15, 1, APPSTATE_FRONT_END, 12, ""},
        {"custom level not found", ENTRY_KIND_NONE, 1, 0, 0, APPSTATE_IN_LEVEL, 0, "Training2: not found"},
        {"nothing named", ENTRY_KIND_NONE, 0, 0, 0, APPSTATE_FRONT_END, SCREEN_MAIN_MENU,
         "no campaign entry"},
        {"movie without a player", ENTRY_KIND_BRIEFING_MOVIE, 0, 0, 0, APPSTATE_SHELL, 0, ""},
        {"kind 2 enters nothing", 2, 0, 0, 0, APPSTATE_SHELL, 0, ""},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        resetScreenSwitch();
        AppState = APPSTATE_SHELL;
        sequence.m_CurrentKind = c.kind;
        sequence.m_Custom = 0;
        if (c.custom)
            SetCustomLevelName("Training2");
        setMenuFlow(c.flow);
        g_FrontEndReturn = c.frontEndReturn;
        sequence.m_Request = SCREEN_RESULT_SHELL;
        ShellAdvance();
        EXPECT_EQ(AppState, c.state) << c.what;
        EXPECT_EQ(getCurrentScreen(), c.screen) << c.what;
        EXPECT_EQ(sequence.m_Request, 0) << c.what;
        EXPECT_EQ(g_FrontEndReturn, 0) << c.what;
        if (*c.logged)
        {
            EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
        }
    }
    // The failed level start asked for the quit.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
    {
    }
}

TEST_F(ShellTest, MovieFileNames)
{
    char name[300];
    MakeMovieFileName(name, sizeof(name), "FIN", ENTRY_KIND_STORY_MOVIE, 1);
    EXPECT_STREQ(name, "data\\FMV\\FINPALUS.bik");
    MakeMovieFileName(name, sizeof(name), "FIN", ENTRY_KIND_STORY_MOVIE, 0);
    EXPECT_STREQ(name, "data\\FMV\\FINPALUK.bik");
    MakeMovieFileName(name, sizeof(name), "B01", ENTRY_KIND_BRIEFING_MOVIE, 1);
    EXPECT_STREQ(name, "data\\FMV\\B01PAL.bik");
}

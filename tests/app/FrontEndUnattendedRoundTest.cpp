// The program left to run by itself ("-u") on the pack as the build writes
// it, read from its catalogs: with no level named the "Select Starting Level"
// dialog comes up, and its Cancel leads to the front end, whose menus then
// advance by themselves into the campaign. The run goes round the campaign's
// table: its briefing and story movies, each mission (which completes itself
// after a second), its success and result screens, and the training courses,
// until every level of the table has run. The whole round logs no error and
// no warning line, and the program writes nothing into its data folder.

#include "Screens/FrontEnd.h"
#include "Tessaro3/Core/Options.h"
#include "app/DeviceSettings.h"
#include "app/level/LevelStop.h"
#include "game/GameSetupDialog.h"
#include "game/mission/MissionSequence.h"
#include "platform/dialog/Dialog.h"
#include "platform/module/Module.h"
#include "support/LogCapture.h"
#include "support/demo/FrontEndProgramRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
int32_t s_StartingLevelDialogs = 0;

// The launch dialog is answered with OK; the level list is cancelled.
void CancelTheLevelList(HDLG dialog, void*)
{
    if (GetDialogResource(dialog) == LAUNCH_DIALOG)
        DialogPress(dialog, IDOK);
    else if (GetDialogResource(dialog) == GAME_SETUP_DIALOG)
    {
        ++s_StartingLevelDialogs;
        DialogPress(dialog, IDCANCEL);
    }
}

// The levels of the campaign's table that a run can start.
std::set<std::string> LevelsOfTheTable()
{
    std::set<std::string> levels;
    for (int32_t i = 0; i < CAMPAIGN_ENTRY_COUNT; ++i)
    {
        const CampaignSequenceEntry& entry = CampaignSequenceTable[i];
        if (entry.kind == ENTRY_KIND_LEVEL && (entry.flags & 1))
            levels.insert(entry.name);
    }
    return levels;
}

// Watches the run go round: notes each level once it has started, and quits
// once every level has run.
struct RoundWatch : FrontEndScreensRelay
{
    using FrontEndScreensRelay::FrontEndScreensRelay;

    int32_t ProcessCurrentScreen() override
    {
        ++frames;
        const int32_t result = real->ProcessCurrentScreen();
        // The sequence moves on to the next entry before the level ends.
        if (AppState == APPSTATE_IN_LEVEL && IsLevelStarted() &&
            g_pMissionSequence->GetEntryKind() == ENTRY_KIND_LEVEL)
            levels.insert(g_pMissionSequence->GetEntryName());
        if (levels.size() == wanted.size() || frames > FRAME_LIMIT)
            return SCREEN_RESULT_QUIT;
        return result;
    }
    static constexpr int32_t FRAME_LIMIT = 20000;
    std::set<std::string> wanted = LevelsOfTheTable();
    std::set<std::string> levels;
};

class FrontEndUnattendedRound : public FrontEndProgramTest
{
protected:
    FrontEndUnattendedRound() : FrontEndProgramTest("unattended") {}
    void SetUp() override
    {
        FrontEndProgramTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_Plugins = GetPluginFolder();
        SetPluginFolder((BinaryDir() + "/Levels").c_str());
        s_StartingLevelDialogs = 0;
        // The campaign's place as a fresh program has it: nothing current,
        // no custom level (an earlier run in this process left its own).
        *g_pMissionSequence = CMissionSequence();
    }
    void TearDown() override
    {
        if (!m_Plugins.empty())
            SetPluginFolder(m_Plugins.c_str());
        ClearOption('u');
        FrontEndProgramTest::TearDown();
    }

private:
    std::string m_Plugins;
};
} // namespace

TEST_F(FrontEndUnattendedRound, GoesRoundTheCampaignAndTheCoursesFromTheCatalogsLoggingNothing)
{
    RoundWatch watch(g_pFrontEndScreens);
    LogCapture log;
    EXPECT_EQ(RunProgram(watch, "-u -d", CancelTheLevelList), 0);
    EXPECT_EQ(s_StartingLevelDialogs, 1) << "the \"Select Starting Level\" dialog";
    EXPECT_EQ(watch.wanted.size(), 14u) << "ten missions and four courses";
    EXPECT_EQ(watch.levels, watch.wanted) << "the round ran " << watch.levels.size() << " levels in "
                                          << watch.frames << " frames";
    EXPECT_EQ(log.Complaints(), "");
}

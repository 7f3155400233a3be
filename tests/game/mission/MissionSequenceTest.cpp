// The campaign sequence: the walk from every entry with and without the
// unattended option, selections by name and training number, restarts of
// table and custom levels, multi-part movies, the attract mode and the walk
// back to the front end.

#include "game/mission/MissionSequence.h"
#include "Tessaro3/Core/Options.h"
#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "game/mission/Mission.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
std::vector<int32_t> s_Screens;

class MissionSequenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int32_t i = 0; i <= CAMPAIGN_ENTRY_COUNT; ++i)
            savedFlags[i] = CampaignSequenceTable[i].flags;
        savedCalls = g_GameCalls;
        g_GameCalls.goToScreen = [](int32_t screen) { s_Screens.push_back(screen); };
        s_Screens.clear();
        ClearOption('u');
        savedMission = g_pMission;
        g_pMission = &mission;
    }
    void TearDown() override
    {
        for (int32_t i = 0; i <= CAMPAIGN_ENTRY_COUNT; ++i)
            CampaignSequenceTable[i].flags = savedFlags[i];
        g_GameCalls = savedCalls;
        ClearOption('u');
        g_pMission = savedMission;
    }

    // The sequence standing on entry `index`, as the menus or the shell left it.
    void StandOn(int32_t index)
    {
        sequence.m_Current = index;
        sequence.m_MultiPart = 0;
        sequence.m_Request = 0;
    }

    CMissionSequence sequence;
    CMission mission;
    CMission* savedMission = nullptr;
    int32_t savedFlags[CAMPAIGN_ENTRY_COUNT + 1] = {};
    GameUpwardCalls savedCalls = {};
};

// Where Advance goes from each entry of the table (and from a custom level,
// index -1), with and without option u.
int32_t ExpectedAfter(int32_t index, bool unattended)
{
    if (index == -1)
        return 1; // a custom level ends in the front end, not in the logo movies
    if (index == 27)
        return 1; // past the unshipped level: the campaign ends in the front end
    if (index >= 28 && index <= 31)
        return index == 28 ? 1 : index + 1;
    if (index == 32)
        return unattended ? 3 : 1;
    return index + 1;
}
} // namespace

TEST_F(MissionSequenceTest, SequenceCountsItsTableAndStartsWithNothingCurrent)
{
    EXPECT_EQ(sequence.m_EntryCount, 33);
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_NONE);
    EXPECT_EQ(sequence.GetEntry(), nullptr);
    EXPECT_EQ(sequence.m_Request, 2);
    EXPECT_STREQ(sequence.GetLoadingScreenName(), "");
}

TEST_F(MissionSequenceTest, SequenceAdvanceFromEveryEntryWithAndWithoutOptionU)
{
    for (bool unattended : {false, true})
    {
        if (unattended)
            SetOption('u', 1);
        else
            ClearOption('u');
        for (int32_t index = -1; index < CAMPAIGN_ENTRY_COUNT; ++index)
        {
            StandOn(index);
            sequence.Advance();
            const int32_t expected = ExpectedAfter(index, unattended);
            EXPECT_EQ(sequence.m_Current, expected) << "from " << index << (unattended ? " with u" : "");
            EXPECT_EQ(sequence.m_Request, 2) << "from " << index;
        }
    }
}

TEST_F(MissionSequenceTest, SequenceTheLastStoryMovieNeverReplaysUnattended)
{
    SetOption('u', 1);
    StandOn(27);
    ASSERT_STREQ(sequence.GetEntryName(), "FOU");
    sequence.Advance();
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);
    // Selecting the unshipped level's index directly passes over it too.
    StandOn(27);
    sequence.Select(28, 0);
    EXPECT_EQ(sequence.m_Current, 1);
}

TEST_F(MissionSequenceTest, SequenceTheAttractMovieIsOnlyChosenFromTheFrontEnd)
{
    // From the front end the next entry is the attract movie...
    StandOn(1);
    EXPECT_EQ(sequence.NextSelectable(2, 0), 2);
    // ...but not while the front end's flow code names another screen.
    g_GameCalls.menuFlow = [] { return 4; };
    const int32_t savedScreen = g_CurrentScreenId;
    g_CurrentScreenId = 50;
    EXPECT_EQ(sequence.NextSelectable(2, 0), 3);
    g_CurrentScreenId = 2;
    EXPECT_EQ(sequence.NextSelectable(2, 0), 2);
    g_CurrentScreenId = savedScreen;
    // From anywhere else it is passed over, and past the end the walk goes on
    // at the front end, never at the logo.
    StandOn(5);
    EXPECT_EQ(sequence.NextSelectable(2, 0), 3);
    EXPECT_EQ(sequence.NextSelectable(33, 0), 1);
    EXPECT_EQ(sequence.NextSelectable(-1, 0), -1);
}

TEST_F(MissionSequenceTest, SequenceByStepTakesTheFirstEntryOfTheStep)
{
    StandOn(3);
    // Tarvel04's step begins with the story movie F01.
    sequence.Select(12, 1);
    EXPECT_EQ(sequence.m_Current, 10);
    EXPECT_EQ(sequence.FindStep(17), 10);
    EXPECT_EQ(sequence.FindStep(99), -1);
}

TEST_F(MissionSequenceTest, SequenceSelectionsByNameAndTrainingNumber)
{
    EXPECT_EQ(sequence.SelectByName("tarvel02.DLL"), 1);
    EXPECT_EQ(sequence.m_Current, 7);
    EXPECT_STREQ(sequence.GetEntryName(), "Tarvel02.dll");
    EXPECT_STREQ(sequence.GetLoadingScreenName(), "Tarvel02Load");
    EXPECT_EQ(sequence.IsTrainingLevel(), 0);

    // The unshipped level becomes selectable when it is named.
    EXPECT_EQ(sequence.SelectByName("QuillonLevel3.dll"), 1);
    EXPECT_EQ(sequence.m_Current, 28);

    sequence.m_Custom = 1;
    EXPECT_EQ(sequence.SelectByName("Nowhere.env"), 0);
    EXPECT_EQ(sequence.m_Current, -1);
    EXPECT_EQ(sequence.m_Custom, 0u);
    EXPECT_EQ(sequence.SelectByName(nullptr), 0);

    // Training entries are ordered 1, 4, 2, 3 in the table.
    const char* expected[] = {"Drillon01.dll", "Drillon04.dll", "Drillon02.dll", "Drillon03.dll"};
    for (int32_t n = 0; n < 4; ++n)
    {
        sequence.SelectTrainingLevel(n);
        EXPECT_EQ(sequence.m_Current, 29 + n);
        EXPECT_STREQ(sequence.GetEntryName(), expected[n]);
        EXPECT_EQ(sequence.IsTrainingLevel(), 1);
    }

    sequence.SelectCampaignStart();
    EXPECT_STREQ(sequence.GetEntryName(), "FIN");
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_STORY_MOVIE);
}

TEST_F(MissionSequenceTest, SequenceRestartKeepsACustomLevelAndMarksALevelReplay)
{
    // A level named outside the table is entered again, not asked for.
    sequence.SelectByName("Demo.env");
    std::strcpy(sequence.m_CustomLevelName, "Demo.env");
    sequence.m_Custom = 1;
    sequence.Restart(0);
    EXPECT_EQ(sequence.m_Current, -1);
    EXPECT_EQ(sequence.m_Custom, 1u);
    EXPECT_STREQ(sequence.GetEntryName(), "Demo.env");
    EXPECT_EQ(sequence.m_Request, 2);
    EXPECT_EQ(mission.m_Replay, 0);

    sequence.SelectByName("Tarvel05.dll");
    sequence.Restart(0);
    EXPECT_EQ(sequence.m_Current, 14);
    EXPECT_EQ(sequence.m_Custom, 0u);
    EXPECT_EQ(mission.m_Replay, 1);

    // A movie restarted is no replay.
    mission.m_Replay = 0;
    sequence.SelectByName("B05");
    sequence.Restart(0);
    EXPECT_EQ(mission.m_Replay, 0);
}

TEST_F(MissionSequenceTest, SequenceMultiPartMoviePlaysItsPartsThenMovesOn)
{
    sequence.SelectFromLogo();
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_MULTI_PART_MOVIE);
    EXPECT_STREQ(sequence.GetEntryName(), "Logo1");
    sequence.Advance();
    EXPECT_STREQ(sequence.GetEntryName(), "Logo2");
    EXPECT_EQ(sequence.m_Current, 0);
    // The third part cannot play: the sequence moves on to the front end.
    sequence.AdvanceOrAttract();
    EXPECT_EQ(sequence.m_MultiPart, 0u);
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);
}

TEST_F(MissionSequenceTest, SequenceAttractModeStartsFromTheFrontEndAndEndsThere)
{
    StandOn(5);
    sequence.StartAttractMode();
    EXPECT_EQ(sequence.IsAttractMode(), 0);

    sequence.SelectFrontEnd();
    EXPECT_EQ(sequence.CanStartAttract(), 1);
    sequence.StartAttractMode();
    EXPECT_EQ(sequence.IsAttractMode(), 1);
    EXPECT_STREQ(sequence.GetEntryName(), "AMODE");
    // The movie's end goes back to the front end.
    sequence.Advance();
    EXPECT_EQ(sequence.IsAttractMode(), 0);
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);

    // A movie watched from the movie selection ends in the front end too.
    sequence.SelectByName("B03");
    sequence.m_MovieFlag = 1;
    sequence.Advance();
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);
}

TEST_F(MissionSequenceTest, SequenceReturnToFrontEndStopsAtAMovieOrTheFrontEnd)
{
    // From a mission level the walk stops at the next briefing movie.
    StandOn(5);
    sequence.m_ReturnToFrontEnd = 1;
    sequence.ReturnToFrontEnd();
    EXPECT_STREQ(sequence.GetEntryName(), "B02");
    EXPECT_TRUE(s_Screens.empty());

    // From the last training level it wraps to the front end and opens the main menu.
    StandOn(32);
    sequence.ReturnToFrontEnd();
    EXPECT_EQ(sequence.GetEntryKind(), ENTRY_KIND_FRONT_END);
    EXPECT_EQ(s_Screens, std::vector<int32_t>{2});
    EXPECT_EQ(sequence.m_ReturnToFrontEnd, 0u);
}

TEST_F(MissionSequenceTest, SequenceFindLevelListsSelectableLevelsAndMovies)
{
    const char* name = nullptr;
    int32_t kind = 0;
    ASSERT_EQ(sequence.FindLevel(0, &name, &kind), 1);
    EXPECT_STREQ(name, "FIN");
    EXPECT_EQ(kind, ENTRY_KIND_STORY_MOVIE);
    ASSERT_EQ(sequence.FindLevel(2, &name, &kind), 1);
    EXPECT_STREQ(name, "Tarvel01.dll");
    int32_t count = 0;
    while (sequence.FindLevel(count, &name, &kind))
        ++count;
    // Entries 3 to 27 and the four training levels; the unshipped level is not listed.
    EXPECT_EQ(count, 29);
}

// The campaign played by the test player (support/play/Player.h) in one
// program, by the keys and the mouse alone: "New Campaign" from the front
// end, each mission won by the same steps its own play takes (Tarvel0NWin.h),
// and between the missions what a player goes through: the success screen's
// "continue", the squad's showcase, the squad's record (the soldier review),
// the results' "continue", the next briefing, the next level. After the
// last mission: the statistics, the closing movie and the front end.

#include "Tarvel01Win.h"
#include "Tarvel02Win.h"
#include "Tarvel03Win.h"
#include "Tarvel04Win.h"
#include "Tarvel05Win.h"
#include "Tarvel06Win.h"
#include "Tarvel07Win.h"
#include "Tarvel08Win.h"
#include "Tarvel09Win.h"
#include "Tarvel10Win.h"
#include "PassageSeen.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include "Screens/ingame/MissionMenu.h"
#include "Tessaro3/Core/GameClock.h"
#include "game/mission/MissionSequence.h"
#include "units/objects/HLOManager.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int32_t MISSIONS = 10;

std::string EntryOf(int32_t mission)
{
    return std::string(mission < 10 ? "Tarvel0" : "Tarvel") + std::to_string(mission) + ".dll";
}

// The campaign's movies between the mission's level and the next one's (the
// story movies and the next briefing), in the order the campaign plays them.
std::vector<std::string> MoviesAfter(int32_t mission)
{
    std::vector<std::string> movies;
    bool after = false;
    for (const CampaignSequenceEntry* entry = CampaignSequenceTable; entry->step != -1; ++entry)
    {
        if (entry->kind == ENTRY_KIND_LEVEL && after)
            break;
        if (after && (entry->kind == ENTRY_KIND_BRIEFING_MOVIE || entry->kind == ENTRY_KIND_STORY_MOVIE))
            movies.push_back(entry->name);
        after = after || EntryOf(mission) == entry->name;
    }
    return movies;
}

// What the level shows of the squad a second into it: each man's place and
// health.
struct Muster
{
    struct Man
    {
        FVEC3 at;
        float health;
    };
    std::map<HLOID, Man> men;

    static Muster Now()
    {
        Muster muster;
        g_pHLOManager->ForEachActive(0, HLOTYPE_GRUNT,
                                     [&](CHLO* object)
                                     {
                                         muster.men[object->id] = {object->GetPosition(),
                                                                   static_cast<CHLOUnit*>(object)->health};
                                     });
        return muster;
    }
};

class CampaignPlay : public player_sees::PlayFixture
{
protected:
    CampaignPlay() : PlayFixture("play-campaign") {}
    void SetUp() override
    {
        PlayFixture::SetUp();
        if (!IsSkipped() && CLevelWalker::LongWalksSkipped())
            GTEST_SKIP() << "the campaign's play runs in the release build";
    }

    // On the mission's success screen: "continue", and on through what
    // follows as a player goes through it, to the next mission's level
    // running: the squad's showcase and record (which counts the mission
    // played for the soldiers it shows), the results and the next mission's
    // briefing.
    void OnTo(int32_t next, Passage& seen)
    {
        ASSERT_EQ(g_CurrentScreenId, SCREEN_COMPLETED) << win1.Here();
        const bool on = ContinueWatching(player, seen);
        ASSERT_TRUE(on) << win1.Here() << "; screens " << seen.Screens();
        ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), EntryOf(next).c_str());
        EXPECT_TRUE(CPlayer::LevelRuns());
        EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
        EXPECT_TRUE(seen.SawBefore(SCREEN_SHOWCASE_WAIT, SCREEN_SOLDIER_REVIEW)) << seen.Screens();
        EXPECT_TRUE(seen.SawBefore(SCREEN_SOLDIER_REVIEW, SCREEN_COMPLETED_AFTER_STATS)) << seen.Screens();
        EXPECT_TRUE(seen.SawBefore(SCREEN_COMPLETED_AFTER_STATS, SCREEN_IN_GAME)) << seen.Screens();
        EXPECT_FALSE(seen.Saw(SCREEN_MAIN_MENU)) << "the campaign stays out of the front end; " << seen.Screens();
        // The record shows the mission played: each soldier it shows has
        // it among his missions, and his time in it.
        ASSERT_FALSE(seen.records.empty()) << "the squad's record showed nobody";
        for (const auto& [id, record] : seen.records)
        {
            EXPECT_GE(record.missions, 1) << "soldier " << id;
            EXPECT_GT(record.seconds, 60u) << "soldier " << id;
        }
    }

    tarvel01_play::CTarvel01Win win1{player};
    tarvel02_play::CTarvel02Win win2{player};
    tarvel03_play::CTarvel03Win win3{player};
    tarvel04_play::CTarvel04Win win4{player};
    tarvel05_play::CTarvel05Win win5{player};
    tarvel06_play::CTarvel06Win win6{player};
    tarvel07_play::CTarvel07Win win7{player};
    tarvel08_play::CTarvel08Win win8{player};
    tarvel09_play::CTarvel09Win win9{player};
    tarvel10_play::CTarvel10Win win10{player};
};
} // namespace

// "New Campaign", mission 1 won, "continue" through the squad's showcase,
// its record, the results and mission 2's briefing, mission 2 won the same
// way, and on into mission 3's level: which starts as it starts from the
// mission list in a program that played nothing before it (the same squad,
// each man in his place with his health, the same soldier the player's), and
// plays.
TEST_F(CampaignPlay, NewCampaignThroughTwoMissionsWonIntoTheThird)
{
    win1.Start();
    ASSERT_FALSE(HasFatalFailure());
    win1.Won();
    ASSERT_FALSE(HasFatalFailure());
    Passage first;
    OnTo(2, first);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(first.movies, std::vector<std::string>{"B02"}) << "mission 2's briefing";
    win2.Won();
    ASSERT_FALSE(HasFatalFailure());
    Passage second;
    OnTo(3, second);
    ASSERT_FALSE(HasFatalFailure());
    // The leader's record counts his missions; whoever served in both has
    // the two on record.
    ASSERT_TRUE(first.records.count(0) && second.records.count(0)) << "the leader's record";
    EXPECT_EQ(first.records[0].missions, 1);
    EXPECT_EQ(second.records[0].missions, 2);
    for (const auto& [id, record] : second.records)
    {
        if (first.records.count(id))
        {
            EXPECT_EQ(record.missions, first.records[id].missions + 1) << "soldier " << id;
        }
    }
    const HLOID given = CPlayer::Soldier()->id;
    player.Wait(1000);
    const Muster campaign = Muster::Now();
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    player.Stop();

    CPlayer fresh("play-campaign-fresh");
    fresh.StartFrontEnd();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(fresh.StartMission(3));
    EXPECT_EQ(CPlayer::Soldier()->id, given) << "the soldier the player is given";
    fresh.Wait(1000);
    const Muster alone = Muster::Now();
    EXPECT_EQ(campaign.men.size(), alone.men.size());
    for (const auto& [id, man] : alone.men)
    {
        const auto found = campaign.men.find(id);
        ASSERT_NE(found, campaign.men.end()) << "squad man " << id << " missing after the first missions";
        EXPECT_EQ(found->second.health, man.health) << "squad man " << id;
        EXPECT_LT(CPlayer::GroundDistance(found->second.at, man.at), 100.0f) << "squad man " << id;
    }
}

// A try at a mission whose failures are held back from the test: the first
// fatal one ends the try, thrown out of the mission's steps to the loop that
// restarts the mission when the player lost it.
class CHeldTry : public testing::ScopedFakeTestPartResultReporter
{
public:
    struct Ended
    {
    };
    explicit CHeldTry(testing::TestPartResultArray* held)
        : ScopedFakeTestPartResultReporter(INTERCEPT_ONLY_CURRENT_THREAD, held)
    {
    }
    void ReportTestPartResult(const testing::TestPartResult& result) override
    {
        ScopedFakeTestPartResultReporter::ReportTestPartResult(result);
        if (result.fatally_failed())
            throw Ended{};
    }
};

// How often a player plays a mission he keeps losing before he gives up.
constexpr int32_t TRIES = 5;

// The whole campaign in one program: "New Campaign", missions 1 to 10 each
// won by its own won steps and left through its result screens and
// "continue" to the next, a mission lost played again from its failure
// screen's "Restart" as a player does; after the last, the statistics, the
// question of the profile (answered "no"), the closing movie and the front
// end's main menu.
TEST_F(CampaignPlay, WonFromNewCampaignToTheClosingMovieAndTheFrontEnd)
{
    // Each try with the mission's won steps afresh.
    const std::function<void()> won[MISSIONS] = {
        [&] { tarvel01_play::CTarvel01Win(player).Won(); }, [&] { tarvel02_play::CTarvel02Win(player).Won(); },
        [&] { tarvel03_play::CTarvel03Win(player).Won(); }, [&] { tarvel04_play::CTarvel04Win(player).Won(); },
        [&] { tarvel05_play::CTarvel05Win(player).Won(); }, [&] { tarvel06_play::CTarvel06Win(player).Won(); },
        [&] { tarvel07_play::CTarvel07Win(player).Won(); }, [&] { tarvel08_play::CTarvel08Win(player).Won(); },
        [&] { tarvel09_play::CTarvel09Win(player).Won(); }, [&] { tarvel10_play::CTarvel10Win(player).Won(); },
    };
    win1.Start();
    ASSERT_FALSE(HasFatalFailure());
    std::map<HLOID, int32_t> survived;
    std::string tries;
    for (int32_t mission = 1; mission <= MISSIONS; ++mission)
    {
        SCOPED_TRACE(EntryOf(mission));
        for (int32_t attempt = 1;; ++attempt)
        {
            testing::TestPartResultArray held;
            bool thrown = false;
            {
                CHeldTry heldTry(&held);
                try
                {
                    won[mission - 1]();
                }
                catch (const CHeldTry::Ended&)
                {
                    thrown = true;
                }
            }
            player.LetGoOfAll();
            // A try broken off with the mission still running (his own man
            // down, or his way lost) is given up as a player gives it up:
            // "Restart" from the pause menu.
            const CPlayer::MissionEnd end = player.UntilMissionEnd(thrown ? 10000 : 300000);
            const bool brokenOff = end == CPlayer::MissionEnd::NONE && thrown &&
                                   CPlayer::MissionState() == MISSION_RUNNING;
            if ((end == CPlayer::MissionEnd::FAILURE || brokenOff) && attempt < TRIES)
            {
                std::printf("%s, try %d lost: %s\n", EntryOf(mission).c_str(), attempt,
                            held.size() > 0 ? held.GetTestPartResult(0).summary() : "the mission failed");
                std::fflush(stdout);
                ASSERT_TRUE(brokenOff ? player.RestartFromPauseMenu() : player.RestartFromFailure()) << win1.Here();
                ASSERT_STRCASEEQ(g_pMissionSequence->GetEntryName(), EntryOf(mission).c_str());
                continue;
            }
            // Won, or lost once too often, or stuck: what went wrong in the
            // try is the test's.
            for (int32_t i = 0; i < held.size(); ++i)
                ADD_FAILURE_AT(held.GetTestPartResult(i).file_name() ? held.GetTestPartResult(i).file_name() : "",
                               held.GetTestPartResult(i).line_number())
                    << held.GetTestPartResult(i).message();
            ASSERT_EQ(end, CPlayer::MissionEnd::SUCCESS) << win1.Here() << " after " << attempt << " tries";
            tries += " " + std::to_string(attempt);
            break;
        }
        // Each man standing at the mission's end has it on his record.
        for (const auto& [id, man] : Muster::Now().men)
            if (man.health > 0.0f)
                ++survived[id];
        if (mission == MISSIONS)
            break;
        Passage passage;
        OnTo(mission + 1, passage);
        ASSERT_FALSE(HasFatalFailure());
        // Between the two levels the campaign's movies, none left out; the
        // squad's record counts for each man the missions he lived through
        // to their end.
        EXPECT_EQ(passage.movies, MoviesAfter(mission));
        EXPECT_TRUE(passage.records.count(0)) << "the leader's record";
        for (const auto& [id, record] : passage.records)
        {
            EXPECT_EQ(record.missions, survived[id]) << "soldier " << id << " after mission " << mission;
        }
    }
    RecordProperty("tries", tries);

    // After the last mission: the statistics, the closing movie and the
    // front end.
    ASSERT_EQ(g_CurrentScreenId, SCREEN_COMPLETED) << win10.Here();
    Passage end;
    ASSERT_TRUE(ContinueWatching(player, end)) << win10.Here() << "; screens " << end.Screens();
    ExpectTheCampaignEnded(end);
}

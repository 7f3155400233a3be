// Mission 10, the campaign's last, played by the test player
// (support/play/Player.h), by the keys and the mouse alone: started from the
// mission list (behind the cheat code typed on the main menu, no cheat
// switched on), the briefing read. The squad lands behind the bank north of
// its landing place, out of the valley's sight; the player takes the leader,
// who carries the laser designator and marks the first armour from the
// bank's west end and the second from up the valley's east side, within the
// afternoon's haze. Lost: each soldier of the squad in turn walks up the
// road into the valley's fire. Skipped: Skip Mission leads to the closing
// movie and the front end.

#include "PassageSeen.h"
#include "Tarvel10Win.h"

#include "support/play/PlayerSees.h"

#include "support/levels/LevelWalker.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class Tarvel10Play : public player_sees::PlayFixture
{
protected:
    Tarvel10Play() : PlayFixture("play-t10") {}

    tarvel10_play::CTarvel10Win win{player};
};
} // namespace

// The first minutes, from the mission list through the briefing: the squad
// stands unharmed where it landed, the leader (the player's by his soldier
// key) carries the designator, and the squad follows him round the bank's
// west end (the sanitizer build plays this part).
TEST_F(Tarvel10Play, FirstMinutesFromMissionList)
{
    win.Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(tarvel10_play::CarriedOfKind(STAT_LASER_DESIGNATOR), HLOID_NONE)
        << "the leader's kit has no designator";
    win.RoundTheBank();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(CPlayer::MissionState(), MISSION_RUNNING);
    for (HLOID id : tarvel10_play::SQUAD)
        EXPECT_TRUE(player_fights::Living(id)) << id;
}

// Each soldier of the squad in turn walks upright round the bank and up the
// road into the valley's fire; the squad lost, the mission fails with its
// failure screen.
TEST_F(Tarvel10Play, LostWalkingUpTheRoadIntoFire)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.play.StartFromMissionList(10, "Tarvel10.dll");
    ASSERT_FALSE(HasFatalFailure());
    player.Wait(3000);
    const bool ended = player.Until(
        [&]
        {
            if (CPlayer::MissionState() != MISSION_RUNNING || !CPlayer::LevelRuns())
                return true;
            const FVEC3 here = CPlayer::Where();
            const FVEC3 to = here.z > tarvel10_play::BANK_Z + 300.0f ? tarvel10_play::UP_THE_ROAD
                             : here.x < -3500.0f                     ? tarvel10_play::ROUND_THE_BANK[2]
                                                                     : tarvel10_play::ROUND_THE_BANK[1];
            player.WalkTo(to, 4000, 150.0f);
            return false;
        },
        900000);
    ASSERT_TRUE(ended) << win.Here();
    ASSERT_EQ(player.UntilMissionEnd(60000), CPlayer::MissionEnd::FAILURE) << win.Here();
}

// The whole mission from the mission list, the squad following the leader
// south of the bank: the first armour marked from the bank's west end and
// struck, a game saved there and loaded a walk away, the fuel depot burnt
// from the bank's east end with rounds into its tanks and the men it brings
// fought there; up the valley's east side behind its banks in short bounds,
// the squad gathered and the way about cleared at each; the second armour's
// truck marked from the first bank's north end by the hillside and the
// strike awaited in the nook between that bank and the east hut; on up to
// the field, held until the helicopter has landed and the squad gathered
// round it; the success screen, and on through what follows the campaign's
// last mission (leaving without the profile) to the front end's main menu.
TEST_F(Tarvel10Play, WonFromMissionList)
{
    if (CLevelWalker::LongWalksSkipped())
        GTEST_SKIP() << "a play to a level's end runs in the release build";
    win.play.StartFromMissionList(10, "Tarvel10.dll");
    ASSERT_FALSE(HasFatalFailure());
    win.Won();
    ASSERT_FALSE(HasFatalFailure());
    // After the campaign's last mission: the squad's record, the closing
    // movie and the front end's main menu.
    Passage end;
    ASSERT_TRUE(ContinueWatching(player, end)) << win.Here() << "; screens " << end.Screens();
    ExpectTheCampaignEnded(end);
}

// Skip Mission in the last mission (the cheats menu of the options, reached
// from the pause menu, with the cheat code typed on the main menu): the
// campaign goes on as after the mission won, to the closing movie, and from
// it to the front end's main menu.
TEST_F(Tarvel10Play, SkippedToTheClosingMovieAndTheFrontEnd)
{
    constexpr int16_t PAUSE_OPTIONS_ENTRY = 1043;
    constexpr int32_t SCREEN_LEVEL_OPTIONS = 6;
    constexpr int16_t LEVEL_CHEATS_ENTRY = 2432;
    constexpr int16_t SKIP_MISSION_ENTRY = 2066;
    constexpr int32_t QUESTION_SKIP_MISSION = 36;
    constexpr int16_t ANSWER_YES = 5301;
    win.play.StartFromMissionList(10, "Tarvel10.dll");
    ASSERT_FALSE(HasFatalFailure());
    player.Wait(2000);
    ASSERT_TRUE(player.OpenPauseMenu()) << win.Here();
    ASSERT_TRUE(player.Choose(SCREEN_PAUSE, PAUSE_OPTIONS_ENTRY)) << win.Here();
    ASSERT_TRUE(player.Choose(SCREEN_LEVEL_OPTIONS, LEVEL_CHEATS_ENTRY)) << win.Here();
    ASSERT_TRUE(player.Choose(SCREEN_CHEAT, SKIP_MISSION_ENTRY)) << win.Here();
    ASSERT_TRUE(player.Choose(QUESTION_SKIP_MISSION, ANSWER_YES)) << win.Here();
    ASSERT_TRUE(player.Until(
        [] { return std::string(g_pMissionSequence->GetEntryName()) == "FOU" && AppState == APPSTATE_MOVIE; },
        20000))
        << "the closing movie; entry " << g_pMissionSequence->GetEntryName() << ", " << win.Here();
    EXPECT_TRUE(player.Until(
        [&]
        {
            if (CPlayer::StillMenu(SCREEN_MAIN_MENU))
                return true;
            player.AnswerOnTheWay();
            return false;
        },
        60000))
        << win.Here();
}

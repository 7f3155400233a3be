// The squad that carries over between missions: a completed mission grants
// awards and a promotion and writes each squad soldier's record, the squad
// display keeps what he had before, and the next mission's soldiers of the
// same ids take their records back at level start.

#include "game/mission/Mission.h"

#include "game/GameCalls.h"
#include "game/GameServices.h"
#include "support/world/SquadWorld.h"
#include "units/SquadDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
// Completes missions over soldiers placed in the squad world and checks the results in three
// places: the soldiers themselves, the records in mission.m_Squad and the squad display table.
// PlayMission sets the rules and the squad, a test then ends the mission through SetState, and
// RecordOf finds what was written for a unit id. Values the completion changes have to be read
// before that call. The display table, the game calls and the current screen id are globals, so
// SetUp saves or clears them and TearDown puts them back for the next test.
class MissionSquadTest : public SquadWorld
{
protected:
    void SetUp() override
    {
        SquadWorld::SetUp();
        // The whole table is copied, so TearDown undoes a replaced entry without having to know
        // which one it was.
        savedCalls = g_GameCalls;
        // A player control request made while the mission changes state ends here and touches
        // nothing.
        g_GameCalls.setPlayerControl = [](int32_t) {};
        savedScreen = g_CurrentScreenId;
        g_CurrentScreenId = 19;
        // The table outlives a test and is searched by soldier pointer, so an entry left by an
        // earlier test could be found for a new soldier at the same address.
        resetSquadDisplay();
    }
    void TearDown() override
    {
        // The steps of SetUp are undone in reverse: the display is emptied while the soldiers it
        // was filled from still exist, and the world goes last.
        resetSquadDisplay();
        g_CurrentScreenId = savedScreen;
        g_GameCalls = savedCalls;
        SquadWorld::TearDown();
    }
    // The squad of a campaign mission: two soldiers with mission points, one
    // fallen soldier and an opponent.
    void PlayMission()
    {
        mission.m_LevelIndex = 2;
        // Award 1 needs 100 points: the rifleman's 150 reach it and the sniper's 60 do not. The
        // award then shows as bit 1 of awards, the value 2.
        mission.SetAwardThreshold(100, 1);
        // Both soldiers score above 50, yet one completion raises a single soldier, the better
        // scorer. The sniper's 60 points count once the rifleman cannot go up.
        mission.SetPromotionRule(1, 50);
        mission.m_ExperienceCap = 1000;
        mission.m_BonusPoints = 20;
        // The second argument is the side and the third the unit id. Records are found by that id,
        // so 11 and 12 tie a soldier to his record across missions.
        rifleman = Soldier("SAS_Rifleman", 0, 11);
        sniper = Soldier("SAS_Sniper", 0, 12);
        rifleman->listPriority = 3;
        sniper->listPriority = 5;
        rifleman->expPoints = 150;
        sniper->expPoints = 60;
        rifleman->counters[0] = 40;
        // He has the highest score on the field, so a promotion or record that ignored the side
        // would go to him and not to the rifleman.
        Soldier("Enemy_Soldier", 1, 13)->expPoints = 500;
    }
    // Returns a pointer into mission.m_Squad, or nullptr when no entry has the id. A later
    // completion or level start can rewrite the entry behind it, so a test that compares before
    // and after copies the record first.
    const CMission::SquadMemberRecord* RecordOf(uint32_t id) const
    {
        for (const auto& record : mission.m_Squad)
            if (record.unitId == id)
                return &record;
        return nullptr;
    }

    CMission mission;
    CHLOGrunt* rifleman = nullptr;
    CHLOGrunt* sniper = nullptr;
    GameUpwardCalls savedCalls{};
    int32_t savedScreen = 0;
};
} // namespace

TEST_F(MissionSquadTest, MissionSquadCompletionGrantsAnAwardPromotesTheBestAndWritesTheRecords)
{
    PlayMission();
    // The award raises skills and the completion adds to expTotal, so both are read before the
    // state changes.
    const uint8_t skillBefore = rifleman->GetSkillLevelByIndex(0);
    const int32_t riflemanTotal = rifleman->expTotal;
    mission.SetState(MISSION_STATE_COMPLETED);

    EXPECT_EQ(rifleman->awards, 2u) << "award 1's threshold of 100 is reached by 150 points";
    EXPECT_EQ(sniper->awards, 0u);
    EXPECT_EQ(rifleman->listPriority, 4) << "the best scorer goes up a rank";
    EXPECT_EQ(sniper->listPriority, 5);

    const SquadDisplayMember* shown = findSquadDisplayMember(rifleman);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->rank, 3) << "the display keeps the rank before the promotion";
    EXPECT_EQ(shown->skills[0], skillBefore) << "and the skills before the award's raise";
    // 12 is also what an entry shows after resetSquadDisplay: the sniper has an entry, but no
    // earlier rank was written to it.
    EXPECT_EQ(findSquadDisplayMember(sniper)->rank, 12) << "no promotion recorded for him";

    const CMission::SquadMemberRecord* record = RecordOf(11);
    ASSERT_NE(record, nullptr);
    // The record is written after the promotion, so it holds 4 while the display still shows 3.
    EXPECT_EQ(record->rank, 4);
    EXPECT_EQ(record->awards, 2u);
    EXPECT_GT(record->experience, riflemanTotal) << "his points and the bonus are banked";
    EXPECT_EQ(record->experience, rifleman->expTotal);
    EXPECT_EQ(record->tallies[0], 40u);
    EXPECT_EQ(record->missionCount, 1);
    EXPECT_EQ(record->health, rifleman->health);
    EXPECT_NE(RecordOf(12), nullptr);
    EXPECT_EQ(RecordOf(13), nullptr) << "the opponent has no record";
}

// A script that ends its mission as completed on several frames banks the
// squad's results once.
TEST_F(MissionSquadTest, MissionSquadACompletionRepeatedCountsTheMissionOnce)
{
    PlayMission();
    mission.SetState(MISSION_STATE_COMPLETED);
    // A copy, because the second completion could change the entry that RecordOf points to and the
    // comparison would then always hold.
    const CMission::SquadMemberRecord first = *RecordOf(11);
    const int32_t total = rifleman->expTotal;
    mission.SetState(MISSION_STATE_COMPLETED);
    const CMission::SquadMemberRecord* record = RecordOf(11);
    ASSERT_NE(record, nullptr);
    // Banking twice would give a mission count of 2 and a first tally of 80 where 40 is expected.
    EXPECT_EQ(record->missionCount, 1);
    EXPECT_EQ(record->experience, first.experience);
    EXPECT_EQ(record->tallies[0], first.tallies[0]);
    EXPECT_EQ(rifleman->expTotal, total) << "no second bonus";
}

// HLO id 0 is a soldier's like any other: the leader of that id keeps his
// own record and display slot, and the next soldier takes another.
TEST_F(MissionSquadTest, MissionSquadASoldierOfIdZeroKeepsHisOwnRecord)
{
    mission.m_LevelIndex = 1;
    CHLOGrunt* leader = Soldier("SAS_Rifleman", 0, 0);
    CHLOGrunt* second = Soldier("SAS_Sniper", 0, 12);
    leader->listPriority = 4;
    second->listPriority = 6;
    mission.SetState(MISSION_STATE_COMPLETED);
    int32_t records = 0;
    for (const CMission::SquadMemberRecord& record : mission.m_Squad)
        if (record.Occupied())
        {
            ++records;
            EXPECT_EQ(record.missionCount, 1) << "soldier " << record.unitId;
        }
    EXPECT_EQ(records, 2);
    EXPECT_GE(mission.FindSquadIndex(leader), 0);
    // If id 0 were taken for a free entry, the second soldier would land in the leader's place and
    // both would have the same index.
    EXPECT_NE(mission.FindSquadIndex(leader), mission.FindSquadIndex(second));
    const SquadDisplayMember* shown = findSquadDisplayMember(leader);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, findSquadDisplayMember(second));
}

TEST_F(MissionSquadTest, MissionSquadTheNextMissionsSoldiersTakeTheirRecordsBack)
{
    PlayMission();
    sniper->health = 0.0f;
    mission.SetState(MISSION_STATE_COMPLETED);
    const CMission::SquadMemberRecord kept = *RecordOf(11);
    EXPECT_EQ(RecordOf(12)->health, 0.0f) << "a fallen soldier is recorded dead";

    // The next level makes its soldiers afresh from the stat tables.
    for (CHLO* object : placed)
        object->instance = nullptr;
    // The list points at objects the purge is about to remove, so it is emptied first. After the
    // purge, rifleman and sniper must not be used either.
    placed.clear();
    pack.manager->PurgeHLOs();
    // The records in m_Squad have to survive Reset, since BindLevel takes them from there for the
    // new soldiers.
    mission.Reset();
    mission.m_LevelIndex = 3;
    CHLOGrunt* again = Soldier("SAS_Rifleman", 0, 11);
    CHLOGrunt* fallen = Soldier("SAS_Sniper", 0, 12);
    // Read before BindLevel, the step that would overwrite it if the dead soldier's record were
    // applied.
    const int8_t fallenRank = fallen->listPriority;
    // Matches soldiers to records by id, so the new soldiers must already exist when it runs.
    mission.BindLevel("Next");

    EXPECT_EQ(again->listPriority, kept.rank);
    EXPECT_EQ(again->awards, kept.awards);
    EXPECT_EQ(again->expTotal, kept.experience);
    for (int32_t i = 0; i < GRUNT_SKILLS; ++i)
        EXPECT_EQ(again->GetSkillLevelByIndex(i), kept.skills[i]) << "skill " << i;
    EXPECT_EQ(fallen->listPriority, fallenRank) << "a dead soldier's record is not applied";
    EXPECT_TRUE(fallen->IsActive()) << "out of the soldier review he stays in play";
    const int32_t index = mission.FindSquadIndex(again);
    ASSERT_GE(index, 0);
    EXPECT_EQ(mission.m_Squad[index].unitId, 11u);
}

TEST_F(MissionSquadTest, MissionSquadLevelsOutsideTheCampaignAndSingleMissionsCarryNothing)
{
    PlayMission();
    mission.m_LevelIndex = 11;
    mission.SetState(MISSION_STATE_COMPLETED);
    EXPECT_EQ(RecordOf(11), nullptr) << "a training level clears the records";
    EXPECT_EQ(rifleman->listPriority, 3) << "and promotes nobody";

    mission.m_LevelIndex = 2;
    // Two completions in a row count once, so the mission has to run again before the second one
    // can write records.
    mission.SetState(MISSION_RUNNING);
    mission.SetState(MISSION_STATE_COMPLETED);
    ASSERT_NE(RecordOf(11), nullptr);
    mission.m_SingleMission = 1;
    mission.BindLevel("Alone");
    EXPECT_EQ(RecordOf(11), nullptr) << "a mission chosen on its own starts with an empty squad";
}

TEST_F(MissionSquadTest, MissionSquadAFallenSoldierStopsThePromotion)
{
    PlayMission();
    sniper->health = 0.0f;
    // Called directly, so no award or record is involved. One soldier at zero health stops the
    // promotion for the whole squad, even for a healthy best scorer.
    mission.PromoteBestScorer();
    EXPECT_EQ(rifleman->listPriority, 3);
    sniper->health = 1.0f;
    // Rank 11 cannot rise, so the choice falls to the sniper with 60 points, who goes from 5 to 6.
    rifleman->listPriority = 11;
    mission.PromoteBestScorer();
    EXPECT_EQ(rifleman->listPriority, 11) << "the top rank is passed over";
    EXPECT_EQ(sniper->listPriority, 6) << "so the next best is promoted";
}

TEST(SquadDisplayTable, SquadDisplayStartsWithNothingRecorded)
{
    resetSquadDisplay();
    // 12 and 15 mark an entry with nothing recorded; 12 lies just past 11, the top rank.
    EXPECT_EQ(getSquadDisplayMember(0)->rank, 12);
    EXPECT_EQ(getSquadDisplayMember(0)->expLevel, 15);
    EXPECT_EQ(getSquadDisplayMember(4), nullptr);
    EXPECT_EQ(findSquadDisplayMember(nullptr), nullptr);
}

TEST_F(MissionSquadTest, MissionSquadTalliesAddThisMissionsCountsToTheCarriedOnes)
{
    PlayMission();
    const uint32_t carried[8] = {40, 10, 2, 3, 4, 1, 0, 0};
    std::copy(std::begin(carried), std::end(carried), rifleman->counters);
    mission.SetState(MISSION_STATE_COMPLETED);
    ASSERT_GE(mission.FindSquadIndex(rifleman), 0);
    // The next mission's counts so far.
    const uint32_t now[8] = {5, 2, 0, 0, 1, 0, 0, 0};
    // Completion has stored the carried counts in the record, so overwriting the live counters
    // leaves those alone and plays the part of a new mission.
    std::copy(std::begin(now), std::end(now), rifleman->counters);

    // The last argument chooses whether the live counts are added: 40 + 5 = 45 with 1, and the
    // record's 40 alone with 0.
    EXPECT_EQ(mission.GetSquadTally(rifleman, 0, 1), 45u);
    EXPECT_EQ(mission.GetSquadTally(rifleman, 0, 0), 40u);
    EXPECT_EQ(mission.GetSquadTally(rifleman, 8, 1), 0u) << "the time row is not a counter";
    // Counter 1 less counters 2 and 3, after adding both missions: (10 + 2) - (2 + 0) - (3 + 0) =
    // 7.
    EXPECT_EQ(mission.GetSquadTallyDifference(rifleman, 1), 12u - 3u - 2u);
    EXPECT_FLOAT_EQ(mission.GetSquadTallyRatio(rifleman, 1), 12.0f / 45.0f);
    // Counters 4 and 5 are summed: 4 + 1 carried, plus 1 from this mission. Counters 6 and 7 are
    // zero in both lists, so the result does not show whether they take part.
    EXPECT_EQ(mission.GetSquadTallySum(rifleman, 1), 6u);
    EXPECT_EQ(mission.GetSquadTallySum(rifleman, 0), 5u);
    EXPECT_EQ(mission.GetSquadMissionCount(rifleman), 1u);

    // A soldier with no record has only this mission's counts.
    CHLOGrunt* stranger = Soldier("Enemy_Soldier", 1, 14);
    stranger->counters[0] = 3;
    stranger->counters[1] = 9;
    EXPECT_EQ(mission.GetSquadTally(stranger, 0, 1), 3u);
    EXPECT_EQ(mission.GetSquadTally(stranger, 0, 0), 0u);
    // 9 over 3 would be 3.0, and the ratio is held at 1.0.
    EXPECT_FLOAT_EQ(mission.GetSquadTallyRatio(stranger, 1), 1.0f) << "capped at one hit a shot";
    EXPECT_EQ(mission.GetSquadMissionCount(stranger), 0u);
    EXPECT_EQ(mission.GetSquadTime(stranger), 0u);
    EXPECT_FLOAT_EQ(mission.GetSquadTallyRatio(nullptr, 1), 0.0f);
}

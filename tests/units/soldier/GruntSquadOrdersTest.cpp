// Squad orders on an offline mixer: the spoken exchange plays the leader's
// line and then the member's answer on their own keys, a squad-wide order
// with nobody to order says nothing, a leader whose voice stays busy drops
// his order line, a follow order takes a member and his own followers from
// another leader, a squad-wide follow never gives a leader a fourth, and the
// two-player mode's squad slot of a missile expert.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "support/devices/SoundFixture.h"
#include "support/files/PackObjects.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "world/env/EnvInstance.h"

#include <memory>
#include <vector>

namespace
{
// Gives the tests soldiers who share one voice bank but speak on their own sound keys, so a test
// can ask who is speaking and whose line still waits. The clock moves on in steps of Frame, and
// the lengths of the tones decide when a voice is free again.
class GruntSquadOrders : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // The order lines and answers are short tones; line 7 is a long one
        // that keeps a voice busy for 4 s.
        std::vector<SoundEventDesc> events;
        // These tones have 8820 samples at 44100 Hz, so each lasts 200 ms.
        for (uint16_t line : {9, 5, 2185, 2409})
            events.push_back({line, {Entry("Line")}});
        events.push_back({7, {Entry("Long")}});
        ASSERT_EQ(LoadCache(Sample("Line", 44100, Tone(44100, 8820)) +
                            Sample("Long", 44100, Tone(44100, 176400)) +
                            SoundChunk("BANK", SoundBankChunkData(1, events))),
                  SOUND_CACHE_READ);
        bank = manager->bankList;
        pack.Start("GruntSquadOrdersTest");
        CoreInitTrigLookupTable(4096);
        LocalSide = 0;
        // A start well above 0 keeps a stamped time apart from the 0 that orderAckTime holds when
        // no order line is pending.
        clock.m_Time = 100000;
    }
    void TearDown() override
    {
        // The bodies belong to the fixture, so the soldiers let go of them before the pack stops.
        for (CHLO* soldier : soldiers)
            soldier->instance = nullptr;
        pack.Stop();
        CoreShutdownTrigLookupTable();
        SoundFixture::TearDown();
    }
    // Places an active soldier of side 0 at x on the line z = 100. The fixture keeps his body
    // alive in bodies, and clearing UNIT_NO_CONTACT makes him say the normal variant of a line,
    // not the quiet one.
    CHLOGrunt* Soldier(float x)
    {
        CHLOGrunt* soldier = MakePackSoldier("SAS_Rifleman", 0);
        bodies.push_back(std::make_unique<CEnvInstance>());
        bodies.back()->SetPosition(FVEC3(x, 0.0f, 100.0f), 0);
        soldier->instance = bodies.back().get();
        soldier->soundBank = bank;
        soldier->unitFlags &= ~UNIT_NO_CONTACT;
        soldier->SetActive(1);
        soldiers.push_back(soldier);
        return soldier;
    }
    int32_t Speaking(const CHLOGrunt* soldier) { return manager->IsKeyPlaying(soldier->soundKey); }
    // His line waits in a sequence behind another.
    int32_t Queued(const CHLOGrunt* soldier)
    {
        // Looks through the first count entries of each sequence, as only those are in use.
        for (const SoundSequence& sequence : manager->sequences)
            for (uint32_t i = 0; i < sequence.count; ++i)
                if (sequence.entries[i].key == soldier->soundKey)
                    return 1;
        return 0;
    }

    CSoundBank* bank = nullptr;
    PackObjects pack;
    std::vector<std::unique_ptr<CEnvInstance>> bodies;
    std::vector<CHLO*> soldiers;
};
} // namespace

TEST_F(GruntSquadOrders, TheMemberAnswersInHisOwnVoiceAfterTheLeadersLine)
{
    struct Order
    {
        const char* name;
        void (*give)(CHLOGrunt* leader, CHLOGrunt* member);
        int32_t behaviour;
    };
    // The lambdas capture nothing, so they convert to the plain function pointers of the table.
    const Order orders[] = {
        {"hold", [](CHLOGrunt* l, CHLOGrunt* m) { l->OrderHoldPosition(m, 1); }, BEHAVIOUR_HOLD_POSITION},
        {"follow", [](CHLOGrunt* l, CHLOGrunt* m) { l->OrderFollow(m, 1); }, BEHAVIOUR_FOLLOW_LEADER},
    };
    for (const Order& order : orders)
    {
        SCOPED_TRACE(order.name);
        CHLOGrunt* leader = Soldier(0.0f);
        CHLOGrunt* member = Soldier(300.0f);
        // He starts with a behaviour that neither order gives, so the check after the order proves
        // a change.
        member->behaviour = BEHAVIOUR_FOLLOW_WAYPOINTS;
        order.give(leader, member);
        EXPECT_EQ(member->behaviour, order.behaviour);
        EXPECT_EQ(Speaking(leader), 1);
        EXPECT_EQ(Queued(leader), 0) << "the order is said at once";
        EXPECT_EQ(Queued(member), 1) << "the answer waits for the order";
        // His speech time is stamped when the answer is queued, before it is heard.
        EXPECT_EQ(member->lastSpeechTime, clock.m_Time);
        // Six frames of 50 ms cover the 200 ms line. The loop stops as soon as the leader is
        // silent, so the member's answer, just as short, is caught while it plays.
        for (int32_t i = 0; i < 6 && Speaking(leader); ++i)
            Frame(50);
        EXPECT_EQ(Speaking(leader), 0);
        EXPECT_EQ(Speaking(member), 1);
        EXPECT_EQ(Queued(member), 0);
        // 600 ms let the answer finish before the next order is tried.
        for (int32_t i = 0; i < 12; ++i)
            Frame(50);
        leader->SetActive(0);
        member->SetActive(0);
    }
}

TEST_F(GruntSquadOrders, TheLeadersSquadLineWaitsForHisVoiceAndIsDroppedAfterThreeSeconds)
{
    struct Case
    {
        const char* name;
        int32_t membersHold;
        int32_t busyLeader;
        int32_t lineHeard;
    };
    const Case cases[] = {
        {"the line is said once his voice is free", 0, 0, 1},
        {"nobody to order: no line", 1, 0, 0},
        {"his voice stays busy past 3000 ms: the line is dropped", 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CHLOGrunt* leader = Soldier(0.0f);
        std::vector<CHLOGrunt*> members = {Soldier(200.0f), Soldier(400.0f)};
        // Members who already hold their position leave nobody to order.
        for (CHLOGrunt* member : members)
            member->behaviour = c.membersHold ? BEHAVIOUR_HOLD_POSITION : BEHAVIOUR_FOLLOW_WAYPOINTS;
        // The long line has 176400 samples, which is 4 s at 44100 Hz, so it outlasts the 3000 ms
        // the order may wait.
        if (c.busyLeader)
            leader->Speak(7, 7, 0, 1, 0, 0, nullptr);
        leader->OrderSquadHold();
        // A pending line is due 500 ms after the order: given at 100000, it is due at 100500. With
        // nobody to order the time stays 0.
        EXPECT_EQ(leader->orderAckTime, c.membersHold ? 0u : clock.m_Time + 500);
        int32_t heard = 0;
        // 100 frames of 50 ms make 5 s. That passes the 500 ms delay, the 3000 ms limit and the
        // end of the 4 s line, so a dropped order would be noticed if it were still said once the
        // voice came free.
        for (int32_t i = 0; i < 100; ++i)
        {
            Frame(50);
            const int32_t before = Speaking(leader);
            leader->SpeakSquadOrder();
            // Counts only a voice that goes from silent to speaking within the call, so the long
            // line that is already playing is not taken for the order.
            heard |= !before && Speaking(leader);
        }
        EXPECT_EQ(heard, c.lineHeard);
        EXPECT_EQ(leader->orderAckTime, 0u);
        // Soldiers left active would be there to take orders in the next case.
        for (CHLO* soldier : soldiers)
            soldier->SetActive(0);
    }
}

TEST_F(GruntSquadOrders, AFollowOrderTakesTheMemberAndHisFollowersFromTheirLeader)
{
    CHLOGrunt* leader = Soldier(0.0f);
    CHLOGrunt* other = Soldier(1000.0f);
    CHLOGrunt* member = Soldier(1200.0f);
    CHLOGrunt* hisFollower = Soldier(1400.0f);
    // Builds a chain: the member follows the other leader, and the last soldier follows the
    // member.
    other->OrderFollow(member, 0);
    member->OrderFollow(hisFollower, 0);
    ASSERT_EQ(hisFollower->leader, member);
    EXPECT_EQ(leader->OrderFollow(member, 0), 1);
    EXPECT_EQ(member->leader, leader);
    // The follower is handed to the new leader directly and no longer follows the member, so the
    // leader counts two: the member and his follower.
    EXPECT_EQ(hisFollower->leader, leader);
    EXPECT_EQ(other->CountFollowers(), 0);
    EXPECT_EQ(leader->CountFollowers(), 2);
    EXPECT_EQ(hisFollower->behaviour, BEHAVIOUR_FOLLOW_LEADER);
}

TEST_F(GruntSquadOrders, ASquadWideFollowGivesTheLeaderNoMoreThanThreeFollowers)
{
    CHLOGrunt* leader = Soldier(0.0f);
    std::vector<CHLOGrunt*> squad;
    // Four soldiers stand at 200, 400, 600 and 800, one more than a leader can take.
    for (int32_t i = 1; i <= 4; ++i)
        squad.push_back(Soldier(200.0f * float(i)));
    leader->OrderSquadFollow();
    EXPECT_EQ(leader->CountFollowers(), 3);
    int32_t following = 0;
    for (CHLOGrunt* member : squad)
    {
        // The soldier left over has another leader or none, and is not expected in the list.
        if (member->leader != leader)
            continue;
        ++following;
        int32_t listed = 0;
        // The link must hold both ways: the member names his leader, and the leader's list names
        // the member.
        for (CHLOGrunt* follower : leader->followers)
            listed |= follower == member;
        EXPECT_TRUE(listed) << "every soldier who follows him is in his list";
    }
    EXPECT_EQ(following, 3);
    EXPECT_TRUE(leader->flags2 & GRUNT2_LINE_FOLLOW);
}

// In the two-player mode a missile expert joins squad slot 1 while a living
// soldier of that slot is there and the split is 2, else slot 0; the game
// screens are rebuilt at each change, and his squad key follows his slot.
TEST_F(GruntSquadOrders, AMissileExpertJoinsTheSecondSquadInTheTwoPlayerSplit)
{
    // Statics can be used by lambdas without a capture, which the plain function pointers of the
    // links require.
    static int32_t s_Split = -1;
    static int32_t s_Rebuilt = 0;
    CHLOGrunt* expert = Soldier(0.0f);
    CHLOGrunt* second = Soldier(300.0f);
    ASSERT_NE(expert->GetHumanStats(), nullptr);
    // The character type is changed in a copy, so the soldier's own record keeps its value.
    HumanStats record = *expert->GetHumanStats();
    record.characterType = CHARACTER_MISSILE_EXPERT;
    const void* ownRecord = expert->stat;
    expert->stat = &record;
    const GruntSquadSlotLinks saved = g_GruntSquadSlotLinks;
    g_GruntSquadSlotLinks = {[] { return s_Split; }, [] { ++s_Rebuilt; }};
    second->squadSlot = 1;
    struct Case
    {
        const char* what;
        int32_t split;
        float secondHealth;
        int32_t slot, rebuilt, key;
    };
    // The rows build on each other, since each starts from the slot the last one left. The rebuilt
    // column is a running total: it grows by one at each change of slot, from 0 to 4, and stays at
    // 4 in the last row, where slot 0 is kept.
    const Case cases[] = {
        {"one player: his side is his key", -1, 100.0f, 0, 0, 0},
        {"two players, split 2", 2, 100.0f, 1, 1, 1},
        {"two players, split 1", 1, 100.0f, 0, 2, 0},
        {"split 2 again", 2, 100.0f, 1, 3, 1},
        {"no one of slot 1 alive", 2, 0.0f, 0, 4, 0},
        {"unchanged: no rebuild", 2, 0.0f, 0, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Split = c.split;
        // A health of 0 makes the soldier of slot 1 count as dead, which sends the expert back to
        // slot 0 even with the split at 2.
        second->health = c.secondHealth;
        expert->UpdateSquadSlot();
        EXPECT_EQ(expert->squadSlot, c.slot);
        EXPECT_EQ(s_Rebuilt, c.rebuilt);
        EXPECT_EQ(expert->GetFriendlySlot(), c.key);
    }
    // Another soldier keeps the slot he has.
    second->health = 100.0f;
    // He is a plain rifleman whose record was not changed, so the call must leave his slot as it
    // was set.
    second->UpdateSquadSlot();
    EXPECT_EQ(second->squadSlot, 1);
    g_GruntSquadSlotLinks = saved;
    // The record copy is a local of this test, so the soldier must point at his own record again
    // before it goes away.
    expert->stat = ownRecord;
}

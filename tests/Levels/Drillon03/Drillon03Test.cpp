// The night and squad course bound to the recording table: a player who does
// what each prompt asks plays it through the night shot, the squad orders and
// the range to its end; deaths fail it.

#include "Levels/Training/TrainingWorld.h"
#include "support/TableCaseName.h"
#include "support/world/LevelScriptSlots.h"

#include <ostream>

using namespace training_world;

namespace
{
// Plays the course to its end or its failure against recorded script calls. SetUp binds the
// level's library and gives it favourable answers, then installs Player() as react, which reads
// the prompts, lines and calls seen so far and replies by changing query answers or sending
// events. The tests change an answer, a flag or react itself, run on until a condition holds, and
// then check what was said, prompted or ended. The night shot's fields carry what Player() did
// back to the tests, so they mean something once nightShot is true.
enum : HLOID
{
    PLAYER = 121,
    SQUAD_122 = 122,
    SQUAD_123 = 123,
    GOGGLES = 130,
    NIGHT_WEAPON = 131,
};

constexpr int32_t SLOT_UNIT_GET_LEADER = 177;
constexpr int32_t SLOT_UNIT_HAS_NIGHT_VISION = 626;
constexpr int32_t LINE_NIGHT_SHOT = 3683;
constexpr int32_t LINE_AFTER_NIGHT = 3667;
constexpr int32_t LINE_TOP_SCORE = 1409;
constexpr uint32_t PROMPT_GOGGLES_ON = 0x93E37D8E;
constexpr uint32_t PROMPT_GOGGLES_OFF = 0xE43773BA;
constexpr uint32_t PROMPT_ALL_FOLLOW = 0x88BD2652;
constexpr uint32_t PROMPT_ALL_HOLD = 0x88BD26D2;
constexpr uint32_t PROMPT_FOLLOW = 0x88BD26BF;
constexpr uint32_t PROMPT_HOLD = 0x88BD2664;
constexpr uint32_t PROMPT_ADVANCE = 0x88BD26FF;
constexpr uint32_t PROMPT_RAISE_AIM = 0x0E00E8A3;
constexpr uint32_t PROMPT_NIGHT_SHOT = 0x0E00E8A4;
constexpr uint32_t PROMPT_RANGE_DOORS = 0x88BD26A5;
constexpr int32_t SLOT_GET_CONTROL_KEY_NAME = 465;
constexpr int32_t KEY_HEAD_TOGGLE = 11;
constexpr int32_t KEY_FIRE = 8;
constexpr int32_t REGION_RANGE_WAY = 11;

class Drillon03 : public TrainingWorld
{
protected:
    // A fatal assertion inside a helper returns from that helper alone, so SetUp has to check
    // after Load and again after Bind before going on.
    void SetUp() override
    {
        fake.SetAnswer(0, 1);
        Load("/Levels", "Drillon03.dll");
        if (HasFatalFailure())
            return;
        Bind();
        if (HasFatalFailure())
            return;
        for (int32_t slot :
             std::initializer_list<int32_t>{SLOT_UNIT_IS_IN_REGION, SLOT_GRUNT_HAS_ITEM,
                                            SLOT_GRUNT_IS_HOLDING_ITEM, SLOT_GRUNT_HAS_MEDI_KIT})
            Default(slot, 1);
        // A leader of -1 means the soldier follows no one, so the squad starts out unled.
        Default(SLOT_UNIT_GET_LEADER, -1);
        Keyed(SLOT_UNIT_HAS_NIGHT_VISION);
        fake.SetAnswer(292, PLAYER); // the player controls his own soldier
        // This aim already satisfies the raise-the-aim step. A test that wants to see that step's
        // prompt has to lower the aim before it runs.
        aimPitch = -35.0f;
        react = [this] { Player(); };
    }

    // Both soldiers are set on each call, so an order to one also settles the other:
    // Leaders(PLAYER, -1) has 122 follow and releases 123.
    void Leaders(HLOID of122, HLOID of123)
    {
        Set(SLOT_UNIT_GET_LEADER, SQUAD_122, of122);
        Set(SLOT_UNIT_GET_LEADER, SQUAD_123, of123);
    }
    void NightVision(int32_t on)
    {
        Set(SLOT_UNIT_HAS_NIGHT_VISION, PLAYER, on);
        nightVision = on;
    }

    void Player()
    {
        if (Prompted(PROMPT_GOGGLES_ON))
            NightVision(1);
        if (Prompted(PROMPT_GOGGLES_OFF))
            NightVision(0);
        if (Prompted(PROMPT_ALL_FOLLOW))
            Leaders(PLAYER, PLAYER);
        if (Prompted(PROMPT_ALL_HOLD) || Prompted(PROMPT_HOLD))
            Leaders(-1, -1);
        if (Prompted(PROMPT_FOLLOW))
            Leaders(PLAYER, -1);
        // Region 0 already answers 1 by default; this matters where a test has first set it to 0
        // for soldier 122.
        if (Prompted(PROMPT_ADVANCE))
            Set(SLOT_UNIT_IS_IN_REGION, SQUAD_122, 0, 1);
        // Being sent along path 24 or 20 is answered with the end of that path, so no walking has
        // to be simulated.
        for (const ScriptCall& call : log)
        {
            // The squad walks to the range.
            if (call.slot == SLOT_UNIT_SET_PATH && (call.Int(1) == 24 || call.Int(1) == 20))
                Event(EVENT_UNIT_WAYPOINTS_ENDED, {HLOID(call.Int(0))});
        }
        // The shot waits until more than 200 ms after 110 stops talking: with talkingUntil at
        // 10000, it goes on the first pass where now is above 10200. The nightShot flag keeps it
        // to one shot.
        if (!nightShot && HasSaid(LINE_NIGHT_SHOT) && talkingUntil[110] + 200 < now)
        {
            nightShot = true;
            if (otherShooterFirst)
                Event(EVENT_WEAPON_FIRED, {SQUAD_122, 114});
            // The query goes in with 1 as its answer, so a refusal shows as 0. The answer is
            // copied before the next event is sent, because lastBlock belongs to the latest one.
            Event(EVENT_QUERY_FIRE, {PLAYER, NIGHT_WEAPON, 1});
            nightShotAllowed = lastBlock[2];
            Event(EVENT_WEAPON_FIRED, {PLAYER, NIGHT_WEAPON});
            shotAt = now;
        }
        // Hits go to the targets noted on the previous pass, and the list is refilled afterwards.
        // Refilling first would shoot a target on the very pass that saw it rise.
        for (HLOID target : hitsDue)
            Event(EVENT_OBJECT_HIT, {target, PLAYER});
        hitsDue = Raised();
    }
    std::vector<HLOID> hitsDue;
    int32_t nightVision = 0;
    bool nightShot = false;
    bool otherShooterFirst = false;
    // Stays -1 until the query is made, which tells "never asked" from refused (0) and allowed
    // (1).
    int32_t nightShotAllowed = -1;
    int32_t shotAt = 0;
};
} // namespace

TEST_F(Drillon03, InitLoadsTheCourse)
{
    // SetUp has already bound the script once; clearing the record makes the counts below those of
    // a single init.
    fake.Clear();
    callbacks = setup(fake.Table());
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(fake.Count(25), 46u) << "speech files";
    EXPECT_EQ(fake.Find(356)->Int(0), 13);
    EXPECT_EQ(fake.Find(32)->Text(0), "T03Strs.loc");
    EXPECT_EQ(fake.Find(28)->Text(0), "Drillon03.env");
    EXPECT_EQ(fake.Find(13)->Text(0), "Drillon03.sbk");
    EXPECT_EQ(fake.Count(3), 1u) << "ladder animations";
}

TEST_F(Drillon03, AWillingSquadCompletesTheCourse)
{
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 20 * 60000)) << "the course never ended";
    EXPECT_EQ(Ended(), 2);
    EXPECT_EQ(nightShotAllowed, 1) << "the night shot aimed at -35";
    EXPECT_TRUE(HasSaid(LINE_TOP_SCORE)) << "every target of the final run hit";
}

TEST_F(Drillon03, AnotherSoldiersShotDoesNotHoldTheNightLesson)
{
    otherShooterFirst = true;
    ASSERT_TRUE(RunUntil([this] { return HasSaid(LINE_AFTER_NIGHT); }, 5 * 60000));
    // The run stops once the awaited line has been said, so the newest entry is taken to be that
    // line.
    EXPECT_GE(said.back().at - shotAt, 20000) << "the lights come back 20 s after the player's shot";
}

TEST_F(Drillon03, NightVisionGoesWithTheGoggles)
{
    ASSERT_TRUE(RunUntil([this] { return nightShot; }, 5 * 60000));
    NightVision(1); // switched on again before the goggles are taken
    ASSERT_TRUE(RunUntil([this] { return HasSaid(LINE_AFTER_NIGHT); }, 60000));
    EXPECT_EQ(CountKept(SLOT_NIGHT_VISION_OFF), 1u);
}

// The night shot's two steps name their keys (the sights, then fire) until
// the aim is raised and the shot has gone.
TEST_F(Drillon03, TheNightShotIsPromptedWithItsKeysUntilItGoes)
{
    aimPitch = 0.0f;
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_RAISE_AIM); }, 5 * 60000)) << "the aim's prompt";
    EXPECT_TRUE(Called(SLOT_GET_CONTROL_KEY_NAME, KEY_HEAD_TOGGLE));
    RunFor(5000);
    EXPECT_TRUE(Prompted(PROMPT_RAISE_AIM)) << "shown until the aim is raised";
    EXPECT_FALSE(HasSaid(LINE_NIGHT_SHOT));
    aimPitch = -35.0f;
    // Waiting for either one lets the next check tell which came first; a shot without its prompt
    // would end the wait with nightShot true.
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_NIGHT_SHOT) || nightShot; }, 30000));
    EXPECT_FALSE(nightShot) << "the shot's prompt shows before the shot";
    EXPECT_TRUE(Called(SLOT_GET_CONTROL_KEY_NAME, KEY_FIRE));
    EXPECT_FALSE(Prompted(PROMPT_RAISE_AIM));
    ASSERT_TRUE(RunUntil([this] { return nightShot; }, 30000));
    RunFor(1000);
    EXPECT_FALSE(Prompted(PROMPT_NIGHT_SHOT)) << "the shot went";
}

// After the medical kit lesson the way through the doors to the range is
// shown until he is through them.
TEST_F(Drillon03, TheWayToTheRangeIsPromptedUntilHeIsThrough)
{
    // One region answers no while the others keep their default yes, so the course runs up to this
    // point and waits there.
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, REGION_RANGE_WAY, 0);
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_RANGE_DOORS); }, 15 * 60000)) << "the way's prompt";
    RunFor(5000);
    EXPECT_TRUE(Prompted(PROMPT_RANGE_DOORS)) << "shown while he is not through";
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, REGION_RANGE_WAY, 1);
    RunFor(200);
    EXPECT_FALSE(Prompted(PROMPT_RANGE_DOORS));
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 10 * 60000));
    EXPECT_EQ(Ended(), 2);
}

TEST_F(Drillon03, AHitOnALoweredTargetScoresNothing)
{
    ASSERT_TRUE(RunUntil([this] { return !Raised().empty(); }, 15 * 60000)) << "no run started";
    // With the scripted player gone, the hits on the target are the two sent below.
    react = nullptr;
    const HLOID target = Raised().front();
    Event(EVENT_OBJECT_HIT, {target, PLAYER});
    Take();
    size_t sounds = 0;
    for (const ScriptCall& call : log)
        sounds += call.slot == SLOT_PLAY_BANK_SOUND_AT && call.Int(1) == 3732;
    EXPECT_EQ(sounds, 1u);
    Event(EVENT_OBJECT_HIT, {target, PLAYER});
    // The log must now hold the second hit's calls alone, or the first hit's sound would be
    // counted again.
    Take();
    sounds = 0;
    for (const ScriptCall& call : log)
        sounds += call.slot == SLOT_PLAY_BANK_SOUND_AT && call.Int(1) == 3732;
    EXPECT_EQ(sounds, 0u) << "the target was down already";
}

namespace
{
struct FailCase
{
    const char* name;
    bool reallyDead; // squad member 123 dead for good rather than a death event
    int32_t endsWithin;
};
// The limits are in milliseconds and leave 200 of slack: 3000 + 200 for the delayed failure, 0 +
// 200 for the immediate one.
const FailCase kFails[] = {
    {"any death fails three seconds later", false, 3200},
    {"squad member 123 really dead fails at once", true, 200},
};
class Drillon03Failures : public Drillon03, public ::testing::WithParamInterface<FailCase>
{
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// FailCase.
void PrintTo(const FailCase& c, std::ostream* out)
{
    *out << c.name;
}
} // namespace

TEST_P(Drillon03Failures, TheCourseFails)
{
    const FailCase& c = GetParam();
    RunFor(2000);
    const int32_t at = now;
    if (c.reallyDead)
    {
        Set(SLOT_UNIT_IS_REALLY_DEAD, SQUAD_123, 1);
        Keyed(SLOT_UNIT_IS_REALLY_DEAD);
    }
    else
        Event(EVENT_UNIT_KILLED, {SQUAD_122, -1, now});
    // The wait is longer than either case's limit, so a late ending is still measured and reported
    // by the check on endsWithin.
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 10000)) << c.name;
    EXPECT_EQ(Ended(), 1) << c.name;
    EXPECT_LE(now - at, c.endsWithin) << c.name;
    if (!c.reallyDead)
    {
        EXPECT_GE(now - at, 3000) << c.name;
    }
    // Running on past the end shows that the mission is not ended a second time.
    RunFor(1000);
    EXPECT_EQ(CountKept(SLOT_END_MISSION), 1u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Drillon03Failures, ::testing::ValuesIn(kFails),
                         TableCaseName<FailCase>);

TEST_F(Drillon03, OrdersAreUnlockedOneLessonAtATime)
{
    // The squad reaches the advance goal only when ordered to.
    Set(SLOT_UNIT_IS_IN_REGION, SQUAD_122, 0, 0);
    Set(SLOT_UNIT_IS_IN_REGION, SQUAD_123, 0, 0);
    std::vector<int32_t> masks;
    // A copy is needed: react is replaced next, and calling react from inside its own replacement
    // would recurse without end.
    auto player = react;
    react = [&]
    {
        player();
        Event(EVENT_QUERY_ORDERS, {PLAYER, EVENT_ORDERS_ALL});
        // A mask is stored when it differs from the last one, so frames answering 0, 0, 1, 1, 2
        // leave 0, 1, 2.
        if (masks.empty() || masks.back() != lastBlock[1])
            masks.push_back(lastBlock[1]);
    };
    ASSERT_TRUE(RunUntil([this] { return HasSaid(1448); }, 15 * 60000));
    // Each order has its own bit, from 1 to 16, and no mask holds two at once. A 0 is a stretch
    // with no order allowed; 1 to 2 and 8 to 16 follow on without one.
    const std::vector<int32_t> expected = {0, 1, 2, 0, 4, 0, 8, 16, 0};
    EXPECT_EQ(masks, expected);
}

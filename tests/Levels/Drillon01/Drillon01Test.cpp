// The basic training course bound to the recording table: a player who does
// what each prompt asks plays it to its end; a death fails it.

#include "Levels/Training/TrainingWorld.h"
#include "support/TableCaseName.h"
#include "support/world/LevelScriptSlots.h"

#include <algorithm>
#include <ostream>

using namespace training_world;

namespace
{
enum : HLOID
{
    PLAYER = 215,
    INSTRUCTOR = 189,
    GUNNER = 237,
    RUNNER = 222,
    WEAPON_196 = 196,
};

constexpr int32_t SLOT_GET_PLAYER_AIMED_OBJECT = 293;
constexpr uint32_t COURSE_KEY = 0x5A0E1234u;
constexpr int32_t LINE_EVERY_TARGET = 2729;
constexpr int32_t LINE_DEATH = 3417;
constexpr int32_t LINE_RANGE_FIRE = 2692;
constexpr int32_t LINE_AFTER_FIRE = 2693;
constexpr uint32_t PROMPT_FIRE = 0xD090E568;
constexpr uint32_t PROMPT_AIM_FIRE = 0xD090E55E;
constexpr uint32_t PROMPT_FIRE_MODE = 0xD090E51E;
constexpr uint32_t PROMPT_ZOOM = 0x53DE12CC;

class Drillon01 : public TrainingWorld
{
protected:
    void SetUp() override
    {
        fake.SetAnswer(0, 1);
        Load("/Levels", "Drillon01.dll");
        if (HasFatalFailure())
            return;
        Bind();
        if (HasFatalFailure())
            return;
        // A willing player: every movement and stance test holds, the
        // instructor is where he should be, every region is reached, the
        // weapons are carried and held.
        for (int32_t slot :
             std::initializer_list<int32_t>{130, 131, 132, 133, 134, 135, 136, 137, 138, 321, 323, 443, 297,
                                            105, SLOT_UNIT_HAS_NO_WAYPOINT_PATH, SLOT_GRUNT_IS_HOLDING_ITEM})
            Default(slot, 1);
        Default(SLOT_GET_PLAYER_AIMED_OBJECT, 133);
        fake.SetAnswer(SLOT_GET_NAME_KEY, COURSE_KEY);
        fake.SetAnswerPointer(SLOT_GET_PLAYER_UNIT_AREA,
                              reinterpret_cast<ScriptArea*>(uintptr_t(COURSE_KEY)));
        react = [this] { Player(); };
    }

    // Answers the prompts as a player would, and shoots every target raised.
    void Player()
    {
        for (HLOID target : Raised())
            pendingHits.push_back(target);
        if (Prompted(PROMPT_FIRE) && fire)
            Event(EVENT_WEAPON_FIRED, {PLAYER, WEAPON_196});
        if (Prompted(PROMPT_AIM_FIRE))
        {
            Event(EVENT_OBJECT_HIT, {133, PLAYER});
            Event(EVENT_OBJECT_HIT, {134, PLAYER});
        }
        if (Prompted(PROMPT_FIRE_MODE))
            Event(EVENT_FIRE_MODE_CHANGED, {PLAYER});
        if (Prompted(PROMPT_ZOOM))
            Event(EVENT_ZOOM_CHANGED, {PLAYER});
        // The shot lands a frame after the target rose.
        std::vector<HLOID> hits;
        hits.swap(pendingHits);
        for (HLOID target : hitsDue)
            Event(EVENT_OBJECT_HIT, {target, PLAYER});
        hitsDue = hits;
    }
    std::vector<HLOID> pendingHits, hitsDue;
    bool fire = true;
};
} // namespace

TEST_F(Drillon01, InitLoadsTheCourseAndKeepsItsBank)
{
    // Bound again with a bank handle to see that init keeps it.
    static int bank;
    fake.SetAnswerPointer(13, &bank);
    fake.Clear();
    callbacks = setup(fake.Table());
    ASSERT_NE(callbacks, nullptr);
    std::vector<int32_t> order;
    for (const ScriptCall& call : fake.calls)
        if (call.slot != 0 && call.slot != 306 && call.slot != 25 && call.slot != 333)
            order.push_back(call.slot);
    const std::vector<int32_t> expected = {4, 5, 1, 356, 32, 374, 374, 374, 28, 13, 43};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(fake.Count(25), 53u) << "speech files";
    EXPECT_EQ(fake.Find(356)->Int(0), 11);
    EXPECT_EQ(fake.Find(28)->Text(0), "Drillon01.env");
    EXPECT_EQ(fake.Find(13)->Text(0), "Drillon01.sbk");
    EXPECT_EQ(fake.Count(333), 13u) << "doors released";
    EXPECT_EQ(callbacks->LevelStateSize(), 0);
    fake.Clear();
    // The first line is said with the bank that was loaded.
    bool saidWithBank = false;
    for (int i = 0; i < 200 && !saidWithBank; ++i)
    {
        now += FRAME_MS;
        callbacks->LevelUpdate();
        for (const ScriptCall& call : fake.calls)
            saidWithBank |= call.slot == SLOT_UNIT_SAY && call.Pointer(2) == &bank;
        fake.Clear();
    }
    EXPECT_TRUE(saidWithBank);
}

TEST_F(Drillon01, AWillingPlayerHitsEveryTargetAndCompletesTheCourse)
{
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 15 * 60000)) << "the course never ended";
    EXPECT_EQ(Ended(), 2);
    EXPECT_TRUE(HasSaid(LINE_EVERY_TARGET)) << "all 22 range targets hit, the second run's twin target too";
    EXPECT_FALSE(HasSaid(LINE_DEATH));
}

TEST_F(Drillon01, OnlyThePlayersShotsCount)
{
    fire = false;
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_FIRE); }, 10 * 60000));
    // The gunners over the crawl area fire on.
    for (int i = 0; i < 5; ++i)
        Event(EVENT_WEAPON_FIRED, {GUNNER, 235});
    RunFor(2000);
    EXPECT_TRUE(Prompted(PROMPT_FIRE)) << "the gunners' shots are not the player's";
    EXPECT_FALSE(HasSaid(LINE_AFTER_FIRE));
    for (int i = 0; i < 3; ++i)
        Event(EVENT_WEAPON_FIRED, {PLAYER, WEAPON_196});
    EXPECT_TRUE(RunUntil([this] { return HasSaid(LINE_AFTER_FIRE); }, 10000));
}

TEST_F(Drillon01, ThePlayerKilledUnderTheCrawlFireSaysHisLineAndFails)
{
    // In the crawl area, never out of it.
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 17, 0);
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 9, 0);
    RunFor(6000);
    Event(EVENT_UNIT_KILLED, {PLAYER, GUNNER, now});
    RunFor(1200);
    EXPECT_EQ(CountKept(SLOT_GRUNT_SPEAK), 1u);
    EXPECT_EQ(Ended(), 0) << "three seconds after the death";
    RunFor(2000);
    EXPECT_EQ(Ended(), 1);
}

namespace
{
struct DeathCase
{
    const char* name;
    HLOID unit;
    HLOID killer;
    bool fails;
};
const DeathCase kDeaths[] = {
    {"the player killed", PLAYER, RUNNER, true},
    {"a comrade killed by the player", RUNNER, PLAYER, true},
    // The live rounds over the crawl area are the player's lesson; one that
    // strays into a passer-by fails no one's course.
    {"a passer-by killed by the crawl gunners", RUNNER, GUNNER, false},
};
class Drillon01Deaths : public Drillon01, public ::testing::WithParamInterface<DeathCase>
{
};
void PrintTo(const DeathCase& c, std::ostream* out)
{
    *out << c.name;
}
} // namespace

TEST_P(Drillon01Deaths, WhichDeathsFailTheCourse)
{
    const DeathCase& c = GetParam();
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 18, 0); // away from the crawl area
    RunFor(1000);
    Event(EVENT_UNIT_KILLED, {c.unit, c.killer, now});
    RunFor(4000);
    EXPECT_EQ(Ended(), c.fails ? 1 : 0) << c.name;
    // The death line belongs to the player killed under fire only.
    EXPECT_EQ(CountKept(SLOT_GRUNT_SPEAK), 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Drillon01Deaths, ::testing::ValuesIn(kDeaths),
                         TableCaseName<DeathCase>);

TEST_F(Drillon01, AnInstructorWhoNeverArrivesDoesNotHoldTheCourseForEver)
{
    Default(SLOT_UNIT_HAS_NO_WAYPOINT_PATH, 0);
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 20 * 60000)) << "the course hung on the instructor";
    EXPECT_EQ(Ended(), 2);
}

TEST_F(Drillon01, ASilentInstructorDoesNotHoldTheCourse)
{
    missing.insert(INSTRUCTOR);
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 15 * 60000)) << "the course hung on speech";
    EXPECT_EQ(Ended(), 2);
}

TEST_F(Drillon01, QueriesAnswerAsTheCourseAllows)
{
    EXPECT_EQ(Event(EVENT_QUERY_FIRE, {GUNNER, 235, 0}), 1);
    EXPECT_EQ(lastBlock[2], 1) << "the gunners may fire";
    Event(EVENT_QUERY_FIRE, {PLAYER, WEAPON_196, 1});
    EXPECT_EQ(lastBlock[2], 0) << "not before the range";
    Event(EVENT_QUERY_INVENTORY_MENU, {PLAYER, -1, 1});
    EXPECT_EQ(lastBlock[2], 0);
    Event(EVENT_QUERY_USE, {PLAYER, 187, 0});
    EXPECT_EQ(lastBlock[2], 1);
    Event(EVENT_QUERY_USE, {PLAYER, 150, 1});
    EXPECT_EQ(lastBlock[2], 0);
    EXPECT_EQ(Event(95, {5}), 0) << "a code above the course's highest";
    EXPECT_EQ(lastBlock[0], 5);
    // A target hit before the aiming lesson is neither lowered nor counted.
    Take();
    Event(EVENT_OBJECT_HIT, {133, PLAYER});
    Take();
    EXPECT_FALSE(Called(SLOT_TARGET_SET_RAISED, 133));
}

// The stealth and demolition course bound to the recording table: a player
// who does what each prompt asks plays it to its end; deaths fail it; being
// seen sends him back; and no line, spotting, blast or reminder can leave the
// course stuck.

#include "Levels/Training/TrainingWorld.h"
#include "support/world/LevelScriptSlots.h"

using namespace training_world;

namespace
{
// Runs the course's level library against a fake function table and checks what the level calls,
// says and prompts. The fixture installs a scripted player as the reaction to the level's calls:
// he reads the prompts and path orders and answers them with events. A test bends one answer or
// switch, runs game time forward with RunFor or RunUntil, and then reads the kept calls, the
// spoken lines or the way the mission ended. Switches have to be set before the prompt they affect
// comes up, since the scripted player answers without being asked by the test.
enum : HLOID
{
    PLAYER = 226,
    INSTRUCTOR = 39,
    GUARD_14 = 14,
    RUNNER = 18,
    WOUNDED = 224,
};

constexpr int32_t SLOT_UNIT_SET_BEHAVIOUR = 84;
constexpr int32_t SLOT_UNIT_GET_HEALTH = 109;
constexpr int32_t SLOT_UNIT_APPLY_DAMAGE = 111;
constexpr int32_t SLOT_DISABLE_UNIT_DAMAGE = 456;
constexpr int32_t SLOT_ENABLE_UNIT_DAMAGE = 457;
constexpr int32_t SLOT_HAS_LIVE_EXPLOSIVE = 627;

constexpr uint32_t PROMPT_CAUGHT = 0x4EAA4741;
constexpr uint32_t PROMPT_PICK_UP = 0xCCBD7C05;
constexpr uint32_t PROMPT_SMOKE = 0x4E926594;
constexpr uint32_t PROMPT_GRENADES = 0x0E5752F0;
constexpr uint32_t PROMPT_TO_CHARGE = 0x645B39CC;
constexpr uint32_t PROMPT_PLACE_CHARGE = 0x2B754B25;
constexpr uint32_t PROMPT_STAY_IN_COVER = 0xBAF2328D;
constexpr uint32_t PROMPT_HEAL = 0x281CEFC4;
constexpr uint32_t PROMPT_LAST_CHARGE = 0x109E20ED;
constexpr uint32_t PROMPT_DETONATE = 0x45A1DF7B;

constexpr int32_t LINE_YARD_END = 3419;
constexpr int32_t LINE_RUNNER_SAFE = 1428;
constexpr int32_t LINE_NO_COVER = 2514;
constexpr int32_t LINE_TO_CHARGE = 1411;
constexpr int32_t LINE_LAST = 1420;
constexpr int32_t LINE_HEALED = 3507;

class Drillon04 : public TrainingWorld
{
protected:
    void SetUp() override
    {
        // This answer is set ahead of Load, so it is already in place for whatever the level asks
        // while loading.
        fake.SetAnswer(0, 1);
        Load("/Levels", "Drillon04.dll");
        // A fatal assertion inside Load returns from Load alone, so without this check SetUp would
        // go on to Bind with no level loaded. The same holds for Bind below.
        if (HasFatalFailure())
            return;
        Bind();
        if (HasFatalFailure())
            return;
        // The player stands wherever a step wants him and faces what it asks.
        for (int32_t slot : std::initializer_list<int32_t>{
                 SLOT_UNIT_IS_IN_REGION, SLOT_WAYPOINT_IN_CONE, SLOT_UNIT_HAS_NO_WAYPOINT_PATH,
                 SLOT_GRUNT_HAS_ITEM, SLOT_GRUNT_HAS_MEDI_KIT, SLOT_GRUNT_IS_HOLDING_ITEM,
                 SLOT_HAS_LIVE_EXPLOSIVE, SLOT_IS_POINT_IN_REGION})
            Default(slot, 1);
        Keyed(SLOT_UNIT_IS_REALLY_DEAD);
        // These slots are added to the set already there. SLOT_END_MISSION is not listed, yet the
        // death test counts it with CountKept. KeptWith can count a call from this list long after
        // the frame that made it.
        keepSlots.insert({SLOT_DOOR_OPEN_AND_HOLD, SLOT_SWITCH_OFF_LIGHT, SLOT_UNIT_KILL,
                          SLOT_ENABLE_UNIT_DAMAGE, SLOT_DISABLE_UNIT_DAMAGE, SLOT_UNIT_APPLY_DAMAGE,
                          SLOT_UNIT_SAY_3D});
        react = [this] { Player(); };
    }

    // The steps are separate ifs, so one pass can answer several prompts. Prompts are answered
    // with events, path orders found in the log with an arrival.
    void Player()
    {
        if (Prompted(PROMPT_PICK_UP))
            for (HLOID item : {23, 148, 149, 25, 26, 27})
                Event(EVENT_ITEM_PICKED_UP, {PLAYER, item, 0});
        // The latch lets the smoke land once per run, however many passes find the prompt
        // standing.
        if (Prompted(PROMPT_SMOKE) && smokeCovers && !smoked)
        {
            smoked = true;
            Event(EVENT_SMOKE_LANDED, {0, 0});
        }
        // When the smoke is not to cover, no landing is reported and the player is said to have no
        // live explosive left. That lets the course go on with LINE_NO_COVER instead of waiting
        // for a landing.
        if (Prompted(PROMPT_SMOKE) && !smokeCovers)
            Set(SLOT_HAS_LIVE_EXPLOSIVE, PLAYER, 0);
        // Both ends count: features 195 to 202 make eight destroyed events.
        if (Prompted(PROMPT_GRENADES))
            for (HLOID feature = 195; feature <= 202; ++feature)
                Event(EVENT_FEATURE_DESTROYED, {feature, PLAYER});
        if (Prompted(PROMPT_PLACE_CHARGE) || Prompted(PROMPT_LAST_CHARGE))
            Event(EVENT_CHARGE_PLACED, {0, 0, PLAYER, 1});
        // detonateInCover holds back the blast at the cover step alone; the final detonation is
        // answered either way.
        if ((Prompted(PROMPT_STAY_IN_COVER) && detonateInCover) || Prompted(PROMPT_DETONATE))
            Event(EVENT_EXPLOSIVE_DETONATED, {0, 0, 30});
        for (const ScriptCall& call : log)
        {
            // The runner reaches his cover, the wounded soldier the blast.
            if (call.slot == SLOT_UNIT_SET_PATH && call.Int(0) == RUNNER && call.Int(1) == 13)
                Event(EVENT_UNIT_REACHED_WAYPOINT, {RUNNER, 11});
            if (call.slot == SLOT_UNIT_SET_PATH && call.Int(0) == WOUNDED && call.Int(1) == 40)
                Event(EVENT_UNIT_REACHED_WAYPOINT, {WOUNDED, 46});
        }
    }
    // True for a lost course as well as a won one: the tests see 1 after a failing death and 2
    // after completion. A test that waits on this must still check which it was.
    bool Finished() const { return Ended() != 0; }
    // Counts kept calls by slot and first argument, each match adding 1. CountKept, by contrast,
    // is given no argument to match.
    size_t KeptWith(int32_t slot, int64_t first) const
    {
        size_t n = 0;
        for (const ScriptCall& call : kept)
            n += call.slot == slot && call.Int(0) == first;
        return n;
    }
    bool smokeCovers = true;
    bool detonateInCover = true;
    bool smoked = false;
};
} // namespace

TEST_F(Drillon04, InitLoadsTheCourse)
{
    // SetUp has already run the level's setup, so the record is emptied first; the lookups below
    // then find what this second call made.
    fake.Clear();
    callbacks = setup(fake.Table());
    ASSERT_NE(callbacks, nullptr);
    EXPECT_EQ(fake.Find(356)->Int(0), 14);
    EXPECT_EQ(fake.Find(32)->Text(0), "T04Strs.loc");
    EXPECT_EQ(fake.Find(28)->Text(0), "Drillon04.env");
    EXPECT_EQ(fake.Find(13)->Text(0), "Drillon04.sbk");
    EXPECT_EQ(fake.Count(374), 3u) << "mission texts";
    EXPECT_EQ(callbacks->LevelStateSize(), 0);
}

TEST_F(Drillon04, AWillingPlayerCompletesTheCourse)
{
    // Times are in milliseconds of game time: 20 * 60000 is twenty minutes, a limit that turns a
    // stuck course into a failure.
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 20 * 60000)) << "the course never ended";
    EXPECT_EQ(Ended(), 2);
    EXPECT_TRUE(HasSaid(LINE_RUNNER_SAFE));
    EXPECT_FALSE(HasSaid(LINE_NO_COVER));
    EXPECT_TRUE(HasSaid(LINE_LAST));
}

TEST_F(Drillon04, SmokeThatNeverCoversTheLaneLeadsOnWithTheOtherLine)
{
    smokeCovers = false;
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 20 * 60000)) << "the course never ended";
    EXPECT_EQ(Ended(), 2);
    EXPECT_TRUE(HasSaid(LINE_NO_COVER));
    EXPECT_FALSE(HasSaid(LINE_RUNNER_SAFE));
}

TEST_F(Drillon04, SilentOrMissingSpeakersDoNotHoldTheCourse)
{
    struct Case
    {
        const char* what;
        bool missing;
    };
    for (const Case& c : {Case{"a mute instructor", false}, Case{"a missing instructor", true}})
    {
        SCOPED_TRACE(c.what);
        // Both cases share one fixture, so what the first left behind is cleared by hand before
        // Bind starts the course again. If smoked stayed true, the second run would never get its
        // smoke landing.
        kept.clear();
        said.clear();
        mute.clear();
        missing.clear();
        smoked = false;
        Bind();
        if (c.missing)
            missing.insert(INSTRUCTOR);
        else
            mute.insert(INSTRUCTOR);
        ASSERT_TRUE(RunUntil([this] { return Finished(); }, 20 * 60000)) << "the course never ended";
        EXPECT_EQ(Ended(), 2);
    }
}

TEST_F(Drillon04, BeingSeenBeforeTheYardOpensChangesNothing)
{
    RunFor(3000);
    Event(EVENT_THREAT_TRACKED, {GUARD_14, PLAYER});
    Take();
    EXPECT_FALSE(Called(SLOT_UNIT_SAY_3D, GUARD_14));
    // The instructor's talk goes on to open the yard's doors.
    ASSERT_TRUE(RunUntil([this] { return KeptWith(SLOT_DOOR_OPEN_AND_HOLD, 166) > 0; }, 5 * 60000));
}

TEST_F(Drillon04, BeingSeenInTheYardSendsThePlayerBack)
{
    // Held at the yard's start.
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 2, 0);
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 3, 0);
    ASSERT_TRUE(RunUntil([this] { return KeptWith(SLOT_DOOR_OPEN_AND_HOLD, 166) > 0; }, 5 * 60000));
    RunFor(200);
    // Fixing the pick makes the guard's line predictable, so 2274 can be checked below.
    fake.SetAnswer(628, 1); // the random pick
    Event(EVENT_THREAT_TRACKED, {GUARD_14, PLAYER});
    Take();
    ASSERT_EQ(CountKept(SLOT_UNIT_SAY_3D), 1u);
    EXPECT_EQ(kept.back().Int(1), 2274);
    // A second look while caught is ignored.
    Event(EVENT_THREAT_TRACKED, {13, PLAYER});
    Take();
    EXPECT_EQ(CountKept(SLOT_UNIT_SAY_3D), 1u);
    RunFor(2000);
    EXPECT_TRUE(Prompted(PROMPT_CAUGHT));
    // Back at the start the guards return to their posts and the yard can be crossed.
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 3, 1);
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 2, 1);
    ASSERT_TRUE(RunUntil([this] { return HasSaid(LINE_YARD_END); }, 10000));
}

TEST_F(Drillon04, TheWoundedSoldierIsSparedTheBlastHeWalksPast)
{
    ASSERT_TRUE(RunUntil([this] { return KeptWith(SLOT_UNIT_KILL, 31) > 0; }, 20 * 60000));
    // Immune before the charge goes off, hurt by the script's own damage,
    // and open to harm again a second later.
    size_t immune = kept.size(), blast = kept.size(), damage = kept.size();
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (kept[i].slot == SLOT_ENABLE_UNIT_DAMAGE && kept[i].Int(0) == WOUNDED)
            immune = i;
        if (kept[i].slot == SLOT_UNIT_KILL && kept[i].Int(0) == 31)
            blast = i;
        if (kept[i].slot == SLOT_UNIT_APPLY_DAMAGE && kept[i].Int(0) == WOUNDED)
            damage = i;
    }
    EXPECT_LT(immune, blast);
    EXPECT_LT(blast, damage);
    EXPECT_LT(damage, kept.size());
    EXPECT_EQ(KeptWith(SLOT_DISABLE_UNIT_DAMAGE, WOUNDED), 0u);
    RunFor(1100);
    EXPECT_EQ(KeptWith(SLOT_DISABLE_UNIT_DAMAGE, WOUNDED), 1u);
}

TEST_F(Drillon04, TheChargeLessonsLightStaysOnThroughItsReminders)
{
    // The player dawdles at the charge lesson: the reminders come every ten seconds.
    Set(SLOT_WAYPOINT_IN_CONE, PLAYER, 35, 0);
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_TO_CHARGE); }, 20 * 60000));
    // The light may have been switched off earlier in the course, so the count is compared with
    // this one and not with zero.
    const size_t offBefore = KeptWith(SLOT_SWITCH_OFF_LIGHT, 40);
    size_t reminders = 0;
    for (const Said& s : said)
        reminders += s.line == LINE_TO_CHARGE;
    // At ten seconds apart, 35 seconds have room for three reminders; asking for two leaves slack
    // for the timing.
    RunFor(35000);
    size_t after = 0;
    for (const Said& s : said)
        after += s.line == LINE_TO_CHARGE;
    EXPECT_GE(after - reminders, 2u) << "the reminders are heard";
    EXPECT_EQ(KeptWith(SLOT_SWITCH_OFF_LIGHT, 40), offBefore) << "light 40 is not put out";
    Set(SLOT_WAYPOINT_IN_CONE, PLAYER, 35, 1);
    ASSERT_TRUE(RunUntil([this] { return Finished(); }, 10 * 60000));
    EXPECT_EQ(Ended(), 2);
}

TEST_F(Drillon04, DeathsFailTheCourseButTwoDoNotCount)
{
    struct Case
    {
        const char* what;
        HLOID killed;
        bool reallyDead;
        int32_t ends;
    };
    // An ends of 0 means the course must still be running after the wait; 1 means it has failed.
    const Case cases[] = {
        {"a guard's death fails three seconds later", 13, false, 1},
        {"unit 34's death does not count", 34, false, 0},
        {"the wounded soldier's death event alone does not count", WOUNDED, false, 0},
        {"the wounded soldier really dead fails", WOUNDED, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kept.clear();
        // Drops answers set by an earlier case, so that a unit marked really dead cannot fail the
        // next one.
        answers.clear();
        Bind();
        RunFor(2000);
        const int32_t at = now;
        if (c.reallyDead)
            Set(SLOT_UNIT_IS_REALLY_DEAD, c.killed, 1);
        else
            Event(EVENT_UNIT_KILLED, {c.killed, -1, now});
        // The two waits bracket the three seconds: nothing may have ended at 2900, and a failing
        // death must have ended the course by 3300.
        RunFor(2900);
        EXPECT_EQ(Ended(), 0);
        RunFor(400);
        EXPECT_EQ(Ended(), c.ends);
        if (c.ends)
        {
            EXPECT_GE(now - at, 3000);
            // Another second shows that the mission is ended once and not again on later frames.
            RunFor(1000);
            EXPECT_EQ(CountKept(SLOT_END_MISSION), 1u);
        }
    }
}

TEST_F(Drillon04, TheCourseRefusesOrdersAndSoldierSwitchingAndLeavesOtherCodesAlone)
{
    // The course answers a query by writing into the event's own block: the 7 passed here must
    // come back as 0.
    Event(EVENT_QUERY_ORDERS, {PLAYER, 7});
    EXPECT_EQ(lastBlock[1], 0);
    Event(EVENT_QUERY_SWITCH_SOLDIER, {1});
    EXPECT_EQ(lastBlock[0], 0);
    // Nothing may be picked up before its lesson.
    Event(EVENT_QUERY_PICKUP, {PLAYER, 23, 1});
    EXPECT_EQ(lastBlock[2], 0);
    // For codes the course does not handle, the result is 0 and the block keeps its 7.
    for (int32_t code : {71, 96, 12})
    {
        EXPECT_EQ(Event(code, {7, 7, 7}), 0) << code;
        EXPECT_EQ(lastBlock[0], 7);
    }
}

TEST_F(Drillon04, LeavingCoverTurnsTheWoundedSoldierOnThePlayerUntilHeIsBack)
{
    // Without this the scripted player would detonate as soon as the cover prompt came, and the
    // scene would move on before he could leave cover.
    detonateInCover = false;
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_STAY_IN_COVER); }, 20 * 60000));
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 1, 0);
    Frame();
    EXPECT_TRUE(Called(SLOT_SET_FORCED_TARGET, WOUNDED));
    bool attacks = false;
    for (const ScriptCall& call : log)
        attacks =
            attacks || (call.slot == SLOT_UNIT_SET_BEHAVIOUR && call.Int(0) == WOUNDED && call.Int(1) == 1);
    EXPECT_TRUE(attacks);
    Set(SLOT_UNIT_IS_IN_REGION, PLAYER, 1, 1);
    Frame();
    EXPECT_TRUE(Called(SLOT_CLEAR_FORCED_TARGET, WOUNDED));
    // A further frame in cover must not release the target again; the release belongs to the
    // moment of return.
    Frame();
    EXPECT_FALSE(Called(SLOT_CLEAR_FORCED_TARGET, WOUNDED)) << "once back";
}

TEST_F(Drillon04, TheWoundedSoldierMustBeHealedToAThirdOfHisHealth)
{
    float health = 100.0f;
    // The hook reads the local variable at every call, so changing health changes the next answer.
    // It ignores which unit is asked about.
    fake.SetHook(SLOT_UNIT_GET_HEALTH,
                 [&](const ScriptCall&) { fake.SetAnswerFloat(SLOT_UNIT_GET_HEALTH, health); });
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_HEAL); }, 20 * 60000));
    health = 10.0f;
    RunFor(5000);
    EXPECT_FALSE(HasSaid(LINE_HEALED));
    // A third of 100 is about 33.3, so 34 is just enough, while 10 was not in five seconds of
    // waiting.
    health = 34.0f;
    ASSERT_TRUE(RunUntil([this] { return HasSaid(LINE_HEALED); }, 2000));
}

TEST_F(Drillon04, BeingSeenAfterTheYardChangesNothing)
{
    // The pick-up prompt serves as the sign that the yard is behind him.
    ASSERT_TRUE(RunUntil([this] { return Prompted(PROMPT_PICK_UP); }, 5 * 60000));
    Event(EVENT_THREAT_TRACKED, {GUARD_14, PLAYER});
    Take();
    EXPECT_FALSE(Called(SLOT_UNIT_SAY_3D, GUARD_14));
    RunFor(200);
    EXPECT_FALSE(Prompted(PROMPT_CAUGHT));
}

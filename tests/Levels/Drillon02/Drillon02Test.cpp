// The vehicle and support weapons course bound to the recording table: a
// player who does what each prompt asks drives it to its end through the gun
// run, the anti-tank lesson, the driving course and both designations; the
// gate that reports while it opens, a strike that lands while a line plays,
// the door partners and the course's refusals.

#include "Levels/Training/TrainingWorld.h"
#include "support/world/LevelScriptSlots.h"

using namespace training_world;

namespace
{
enum : HLOID
{
    PLAYER = 137,
    FIRST_INSTRUCTOR = 125,
    THIRD_INSTRUCTOR = 127,
    MOVING_VEHICLE = 132,
    DESIGNATE_1 = 133,
    DESIGNATE_2 = 134,
    SPARE_DESIGNATOR = 25,
};

constexpr int32_t SLOT_HLO_IS_UNIT = 60;
constexpr int32_t SLOT_IN_HEAD_CAM = 321;
constexpr int32_t SLOT_EQUIP_ITEM = 446;
constexpr uint32_t PROMPT_AIM = 0x4AAD5358;
constexpr uint32_t PROMPT_ANTITANK_FIRE = 0x4AAD53D8;
constexpr uint32_t PROMPT_LEAVE_VEHICLE = 0x4AAD53F5;
constexpr uint32_t PROMPT_DESIGNATE = 0xAD53EE2F;
constexpr uint32_t PROMPT_INVENTORY = 0x4AAD53B5;
constexpr uint32_t PROMPT_DRIVING = 0x2EDC8988;
constexpr int32_t LINE_BEST_RUN = 1392;
constexpr int32_t LINE_REFUSED = 1363;

class Drillon02 : public TrainingWorld
{
protected:
    void SetUp() override
    {
        fake.SetAnswer(0, 1);
        Load("/Levels", "Drillon02.dll");
        if (HasFatalFailure())
            return;
        Bind();
        if (HasFatalFailure())
            return;
        // A willing player: every region is reached, the vehicles are boarded,
        // the items carried, paths end, the gate stands open.
        for (int32_t slot : std::initializer_list<int32_t>{
                 SLOT_IS_IN_REGION, SLOT_UNIT_IS_IN_REGION, SLOT_IN_VEHICLE, SLOT_GRUNT_HAS_ITEM,
                 SLOT_UNIT_HAS_NO_WAYPOINT_PATH, SLOT_IN_HEAD_CAM, SLOT_UNIT_IS_NOT_FLAG2, SLOT_HLO_IS_UNIT})
            Default(slot, 1);
        react = [this] { Player(); };
    }

    void Player()
    {
        // Targets are shot the frame after they rise.
        for (HLOID target : hitsDue)
            Event(EVENT_OBJECT_HIT, {target, PLAYER});
        hitsDue = Raised();
        if (Prompted(PROMPT_AIM))
        {
            Event(EVENT_OBJECT_HIT, {32, PLAYER});
            Event(EVENT_OBJECT_HIT, {36, PLAYER});
        }
        if (Prompted(PROMPT_ANTITANK_FIRE))
            Event(EVENT_VEHICLE_HIT, {MOVING_VEHICLE, PLAYER});
        if (HasSaid(1399))
            dead.insert(MOVING_VEHICLE);
        if (Prompted(PROMPT_LEAVE_VEHICLE))
            Default(SLOT_IN_VEHICLE, 0);
        if (autoDesignate && Prompted(PROMPT_DESIGNATE))
            for (HLOID vehicle : {DESIGNATE_1, DESIGNATE_2})
                if (!dead.count(vehicle) && !designated.count(vehicle))
                {
                    designated.insert(vehicle);
                    Event(EVENT_QUERY_DESIGNATE, {0, vehicle});
                    // Its strike vehicle reaches the target's waypoint.
                    Event(EVENT_UNIT_REACHED_WAYPOINT, vehicle == DESIGNATE_1 ? std::vector<int32_t>{135, 5}
                                                                              : std::vector<int32_t>{136, 2});
                    break;
                }
        for (HLOID vehicle : {DESIGNATE_1, DESIGNATE_2})
            if (Called(SLOT_UNIT_KILL, vehicle) && !dead.count(vehicle))
            {
                dead.insert(vehicle);
                Event(EVENT_VEHICLE_DESTROYED, {vehicle, -1});
            }
    }

    // Runs until the prompt shows.
    bool UntilPrompt(uint32_t text, int32_t limitMs = 10 * 60000)
    {
        return RunUntil([this, text] { return Prompted(text); }, limitMs);
    }

    bool pendingDoor = false;
    std::vector<HLOID> hitsDue;
    std::set<HLOID> designated;
    bool autoDesignate = true;
};
} // namespace

TEST_F(Drillon02, AWillingPlayerDrivesTheCourseToItsEnd)
{
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 20 * 60000)) << "the course never ended";
    EXPECT_EQ(Ended(), 2);
    EXPECT_TRUE(HasSaid(LINE_BEST_RUN)) << "every target of the run hit";
    EXPECT_TRUE(dead.count(DESIGNATE_1) && dead.count(DESIGNATE_2));
}

TEST_F(Drillon02, TheGateThatReportsWhileItOpensStillLetsTheVehicleOut)
{
    Default(SLOT_UNIT_IS_NOT_FLAG2, 0); // the game never says it is open
    // The door's only change comes as it is held open, in the step before the wait.
    fake.SetHook(SLOT_DOOR_SET_OPEN,
                 [this](const ScriptCall& call)
                 {
                     if (call.Int(0) == 97 && call.Float(1) == 1.0)
                         pendingDoor = true;
                 });
    auto before = react;
    react = [this, before]
    {
        if (pendingDoor)
        {
            pendingDoor = false;
            Event(EVENT_DOOR_STATE, {97, 0});
        }
        before();
    };
    EXPECT_TRUE(RunUntil([this] { return Called(SLOT_UNIT_SET_PATH, MOVING_VEHICLE); }, 10 * 60000))
        << "the vehicle was never sent through the gate";
}

TEST_F(Drillon02, AStrikeLandingWhileALinePlaysLeavesTheSecondVehicleToDesignate)
{
    lineLength = 6000; // every line runs long
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 25 * 60000)) << "the second designation never came";
    EXPECT_EQ(Ended(), 2);
}

// A designator marks once: when the first strike lands with the other
// vehicle still unmarked, the recruit is handed the spare designator (which
// he may not pick up himself) in hand, once.
TEST_F(Drillon02, TheFirstStrikeHandsOverTheSpareDesignator)
{
    std::vector<std::pair<int64_t, int64_t>> given;
    std::vector<std::pair<int64_t, int64_t>> equipped;
    fake.SetHook(SLOT_GIVE_ITEM,
                 [&given](const ScriptCall& call) { given.emplace_back(call.Int(0), call.Int(1)); });
    fake.SetHook(SLOT_EQUIP_ITEM,
                 [&equipped](const ScriptCall& call) { equipped.emplace_back(call.Int(0), call.Int(1)); });
    ASSERT_TRUE(RunUntil([this] { return !designated.empty(); }, 25 * 60000));
    EXPECT_TRUE(given.empty()) << "nothing is handed over before a strike lands";
    ASSERT_TRUE(RunUntil([this] { return dead.count(DESIGNATE_1) || dead.count(DESIGNATE_2); }, 60000));
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0], std::make_pair(int64_t(PLAYER), int64_t(SPARE_DESIGNATOR)));
    ASSERT_FALSE(equipped.empty());
    EXPECT_EQ(equipped.back(), std::make_pair(int64_t(PLAYER), int64_t(SPARE_DESIGNATOR)));
    Event(EVENT_QUERY_PICKUP, {PLAYER, SPARE_DESIGNATOR, 1});
    EXPECT_EQ(lastBlock[2], 0) << "the spare is not to be picked up";
    ASSERT_TRUE(RunUntil([this] { return Ended() != 0; }, 25 * 60000));
    EXPECT_EQ(Ended(), 2);
    EXPECT_EQ(given.size(), 1u) << "the spare is handed over once";
}

TEST_F(Drillon02, DesignationsAreAnsweredByTheInstructorOnTheRange)
{
    autoDesignate = false;
    ASSERT_TRUE(UntilPrompt(PROMPT_DESIGNATE));
    said.clear();
    RunFor(3000); // the instructor is silent again
    said.clear();
    Event(EVENT_QUERY_DESIGNATE, {0, 50});
    EXPECT_EQ(lastBlock[0], 0) << "another unit is refused";
    RunFor(40);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back().line, LINE_REFUSED);
    EXPECT_EQ(said.back().speaker, THIRD_INSTRUCTOR);
}

TEST_F(Drillon02, ThreeSeatChangesShowTheDrivingKeysAtOnce)
{
    Default(SLOT_IS_IN_REGION, 0);
    Set(SLOT_IS_IN_REGION, 14, 1);
    Set(SLOT_IS_IN_REGION, 8, 1);
    Set(SLOT_IS_IN_REGION, 7, 1);
    Set(SLOT_IS_IN_REGION, 6, 1);
    Set(SLOT_IS_IN_REGION, 9, 1);
    ASSERT_TRUE(UntilPrompt(PROMPT_INVENTORY, 20 * 60000)) << "the driving course never began";
    for (int i = 0; i < 3; ++i)
        Event(EVENT_UNIT_CHANGED_SEAT, {PLAYER, 166, 0});
    Frame();
    EXPECT_TRUE(Prompted(PROMPT_DRIVING));
}

TEST_F(Drillon02, DoorPartnersOpenAndCloseTogether)
{
    struct Case
    {
        int32_t door;
        int32_t state;
        int32_t partner;
        float open;
    };
    for (const Case& c : {Case{106, 1, 107, 0.0f}, Case{106, 0, 107, 1.0f}, Case{102, 1, 103, 0.0f},
                          Case{114, 0, 111, 1.0f}, Case{115, 1, 110, 0.0f}})
    {
        SCOPED_TRACE(c.door);
        fake.Clear();
        Event(EVENT_DOOR_STATE, {c.door, c.state});
        Take();
        bool moved = false;
        for (const ScriptCall& call : log)
            if (call.slot == SLOT_DOOR_SET_OPEN)
            {
                EXPECT_EQ(call.Int(0), c.partner);
                EXPECT_EQ(call.Float(1), c.open);
                moved = true;
            }
        EXPECT_TRUE(moved);
    }
}

TEST_F(Drillon02, LeavingAVehicleIsRefusedOutsideItsTwoMoments)
{
    Event(EVENT_QUERY_DISEMBARK, {PLAYER, 157, 1});
    EXPECT_EQ(lastBlock[2], 0);
    Event(EVENT_QUERY_DISEMBARK, {PLAYER, 99, 1});
    EXPECT_EQ(lastBlock[2], 0) << "another vehicle";
    ASSERT_TRUE(RunUntil([this] { return HasSaid(1793); }, 10 * 60000));
    // The gun run is over (step 11 passed at once, the soldier being in region 7).
    Event(EVENT_QUERY_DISEMBARK, {PLAYER, 157, 1});
    EXPECT_EQ(lastBlock[2], 0);
    EXPECT_EQ(Event(96, {5}), 0) << "a code the course does not list";
    EXPECT_EQ(lastBlock[0], 5);
}

TEST_F(Drillon02, AnyDeathFailsTheCourseAndTheLostCarFailsItSooner)
{
    RunFor(2000);
    Event(EVENT_UNIT_KILLED, {FIRST_INSTRUCTOR, PLAYER, now});
    RunFor(2900);
    EXPECT_EQ(Ended(), 0);
    RunFor(200);
    EXPECT_EQ(Ended(), 1);
}

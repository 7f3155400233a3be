#include "units/objects/VehicleStates.h"

#include "rules/RuleSet.h"
#include "support/files/CheckoutPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The pack's own vehicle rule table.
struct PackRules
{
    CRuleSet rules;
    PackRules()
    {
        const std::string path = SourceDir() + "/data/tree/VehicleStateRules.txt";
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        EXPECT_EQ(rules.Parse(path.c_str(), s.data(), uint32_t(s.size())), 1);
    }
};

// A vehicle as the states see it: fields the test sets, and a record of the
// animations played and the sounds made.
struct HostDouble : IVehicleStateHost
{
    int32_t playing = 1;
    int32_t loopingSlot = -1;
    int32_t frames = 0;
    float rate = 0.0f;
    float speed = 0.0f;
    float topSpeed = 0.0f;
    float recordTopSpeed = 1000.0f;
    float health = 100.0f;
    int32_t waiting = 0;
    int32_t blocked = 0;
    float throttle = 0.0f;
    float steering = 0.0f;
    uint32_t now = 1000;
    std::vector<int32_t> played;
    int32_t bleats = 0;
    std::vector<int32_t> driverRules;

    void PlayLayer0(int32_t slot, int32_t loops, int32_t) override
    {
        played.push_back(slot);
        loopingSlot = loops == -99999 ? slot : -1;
    }
    int32_t Layer0LoopsForever(int32_t slot) override { return loopingSlot == slot; }
    int32_t Layer0Playing() override { return playing; }
    int32_t Layer0Cycle(int32_t* f, float* r) override
    {
        *f = frames;
        *r = rate;
        return frames != 0 || rate != 0.0f;
    }
    float GetSpeed() override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    float GetTopSpeed() override { return topSpeed; }
    void SetTopSpeed(float s) override { topSpeed = s; }
    float GetRecordTopSpeed() override { return recordTopSpeed; }
    float GetHealth() override { return health; }
    int32_t IsWaiting() override { return waiting; }
    int32_t IsDriverInputBlocked() override { return blocked; }
    void GetDriverAxes(float* t, float* s) override
    {
        *t = throttle;
        *s = steering;
    }
    void ApplyDriverRule(int32_t rule) override { driverRules.push_back(rule); }
    uint32_t Now() override { return now; }
    float FrameTime() override { return 0.02f; }
    void PlayBankEvent(int32_t event, float range) override
    {
        EXPECT_EQ(event, 18);
        EXPECT_FLOAT_EQ(range, 300.0f);
        ++bleats;
    }
};

// The goat's and the ground vehicle's automatic rules, one frame each, from
// a state and a situation to the state reached.
TEST(VehicleStatesTest, AutomaticRulesMoveTheGoatAndTheGroundVehicle)
{
    struct Case
    {
        const char* what;
        int32_t from;
        int32_t playing;
        float speed;
        float health;
        int32_t waiting;
        uint32_t secondsInState;
        float throttle;
        int32_t blocked;
        int32_t to;
    } cases[] = {
        {"a standing goat stands on", 7, 1, 0.0f, 100.0f, 0, 1, 0.0f, 0, 7},
        {"after more than 10 s it grazes", 7, 1, 0.0f, 100.0f, 0, 11, 0.0f, 0, 10},
        {"grazing ends with its animation", 10, 0, 0.0f, 100.0f, 0, 1, 0.0f, 0, 7},
        {"a dead goat falls", 7, 1, 0.0f, 0.0f, 0, 1, 0.0f, 0, 11},
        {"a walking goat told to wait stops", 8, 1, 50.0f, 100.0f, 1, 1, 0.0f, 0, 9},
        {"stopped, it stands", 9, 1, 0.0f, 100.0f, 0, 1, 0.0f, 0, 7},
        {"still moving, it keeps stopping", 9, 1, 10.0f, 100.0f, 0, 1, 0.0f, 0, 9},
        {"grazing ends and it dies, in one frame", 10, 0, 0.0f, 0.0f, 0, 1, 0.0f, 0, 11},
        {"waiting at its waypoint it stands once through", 7, 1, 0.0f, 100.0f, 1, 1, 0.0f, 0, 6},
        {"stood, it grazes", 6, 0, 0.0f, 100.0f, 1, 1, 0.0f, 0, 10},
        {"grazing on while it waits", 10, 1, 0.0f, 100.0f, 1, 1, 0.0f, 0, 10},
        {"after more than 10 s of grazing it stands", 10, 1, 0.0f, 100.0f, 0, 11, 0.0f, 0, 7},
        {"a ground vehicle drives off on throttle", 12, 1, 0.0f, 100.0f, 0, 1, -1.0f, 0, 16},
        {"not while its driver's input is blocked", 12, 1, 0.0f, 100.0f, 0, 1, -1.0f, 1, 12},
        {"released, it stops", 16, 1, 500.0f, 100.0f, 0, 1, 0.0f, 0, 17},
    };
    PackRules pack;
    for (const Case& c : cases)
    {
        HostDouble host;
        CVehicleStates states(&host, &pack.rules);
        states.EnterState(c.from);
        host.playing = c.playing;
        host.speed = c.speed;
        host.health = c.health;
        host.waiting = c.waiting;
        host.throttle = c.throttle;
        host.blocked = c.blocked;
        host.now += c.secondsInState * 1000;
        states.CheckStateRules();
        EXPECT_EQ(states.GetState(), c.to) << c.what;
    }
}

// A standing goat bleats once each time it comes to stand, however many
// frames it stands there.
TEST(VehicleStatesTest, AGoatBleatsOncePerStand)
{
    PackRules pack;
    HostDouble host;
    CVehicleStates states(&host, &pack.rules);
    states.EnterState(VEHSTATE_GOAT_STAND);
    for (int i = 0; i < 100; ++i)
    {
        host.now += 20;
        states.CheckStateRules();
    }
    EXPECT_EQ(states.GetState(), VEHSTATE_GOAT_STAND);
    EXPECT_EQ(host.bleats, 1);
    states.EnterState(VEHSTATE_GOAT_STAND);
    host.now += 20;
    states.CheckStateRules();
    EXPECT_EQ(host.bleats, 2);
}

// A standing goat walks off whether it faces its way (the driving code's
// first rule) or still has to turn toward it (its second): standing it cannot
// turn, walking it turns as it goes.
TEST(VehicleStatesTest, AStandingGoatWalksOffFacingItsWayOrNot)
{
    PackRules pack;
    for (const int32_t rule : {VEHRULE_DRIVE_START, VEHRULE_DRIVE_STOP})
    {
        HostDouble host;
        CVehicleStates states(&host, &pack.rules);
        states.EnterState(VEHSTATE_GOAT_STAND);
        EXPECT_EQ(states.ApplyStateRule(rule), 1) << rule;
        EXPECT_EQ(states.GetState(), 8) << rule;
    }
}

// Rules by hand: one with no entry for the state changes nothing; a looping
// row entered while its animation already loops keeps it but restamps its
// start and takes its speeds again.
TEST(VehicleStatesTest, RulesByHandAndLoopingRowsEnteredAgain)
{
    PackRules pack;
    HostDouble host;
    CVehicleStates states(&host, &pack.rules);
    states.EnterState(VEHSTATE_GROUND_IDLE);
    EXPECT_EQ(states.ApplyStateRule(VEHRULE_DRIVE_START), 0);
    EXPECT_EQ(states.GetState(), VEHSTATE_GROUND_IDLE);

    states.EnterState(8);
    ASSERT_EQ(host.played.size(), 1u);
    host.now += 5000;
    host.speed = 40.0f;
    states.EnterState(8);
    EXPECT_EQ(host.played.size(), 1u) << "the loop is not restarted";
    EXPECT_EQ(states.m_StateStartTime, host.now);
    EXPECT_FLOAT_EQ(states.m_StateStartSpeed, 40.0f);
}

// Per-cycle values of an animated row become per second through layer 0's
// cycle, one frame at 15 a second without one (or with one of no frames),
// and the top speed never passes the record's.
TEST(VehicleStatesTest, AnimatedRowsScaleByTheirCycle)
{
    struct Case
    {
        int32_t frames;
        float rate;
        float record;
        float top;
        float turn;
    } cases[] = {
        {30, 15.0f, 1000.0f, 41.25f, 30.0f},
        {0, 0.0f, 2000.0f, 1237.5f, 900.0f},
        {0, 30.0f, 2000.0f, 1237.5f, 900.0f},
        {30, 15.0f, 20.0f, 20.0f, 30.0f},
    };
    for (const Case& c : cases)
    {
        HostDouble host;
        host.frames = c.frames;
        host.rate = c.rate;
        host.recordTopSpeed = c.record;
        CVehicleStates states(&host);
        states.EnterState(8);
        EXPECT_FLOAT_EQ(host.topSpeed, c.top) << c.frames << " frames at " << c.rate;
        EXPECT_FLOAT_EQ(states.m_StateTurnRate, c.turn) << c.frames << " frames at " << c.rate;
    }
}

// The speed heads for the row's target at its acceleration and stays
// between 0 and the top speed; the direction of travel is the facing turned
// by the row's offset, brought into [0, 360).
TEST(VehicleStatesTest, SpeedAndDirectionFromTheRow)
{
    HostDouble host;
    CVehicleStates states(&host);
    states.EnterState(16);
    host.now += 400;
    states.UpdateStateSpeed();
    EXPECT_FLOAT_EQ(host.speed, 600.0f);
    host.now += 1000;
    states.UpdateStateSpeed();
    EXPECT_FLOAT_EQ(host.speed, 1000.0f);
    states.EnterState(17);
    host.now += 2000;
    states.UpdateStateSpeed();
    EXPECT_FLOAT_EQ(host.speed, 0.0f);

    struct Case
    {
        float yaw;
        int32_t row;
        float wrapped;
    } cases[] = {{-360.0f, 16, 0.0f}, {370.0f, 16, 10.0f}, {-10.0f, 16, 350.0f}, {-180.0f, 18, 0.0f}};
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(WrapDegrees(c.yaw + VehicleStateTable[c.row].headingOffset), c.wrapped) << c.yaw;
        states.EnterState(c.row);
        host.speed = 100.0f;
        FVEC3 direction(0.0f, 0.0f, 0.0f);
        float speed = 0.0f;
        states.StateMovement(FVEC3(0.0f, c.yaw, 0.0f), direction, speed);
        FVEC3 expected;
        DirectionFromAngles(FVEC3(0.0f, c.wrapped, 0.0f), expected);
        EXPECT_NEAR(direction.x, expected.x, 1e-5f) << c.yaw;
        EXPECT_NEAR(direction.z, expected.z, 1e-5f) << c.yaw;
        EXPECT_FLOAT_EQ(speed, 100.0f);
    }
}

// The driver's steering turns only as the row's turn mode lets it.
TEST(VehicleStatesTest, SteeringTurnsByTheRowsTurnMode)
{
    struct Case
    {
        int32_t row;
        float steering;
        float turned;
    } cases[] = {{16, -1.0f, -1.2f}, {16, 1.0f, 1.2f}, {12, 1.0f, 0.0f}, {7, -1.0f, 0.0f}};
    for (const Case& c : cases)
    {
        HostDouble host;
        CVehicleStates states(&host);
        states.EnterState(c.row);
        host.steering = c.steering;
        FVEC3 rotation(0.0f, 90.0f, 0.0f);
        states.TurnByState(rotation);
        EXPECT_NEAR(rotation.y - 90.0f, c.turned, 1e-4f) << c.row << " " << c.steering;
    }
}
} // namespace

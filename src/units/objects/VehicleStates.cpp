/*
 * Runs a vehicle's state machine: a table row for each state gives its animation, speeds and
 * turning, and a rule set names the state that follows when a rule holds. CheckStateRules tests
 * the rules in order and hands a match to EnterState, which starts the row's animation and notes
 * the time and speed of entry. UpdateStateSpeed, TurnByState and StateMovement then work from the
 * current row, the first also from those notes. The vehicle itself is read and changed through the
 * host interface.
 */
#include "units/objects/VehicleStates.h"

#include "Tessaro3/Base/Random.h"
#include "rules/RuleSet.h"

#include <cmath>

namespace
{
constexpr int32_t LOOP_FOREVER = -99999;
// An animated row's values are per cycle; without a cycle, one frame at 15.
constexpr float FRAMES_PER_SECOND = 15.0f;
constexpr int32_t GOAT_STANDING = 108;
constexpr int32_t GOAT_GRAZING = 109;
constexpr int32_t GOAT_WALK = 110;
constexpr int32_t GOAT_DEATH = 111;
constexpr int32_t NONE = VEHICLE_NO_ANIMATION;
} // namespace

// Rows are found by position: m_State and the rule set's entries index this table directly, so
// moving or inserting a row changes what both refer to.
const VehicleStateRow VehicleStateTable[VEHICLE_STATE_COUNT] = {
    {NONE, 1, 0, 0.0f, 0.0f, 0.0f, 3, 0.0f},           {NONE, 1, 0, 10000.0f, 7500.0f, 0.0f, 3, 0.0f},
    {NONE, 1, 0, 10000.0f, -10000.0f, 0.0f, 3, 0.0f},  {NONE, 1, 0, 500.0f, 1500.0f, 0.0f, 3, 0.0f},
    {NONE, 1, 0, 500.0f, -1500.0f, 0.0f, 3, 0.0f},     {NONE, 1, 0, 0.0f, 0.0f, 0.0f, 3, 0.0f},
    {GOAT_STANDING, 6, 1, 0.0f, 0.0f, 0.0f, 3, 0.0f},  {GOAT_STANDING, 6, 0, 0.0f, 0.0f, 0.0f, 3, 0.0f},
    {GOAT_WALK, 3, 1, 82.5f, 123.75f, 0.0f, 0, 60.0f}, {GOAT_WALK, 3, 0, 82.5f, -123.75f, 0.0f, 0, 60.0f},
    {GOAT_GRAZING, 3, 1, 0.0f, 0.0f, 0.0f, 3, 0.0f},   {GOAT_DEATH, 6, 1, 0.0f, 0.0f, 0.0f, 3, 0.0f},
    {NONE, 1, 0, 0.0f, 0.0f, 0.0f, 3, 0.0f},           {NONE, 1, 0, 0.0f, 0.0f, 0.0f, 0, 60.0f},
    {NONE, 1, 0, 0.0f, 0.0f, 0.0f, 0, 60.0f},          {NONE, 1, 0, 0.0f, 0.0f, 0.0f, 0, 60.0f},
    {NONE, 1, 0, 1000.0f, 1500.0f, 0.0f, 0, 60.0f},    {NONE, 1, 0, 1000.0f, -1500.0f, 0.0f, 0, 60.0f},
    {NONE, 1, 0, 1000.0f, 1500.0f, 180.0f, 0, 60.0f},  {NONE, 1, 0, 1000.0f, -1500.0f, 180.0f, 0, 60.0f},
};

// Brings an angle into the range from 0 up to, but not including, 360: 530 becomes 170 and -30
// becomes 330.
float WrapDegrees(float angle)
{
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f)
        angle += 360.0f;
    // fmod of a tiny negative angle may round up to 360.
    return angle >= 360.0f ? 0.0f : angle;
}

CRuleSet* g_pVehicleRules = nullptr;

CVehicleStates::CVehicleStates(IVehicleStateHost* host, const CRuleSet* rules)
    : m_State(VEHSTATE_GROUND_IDLE), m_StateStartTime(0), m_StateStartSpeed(0.0f), m_StateTurnRate(10.0f),
      m_Bleated(0), m_pHost(host), m_pRules(rules)
{
}

void CVehicleStates::EnterState(int32_t row)
{
    if (row < 0 || row >= VEHICLE_STATE_COUNT || !m_pHost)
        return;
    const VehicleStateRow& r = VehicleStateTable[row];
    const int32_t slot = r.animationSlot == VEHICLE_NO_ANIMATION ? -1 : r.animationSlot;
    switch (r.playMode)
    {
    case VEHPLAY_CLEAR:
        m_pHost->PlayLayer0(-1, 0, r.playOption);
        break;
    case VEHPLAY_LOOP:
        // A loop already running is left alone, so passing between states that share it doesn't
        // throw the animation back to its start.
        if (!m_pHost->Layer0LoopsForever(slot))
            m_pHost->PlayLayer0(slot, LOOP_FOREVER, r.playOption);
        break;
    case VEHPLAY_ONCE:
    case VEHPLAY_ONCE_TOO:
    case VEHPLAY_ONCE_HELD:
        m_pHost->PlayLayer0(slot, 0, r.playOption);
        break;
    default:
        break;
    }
    // The animation and m_State come before the speeds, because the scaling reads layer 0's cycle
    // and SetStateTopSpeed reads the new row. The time and speed noted below are the base
    // UpdateStateSpeed counts from; entering the same state again renews them.
    m_State = row;
    SetStateTopSpeed();
    m_StateTurnRate = r.animationSlot == VEHICLE_NO_ANIMATION ? r.turnRate : ScaleByAnimation(r.turnRate);
    m_StateStartTime = m_pHost->Now();
    m_StateStartSpeed = m_pHost->GetSpeed();
    m_Bleated = 0;
}

// Takes the rule as met without asking RuleHolds. Returns 0 and keeps the state when there is no
// rule set or no entry for the present state.
int32_t CVehicleStates::ApplyStateRule(int32_t rule)
{
    const int32_t next = m_pRules ? m_pRules->GetEntry(rule, m_State) : -1;
    if (next < 0)
        return 0;
    EnterState(next);
    return 1;
}

int32_t CVehicleStates::RuleHolds(int32_t rule)
{
    float throttle = 0.0f, steering = 0.0f;
    if (rule >= 8 && rule <= 15)
    {
        // Blocked input has to fail these rules outright: with both axes at zero, rules 9, 11, 13
        // and 15 would hold.
        if (m_pHost->IsDriverInputBlocked())
            return 0;
        m_pHost->GetDriverAxes(&throttle, &steering);
    }
    switch (rule)
    {
    case 0:
        return !m_pHost->Layer0Playing();
    case 1:
        return m_pHost->GetSpeed() == 0.0f;
    case 2:
        return m_pHost->GetHealth() > 0.0f;
    case 3:
        return m_pHost->GetHealth() <= 0.0f;
    case VEHRULE_WAIT:
        return m_pHost->IsWaiting();
    case VEHRULE_IDLE_TIMER:
    {
        // One bleat for each entry into a state the idle timer leads from.
        if (!m_Bleated)
        {
            m_pHost->PlayBankEvent(VEHICLE_BLEAT_EVENT, VEHICLE_BLEAT_RANGE);
            m_Bleated = 1;
        }
        // The limit is drawn afresh at each check: after 6 seconds a draw of 5.5 ends the wait, a
        // draw of 8 doesn't.
        const float waited = float(m_pHost->Now() - m_StateStartTime) * 0.001f;
        return waited > RandomFloatRange(5.0f, 10.0f);
    }
    case 8:
        m_pHost->ApplyDriverRule(67);
        return throttle < 0.0f;
    case 9:
        m_pHost->ApplyDriverRule(66);
        return throttle >= 0.0f;
    case 10:
        return steering < 0.0f;
    case 11:
        return steering >= 0.0f;
    case 12:
        return steering > 0.0f;
    case 13:
        return steering <= 0.0f;
    case 14:
        m_pHost->ApplyDriverRule(67);
        return throttle > 0.0f;
    case 15:
        m_pHost->ApplyDriverRule(66);
        return throttle <= 0.0f;
    default:
        return 0;
    }
}

void CVehicleStates::CheckStateRules()
{
    if (!m_pRules || !m_pHost)
        return;
    for (int32_t rule = 0; rule < VEHICLE_STATE_RULES; ++rule)
    {
        // The entry is read first because RuleHolds may bleat or apply a driver rule, which should
        // happen just for rules this state uses. A change counts at once: later rules in the pass
        // are looked up for the new state, so one pass can go through several.
        const int32_t next = m_pRules->GetEntry(rule, m_State);
        if (next >= 0 && RuleHolds(rule))
            EnterState(next);
    }
}

void CVehicleStates::UpdateStateSpeed()
{
    const float seconds = float(m_pHost->Now() - m_StateStartTime) * 0.001f;
    // Worked out from the moment of entry, not added up frame by frame, so frame length doesn't
    // matter. From 1000 at -1500 a second, half a second gives 250 and a full second is held at 0.
    float speed = m_StateStartSpeed + Row().acceleration * seconds;
    const float top = m_pHost->GetTopSpeed();
    if (speed < 0.0f)
        speed = 0.0f;
    if (speed > top)
        speed = top;
    m_pHost->SetSpeed(speed);
}

float CVehicleStates::ScaleByAnimation(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    int32_t frames = 0;
    float rate = 0.0f;
    // An animation of no frames has no cycle to scale by.
    if (m_pHost->Layer0Cycle(&frames, &rate) && frames > 0)
        return x * rate / float(frames);
    return x * FRAMES_PER_SECOND;
}

void CVehicleStates::SetStateTopSpeed()
{
    const VehicleStateRow& r = Row();
    float top = r.targetSpeed;
    if (r.animationSlot != VEHICLE_NO_ANIMATION)
    {
        int32_t frames = 0;
        float rate = 0.0f;
        top = m_pHost->Layer0Cycle(&frames, &rate) && frames > 0 ? r.targetSpeed * rate / float(frames)
                                                                 : r.targetSpeed * FRAMES_PER_SECOND;
    }
    const float most = m_pHost->GetRecordTopSpeed();
    m_pHost->SetTopSpeed(top > most ? most : top);
}

void CVehicleStates::TurnByState(FVEC3& rotation)
{
    const float c = m_StateTurnRate;
    if (c <= 0.0f)
        return;
    float throttle = 0.0f, s = 0.0f;
    m_pHost->GetDriverAxes(&throttle, &s);
    // Just the sign of the steering counts, not its size: at 60 degrees a second a frame of 0.02
    // seconds turns 1.2 degrees for an axis of 0.1 or of 1.
    const float step = c * m_pHost->FrameTime();
    switch (Row().turnMode)
    {
    case VEHTURN_BOTH:
        if (s < 0.0f)
            rotation.y -= step;
        else if (s > 0.0f)
            rotation.y += step;
        break;
    case VEHTURN_NEGATIVE:
        if (s < 0.0f)
            rotation.y -= step;
        break;
    case VEHTURN_POSITIVE:
        if (s > 0.0f)
            rotation.y += step;
        break;
    default:
        break;
    }
}

void CVehicleStates::StateMovement(const FVEC3& rotation, FVEC3& direction, float& speed)
{
    const float current = m_pHost->GetSpeed();
    // At rest direction and speed are left untouched, so the caller has to fill them beforehand.
    if (!(current > 0.0f))
        return;
    const float yaw = WrapDegrees(rotation.y + Row().headingOffset);
    DirectionFromAngles(FVEC3(rotation.x, yaw, 0.0f), direction);
    speed = current;
}

#pragma once
// The vehicle states: twenty rows that fix the animation a vehicle's model
// plays, the speed it heads for and how fast, the direction of travel
// relative to its facing and how the driver's steering turns it. States
// change only through the numbered rules of the vehicle rule table; sixteen
// of them are tested every frame against what the vehicle reports.

#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CRuleSet;

constexpr int32_t VEHICLE_STATE_COUNT = 20;
constexpr int32_t VEHICLE_STATE_RULES = 17;
constexpr int32_t VEHICLE_NO_ANIMATION = 258;
// The states a vehicle starts in by kind.
constexpr int32_t VEHSTATE_PLANE_IDLE = 0;
constexpr int32_t VEHSTATE_HELI_ACCELERATE = 3;
constexpr int32_t VEHSTATE_GOAT_STAND = 7;
constexpr int32_t VEHSTATE_GOAT_DEATH = 11;
constexpr int32_t VEHSTATE_GROUND_IDLE = 12;
// The rule a waiting vehicle applies, and the driving code's two.
constexpr int32_t VEHRULE_IDLE_TIMER = 7;
constexpr int32_t VEHRULE_WAIT = 4;
constexpr int32_t VEHRULE_DRIVE_START = 5;
constexpr int32_t VEHRULE_DRIVE_STOP = 6;
// The sound-bank event of a goat's bleat and its range.
constexpr int32_t VEHICLE_BLEAT_EVENT = 18;
constexpr float VEHICLE_BLEAT_RANGE = 300.0f;

// Animation play modes of a row.
enum VehicleStatePlay : int32_t
{
    VEHPLAY_CLEAR = 0,
    VEHPLAY_KEEP = 1,
    VEHPLAY_KEEP_TOO = 2,
    VEHPLAY_LOOP = 3,
    VEHPLAY_ONCE = 4,
    VEHPLAY_ONCE_TOO = 5,
    VEHPLAY_ONCE_HELD = 6,
};

// Turn modes of a row.
enum VehicleStateTurn : int32_t
{
    VEHTURN_BOTH = 0,
    VEHTURN_NEGATIVE = 1,
    VEHTURN_POSITIVE = 2,
    VEHTURN_NONE = 3,
};

struct VehicleStateRow
{
    int32_t animationSlot;
    int32_t playMode;
    int32_t playOption;
    // World units per second, or per animation cycle for an animated row.
    float targetSpeed;
    float acceleration;
    float headingOffset;
    int32_t turnMode;
    float turnRate;
};

extern const VehicleStateRow VehicleStateTable[VEHICLE_STATE_COUNT];

// The vehicle rule table ("VehicleStateRules.txt"), read by the game-system
// start; the rules every vehicle's states apply.
extern CRuleSet* g_pVehicleRules;

// What the states need of their vehicle: its animation layer 0, its speed,
// its health, the driver's axes, the clock and its sound.
class IVehicleStateHost
{
public:
    virtual ~IVehicleStateHost() = default;
    // Layer 0 plays the slot's animation (none: cleared) with the loops
    // (-99999 for ever) and the row's option.
    virtual void PlayLayer0(int32_t animationSlot, int32_t loops, int32_t option) = 0;
    // 1 when layer 0 loops the slot's animation for ever.
    virtual int32_t Layer0LoopsForever(int32_t animationSlot) = 0;
    // 1 while layer 0 plays (its animation has not ended).
    virtual int32_t Layer0Playing() = 0;
    // The frame count and frame rate of layer 0's animation; 0 without one.
    virtual int32_t Layer0Cycle(int32_t* frames, float* rate) = 0;
    virtual float GetSpeed() = 0;
    virtual void SetSpeed(float speed) = 0;
    virtual float GetTopSpeed() = 0;
    virtual void SetTopSpeed(float speed) = 0;
    // The vehicle record's own top speed.
    virtual float GetRecordTopSpeed() = 0;
    virtual float GetHealth() = 0;
    // Rule 4: not under player control and waiting at a waypoint or idle; a
    // host that answers 0 clears its wait.
    virtual int32_t IsWaiting() = 0;
    // 1 while the driver's input is blocked.
    virtual int32_t IsDriverInputBlocked() = 0;
    // The controller's throttle (negative forward) and steering axes.
    virtual void GetDriverAxes(float* throttle, float* steering) = 0;
    // The driver applies his own movement rule first (66 or 67).
    virtual void ApplyDriverRule(int32_t rule) = 0;
    // Game clock milliseconds and seconds since the last frame.
    virtual uint32_t Now() = 0;
    virtual float FrameTime() = 0;
    // Plays an event of the vehicle's sound bank at its position.
    virtual void PlayBankEvent(int32_t event, float range) = 0;
};

class CVehicleStates
{
public:
    explicit CVehicleStates(IVehicleStateHost* host, const CRuleSet* rules = nullptr);

    void SetRules(const CRuleSet* rules) { m_pRules = rules; }
    void EnterState(int32_t row);
    // 1 when the rule led somewhere from the current state.
    int32_t ApplyStateRule(int32_t rule);
    void CheckStateRules();
    void UpdateStateSpeed();
    void SetStateTopSpeed();
    float ScaleByAnimation(float x);
    // Turns the rotation's yaw by the driver's steering as the row allows.
    void TurnByState(FVEC3& rotation);
    // The direction and speed of travel by the row; nothing with no speed.
    void StateMovement(const FVEC3& rotation, FVEC3& direction, float& speed);

    int32_t GetState() const { return m_State; }
    const VehicleStateRow& Row() const { return VehicleStateTable[m_State]; }

    int32_t m_State;
    uint32_t m_StateStartTime;
    float m_StateStartSpeed;
    float m_StateTurnRate;
    // The bleat of the idle timer has played since the state was entered.
    int32_t m_Bleated;

private:
    int32_t RuleHolds(int32_t rule);

    IVehicleStateHost* m_pHost;
    const CRuleSet* m_pRules;
};

// An angle in degrees brought into [0, 360).
float WrapDegrees(float angle);

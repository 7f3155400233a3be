// How a soldier looks about when nothing claims his eyes: the idle look
// timers, a follower's glance at his leader and the stray of his aim, the
// placed look patterns, turning on the spot, and the small questions the
// interface and the other parts ask of his sight, speech, reload and items.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/GeometricTests.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr float kPi = 3.14159265358979f;
// The sight memo bits 5 to 21: the parts of the engaged soldier he sees.
constexpr uint32_t BODY_BITS = 0x3FFFE0;
// The number of bits set in BODY_BITS, 5 to 21 inclusive. GetTargetVisibleFraction divides by it,
// so the two constants must change together.
constexpr int32_t BODY_BIT_COUNT = 17;
constexpr uint32_t JITTER_SETTLE_MS = 30000;
constexpr float POINT_BEHIND_RANGE = 800.0f;
constexpr float POINT_BEHIND_CONE = 160.0f;

uint32_t RandomMs(int32_t low, int32_t high)
{
    // Both bounds must be zero or more: a negative draw would become a huge unsigned delay.
    return uint32_t(RandomIntRange(low, high));
}

// Under a player's control: a player who has not left the soldier to act
// on his own.
int32_t UnderPlayer(const CLocalPlayer* player)
{
    return player && ReadPlayerUnitView(player).controlMode != 2 ? 1 : 0;
}
} // namespace

// ---- Idle look timers ----

void CHLOGrunt::UpdateLookYawOffset()
{
    const uint32_t now = HLOGameTime();
    if (lookYawTime >= now)
        return;
    lookYawTime = now + RandomMs(1000, 2500);
    lookYawOffset = RandomFloatRange(-22.5f, 22.5f);
}

void CHLOGrunt::UpdateIdleFaceAngles()
{
    const uint32_t now = HLOGameTime();
    if (idleFaceTime >= now)
        return;
    idleFaceAngles = FVEC3(RandomFloatRange(-5.0f, 5.0f), RandomFloatRange(-10.0f, 10.0f), 0.0f);
    idleFaceTime = now + RandomMs(2000, 4000);
}

void CHLOGrunt::ResetLookYawOffset()
{
    lookYawOffset = 0.0f;
    // Moving the timer on as well keeps the zero for at least a second; otherwise
    // UpdateLookYawOffset could draw a new offset at once.
    lookYawTime = HLOGameTime() + RandomMs(1000, 2500);
}

void CHLOGrunt::UpdateAimJitter()
{
    if (behaviour != BEHAVIOUR_FOLLOW_LEADER || !(unitFlags & UNIT_HELD))
    {
        aimJitter = 0.0f;
        return;
    }
    const uint32_t now = HLOGameTime();
    if (now <= aimJitterTime)
        return;
    // The stray shrinks as time passes since the route ended: after 15000 ms b is 0.5 and the draw
    // spans 45 degrees either way, and from about 27000 ms on it is zero. The cap at
    // JITTER_SETTLE_MS keeps b from going negative.
    const uint32_t a = std::min(now - routeEndTime, JITTER_SETTLE_MS);
    const float b = 1.0f - float(a) / float(JITTER_SETTLE_MS);
    aimJitter = b > 0.1f ? RandomFloatRange(-90.0f * b, 90.0f * b) : 0.0f;
    aimJitterTime = now + RandomMs(0, 5000) + 2000;
}

void CHLOGrunt::LookAround(int32_t leaderMoved)
{
    CHLOGrunt* lead = GetLeader();
    if (!lead)
        return;
    const uint32_t now = HLOGameTime();
    // The leader's yaw is sampled at intervals rather than followed live, so a follower does not
    // mirror each small turn. A leader who has moved forces a fresh sample.
    if (now > leaderYawTime || leaderMoved)
    {
        leaderYawTime = now + RandomMs(500, 1500);
        FVEC3 rotation;
        lead->GetRotation(rotation);
        leaderYaw = rotation.y;
    }
    if (behaviour == BEHAVIOUR_FOLLOW_LEADER)
    {
        // Level distance only, height left out. It is refreshed just while he follows, so in other
        // behaviours leaderDistance keeps its last value.
        const FVEC3 d = lead->GetPosition() - GetPosition();
        leaderDistance = std::sqrt(d.x * d.x + d.z * d.z);
    }
}

// ---- Look pattern and turning on the spot ----

void CHLOGrunt::LookPatternStep()
{
    if (moveState != MOVESTATE_HOLD_POSITION && moveState != MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET &&
        moveState != MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION)
        return;
    if (behaviour != BEHAVIOUR_FOLLOW_WAYPOINTS || engageTarget)
        return;
    const uint32_t now = HLOGameTime();
    FVEC3 facing;
    GetRotation(facing);
    switch (lookPatternMode)
    {
    case 1:
        facing.y = lookPattern[0].yaw;
        break;
    case 2:
    {
        // The facing chosen last stands until its time runs out; returning here leaves the base
        // facing and movement state untouched.
        if (now <= lookPatternTime)
            return;
        lookPatternTime = now + lookPattern[0].durationMs;
        // Entry 1's duration is a random extra on top of entry 0's. The test keeps a zero duration
        // from giving an upper bound of -1.
        if (lookPattern[1].durationMs > 0)
            lookPatternTime += RandomMs(0, int32_t(lookPattern[1].durationMs) - 1);
        // The sector runs upward from entry 0's yaw to entry 1's and may cross north: from 350 to
        // 20 the span is -330 + 360 = 30, and a draw of 15 gives 365, brought back to 5.
        float span = lookPattern[1].yaw - lookPattern[0].yaw;
        if (span < 0.0f)
            span += 360.0f;
        facing.y = lookPattern[0].yaw + RandomFloatRange(0.0f, span);
        if (facing.y > 360.0f)
            facing.y -= 360.0f;
        break;
    }
    case 3:
        if (now <= lookPatternTime)
            return;
        // The index moves on before the entry is used: 1, 2, 3, 0, 1...
        lookPatternIndex = (lookPatternIndex + 1) % 4;
        lookPatternTime = now + lookPattern[lookPatternIndex].durationMs;
        facing.y = lookPattern[lookPatternIndex].yaw;
        break;
    default:
        return;
    }
    SetBaseFacing(facing, 0);
    SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
}

// Turns him one frame's worth towards the wanted yaw. Returns 1 only once he is within 2 degrees;
// 0 means still turning, no turn rate, or an action that cannot turn that way.
int32_t CHLOGrunt::TurnOnSpotStep(FVEC3& rotation, const FVEC3& wanted)
{
    const float c = 3.0f * GetTurnRate();
    if (c == 0.0f)
        return 0;
    const float d = AngleDifference(rotation.y, wanted.y);
    if (std::fabs(d) <= 2.0f)
    {
        ApplyStateRule(27);
        return 1;
    }
    // The turn needs an action that turns that way (or either way).
    const int32_t side = d < 0.0f ? 1 : 2;
    ApplyStateRule(d < 0.0f ? 30 : 31);
    // Read after the rule above has been applied, since that may have changed the action.
    const int32_t kind = GruntActionTable[action].turnKind;
    if (kind != side && kind != 0)
        return 0;
    // The rate follows the sine of half the remaining angle, so he slows as he comes round: full
    // rate at 180 degrees, half at 60. The floor of 0.33 takes over below about 39 degrees,
    // without which he would creep over the last part. The animation is slowed by the same ratio.
    const float o = std::max(c * std::sin(std::fabs(d) * kPi / 360.0f), 0.33f * c);
    SetAnimSpeedFactor(std::min(o / c, 1.0f));
    rotation.y = TurnAngleTowards(rotation.y, wanted.y, o * GameFrameDelta(), 1.0f, 1);
    return 0;
}

// ---- Queries ----

void CHLOGrunt::MarkSpoken()
{
    lastSpeechTime = HLOGameTime();
}

uint8_t CHLOGrunt::GetSpeakingIndicatorAlpha() const
{
    const uint32_t now = HLOGameTime();
    // Zero stands for never having spoken; without that test the indicator would blink during the
    // first three seconds of the clock.
    if (!lastSpeechTime || now - lastSpeechTime >= 3000)
        return 0;
    // Blinks with the clock's seconds: bright for the first half second.
    return now % 1000 < 500 ? 255 : 63;
}

int32_t CHLOGrunt::IsUsingNightVision() const
{
    const CHLOItem* item = heldItem;
    return item && item->StatType() == STAT_NIGHT_VISION_GOGGLES && item->triggerPressed &&
                   UnderPlayer(player)
               ? 1
               : 0;
}

int32_t CHLOGrunt::IsUsingDetonator() const
{
    const CHLOItem* item = heldItem;
    return item && item->StatType() == STAT_C4_DETONATOR && item->triggerPressed && UnderPlayer(player) ? 1
                                                                                                        : 0;
}

int32_t CHLOGrunt::IsUsingRadio() const
{
    const CHLOItem* item = heldItem;
    if (!item || item->StatType() != STAT_RADIO)
        return 0;
    // Unlike the goggles and the detonator, a pressed trigger is enough here without a player;
    // control mode 1 counts even with the trigger released.
    return item->triggerPressed || (player && ReadPlayerUnitView(player).controlMode == 1) ? 1 : 0;
}

int32_t CHLOGrunt::IsBelowFleeThreshold()
{
    return GetHealthFraction() < fleeThreshold ? 1 : 0;
}

int32_t CHLOGrunt::IsPointBehind(const FVEC3& point)
{
    // A soldier of another side needs an engaged enemy before anything counts as behind him; the
    // player's side has no such condition.
    if (IsOtherSide() && !engageTarget)
        return 0;
    const FVEC3 position = GetPosition();
    if (Length(point - position) > POINT_BEHIND_RANGE)
        return 0;
    FVEC3 rotation;
    GetRotation(rotation);
    return IsInViewCone(position, WrapAngle360(rotation.y + 180.0f), point, POINT_BEHIND_CONE);
}

int32_t CHLOGrunt::CountVisibleBodyBits() const
{
    return std::popcount(stateBits & BODY_BITS);
}

int32_t CHLOGrunt::SeesAnyBodyBit() const
{
    return (stateBits & BODY_BITS) ? 1 : 0;
}

float CHLOGrunt::GetTargetVisibleFraction() const
{
    // The body bits describe a soldier, so a target of another kind, or none, counts as fully
    // visible.
    if (!engageTarget || !engageTarget->IsGrunt())
        return 1.0f;
    return std::min(float(CountVisibleBodyBits()) / float(BODY_BIT_COUNT), 1.0f);
}

int32_t CHLOGrunt::GetEngageMode() const
{
    // With 8 of the 17 parts seen the fraction is 0.47 and the mode is 3; with 9 it is 0.53 and
    // his placed mode stands.
    if (engageTarget && engageTarget->IsGrunt() && GetTargetVisibleFraction() <= 0.5f)
        return 3;
    return placementMode;
}

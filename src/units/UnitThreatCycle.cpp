// The unit's tracked threats as the player's target keys see them: the
// bearing of each from the unit's facing, and the choice of the engaged
// enemy by the next greater or smaller bearing.

#include "Tessaro3/Base/Random.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOEvents.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/ProjectileImpacts.h"

#include <cmath>

namespace
{
// Turns the tracked threats into a left-right order the player can step through. Each step
// measures bearings afresh from the unit's current facing, picks the neighbour of the engaged
// enemy and passes it to SetEngageTarget, which the threat update also calls. Nothing is sorted or
// stored between steps except the sweep direction, a bit in unitFlags2.
constexpr float kPi = 3.14159265358979f;
constexpr int32_t EVENT_TARGET_CYCLED_UP = 53;
constexpr int32_t EVENT_TARGET_CYCLED_DOWN = 54;
constexpr uint16_t SOUND_TARGET_CYCLED = 1808;
// The tracked threat other than the engaged enemy whose bearing lies beyond
// the engaged enemy's in the direction asked and nearest to it.
CHLO* NearestThreatBeyond(CHLOUnit& unit, int32_t greater)
{
    if (!unit.engageTarget)
        return nullptr;
    const float from = unit.GetBearingTo(unit.engageTarget);
    CHLO* best = nullptr;
    float bestBearing = 0.0f;
    for (const UnitThreat& threat : unit.threats)
    {
        CHLO* object = threat.object;
        if (!object || object == unit.engageTarget)
            continue;
        const float bearing = unit.GetBearingTo(object);
        // Strict on both sides, so a threat at exactly the engaged enemy's bearing is skipped.
        // Going up from 10 with threats at -20, 25 and 60, -20 is dropped here and 25 wins over
        // 60.
        if (greater ? bearing <= from : bearing >= from)
            continue;
        if (!best || (greater ? bearing < bestBearing : bearing > bestBearing))
        {
            best = object;
            bestBearing = bearing;
        }
    }
    return best;
}

int32_t EngagePlayerPick(CHLOUnit& unit, CHLO* choice, int32_t event)
{
    if (!choice)
        return 0;
    unit.SetEngageTarget(choice);
    // Must follow SetEngageTarget, which clears this bit when the enemy changes.
    unit.unitFlags2 |= CHLOUnit::UNIT2_PLAYER_PICK;
    if (g_pSoundManager && g_ImpactLinks.interfaceBank)
        if (CSoundBank* bank = g_ImpactLinks.interfaceBank())
            g_pSoundManager->PlayEvent2D(bank, SOUND_TARGET_CYCLED, 0);
    int32_t args[1] = {unit.GetId()};
    g_pfnHLOLevelEvent(event, args);
    return 1;
}
} // namespace

float CHLOUnit::GetBearingTo(CHLO* object)
{
    FVEC3 rotation;
    GetRotation(rotation);
    const FVEC3 d = object->GetPosition() - GetPosition();
    float yaw = 0.0f;
    // A target straight above or below has no horizontal direction, so its yaw stays 0.
    if (d.x != 0.0f || d.z != 0.0f)
    {
        yaw = std::atan2(d.x, d.z) * (180.0f / kPi);
        if (yaw < 0.0f)
            yaw += 360.0f;
    }
    return AngleDifference(yaw, WrapAngle360(rotation.y));
}

int32_t CHLOUnit::IsTrackedThreat(CHLO* object) const
{
    // Free slots hold null, so a null object would otherwise match one.
    if (!object)
        return 0;
    for (const UnitThreat& threat : threats)
        if (threat.object == object)
            return 1;
    return 0;
}

void CHLOUnit::SetEngageTarget(CHLO* object)
{
    if (forcedTarget)
    {
        // While a target is forced, any other choice is refused, null included; choosing the
        // forced one ends the hold.
        if (object != forcedTarget)
            return;
        forcedTarget = nullptr;
    }
    // Setting the same enemy again keeps his start time, timer and the player's pick.
    if (object != engageTarget)
    {
        engageTargetTime = HLOGameTime();
        if (IsGrunt() && object && object->IsGrunt())
            static_cast<CHLOGrunt*>(this)->SelectAimJoint();
        ResetEngageTimer();
        unitFlags2 &= ~UNIT2_PLAYER_PICK;
    }
    engageTarget = object;
}

int32_t CHLOUnit::SelectNextThreat()
{
    return EngagePlayerPick(*this, NearestThreatBeyond(*this, 1), EVENT_TARGET_CYCLED_UP);
}

int32_t CHLOUnit::SelectPreviousThreat()
{
    return EngagePlayerPick(*this, NearestThreatBeyond(*this, 0), EVENT_TARGET_CYCLED_DOWN);
}

int32_t CHLOUnit::CycleThreat()
{
    // One attempt for each direction. With threats at -20, 10 and 40 and 10 engaged, repeated
    // calls give 40, 10, -20, 10 if nobody turns or moves. With no other threat both attempts
    // fail, and the bit ends as it began.
    for (int32_t attempt = 0; attempt < 2; ++attempt)
    {
        if (unitFlags2 & UNIT2_CYCLE_DIRECTION)
        {
            if (SelectPreviousThreat())
                return 1;
            unitFlags2 &= ~UNIT2_CYCLE_DIRECTION;
        }
        else
        {
            if (SelectNextThreat())
                return 1;
            unitFlags2 |= UNIT2_CYCLE_DIRECTION;
        }
    }
    return 0;
}

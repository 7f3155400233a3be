// Pop-up targets: raise and lower requests, the motion between the poses, hit
// notices, and the script functions that drive them.

#include "units/objects/HLOTarget.h"

#include "units/objects/HLOCorpse.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "world/env/EnvInstance.h"

namespace
{
// Set on the instance of every target by the constructor, so code holding only an environment
// instance can test for the flag.
constexpr uint32_t INSTANCE_TARGET_FLAG = 0x1000;
} // namespace

// Starts as a function that ignores its arguments and returns 0, so callers need no null check
// while no other sender is assigned.
HLOLevelEventSender g_pfnHLOLevelEvent = [](int32_t, int32_t*) { return 0; };

// Both poses are fixed here from the placement. Update later blends between them, so moving the
// instance by other means does not shift either end.
CHLOTarget::CHLOTarget(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash,
                       const TargetMotion& motion)
    : CHLO(placement, statRecord, statNameHash), targetState(motion.initialState),
      loweredPosition(placement.position), loweredRotation(placement.rotation),
      raisedPosition(placement.position + motion.poseOffset),
      raisedRotation(placement.rotation + motion.rotationOffset), moveStartTime(HLOGameTime()),
      moveTime(motion.moveTimeMs)
{
    if (instance)
        instance->m_Flags |= INSTANCE_TARGET_FLAG;
}

void CHLOTarget::SetActive(int32_t flag)
{
    SetActiveTellingAI(flag);
}

void CHLOTarget::SetRaised(float value)
{
    // A request made during a motion is dropped, not queued; the script has to ask again once the
    // motion has ended.
    if (targetState & TARGET_MOVING)
        return;
    if (value == 0.0f)
    {
        if (targetState & TARGET_LOWERED)
            return;
        // The lowered bit names the pose being moved to, not the one reached: it is set as soon as
        // lowering starts, and Update picks the direction from it.
        targetState |= TARGET_MOVING | TARGET_LOWERED;
    }
    else
    {
        if (!(targetState & TARGET_LOWERED))
            return;
        targetState = (targetState & ~TARGET_LOWERED) | TARGET_MOVING;
    }
    moveStartTime = HLOGameTime();
}

void CHLOTarget::Update()
{
    if (!(targetState & TARGET_MOVING))
        return;
    int32_t ended = 0;
    const float f = HLOMoveFraction(moveStartTime, moveTime, (targetState & TARGET_LOWERED) != 0, ended);
    // Clearing the bit before the pose is written still lets this last frame place the target at
    // its end pose; the next Update returns early.
    if (ended)
        targetState &= ~TARGET_MOVING;
    // At f = 0 this is the lowered pose and at f = 1 the raised one; a 90 degree difference at f =
    // 0.25 adds 22.5 degrees.
    const FVEC3 rotation = loweredRotation + (raisedRotation - loweredRotation) * f;
    const FVEC3 offset = HLOTurnOffset((raisedPosition - loweredPosition) * f, rotation);
    if (instance)
        instance->SetPosition(loweredPosition + offset, 0);
    SetRotation(rotation);
}

void CHLOTarget::NotifyHit(float, CHLO* attacker)
{
    if (!attacker)
        return;
    int32_t args[2] = {id, attacker->id};
    g_pfnHLOLevelEvent(HLOEVENT_OBJECT_HIT, args);
}

void CHLOTarget::TakeDamage(const FVEC3*, float amount, float, CHLO* attacker, int32_t)
{
    NotifyHit(amount, attacker);
}

// Shared with corpses: a blast's hit reaches the level as any other.
void CHLOTarget::SecondaryUpdate()
{
    CHLOCorpse::TakeLiveBlasts(this);
}

namespace
{
// The target an ID names; null for no object or one of another type.
CHLOTarget* TargetByID(int32_t id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    return object && object->type == HLOTYPE_TARGET ? static_cast<CHLOTarget*>(object) : nullptr;
}
} // namespace

void TargetSetRaised(int32_t id, float value)
{
    if (CHLOTarget* target = TargetByID(id))
        target->SetRaised(value);
}

namespace
{
// Points into the live object, so use it at once and don't keep it. The type is tested before each
// cast.
uint32_t* StateWordByID(int32_t id)
{
    CHLO* object = g_pHLOManager ? g_pHLOManager->GetHLOByID(id) : nullptr;
    if (object && object->type == HLOTYPE_TARGET)
        return &static_cast<CHLOTarget*>(object)->targetState;
    if (object && object->type == HLOTYPE_DOOR)
        return &static_cast<CHLODoor*>(object)->doorFlags;
    return nullptr;
}
} // namespace

void HLOSetFlags(int32_t id, uint32_t clearMask, uint32_t setMask)
{
    // Clearing comes first, so a bit in both masks ends up set: 0x1 with clear 0x3 and set 0x2
    // gives 0x2.
    if (uint32_t* word = StateWordByID(id))
        *word = (*word & ~clearMask) | setMask;
}

int32_t UnitIsNotFlag2(int32_t id)
{
    const uint32_t* word = StateWordByID(id);
    return word && !(*word & 0x2) ? 1 : 0;
}

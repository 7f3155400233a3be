// The soldier's movement step: the mover with the velocity of his action,
// the push that keeps him apart from the others, step-up, ladders, the
// landing of a fall and the stall reaction.

#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "routing/WaypointManager.h"
#include "sound/SoundManager.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOEvents.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/MarkerPairList.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"

#include <algorithm>
#include <cmath>

// ---- The movement step ----

namespace
{
// The push of the soldiers round him meets the way he walks head on (more
// than 90 degrees from it): they stand in his way.
bool PushedAgainst(const CWorldMover& mover, float pushLength)
{
    const FVEC3& push = mover.m_SteeringVector;
    const FVEC3& way = mover.m_WantedDirection;
    return pushLength > 0.0f && push.x * way.x + push.z * way.z < 0.0f;
}
} // namespace

int32_t CHLOGrunt::IsMoverResting() const
{
    return (mover.m_Flags & MOVER_NOT_RESTING) ? 0 : 1;
}

GruntMoverStep g_pfnGruntMoverStep = [](CHLOGrunt* soldier, uint32_t surfaceMask, float* slide)
{ return soldier->mover.Step(soldier->instance, GruntFallImpactCallback, soldier, surfaceMask, slide); };

void CHLOGrunt::UpdateMovement()
{
    FVEC3 position = GetPosition();
    FVEC3 rotation;
    GetRotation(rotation);
    rotation.y = std::fmod(rotation.y, 360.0f);
    if (rotation.y < 0.0f)
        rotation.y += 360.0f;
    const FVEC3 startRotation = rotation;

    DefuseEndStep();
    DoorKickStep();
    EvaluateMovementRules(position, rotation);
    EvaluateUpperBodyRules();
    StartUpperBodyAnimation();
    UpdateBody(GruntActionTable[action].acceleration);

    AimAndTurnStep(position, rotation);
    if (!player)
        CopyLayerLength();
    RiderBodyStep();

    FVEC3 moved = position;
    int32_t stepResult = -1;
    if (!PlaceWithoutMover(moved))
        stepResult = MoverStep(position, startRotation, rotation, moved);
    if (ladder != -1)
    {
        if (ladder < g_LadderList.count && (g_LadderList.entries[ladder].flags & 1))
            JumpOffLadder();
        else
            LadderClimbStep(moved);
    }

    if (health > 0.0f)
        CheckArrival(moved);
    // An instance hung under a parent (a seat) keeps its place there.
    const bool hanging = instance && instance->m_TransformMode != TRANSFORMMODE_WORLD;
    if (instance)
        instance->SetPosition(hanging ? FVEC3(0.0f, 0.0f, 0.0f) : moved, 1);
    // Pushed back by the soldiers round him while he walks his path, he
    // fills his stuck meter by how far his step turned from his way, times
    // the push.
    if (stepResult != -1 && !player && pushLength > 0.0f)
        AddTurnToStuckMeter(moved - position, mover.m_WantedDirection, pushLength);
    StallReaction(stepResult);
    const FVEC3 turned(hanging ? 0.0f : groundSlope, rotation.y, hanging ? 0.0f : groundSlopeSide);
    SetRotation(turned);
    if (turned.x != startRotation.x || turned.y != startRotation.y || turned.z != startRotation.z)
        flags3 |= GRUNT3_ROTATED;
    else
        flags3 &= ~GRUNT3_ROTATED;
    RefreshHeadView();
    MoveSoundKeys();
    UpdateProbes();
}

int32_t CHLOGrunt::MoverStep(const FVEC3& position, const FVEC3& startRotation, const FVEC3& rotation,
                             FVEC3& moved)
{
    // The mover takes his position, the velocity his action asks for and the
    // spheres of his posture, then steps through the world.
    FVEC3 direction;
    float speed = 0.0f;
    GetActionMotion(rotation, direction, speed);
    if (flags3 & GRUNT3_PROBE_PUSH)
    {
        ApplyProbePush(startRotation, direction, speed);
        flags3 &= ~GRUNT3_PROBE_PUSH;
    }
    DoorOnRouteStep();
    UpdateCollisionShape();
    mover.m_Position = position;
    mover.m_WantedDirection = direction;
    mover.m_WantedSpeed = speed;
    const int32_t onPlatform = GroundStep(position, startRotation, rotation);
    // The mover steps within a zone: the one his link names once the level's
    // zones exist (a placement is read before they are made), and anew when
    // he has walked off its ground (outdoors no portal leads from one tile
    // to the next).
    if (!mover.m_pZone || !mover.m_pZone->m_pZone || !mover.m_pZone->CoversPoint(position))
    {
        CEnvInstance* at = g_pEnvironment ? g_pEnvironment->FindZoneAt(position) : nullptr;
        mover.m_pZone = at ? at : zone;
    }
    const bool underPlayer = player != nullptr;
    mover.SetLineTestFlags(underPlayer ? 0x18u : IsOwnSide() ? 0x8u : 0x4u);
    if (IsOnLadder())
    {
        mover.SetMode(0);
        mover.m_Flags &= ~MOVER_COLLIDES;
    }
    else
    {
        mover.SetMode(1);
        mover.m_Flags |= MOVER_COLLIDES;
    }
    if (flags3 & GRUNT3_REREAD_GROUND)
        mover.m_Flags &= ~MOVER_COLLIDES;
    if (underPlayer)
        PlayerStrafeStep();
    else
    {
        // The evasive side-step of a soldier no player controls.
        UpdateEvasionAndLineOfFire();
        if (IsSideStepRunning())
            AddSideStepMotion();
    }
    RepulsionStep();
    // Climbing a step, the floor under him is looked for anew each frame:
    // the floor he stood on may reach on under the step.
    if (flags3 & GRUNT3_STEPPING_UP)
        mover.m_Flags |= MOVER_FORGET_FLOOR;
    float slide = 1.0f;
    CEnvInstance* const zoneBeforeStep = mover.m_pZone;
    // Once the mission is over the movers stand still.
    int32_t stepResult = -1;
    if (g_GruntMovementLinks.missionState() != MISSION_STEP_HALTED)
        stepResult = g_pfnGruntMoverStep(this, underPlayer ? 0x71u : 0x79u, &slide);
    AfterMoverStep(position, stepResult != -1);
    // Held against the world on his path, he fills his stuck meter by the
    // share of his step he could not make. Soldiers standing in his way hold
    // him up as well: their push drives him back and forth, and a step that
    // only wins back the ground the last one lost must not drain what that
    // one filled (the movement step fills the meter by how far each push
    // turns his step back).
    if (!player && health > 0.0f)
    {
        const bool held = stepResult == MOVER_HIT || (stepResult != -1 && PushedAgainst(mover, pushLength));
        UpdateStuckMeter(held ? STUCK_HELD : 0, slide);
    }
    // Stopped at the hips while walking upright: a step he may climb.
    if (speed > 0.0f && GruntActionTable[action].posture == POSTURE_UPRIGHT && stepResult == MOVER_HIT &&
        slide < 0.2f)
        StepUp(direction);
    else if (mover.IsSettled())
        flags3 &= ~GRUNT3_STEPPING_UP;

    moved = mover.m_Position;
    if (onPlatform)
        LeavePlatform(zoneBeforeStep, moved);
    heightAboveGround = mover.m_HeightAboveFloor;
    if (heightAboveGround < 100.0f)
        unitFlags |= UNIT_LOW_ABOVE_GROUND;
    else
        unitFlags &= ~UNIT_LOW_ABOVE_GROUND;
    fallSpeed = -mover.m_FallSpeed;
    moverStamp = int32_t(mover.m_LastFloorTime);
    KeepZoneLinks(mover.m_pZone);
    return stepResult;
}

void CHLOGrunt::MoveSoundKeys()
{
    if (!g_pSoundManager)
        return;
    const FVEC3 at = GetPosition();
    g_pSoundManager->SetKeyPosition(soundKey, at);
    if (heldItem)
        g_pSoundManager->SetKeyPosition(heldItem->soundKey, at);
}

void CHLOGrunt::KeepZoneLinks(CEnvInstance* moverZone)
{
    if (moverZone)
    {
        SetZone(moverZone);
        SetRegionLink(moverZone);
    }
    if (instance && zone && !(instance->m_State & (EISTATE_IN_ZONE | EISTATE_GLOBAL_ZONE)))
        SetZoneInstance(zone);
    SyncZoneLink();
}

void CHLOGrunt::UpdateCollisionShape()
{
    // One sphere at the hips for every soldier, a second at the chest for an
    // own-side soldier on his feet or knees.
    mover.m_Flags |= MOVER_COLLIDES;
    mover.SetPoint(0, FVEC3(0.0f, 55.0f, 0.0f), 35.0f);
    mover.m_SphereCount = 1;
    if (IsOwnSide() && GruntActionTable[action].posture != POSTURE_LYING)
    {
        mover.SetPoint(1, FVEC3(0.0f, 125.0f, 0.0f), 35.0f);
        mover.m_SphereCount = 2;
    }
}

void GruntFallImpactCallback(void* soldier, float strength)
{
    static_cast<CHLOGrunt*>(soldier)->FallImpact(strength);
}

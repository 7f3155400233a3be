// The soldier's own steps in his AI slice: before the behaviour step a hit
// left pending by a contact lands, an enemy measures how near the players'
// soldiers are, a squad stance order is carried out, the AI chooses his
// stance, his squad's quiet is kept, an old stimulus is dropped and dead
// targets are let go; after the threat update he hears the world's noises,
// keeps a usable weapon in hand and turns his body after his aim.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "records/StatRecords.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/Sky.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/effects/WorldEventRing.h"

namespace
{
// An enemy this close behind a gunner, tracking him, makes him leave his gun.
constexpr float FLANK_RANGE = 300.0f;
constexpr float FLANK_CONE = 90.0f;
// A round passing this close to his head is a hazard he reacts to.
constexpr float HAZARD_RADIUS = 200.0f;
constexpr int32_t JOINT_HEAD = 21;
constexpr int32_t EVENT_UNIT_ALERTED = 85;
// Beyond the far fog by this much, an enemy soldier no one can see sleeps.
constexpr float SLEEP_BEYOND_FOG = 1000.0f;

int32_t IsDeadUnit(CHLO* object)
{
    return object && (object->type == HLOTYPE_GRUNT || object->type == HLOTYPE_VEHICLE) &&
                   static_cast<CHLOUnit*>(object)->health <= 0.0f
               ? 1
               : 0;
}
} // namespace

void CHLOGrunt::AIPreStep()
{
    if (pendingHitAmount != 0.0f)
    {
        const float amount = pendingHitAmount;
        CHLO* source = pendingHitSource;
        pendingHitAmount = 0.0f;
        pendingHitSource = nullptr;
        ApplyHit(amount, source);
    }
    // An enemy measures his distance to the players' soldiers (which they
    // hear by) and to their eyes, and leaves when he is taken away.
    if (IsOtherSide())
    {
        UpdateNearestPlayerUnit();
        UpdateViewerDistance();
        RemovalStep();
    }
    // The squad's stance order (the player's squad prone key) is carried out
    // once its moment has passed; the rest of the step waits for his next
    // turn.
    if (stanceOrderTime && stanceOrderTime < HLOGameTime())
    {
        const int32_t stance = (flags2 & GRUNT2_STANCE_ORDER_UP) ? STANCE_RUN : STANCE_CRAWL;
        SetStanceWithDelay(stance, 1);
        baseStance = stance;
        stanceOrderTime = 0;
        return;
    }
    UpdateMode();
    UpdateQuietFlag();
    ExpireStimulus();
    if (IsOtherSide())
        return;
    if (target && target->type == HLOTYPE_GRUNT && IsDeadUnit(target))
        SetTarget(nullptr);
    if (engageTarget && engageTarget->type == HLOTYPE_GRUNT && IsDeadUnit(engageTarget))
        SetEngageTarget(nullptr);
    if (stimulus && IsDeadUnit(static_cast<const WorldEvent*>(stimulus)->owner))
    {
        stimulus = nullptr;
        stimulusTime = 0;
    }
}

void CHLOGrunt::AIStep()
{
    HearWorldEvents();
    if (!player)
        UpdateWeaponChoice();
    TurnToAimPoint();
}

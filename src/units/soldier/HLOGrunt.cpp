// The soldier object: construction from his placement and stat records, the
// resets, the per-frame update in its fixed order and activation.

#include "units/soldier/HLOGrunt.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "anim/AnimInstance.h"
#include "records/StatRecords.h"
#include "routing/WaypointManager.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/weapons/HLOWeapon.h"
#include "world/env/EnvInstance.h"

#include <algorithm>

GruntUpdateTrace g_pfnGruntUpdateTrace = [](const CHLOGrunt*, GruntUpdateStep) {};
SquadMemberModelHook g_pfnSetSquadMemberModel = [](int32_t, CHLOGrunt*) {};

namespace
{
// The human-stat value, or the placement's own unless that is -1000.
float Override(float statValue, float placementValue, float scale = 1.0f)
{
    return placementValue == -1000.0f ? statValue : placementValue * scale;
}

struct ClassValues
{
    float width, height, speed, damage;
};
// RIFLEMAN, SNIPER, HEAVY WEAPONS, COMBAT ENGINEER.
constexpr ClassValues CLASS_VALUES[4] = {
    {1.0f, 1.0f, 1.025f, 1.0f},
    {0.95f, 0.95f, 1.05f, 1.5f},
    {1.05f, 1.05f, 0.95f, 0.7f},
    {1.0f, 1.0f, 1.1f, 1.0f},
};
} // namespace

CHLOGrunt::CHLOGrunt(const HLOPlacement& placement, const void* statRecord, uint32_t statNameHash)
    : CHLOUnit(placement, statRecord, statNameHash)
{
    const HumanStats* human = GetHumanStats();
    const BaseHumanStats* base = human ? human->baseStats : nullptr;
    const uint32_t now = HLOGameTime();
    // Step 2: the speech timers shared by all soldiers.
    ResetGruntSpeechTimers();
    ResetRemarkCoolDowns();

    // Every field starts cleared; the construction steps set what differs.
    orderAckTime = stanceOrderTime = chargeTime = actionStartTime = leaderLostTime = 0;
    faceItem = previousItem = heldItem = placedCharge = nullptr;
    pendingHitAmount = 0.0f;
    pendingHitSource = nullptr;
    lastBlendGroup = 0;
    vehicle = nullptr;
    vehicleDoor = 0xff;
    upperBodyState = 0;
    moverStamp = 0;
    fallSpeed = heightAboveGround = 0.0f;
    leader = nullptr;
    stimulus = nullptr;
    reactionDelayUntil = stimulusTime = 0;
    stimulusPoint = FVEC3(0, 0, 0);
    stimulusRange = 9.0f;
    faceChannelCount = 0;
    headTrack = torsoTrack = nullptr;
    reloadStartTime = 0;
    weaponAnimSet = 0;
    aimBone = sightBone = 5;
    coverValue = 0;
    aimError = aimErrorRate = FVEC3(0, 0, 0);
    lastShotTime = lastLoudShotTime = targetLockTime = deathTime = nextFireTime = aimTurnTime = 0;
    upperBodyValue = 0;
    sightFactor = 1.0f;
    kills = awards = 0;
    ladder = -1;
    leaderYawTime = aimJitterTime = followerCheckTime = 0;
    leaderYaw = aimJitter = 0.0f;
    followers[0] = followers[1] = followers[2] = nullptr;
    settledPoint = FVEC3(0, 0, 0);
    settledPointSet = goalSet = 0;
    coverMode = 2;
    profileId = 0xffff;
    profile = nullptr;
    groundSlope = groundSlopeSide = 0.0f;
    lookPatternTime = 0;
    lookPatternIndex = 0;
    exertion = 0.0f;
    ownSideStepTime = 0;
    useTarget = killer = nullptr;
    moveCheckTime = 0;
    std::fill(std::begin(expSnapshot), std::end(expSnapshot), 0);
    ragDoll = nullptr;
    ragDollSlot = -1;
    cutsceneValue = 0;
    lastThrowTime = 0;
    doorInPassage = nullptr;
    spineKitObject = nullptr;
    squadSlot = 0;
    lastSpeechTime = 0;
    stateBits = stateBits2 = 0;
    lookYawTime = idleFaceTime = 0;
    lookYawOffset = 0.0f;
    idleFaceAngles = dangerPoint = cursorPoint = FVEC3(0, 0, 0);
    dyingCallTime = removalTime = healTime = healedByOtherTime = reviveTime = upperBodyTime = 0;
    pendingHeal = 0.0f;
    stanceHoldTime = groundZoneDeadline = coverTime = 0;
    coverValueA = coverValueB = 0;
    coverCandidate = coverTarget = coverPoint = nullptr;
    std::fill(std::begin(counters), std::end(counters), 0u);
    lastUpdateTime = 0;
    for (CFloorContact& contact : floorContacts)
        contact.Clear();
    searchlightCursor = SplinePatrol{};
    flags2 = 0;
    lastTargetTime = 0;
    for (GruntProbe& probe : probes)
        probe = GruntProbe{nullptr, 28, nullptr, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 3.4028235e38f};
    senseValue = mediKitCount = 0;
    rememberedTarget = nullptr;
    std::fill(std::begin(coverRecords), std::end(coverRecords), COVER_NO_RECORD);

    lastLandingStrength = 0.0f;
    pushLength = 0.0f;

    // Step 1: no fire on his body; two animation layers.
    lensFlareLevel = lensFlareTime = -1.0f;
    charLevel = 255;
    burnParticleTimer = 0.1f;
    burnLevel = burnRate = burnRampTime = 0.0f;
    burnEndTime = 0;
    if (CAnimInstance* body = GetAnimInstance())
    {
        if (body->GetLayerCount() < 2)
            body->CreatePRSLayers(2);
    }

    // Step 3.
    flags |= 0x2 | 0x4;
    unitFlags |= UNIT_IDLE_FIDGETS;
    viewAngle = 90.0f;
    secondViewValue = 120.0f;

    // Step 4: the list priority.
    const int32_t priority = placement.bytes[1];
    listPriority = int8_t(priority >= 1 && priority <= 11 ? priority : 1);

    // Step 5: experience, the first action and the placed stance.
    expLevel = human ? std::clamp(human->experienceLevel, 0, GRUNT_EXPERIENCE_LEVELS - 1) : 0;
    expTotal = int32_t(GruntExperienceThreshold(expLevel));
    expPoints = 0;
    action = 3;
    baseStance = startStance = placement.value17 - 1;

    // Step 7: the human-stat values and the placement's overrides (block 19's
    // five floats: view angle, second view value, visual range in metres,
    // stimulus range scale and skill scale in percent; its int: the sight
    // delay in seconds).
    const float* over = placement.blockFloats;
    viewAngle = Override(base ? float(base->viewAngle) : viewAngle, over[0] ? over[0] : -1000.0f);
    secondViewValue = Override(secondViewValue, over[1] ? over[1] : -1000.0f);
    visualRange = defaultVisualRange =
        Override(base ? base->visualRange : 0.0f, over[2] ? over[2] : -1000.0f, 100.0f);
    stimulusRangeScale = Override(base ? base->column15 : 100.0f, over[3] ? over[3] : -1000.0f) * 0.01f;
    skillScale = std::max(
        Override(base ? float(base->skillScale) : 100.0f, over[4] ? over[4] : -1000.0f) * 0.01f, 0.5f);
    hstatValue = base ? base->column17 : 0.0f;
    sightDelay = base ? uint32_t(base->sightDelayMs) : 0;
    if (placement.blockInt > 0)
        sightDelay = uint32_t(placement.blockInt) * 1000;

    // Step 8.
    unarmedEngageRange = 100.0f;
    unitFlags2 &= ~UNIT2_WANDER_WHEN_LOST;
    fleeThreshold = placement.floats20[1] * 0.01f;
    if (RandomIntBelow(2))
        fleeThreshold = 0.25f;

    // Step 9: alertness, for others the placement's. A placement that gives
    // none (0, or a value past the four levels) leaves him awake but unset:
    // his first look takes him to relaxed. Only a placement that says so
    // puts him to sleep.
    if (IsOwnSide())
    {
        alertness = requestedAlertness = ALERTNESS_ALARMED;
        unitFlags |= UNIT_NO_CONTACT;
    }
    else
        alertness = requestedAlertness =
            placement.value18 >= ALERTNESS_SLEEPING && placement.value18 <= ALERTNESS_ALARMED
                ? placement.value18
                : ALERTNESS_UNSET;
    startAlertness = alertness;
    startRequestedAlertness = requestedAlertness;
    kindCountA = kindCountB = 0;

    // Step 10: the inventory.
    CreateStartInventory(placement);
    // Step 11: the squad display learns an own-side soldier's model.
    if (IsOwnSide() && human && human->soldierClass < 4)
        g_pfnSetSquadMemberModel(human->soldierClass, this);

    // Steps 12 and 13.
    flags3 = 0;
    flags2 |= GRUNT2_FACIAL_ANIM;
    SetUpHeadControllers();
    leaderDistance = 1000.0f;
    nextWaypointLookTime = 10000 + uint32_t(RandomIntBelow(5000));
    skills = human ? human->skills : 0;
    for (int32_t i = 0; i < GRUNT_SKILLS; ++i)
        skillLevels[i] = human ? human->skillLevels[i] : 0;

    // Step 14.
    startPosition = GetPosition();
    if (!(placement.objectFlags & 0x8000))
        flags |= HLOFLAG_MOVED;

    // Step 15: the model scale by class.
    scaleY = scaleXZ = 1.0f;
    const int32_t soldierClass = human ? int32_t(human->soldierClass) : int32_t(CLASS_NONE);
    if (soldierClass >= 0 && soldierClass <= 3)
        SetModelScale(CLASS_VALUES[soldierClass].height, CLASS_VALUES[soldierClass].width, 1);
    else if (side == 1)
        SetModelScale(RandomFloatRange(1.0f, 1.1f), RandomFloatRange(0.9f, 1.1f), 1);

    // Step 16.
    damageFactor = (soldierClass >= 0 && soldierClass <= 3) ? CLASS_VALUES[soldierClass].damage : 1.0f;
    profileId = human ? uint16_t(human->interfaceImage) : 0xffff;

    // Steps 17 and 18.
    behaviourTime = moveStateTime = uint32_t(-1);
    soundBank = LoadGruntVoiceBank(*this);
    speedFactor = !IsOwnSide()                               ? RandomFloatRange(0.9f, 1.05f)
                  : (soldierClass >= 0 && soldierClass <= 3) ? CLASS_VALUES[soldierClass].speed
                                                             : 1.0f;
    SetCanAcquireTargets(1, 0);
    stayRequested = 0;

    // Step 19: the engagement words and the route flag.
    placementMode = placement.value22 - 1;
    lookPatternMode = 0;
    for (auto& entry : lookPattern)
        entry = {0.0f, 0};
    SetMayPursue(1);
    if (!IsOwnSide())
    {
        rangeNarrowing = rangeNarrowingCopy = 1;
        engageRangeStep = 500.0f;
        if (placement.objectFlags & HLOFLAG_20)
        {
            unitFlags |= UNIT_NO_FLEE;
            SetMayPursue(0);
        }
    }
    else
    {
        rangeNarrowing = 0;
        engageRangeStep = 0.0f;
    }

    // Step 20: an inactive soldier's instance is hidden by the manager's
    // lists, which show it again on activation. His body answers contacts.
    if (instance)
        instance->SetDamageCallback(VehicleContactCallback);
    exertionBase = RandomFloatRange(90.0f, 110.0f);
    // Room on his skin for 200 coloured (blood-marked) vertices.
    if (CAnimInstance* body = GetAnimInstance())
        body->AllocateColourizeSkin(GRUNT_BLOOD_MARK_ENTRIES);
    flags3 = GRUNT3_INIT_8 | GRUNT3_TARGET_IN_ARC | GRUNT3_CAN_HIT_TARGET;
    spineConnectorHash = HashString("BIP01 SPINE1 CONNECTOR");
    (void)now;

    Reset();
}

CHLOGrunt::~CHLOGrunt() = default;

const HumanStats* CHLOGrunt::GetHumanStats() const
{
    const auto* head = static_cast<const StatHead*>(stat);
    return head && head->statType == STAT_HUMAN ? static_cast<const HumanStats*>(stat) : nullptr;
}

CAnimInstance* CHLOGrunt::GetAnimInstance() const
{
    return dynamic_cast<CAnimInstance*>(instance);
}

void CHLOGrunt::Reset()
{
    orderAckTime = stanceOrderTime = flags2 = dyingCallTime = 0;
    flags2 |= GRUNT2_FACIAL_ANIM;
    faceItem = nullptr;
    ladder = -1;
    useTarget = nullptr;
    unitFlags = (unitFlags & 0xf7fe9f33u) | UNIT_LOW_ABOVE_GROUND;
    heightAboveGround = fallSpeed = 0.0f;
    engageTarget = nullptr;
    leader = nullptr;
    followers[0] = followers[1] = followers[2] = nullptr;
    settledPoint = FVEC3(0, 0, 0);
    settledPointSet = goalSet = 0;
    headAngles = wantedAim = aim = faceAngles = stimulusPoint = FVEC3(0, 0, 0);
    upperBodyValue = 0;
    stimulus = nullptr;
    stimulusTime = 0;
    stimulusRange = 9.0f;
    switch (baseStance)
    {
    case STANCE_CRAWL:
        action = 76;
        break;
    case STANCE_KNEEL:
        action = 12;
        break;
    case STANCE_WALK:
    case STANCE_RUN:
        action = side == LocalSide ? 3 : 1;
        break;
    default:
        break;
    }
    StartActionAnimation(action, 0);
    upperBodyState = 0;
    flags2 &= ~GRUNT2_UPPER_ANIM_VALID;
    StartUpperBodyAnimation();
    unitFlags &= ~UNIT_NO_FLEE;
    nextFireTime = aimTurnTime = 0;
    lastHitTime = 0;
    deathTime = 0;
    stance = baseStance;
    StoreBasePose();
    ClearPendingAndThreats();
    if (CAnimInstance* body = GetAnimInstance())
        body->ClearColourize();
    UpdateBehaviour();
    healTime = 0;
    pendingHeal = 0.0f;
    upperBodyTime = 0;
    lastBlendGroup = 0;
    flags3 &= ~GRUNT3_RAG_DOLL;
    ragDoll = nullptr;
    cutsceneValue = 0;
    ragDollSlot = -1;
}

void CHLOGrunt::ResetState()
{
    burnLevel = burnRate = burnRampTime = 0.0f;
    burnParticleTimer = 0.1f;
    burnEndTime = 0;
    charLevel = 255;
    behaviour = BEHAVIOUR_HOLD_POSITION;
    moveState = MOVESTATE_HOLD_POSITION;
    flags2 &= ~GRUNT2_REALLY_DEAD;
    ForgetTargets();
    target = nullptr;
    unitFlags2 &= ~(UNIT2_WANDER_WHEN_LOST | UNIT2_ANNOUNCED);
    announcedTime = 0;
    flags3 &= ~(GRUNT3_REROUTE | GRUNT3_REREAD_GROUND);
    stimulus = nullptr;
    SetCanAcquireTargets(1, 1);
    baseStance = startStance;
    moveInfo.Reset();
    const HumanStats* human = GetHumanStats();
    const int32_t soldierClass = human ? int32_t(human->soldierClass) : int32_t(CLASS_NONE);
    speedFactor = !IsOwnSide()                               ? RandomFloatRange(0.9f, 1.05f)
                  : (soldierClass >= 0 && soldierClass <= 3) ? CLASS_VALUES[soldierClass].speed
                                                             : 1.0f;
    if (!IsOwnSide())
        SetModelScale(RandomFloatRange(1.0f, 1.1f), RandomFloatRange(0.9f, 1.1f), 1);
    flags3 &= ~(GRUNT3_CAN_HIT_TARGET | GRUNT3_KILLED);
    forcedTarget = nullptr;
    reactionDelayUntil = lookYawTime = idleFaceTime = leaderLostTime = 0;
    if (stance == STANCE_CRAWL)
        SetAction(76);
    idleFaceAngles = FVEC3(0, 0, 0);
    lastTargetTime = 0;
}

void CHLOGrunt::ResetToStart()
{
    ResetState();
    CHLOUnit::ResetToStart();
    Reset();
    SetAction(0);
}

void CHLOGrunt::ResetAIState()
{
    moveInfo.SetRouteKind(0);
    moveInfo.Reset();
    flags3 = (flags3 & ~GRUNT3_KILLED) | GRUNT3_CAN_HIT_TARGET;
    followerCheckTime = aimJitterTime = 0;
    idleFaceAngles = FVEC3(0, 0, 0);
    aimJitter = lookYawOffset = 0.0f;
    forcedTarget = nullptr;
    reactionDelayUntil = lookYawTime = idleFaceTime = leaderLostTime = lastTargetTime = 0;
}

void CHLOGrunt::ResetAI()
{
    // A dead soldier has no behaviour left to reset: he lies as he fell.
    if (health <= 0.0f)
        return;
    ResetState();
    ResetAIState();
    nextWaypointLookTime = HLOGameTime() + 5000 + uint32_t(RandomFloatRange(5000.0f, 10000.0f));
    ForgetTargets();
    flags3 &= ~GRUNT3_WANTS_FIRE;
    unitFlags &= ~UNIT_HELD;
    upperBodyValue = 0;
    SetAction(3);
    upperBodyState = 0;
    flags2 &= ~GRUNT2_UPPER_ANIM_VALID;
    StartActionAnimation(3, 1);
}

int32_t CHLOGrunt::IsUpdateSuspended()
{
    // A resting soldier told to stay.
    return IsMoverResting() &&
                   ((unitFlags & UNIT_STAY) || (HLOGameTime() - activationTime >= 1000 && stayRequested))
               ? 1
               : 0;
}

int32_t CHLOGrunt::IsOwnSide()
{
    return int8_t(LocalSide) >= 0 && side == LocalSide ? 1 : 0;
}

int32_t CHLOGrunt::IsOtherSide()
{
    return side != LocalSide ? 1 : 0;
}

int32_t CHLOGrunt::IsCivilian()
{
    const HumanStats* human = GetHumanStats();
    return human && (human->characterType == CHARACTER_GOAT_HERDER ||
                     human->characterType == CHARACTER_CIVILIAN)
               ? 1
               : 0;
}

int32_t CHLOGrunt::CanFight()
{
    return IsCivilian() ? 0 : 1;
}

float CHLOGrunt::GetHitZoneFactor(int32_t joint)
{
    if (joint < 0 || joint > 21)
        return 1.0f;
    return joint >= 20 ? 4.0f : joint >= 13 ? 2.0f : 1.0f;
}

int32_t CHLOGrunt::GetBonePosition(int32_t joint, FVEC3* out)
{
    CAnimInstance* body = GetAnimInstance();
    FVEC3 at;
    if (!out || !body || !body->GetJointPosition(joint, at, 0))
        return 0;
    *out = at;
    return 1;
}

void CHLOGrunt::SetMayPursue(int32_t on)
{
    if (on)
        unitFlags |= UNIT_MAY_PURSUE;
    else
        unitFlags &= ~UNIT_MAY_PURSUE;
}

float CHLOGrunt::GetHealthFraction()
{
    const float maximum = GetMaxHealth();
    return maximum > 0.0f ? health / maximum : 0.0f;
}

void CHLOGrunt::StampHeldItem()
{
    // At his route's end the item in his hand counts as just used: it waits
    // its repeat time again before he uses it.
    if (QueryState(1) || !HoldsItem())
        return;
    if (CHLOItem* item = GetCurrentItem())
        item->lastUseTime = HLOGameTime();
}

CHLOVehicle* CHLOGrunt::OperatedSearchlight() const
{
    return vehicle && vehicle->GetPropulsion() == PROPULSION_SEARCHLIGHT ? vehicle : nullptr;
}

void CHLOGrunt::StartSearchlightPatrol()
{
    if (OperatedSearchlight() && !(searchlightCursor.flags & SPLINE_PATROL_FULL) && g_pWaypointManager)
        g_pWaypointManager->StartSplinePatrol(waypoint, searchlightCursor);
}

void CHLOGrunt::SearchlightCursorStep()
{
    CHLOVehicle* light = OperatedSearchlight();
    if (!light || !(searchlightCursor.flags & SPLINE_PATROL_FULL) || !g_pWaypointManager ||
        !g_pWaypointManager->GetSplinePatrolPoint(searchlightCursor, cursorPoint))
        return;
    // Until he has an enemy to light or hunts one, the beam follows the
    // point along his waypoints.
    if (player || engageTarget || (target && alertness >= ALERTNESS_WARY) || !GetRidingItem())
        return;
    FVEC3 facing;
    GetRotation(facing);
    light->GetWeaponConnectorPos(&facing, GetSeatMount());
    FVEC3 wanted;
    GetAnglesBetweenPoints(cursorPoint, GetPosition(), wanted);
    facing.y = WrapAngle360(facing.y);
    TurnMountToward(facing, wanted);
}

void CHLOGrunt::ClampAim(FVEC3* angles, float rate)
{
    CHLOUnit::ClampAim(angles, rate);
}

void CHLOGrunt::SetModelScale(float height, float width, int32_t keep)
{
    if (instance)
        instance->SetScale(FVEC3(width, height, width));
    if (keep)
    {
        scaleY = height;
        scaleXZ = width;
    }
}

void CHLOGrunt::Update()
{
    const uint32_t now = HLOGameTime();
    g_pfnGruntUpdateTrace(this, GRUNT_UPDATE_BEGIN);
    if (!g_UnitOptions.crawlingAllowed && stance == STANCE_CRAWL)
        stance = STANCE_KNEEL;
    CHLOUnit::Update();
    UpdateSpeechState();
    if (IsOwnSide())
        BreathStep();
    g_pfnGruntUpdateTrace(this, GRUNT_UPDATE_UNIT);
    DeathHandOver();
    if (!IsActive())
        return;
    BurnStep();
    LensFlareStep();

    if (IsUpdateSuspended())
    {
        mover.StampFloorTime();
        g_pfnGruntUpdateTrace(this, GRUNT_UPDATE_SUSPENDED);
        return;
    }

    if (player)
        PlayerTriggerStep();
    UpdateHeadControllers();
    if (CAnimInstance* body = GetAnimInstance())
        body->UpdateAnimation();
    g_pfnGruntUpdateTrace(this, GRUNT_UPDATE_ANIMATION);

    UpdateMovement();
    if (CAnimInstance* body = GetAnimInstance())
        body->FireLayerEvents();
    StartSearchlightPatrol();
    g_pfnGruntUpdateTrace(this, GRUNT_UPDATE_MOVEMENT);

    // His awareness of what he tracks grows while he looks; his behaviour
    // steps in his AI slice.
    if (health > 0.0f && (unitFlags & UNIT_AI_ACTIVE))
    {
        UpdateAttention();
        FaceEnemy();
    }
    // The behaviour step turns his weapon aim and his head, then works the
    // trigger of the weapon in his hand; in the throw states the grenade in
    // his hand may leave it.
    if (health > 0.0f)
    {
        ReactToHazard();
        SearchlightCursorStep();
    }
    if (health > 0.0f)
    {
        UpdateLookYawOffset();
        UpdateIdleFaceAngles();
        TurnAimAndHead();
        // The line of his last round on foot lasts while he fires, whatever
        // his side: enemies step aside from it and friends keep out of it. A
        // gun he mans fires with his body in its gunner's pose.
        if (!vehicle && !QueryState(15))
            shotRecorded = 0;
        TriggerAndReloadStep();
        PlaceChargeStep();
        CombatStep();
        if (upperBodyState == 7 || upperBodyState == 27)
            ThrowStep();
        else if (upperBodyState == UPPER_BODY_STRIKE)
            KnifeStep();
        MediKitStep();
        if (HoldsItem())
            UpdateAimError();
        if (unitFlags & UNIT_LOOK_PATTERN)
            LookPatternStep();
        if (IsOwnSide())
            UpdateAimJitter();
    }
    g_pfnGruntUpdateTrace(this, GRUNT_UPDATE_BEHAVIOUR);
    // His cover and evasion: the search, the check and his posture there.
    if (health > 0.0f && (unitFlags & UNIT_AI_ACTIVE))
    {
        FlightStep();
        CoverAndEvasionStep();
    }

    if (placedCharge && (unitFlags & UNIT_PLACING_CHARGE) && now - chargeTime >= 5000)
    {
        unitFlags &= ~UNIT_PLACING_CHARGE;
        // A C4 charge is set off: one he set down himself goes up; one he
        // worked on is made safe and reported.
        if (placedCharge->IsWeapon() && placedCharge->WeaponClass() == WEAPON_C4_CHARGE)
        {
            auto* charge = static_cast<CHLOWeapon*>(placedCharge);
            charge->SignalChargeDetonation(this);
            if (placedChargeOwn && charge->IsActive() && !charge->owner)
                charge->Detonate(this, 1.0f, 0);
        }
        placedCharge = nullptr;
        placedChargeOwn = 0;
        ApplyStateRule(45);
    }
    GroundZoneRereadStep(now);

    // The radar shows his own side's soldiers until they are really dead,
    // and prisoners of any side.
    const HumanStats* human = GetHumanStats();
    if ((IsOwnSide() && !IsReallyDead()) || (human && human->characterType == CHARACTER_POW))
        unitFlags2 |= UNIT2_SPOTTED;
    lastUpdateTime = now;
    if (engageTarget)
        lastTargetTime = now;
    UpdateTargetFlags();
    g_pfnGruntUpdateTrace(this, GRUNT_UPDATE_END);
}

void CHLOGrunt::SetActive(int32_t active)
{
    if ((IsActive() ? 1 : 0) == (active ? 1 : 0))
        return;
    CHLOUnit::SetActive(active);
    if (!active && health <= 0.0f)
    {
        // The cover round his body goes with it.
        ReleaseBodyCover();
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(HLOEVENT_DEAD_UNIT_REMOVED, args);
    }
}

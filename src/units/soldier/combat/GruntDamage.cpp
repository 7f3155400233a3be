// The soldier's damage, death and rag doll: hits and blasts reaching his
// health, the death sequence, the rag doll he falls as and gets up from,
// gibbing, healing, the fall impact, the death queries and the hand-over of a
// dead enemy's body to the corpse pool.

#include "Tessaro3/Base/Random.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/RagDollDynObject.h"
#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/GuardAreaQueries.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLOCorpse.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOFeature.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "units/weapons/ProjectileImpacts.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
constexpr uint32_t REALLY_DEAD_MS = 180000;
constexpr uint32_t RAG_DOLL_PUSH_AGE_MS = 4000;
constexpr uint32_t RAG_DOLL_DONE_MS = 8000;
constexpr uint32_t RAG_DOLL_DONE_ON_SCREEN_MS = 12000;
constexpr uint32_t RECENT_DEATH_MS = 3000;
constexpr uint32_t HAND_OVER_DELAY_MS = 1000;
constexpr uint32_t RAG_DOLL_COLLISION_MASK = 0x71;
constexpr int32_t SKELETON_JOINTS = 22;
constexpr int32_t JOINT_HEAD = 21;
constexpr int32_t JOINT_NECK = 20;
constexpr int32_t JOINT_CLAVICLE_LEFT = 13;
constexpr int32_t JOINT_SPINE3 = 19;
// How far a hit in a knock joint pushes a living soldier on foot.
constexpr float KNOCK_PUSH_LENGTH = 3.0f;
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// Armour leaves at least this share of a hit.
constexpr float ARMOUR_FLOOR = 0.15f;
// A flare round sets a soldier ablaze for this long.
constexpr uint32_t CAUGHT_FIRE_MS = 5000;
constexpr int32_t WEAPON_CLASS_KNIFE = 10;
// The movement rule of a soldier alarmed by a hit, and the level event he sends.
constexpr int32_t RULE_ALERTED = 76;
constexpr int32_t EVENT_UNIT_ALERTED = 85;
constexpr int32_t WEAPON_CLASS_FIST = 16;
constexpr int32_t WEAPON_CLASS_FLARE_GUN = 18;
// The music rises when the local side is hit, and when anyone dies.
constexpr uint32_t MUSIC_EVENT_LOCAL_HIT = 2;
constexpr uint32_t MUSIC_EVENT_ENEMY_KILLED = 6;
constexpr uint32_t MUSIC_EVENT_LOCAL_KILLED = 7;

// Mission counters (`counters`).
enum : int32_t
{
    COUNTER_HITS_SCORED = 1,
    COUNTER_HEAD_HITS = 2,
    COUNTER_BODY_HITS = 3,
    COUNTER_TIMES_HIT = 6,
    COUNTER_TIMES_DOWNED = 7,
};

// The state rules of the hit reactions: one row per cause, one rule per
// quadrant the hit came from (0 front, 2 back); -1 is none. The rows
// are held by cause, not by the cause's number four apart.
constexpr int32_t REACTION_RULES[HIT_REACTION_ROWS][4] = {
    {-1, -1, -1, -1}, // hit and still alive
    {7, 10, 8, 9},    // killed while throwing, by rifles, pistols, blasts...
    {15, 18, 16, 17}, // killed by a shotgun
    {19, 22, 20, 21}, // killed by a sub-machine gun or a machine gun
    {11, 14, 12, 13}, // killed while he may not flee (state query 10)
    {82, 85, 83, 84}, // killed by a head hit
};
constexpr int32_t UPPER_THROW = 7;
constexpr int32_t UPPER_THROW_EARLY = 27;

// The choking reactions of a blaze take turns among all soldiers.
int32_t s_ChokeCounter = 0;
constexpr int32_t CHOKE_RULES[4] = {119, 120, 121, 122};

uint32_t Now()
{
    return HLOGameTime();
}

CHLOGrunt* AsSoldier(CHLO* object)
{
    return object && object->type == HLOTYPE_GRUNT ? static_cast<CHLOGrunt*>(object) : nullptr;
}

CRagDollDynObject* Doll(void* ragDoll)
{
    return static_cast<CRagDollDynObject*>(ragDoll);
}

void CheckObjectives()
{
    if (g_ImpactLinks.checkObjectives)
        g_ImpactLinks.checkObjectives();
}
} // namespace

int32_t HitQuadrant(float facingYaw, float directionYaw)
{
    const float a = AngleDifference(facingYaw, WrapAngle360(directionYaw + 180.0f));
    return int32_t(std::floor((a + 405.0f) / 90.0f)) % 4;
}

int32_t HitReactionRow(int32_t killed, int32_t damageType, int32_t joint, int32_t mayNotFlee,
                       int32_t throwing)
{
    if (!killed)
        return HIT_ROW_ALIVE;
    if (mayNotFlee)
        return HIT_ROW_STILL;
    if (joint == JOINT_HEAD)
        return HIT_ROW_HEAD;
    if (throwing)
        return HIT_ROW_GENERAL;
    switch (damageType)
    {
    case WEAPON_SHOTGUN:
    case WEAPON_AUTOMATIC_SHOTGUN:
        return HIT_ROW_SHOTGUN;
    case WEAPON_SUB_MACHINE_GUN:
    case WEAPON_MACHINE_GUN:
        return HIT_ROW_AUTOMATIC;
    default:
        return HIT_ROW_GENERAL;
    }
}

// The size of the spray of blood a hit in the joint raises (0: none): the
// limbs' ends and the head raise none, the trunk the most.
static int32_t BloodSpraySize(int32_t joint)
{
    static constexpr int32_t SIZES[SKELETON_JOINTS] = {0, 0, 0, 2, 2, 3, 3, 3, 3, 3, 3,
                                                       4, 4, 5, 4, 4, 4, 4, 5, 6, 0, 0};
    return joint >= 0 && joint < SKELETON_JOINTS ? SIZES[joint] : 0;
}

int32_t IsKnockJoint(int32_t joint)
{
    switch (joint)
    {
    case 11:
    case 12:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
        return 1;
    default:
        return 0;
    }
}

void CHLOGrunt::Push(const FVEC3& push)
{
    // A one-off displacement of his next mover step.
    mover.m_OneStepDisplacement += push;
}

int32_t HitReactionRule(int32_t row, int32_t quadrant)
{
    if (row < 0 || row >= HIT_REACTION_ROWS || quadrant < 0 || quadrant > 3)
        return -1;
    return REACTION_RULES[row][quadrant];
}

void CHLOUnit::ReactToIncomingFire(float yaw, int32_t joint, int32_t damage, int32_t weaponClass,
                                   CHLO* shooter, CollisionResult* hit)
{
    // The difficulty weighs on the hits the player's side takes; a man's
    // experience toughens a soldier of the player's side or of a side at
    // peace with it; armour takes off its points, but never more than 85
    // percent of the hit.
    float amount = float(damage);
    if (IsOwnSide() && g_ImpactLinks.difficultyFactor)
        amount *= g_ImpactLinks.difficultyFactor();
    amount *= GetHitZoneFactor(joint);
    if (joint == JOINT_HEAD && IsOwnSide())
        amount *= 0.5f;
    if (IsOwnSide() || (int8_t(LocalSide) >= 0 && !IsSideHostile(side, LocalSide)))
        amount = GetSkillFactor(1, amount);
    amount = std::max(amount - GetArmour(joint), ARMOUR_FLOOR * amount);
    CHLOGrunt* soldier = AsSoldier(this);
    // The player sees where a shot from the other side came from.
    if (soldier && soldier->player && shooter && shooter->side != side && g_ImpactLinks.hitDirection)
        g_ImpactLinks.hitDirection(soldier->player, shooter->GetPosition());
    if (CHLOGrunt* scorer = AsSoldier(shooter);
        scorer && weaponClass != WEAPON_CLASS_KNIFE && weaponClass != WEAPON_CLASS_FIST)
    {
        scorer->counters[COUNTER_HITS_SCORED]++;
        if (soldier && joint >= JOINT_NECK)
            scorer->counters[COUNTER_HEAD_HITS]++;
        else if (soldier && (joint == 0 || (joint >= JOINT_CLAVICLE_LEFT && joint <= JOINT_SPINE3)))
            scorer->counters[COUNTER_BODY_HITS]++;
    }
    if (soldier)
    {
        soldier->counters[COUNTER_TIMES_HIT]++;
        soldier->lastFireReactionTime = HLOGameTime();
        // Computer soldiers do each other of one side no harm.
        if (CHLOGrunt* friendly = AsSoldier(shooter);
            friendly && friendly != soldier && friendly->side == side && !friendly->QueryState(1))
            return;
        // A flare round sets him alight.
        if (weaponClass == WEAPON_CLASS_FLARE_GUN)
            soldier->CatchFire();
        soldier->AddBloodMarkAt(hit);
        soldier->SprayBlood(joint, yaw, BloodSpraySize(joint));
    }
    const int32_t wasAlive = health > 0.0f;
    const int32_t throwing =
        soldier && (soldier->upperBodyState == UPPER_THROW || soldier->upperBodyState == UPPER_THROW_EARLY);
    ApplyHit(amount, shooter);
    if (g_pSoundManager && wasAlive)
    {
        if (IsOwnSide())
            g_pSoundManager->musicIntensity.AddEvent(MUSIC_EVENT_LOCAL_HIT);
        if (health <= 0.0f)
            g_pSoundManager->musicIntensity.AddEvent(IsOwnSide() ? MUSIC_EVENT_LOCAL_KILLED
                                                                 : MUSIC_EVENT_ENEMY_KILLED);
    }
    if (soldier)
        soldier->SayRoundHit(wasAlive);
    // The reaction by the cause and the side the hit came from.
    if (soldier && wasAlive)
    {
        FVEC3 rotation;
        GetRotation(rotation);
        const int32_t row = HitReactionRow(health <= 0.0f, weaponClass, joint, QueryState(10), throwing);
        const int32_t rule = HitReactionRule(row, HitQuadrant(rotation.y, yaw));
        if (rule >= 0 && !soldier->vehicle)
            ApplyStateRule(rule);
        else if (rule < 0 && !soldier->vehicle && !soldier->player && IsKnockJoint(joint))
        {
            // A hit in a limb or the chest knocks him a little the way the
            // round flew.
            const float radians = yaw * DEGREES_TO_RADIANS;
            soldier->Push(FVEC3(std::sin(radians), 0.0f, std::cos(radians)) * KNOCK_PUSH_LENGTH);
        }
    }
    if (health <= 0.0f)
        return;
    if (alertness < ALERTNESS_WARY)
        UpdateAlertness(ALERTNESS_WARY);
    if (soldier && weaponClass == WEAPON_CLASS_FLARE_GUN)
        soldier->HeavyFireReaction();
    if (!shooter || shooter == this)
        return;
    // His own side's soldier answers the attacker; another side's is alarmed
    // and, free of other business, hunts him.
    if (!IsOtherSide())
    {
        if (shooter != engageTarget)
            RetaliateAgainst(shooter);
        return;
    }
    MakeFullyAware(shooter);
    if (!engageTarget && !target)
    {
        ApplyStateRule(RULE_ALERTED);
        int32_t args[1] = {id};
        g_pfnHLOLevelEvent(EVENT_UNIT_ALERTED, args);
    }
    if (!shooter->IsUnit() || g_GruntAIDisabledWord || (unitFlags & UNIT_TARGETS_IGNORED) ||
        behaviour == BEHAVIOUR_LEGGING_IT || engageTarget || IsHunting(shooter) ||
        !IsSideHostile(side, shooter->side))
        return;
    // A gunner shot at from where his gun does not reach leaves it to hunt.
    if (soldier && soldier->vehicle && soldier->vehicle->IsFixedMount())
        soldier->ExitVehicle(0, 0, 0);
    if (SetTarget(shooter))
        ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY, 1);
}

void CHLOGrunt::CatchFire()
{
    SetBurning(1.0f, 0.0f);
    burnEndTime = Now() + CAUGHT_FIRE_MS;
}

void CHLOGrunt::StopTalkingIfStartled()
{
    if (IsOwnSide() || alertness >= ALERTNESS_WARY || threats[0].object || !IsSideHostile(side, 0))
        return;
    StopSpeech();
    flags3 &= ~GRUNT3_SPEAKING;
}

void CHLOGrunt::ApplyHit(float amount, CHLO* attacker)
{
    if (health == 0.0f)
        return;
    StopTalkingIfStartled();
    CHLOUnit::ApplyHit(amount * damageFactor, attacker);
    const float fraction = GetHealthFraction() * 255.0f;
    if (fraction < float(lowestHealth))
        lowestHealth = uint8_t(fraction < 0.0f ? 0.0f : fraction);
    if (player)
        ShowDamageFlash(amount * damageFactor, attacker);
    if (health == 0.0f)
        OnDeath(attacker);
}

void CHLOGrunt::ShowDamageFlash(float amount, CHLO*)
{
    if (!player)
        return;
    int32_t query[1] = {1};
    if (g_pfnHLOLevelEvent(HLOEVENT_QUERY_DAMAGE_FLASH, query) && query[0] == 0)
        return;
    const float maximum = GetMaxHealth();
    const float b = maximum > 0.0f ? std::min(amount / maximum, 1.0f) : 1.0f;
    const float d = health > 0.0f ? std::min(amount / health, 1.0f) : 1.0f;
    if (g_ImpactLinks.damageFlash)
        g_ImpactLinks.damageFlash(player, int32_t(500.0f + b * 750.0f), int32_t(d * 255.0f));
    RumbleUnitPlayer(this, RUMBLE_HIT, 1.0f);
}

void CHLOGrunt::TakeDamage(const FVEC3* direction, float amount, float closeness, CHLO* attacker,
                           int32_t incendiary)
{
    const bool wasDead = health <= 0.0f;
    StopTalkingIfStartled();
    if (attacker && attacker->side == side && IsOwnSide())
        amount *= 0.5f;
    if (IsOwnSide() && stance == STANCE_CRAWL)
        amount *= 0.5f;
    if (CHLOGrunt* scorer = AsSoldier(attacker))
        scorer->counters[COUNTER_HITS_SCORED]++;
    if (CanBeDamaged())
        ApplyHit(amount, attacker);
    if (!wasDead && health <= 0.0f && !RidesInside())
        SayDeathCry();

    if (incendiary)
    {
        if (closeness > 0.5f)
            HeavyFireReaction();
        else if (closeness > 0.4f)
            LightFireReaction();
    }
    if (health > 0.0f)
    {
        if (!engageTarget)
        {
            ApplyStateRule(IsOwnSide() ? 116 : 76);
            SayHit();
        }
        if (alertness < ALERTNESS_WARY)
            UpdateAlertness(ALERTNESS_WARY);
        TurnOnBlastAttacker(attacker);
        return;
    }
    flags3 |= GRUNT3_KILLED;
    if (vehicle)
    {
        if (!IsOwnSide() && !IsRuleAllowed(6))
        {
            SetActive(0);
            SetUnitGuardAreaValue(this, 0);
        }
        return;
    }
    if (action >= 130 && action <= 134)
        return;
    if (!ragDoll)
        BeginRagDoll();
    else if (Now() - deathTime > RAG_DOLL_PUSH_AGE_MS)
        return;
    if (amount > 0.0f && side != LocalSide && ragDoll && direction)
    {
        const float s = std::min(amount * 80.0f, 1000.0f);
        Doll(ragDoll)->ApplyForceToPelvis(
            FVEC3(2.5f * s * direction->x, 2.5f * (s * direction->y + 800.0f), 2.5f * s * direction->z));
    }
}

void CHLOGrunt::HeavyFireReaction()
{
    if (!CanBeDamaged())
        return;
    SetBurning(1.0f, 0.0f);
    if (side != LocalSide)
    {
        s_ChokeCounter = (s_ChokeCounter + 1) & 3;
        ApplyStateRule(CHOKE_RULES[s_ChokeCounter]);
        ApplyHit(health + 1.0f, nullptr);
    }
    if (!RidesInside())
        SayFireCry();
}

void CHLOGrunt::LightFireReaction()
{
    if (side != LocalSide)
        HeavyFireReaction();
    if (CanBeDamaged())
        SetBurning(0.5f, 1.0f);
}

void CHLOGrunt::Heal(float amount)
{
    CHLOUnit::Heal(amount);
    HealBody();
}

int32_t CHLOGrunt::TryGib(float damage, int32_t gibValue, CHLO* attacker, int32_t force)
{
    if ((!CanBeDamaged() && !force) || damage < health)
        return 0;
    flags3 |= GRUNT3_KILLED;
    ApplyHit(2.0f * health, attacker);
    if (IsOwnSide())
        return 1;
    if (!vehicle)
    {
        BurstIntoGiblets(gibValue);
        if (CCorpseManager* corpses = g_ImpactLinks.corpseManager ? g_ImpactLinks.corpseManager() : nullptr)
            corpses->GibBloodPool(zone ? zone : instance, GetPosition() + FVEC3(10.0f, 10.0f, 10.0f),
                                  FVEC3(0.0f, RandomFloatRange(0.0f, 360.0f), 0.0f));
    }
    SetActive(0);
    SetUnitGuardAreaValue(this, 0);
    return 1;
}

void CHLOGrunt::OnDeath(CHLO* attacker)
{
    const uint32_t now = Now();
    if (behaviour != BEHAVIOUR_FOLLOW_WAYPOINTS)
    {
        baseStance = STANCE_KNEEL;
        if (player)
            stance = STANCE_KNEEL;
        else
            SetStanceWithDelay(STANCE_KNEEL, 0);
    }
    pendingHeal = 0.0f;
    ReleaseChargeTrigger();
    killer = attacker;
    if (placedCharge && (unitFlags & UNIT_PLACING_CHARGE))
    {
        unitFlags &= ~UNIT_PLACING_CHARGE;
        placedCharge = nullptr;
        ApplyStateRule(45);
    }
    DropReadiedGrenade();
    // His body takes the line tests from now on, whatever he rode in.
    if (IsActive() && instance)
        instance->m_Flags &= ~EIFLAG_NO_LINE_TESTS;
    StopSpeech();
    flags3 &= ~GRUNT3_SPEAKING;
    if (IsOwnSide())
    {
        CallManDown();
        if (player)
            g_PlayerUnitNotices.soldierDown(player);
        if (vehicle)
            g_GruntVehicleLinks.leaveVehicle(this);
        counters[COUNTER_TIMES_DOWNED]++;
    }
    DropInventoryAtDeath();
    ForgetTargets();
    // A dead man engages nobody: a gunner left with his enemy would still
    // turn his vehicle's gun after him from his seat.
    target = nullptr;
    SetEngageTarget(nullptr);
    ReleaseCoverAtDeath();
    ClearFollowers(1);
    deathTime = now;
    if (side == LocalSide)
        dyingCallTime =
            now + 5000 < deathTime + REALLY_DEAD_MS ? now + 8000 + uint32_t(RandomIntBelow(4000)) : 0;
    int32_t args[3] = {id, attacker ? attacker->GetId() : -1, int32_t(deathTime)};
    g_pfnHLOLevelEvent(HLOEVENT_UNIT_KILLED, args);
    CheckObjectives();
    // Every unit of the other sides forgets him as a threat.
    if (g_pHLOManager)
        for (int32_t s = 0; s < HLO_SIDE_COUNT; s++)
            if (s != side)
                for (uint32_t t : {uint32_t(HLOTYPE_GRUNT), uint32_t(HLOTYPE_VEHICLE)})
                    g_pHLOManager->ForEachActive(s, int32_t(t),
                                                 [this](CHLO* other)
                                                 {
                                                     auto* unit = static_cast<CHLOUnit*>(other);
                                                     for (UnitThreat& threat : unit->threats)
                                                         if (threat.object == this)
                                                             threat = UnitThreat{};
                                                     if (unit->target == this)
                                                         unit->SetTarget(nullptr);
                                                     if (unit->engageTarget == this)
                                                         unit->engageTarget = nullptr;
                                                 });
    NoticeCivilianKilled(attacker);
    if (IsOwnSide() && !(flags & HLOFLAG_BEHAVIOUR_LOCKED))
    {
        SetBehaviour(BEHAVIOUR_HOLD_POSITION);
        SetMoveState(MOVESTATE_HOLD_POSITION);
    }
    // The weapon he works lets go of its trigger: at a weapon seat that is
    // his vehicle's gun, not the one he carries.
    for (CHLOItem* item : {heldItem, vehicle ? g_GruntDeathLinks.ridingItem(this) : nullptr})
        if (item && item->IsWeapon())
            static_cast<CHLOWeapon*>(item)->ReleaseTrigger();
    flags3 &= ~GRUNT3_WANTS_FIRE;
    lastTargetTime = 0;
}

void CHLOGrunt::BeginRagDoll()
{
    if (vehicle || GruntActionTable[action].posture == POSTURE_LYING || !g_pDynamicsManager)
        return;
    CAnimInstance* body = GetAnimInstance();
    if (!body)
        return;
    // The doll takes the full model's pose.
    body->EnableLod(0);
    body->UpdateLodDistance();
    if (IsOwnSide())
    {
        mover.m_WantedSpeed = 0.0f;
        mover.m_WantedDirection = FVEC3(0.0f, 0.0f, 0.0f);
    }
    int32_t slot = -1;
    CRagDollDynObject* doll = nullptr;
    if (player)
    {
        CHLO* previous = nullptr;
        doll = g_pDynamicsManager->AcquireRagDollOrOldest(&slot, this, &previous);
        if (CHLOGrunt* loser = AsSoldier(previous); loser && loser != this)
            loser->DropRagDoll();
    }
    else
        doll = g_pDynamicsManager->AcquireRagDoll(&slot, this);
    if (!doll)
        return;
    // The doll fits itself to the skeleton; a skeleton it does not fit keeps
    // its own death animation.
    CRagDollDynObject::GenerateLookups(body);
    g_pDynamicsManager->SetUpRagDolls(body);
    doll->Start(body);
    if (!doll->GetCharacter())
    {
        g_pDynamicsManager->ReleaseRagDoll(slot);
        return;
    }
    if (instance)
        instance->m_Flags &= ~EIFLAG_NO_LINE_TESTS;
    doll->m_SweepMask = RAG_DOLL_COLLISION_MASK;
    // The mover's speed is in world units a second; the doll's in metres.
    doll->SetVelocityScaled(mover.m_WantedDirection, mover.m_WantedSpeed);
    g_pDynamicsManager->DisableRagDollCollisions(doll);
    ragDoll = doll;
    ragDollSlot = slot;
    flags3 |= GRUNT3_RAG_DOLL;
    // Knife kill: the killer's stab ends with him.
    CHLOGrunt* attacker = AsSoldier(lastAttacker);
    if (!player && action == 49 && attacker && attacker->action == 48)
        attacker->ApplyStateRule(1);
}

void CHLOGrunt::DropRagDoll()
{
    CRagDollDynObject* doll = Doll(ragDoll);
    if (!doll)
        return;
    FVEC3 position = GetPosition();
    doll->End(position, 1, 0);
    flags3 &= ~GRUNT3_RAG_DOLL;
    ragDoll = nullptr;
    ragDollSlot = -1;
    if (instance)
    {
        instance->m_Flags &= ~EIFLAG_NO_LINE_TESTS;
        instance->SetPosition(position, 1);
    }
}

void CHLOGrunt::EndRagDoll(int32_t restart)
{
    CRagDollDynObject* doll = Doll(ragDoll);
    if (!doll)
        return;
    float offset = 0.0f;
    if (IsOwnSide() && doll->IsFaceDown())
        SetAction(98);
    else
    {
        SetAction(99);
        offset = 180.0f;
    }
    FVEC3 position = GetPosition();
    const float bodyYaw = doll->End(position, 1, 0);
    if (g_pDynamicsManager)
        g_pDynamicsManager->ReleaseRagDoll(ragDollSlot);
    ragDoll = nullptr;
    flags3 &= ~GRUNT3_RAG_DOLL;
    ragDollSlot = -1;
    if (instance)
    {
        instance->m_Flags &= ~EIFLAG_NO_LINE_TESTS;
        instance->SetPosition(position, 1);
    }
    if (!restart)
        return;
    upperBodyState = 0;
    flags2 &= ~GRUNT2_UPPER_ANIM_VALID;
    StartUpperBodyAnimation();
    StartActionAnimation(action, 1);
    FVEC3 rotation;
    GetRotation(rotation);
    rotation.y = offset - bodyYaw;
    SetRotation(rotation);
    if (CAnimInstance* body = GetAnimInstance())
    {
        body->EnableLod(1);
        body->UpdateLodDistance();
    }
}

int32_t CHLOGrunt::IsRagDollDone() const
{
    const CRagDollDynObject* doll = Doll(ragDoll);
    if (!doll || !doll->HasRunLongEnough())
        return 0;
    // A body on screen lies a while longer before it is handed over.
    return Now() - deathTime > (WasDrawnRecently() ? RAG_DOLL_DONE_ON_SCREEN_MS : RAG_DOLL_DONE_MS) ? 1 : 0;
}

void CHLOGrunt::FallImpact(float strength)
{
    float landing = strength;
    if (CanBeDamaged())
    {
        if (strength > 1000.0f)
        {
            ApplyHit(2.0f * health, nullptr);
            ApplyStateRule(6);
            if (behaviour == BEHAVIOUR_FOLLOW_LEADER || behaviour == BEHAVIOUR_FOLLOW_ROUTE)
            {
                SetBehaviour(BEHAVIOUR_HOLD_POSITION);
                SetMoveState(MOVESTATE_TURN_ON_SPOT_TO_FACE_TARGET);
            }
            StoreBasePose();
            leaderLostTime = Now();
            leader = nullptr;
        }
        else if (strength > 500.0f)
        {
            ApplyHit((strength - 500.0f) * 0.35f * (player ? 1.0f : 0.25f), nullptr);
            ApplyStateRule(4);
            landing = strength - 500.0f;
        }
    }
    OnLanded(landing);
}

int32_t CHLOGrunt::IsReallyDead()
{
    if (flags2 & GRUNT2_REALLY_DEAD)
        return 1;
    if (health > 0.0f)
        return 0;
    if (IsSideHostile(side, 0) || !IsActive() || IsOtherSide() || Now() - deathTime > REALLY_DEAD_MS)
    {
        flags2 |= GRUNT2_REALLY_DEAD;
        CheckObjectives();
        return 1;
    }
    return 0;
}

void CHLOGrunt::SetReallyDead()
{
    const uint32_t now = Now();
    deathTime = now > REALLY_DEAD_MS + 1 ? now - (REALLY_DEAD_MS + 1) : 0;
    health = 0.0f;
    flags2 |= GRUNT2_REALLY_DEAD;
    CheckObjectives();
}

int32_t CHLOGrunt::IsDeadLongEnough()
{
    return health == 0.0f && !IsOtherSide() && !(flags2 & GRUNT2_REALLY_DEAD) &&
                   Now() < deathTime + REALLY_DEAD_MS
               ? 1
               : 0;
}

int32_t CHLOGrunt::DiedRecently() const
{
    return health == 0.0f && Now() < deathTime + RECENT_DEATH_MS ? 1 : 0;
}

void CHLOGrunt::RequestFlee(const FVEC3& point)
{
    if (player || behaviour == BEHAVIOUR_LEGGING_IT)
        return;
    dangerPoint = point;
    flags3 |= GRUNT3_FLEE_REQUEST;
}

int32_t CHLOGrunt::NearestJointToPoint(const FVEC3& point, int32_t)
{
    CAnimInstance* body = GetAnimInstance();
    int32_t nearest = 0;
    float best = FLT_MAX;
    for (int32_t joint = 0; body && joint < SKELETON_JOINTS; joint++)
    {
        FVEC3 at;
        if (!body->GetJointPosition(joint, at, 1))
            continue;
        const float d = LengthSquared(at - point);
        if (d < best)
        {
            best = d;
            nearest = joint;
        }
    }
    return nearest;
}

void CHLOGrunt::DeathHandOver()
{
    if (health > 0.0f)
        return;
    CRagDollDynObject* doll = Doll(ragDoll);
    const int32_t settled = doll ? (doll->IsAtRest() || IsRagDollDone()) : 0;
    if (!IsOtherSide())
    {
        if (doll && settled)
            EndRagDoll(1);
        return;
    }
    if (!HasDeathPoseEnded() || Now() - deathTime <= HAND_OVER_DELAY_MS)
        return;
    if (doll ? !(doll->IsAtRest() ? IsMoverResting() : IsRagDollDone()) : !IsMoverResting())
        return;
    CCorpseManager* corpses = g_ImpactLinks.corpseManager ? g_ImpactLinks.corpseManager() : nullptr;
    if (!vehicle && IsActive() && corpses)
        corpses->CorpseFromGrunt(killer, zone, regionLink, this, action, nullptr, 1);
    // Without a corpse to take his body, the doll still ends where it lies.
    if (ragDoll)
        EndRagDoll(0);
    SetActive(0);
    SetUnitGuardAreaValue(this, 0);
}

void InstallGruntDamageLinks()
{
    g_GruntRuleLinks.isReallyDead = [](CHLOGrunt* soldier) { return soldier->IsReallyDead(); };
    g_GruntRuleLinks.endRagDoll = [](CHLOGrunt* soldier, int32_t restart) { soldier->EndRagDoll(restart); };
}

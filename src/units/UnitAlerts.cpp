// Alerts, shouts and remarks: the first attacker of a fresh enemy raises the
// alarm (a soldier of another side shouts a second later, a noise the units
// around hear within 3000, and hunts) or, on the local side, remarks on what
// he has seen. Each frame a soldier heals what is pending, gives a shout that
// has come due and lets his alertness settle.

#include "records/StatRecords.h"
#include "sound/SoundManager.h"
#include "units/HLOUnit.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "world/effects/WorldEventRing.h"

#include <algorithm>

namespace
{
constexpr uint32_t SHOUT_DELAY_MS = 1000;
constexpr uint32_t SHOUT_NOISE_MS = 1000;
constexpr float SHOUT_RADIUS = 3000.0f;
constexpr uint32_t MUSIC_EVENT_SHOUT = 1;
constexpr uint32_t REMARK_REPEAT_MS = 60000;
constexpr uint32_t REMARK_COOL_DOWN_MS = 20000;
constexpr float HEAL_PER_MS = 0.0075f;
constexpr uint32_t ALERTNESS_RISE_MS = 7000;
constexpr uint32_t ALERTNESS_FALL_MS = 300000;
// Shots this recent break the quiet of a squad.
constexpr uint32_t FIRED_RECENTLY_MS = 3000;
// A soldier treats his wounds once this long has passed since the last one,
// below this share of his health.
constexpr uint32_t WOUND_SETTLE_MS = 5000;
constexpr float BADLY_WOUNDED_SHARE = 0.3f;
// Below this share of his health he treats himself even while he fights.
constexpr float CRITICAL_HEALTH_SHARE = 0.15f;
constexpr int32_t DIFFICULTY_HARDEST = 3;
// The level script may name the lines of a fixed-mount remark.
constexpr int32_t EVENT_QUERY_SPOT_LINE = 91;

// The remark cool-downs shared by the whole local side, by what was seen.
enum RemarkKind : int32_t
{
    REMARK_SOLDIER,
    REMARK_WHEELED,
    REMARK_TRACKED,
    REMARK_HELICOPTER,
    REMARK_FIXED_MOUNT,
    REMARK_KINDS,
    REMARK_NONE = -1,
};
uint32_t s_RemarkCoolDowns[REMARK_KINDS] = {};

struct RemarkLines
{
    int32_t line;
    int32_t quietLine;
};
constexpr RemarkLines REMARK_LINES[REMARK_KINDS] = {
    {32, 2994}, {3364, 1154}, {1332, 3218}, {900, 2594}, {1460, 3090}};

uint32_t Now()
{
    return HLOGameTime();
}

// What a local-side soldier remarks on: a soldier is judged by his vehicle.
int32_t RemarkKindOf(CHLO* enemy, CHLOVehicle** mount)
{
    CHLO* seen = enemy;
    if (enemy->IsGrunt() && static_cast<CHLOGrunt*>(enemy)->vehicle)
        seen = static_cast<CHLOGrunt*>(enemy)->vehicle;
    if (seen->type != HLOTYPE_VEHICLE)
        return enemy->IsGrunt() ? REMARK_SOLDIER : REMARK_NONE;
    auto* vehicle = static_cast<CHLOVehicle*>(seen);
    *mount = vehicle;
    switch (vehicle->GetPropulsion())
    {
    case PROPULSION_WHEELS:
        return REMARK_WHEELED;
    case PROPULSION_TRACKS:
    case PROPULSION_HALFTRACKS:
        return REMARK_TRACKED;
    case PROPULSION_CHINOOK:
    case PROPULSION_APACHE:
        return REMARK_HELICOPTER;
    case PROPULSION_NONE:
    case PROPULSION_SEARCHLIGHT:
        return REMARK_FIXED_MOUNT;
    default:
        return REMARK_NONE;
    }
}

void Remark(CHLOGrunt& soldier, CHLO* enemy)
{
    if (!enemy->IsUnit())
        return;
    auto* unit = static_cast<CHLOUnit*>(enemy);
    if ((soldier.flags2 & GRUNT2_SILENT) || soldier.player || unit->IsCivilian() ||
        !IsSideHostile(0, enemy->side))
        return;
    const uint32_t now = Now();
    if (!unit->JustCameUnderAttack() || unit->health <= 0.0f || now < unit->remarkDueTime)
        return;
    unit->remarkDueTime = now + REMARK_REPEAT_MS;
    CHLOVehicle* mount = nullptr;
    const int32_t kind = RemarkKindOf(enemy, &mount);
    if (kind == REMARK_NONE)
        return;
    uint32_t& coolDown = s_RemarkCoolDowns[kind];
    if (coolDown && now - coolDown <= REMARK_COOL_DOWN_MS)
        return;
    RemarkLines lines = REMARK_LINES[kind];
    coolDown = now;
    if (kind != REMARK_FIXED_MOUNT)
    {
        soldier.Speak(lines.line, lines.quietLine, 1, 1, 0, 0, nullptr);
        return;
    }
    // The level script may name other lines (the loud one in the low half of
    // the lines word, the quiet one in the high half) and the bank they are in.
    int32_t query[5] = {soldier.id, mount ? mount->id : -1,
                        int32_t(uint32_t(uint16_t(lines.line)) | uint32_t(uint16_t(lines.quietLine)) << 16),
                        0, 0};
    g_pfnHLOLevelEvent(EVENT_QUERY_SPOT_LINE, query);
    const uint32_t answered = uint32_t(query[2]);
    soldier.Speak(int32_t(answered & 0xffffu), int32_t(answered >> 16), 1, 1, 0, 0, query[3], query[4]);
}

// A soldier of another side: the shout when he is the first to attack a
// fresh enemy on foot, and the hunt of his engaged enemy.
void RaiseAlarm(CHLOGrunt& soldier, CHLO* enemy)
{
    if (soldier.behaviour == BEHAVIOUR_LEGGING_IT)
        return;
    const int32_t alive = !enemy->IsUnit() || static_cast<CHLOUnit*>(enemy)->health > 0.0f;
    const int32_t fresh = enemy->IsUnit() && static_cast<CHLOUnit*>(enemy)->JustCameUnderAttack() &&
                          !(static_cast<CHLOUnit*>(enemy)->unitFlags2 & UNIT2_ANNOUNCED);
    if (!soldier.IsCivilian() && fresh && alive && !soldier.vehicle)
        soldier.PrepareShout(soldier.GetPosition());
    CHLO* engaged = soldier.engageTarget;
    const int32_t hunting =
        soldier.target == engaged &&
        (soldier.behaviour == BEHAVIOUR_HUNT_ENEMY || soldier.behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY);
    if (!g_GruntAIDisabledWord && !soldier.target && alive && engaged && !hunting &&
        soldier.SetTarget(engaged))
        soldier.ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY, 1);
}

// A soldier of the squad: he himself, his leader, a soldier he leads, or one
// with the same leader.
int32_t IsSquadMate(CHLOGrunt& soldier, CHLOGrunt* other)
{
    CHLOGrunt* leader = soldier.GetLeader();
    return other == &soldier || other == leader || other->GetLeader() == &soldier ||
                   (leader && other->GetLeader() == leader)
               ? 1
               : 0;
}
} // namespace

int32_t CHLOUnit::FiredRecently()
{
    uint32_t fired = 0;
    if (IsGrunt())
        fired = static_cast<CHLOGrunt*>(this)->lastShotTime;
    else if (type == HLOTYPE_VEHICLE)
    {
        // A vehicle fires through its crew.
        auto* vehicle = static_cast<CHLOVehicle*>(this);
        for (int32_t i = 0; vehicle->crew && i < vehicle->crewCount; ++i)
            if (CHLOGrunt* rider = vehicle->crew[i]; rider && rider->FiredRecently())
                return 1;
        return 0;
    }
    return fired && Now() - fired < FIRED_RECENTLY_MS ? 1 : 0;
}

void CHLOUnit::UpdateQuietFlag()
{
    if (!IsOwnSide() || (unitFlags & UNIT_HELD))
    {
        unitFlags &= ~UNIT_NO_CONTACT;
        return;
    }
    int32_t quiet = 1;
    if (IsGrunt() && g_pHLOManager)
        for (CHLO* object = g_pHLOManager->GetFirstActive(side, HLOTYPE_GRUNT); object && quiet;
             object = object->next)
            if (object->IsGrunt() &&
                IsSquadMate(*static_cast<CHLOGrunt*>(this), static_cast<CHLOGrunt*>(object)) &&
                static_cast<CHLOGrunt*>(object)->FiredRecently())
                quiet = 0;
    for (const UnitThreat& threat : threats)
    {
        CHLO* object = threat.object;
        if (!quiet || !object || !object->IsUnit())
            continue;
        auto* unit = static_cast<CHLOUnit*>(object);
        if ((unit->IsGrunt() && unit->engageTarget && unit->FiredRecently()) ||
            (unit->type == HLOTYPE_VEHICLE && unit->FiredRecently()))
            quiet = 0;
    }
    if (quiet)
        unitFlags |= UNIT_NO_CONTACT;
    else
        unitFlags &= ~UNIT_NO_CONTACT;
}

int32_t CHLOGrunt::IsBadlyWounded()
{
    if (g_ItemLinks.difficultyLevel && g_ItemLinks.difficultyLevel() == DIFFICULTY_HARDEST)
        return 0;
    return BADLY_WOUNDED_SHARE * GetMaxHealth() > health + pendingHeal &&
                   Now() - lastHitTime > WOUND_SETTLE_MS
               ? 1
               : 0;
}

namespace
{
// A soldier of the local side the AI moves treats his own wounds: with the
// kit in his hand whenever he is badly wounded, from his pack only out of a
// fight or close to death. 1 when the kit was in his hand.
int32_t TreatOwnWounds(CHLOGrunt& soldier)
{
    if (!soldier.IsOwnSide() || soldier.QueryState(1))
        return 0;
    CHLOItem* held = soldier.GetCurrentItem();
    if (held && held->StatType() == STAT_MEDI_KIT)
    {
        if (soldier.IsBadlyWounded())
            held->UseOn(&soldier, &soldier, 1);
        return 1;
    }
    if (soldier.IsBadlyWounded() &&
        (!soldier.engageTarget || soldier.GetHealthFraction() < CRITICAL_HEALTH_SHARE))
        if (CHLOItem* kit = soldier.FindMediKit())
            kit->UseOn(&soldier, &soldier, 1);
    return 0;
}
} // namespace

void ResetRemarkCoolDowns()
{
    std::fill(std::begin(s_RemarkCoolDowns), std::end(s_RemarkCoolDowns), 0u);
}

void CHLOUnit::ReportAttack(CHLO* enemy)
{
    if (!enemy)
        return;
    auto* reported = enemy->IsUnit() ? static_cast<CHLOUnit*>(enemy) : nullptr;
    if (IsOwnSide())
    {
        if (reported && (reported->unitFlags2 & UNIT2_ANNOUNCED))
            return;
        if (IsGrunt())
            Remark(*static_cast<CHLOGrunt*>(this), enemy);
    }
    else if (IsSideHostile(0, side) && IsGrunt())
        RaiseAlarm(*static_cast<CHLOGrunt*>(this), enemy);
    if (reported)
    {
        reported->unitFlags2 |= UNIT2_ANNOUNCED;
        reported->announcedTime = Now();
    }
}

void CHLOGrunt::PrepareShout(const FVEC3& point)
{
    shoutPending = 1;
    shoutDueTime = Now() + SHOUT_DELAY_MS;
    shoutPoint = point;
}

void CHLOGrunt::CancelShout()
{
    shoutPending = 0;
    shoutDueTime = 0;
}

void CHLOGrunt::Shout()
{
    SayWarning();
    shoutPoint = GetPosition();
    if (g_pSoundManager)
        g_pSoundManager->musicIntensity.AddEvent(MUSIC_EVENT_SHOUT);
    WorldEventRequest noise{};
    noise.position = shoutPoint;
    noise.kind = 0;
    noise.duration = SHOUT_NOISE_MS;
    noise.radius = SHOUT_RADIUS;
    noise.owner = this;
    noise.priority = 0;
    BroadcastNoise(noise, 1);
    CancelShout();
}

void CHLOGrunt::UpdateHealing()
{
    if (IsSideHostile(0, side) || IsReallyDead())
        return;
    const uint32_t now = Now();
    if (pendingHeal > 0.0f)
    {
        // Never more than is pending, however long since the last step.
        const float amount = std::min(float(now - healStepTime) * HEAL_PER_MS, pendingHeal);
        Heal(amount);
        pendingHeal = std::max(pendingHeal - amount, 0.0f);
    }
    healStepTime = now;
}

void CHLOGrunt::DecayAlertness()
{
    if (health <= 0.0f)
        return;
    const uint32_t now = Now();
    if (HasTrackedThreat())
    {
        if (alertness < ALERTNESS_WARY)
            UpdateAlertness(ALERTNESS_WARY);
        else if (alertness < ALERTNESS_ALARMED && now - alertnessRiseTime > ALERTNESS_RISE_MS)
            UpdateAlertness(ALERTNESS_ALARMED);
        return;
    }
    if (now - alertnessFallTime > ALERTNESS_FALL_MS && now - threatHeldTime > ALERTNESS_FALL_MS)
    {
        if (alertness > requestedAlertness)
            UpdateAlertness(alertness - 1);
        alertnessFallTime = now;
    }
}

void CHLOGrunt::CombatStep()
{
    UpdateHealing();
    if (health <= 0.0f)
        return;
    // A shout once due is given whether or not he fires again: the shouts
    // of a hit man and of one who finds a comrade's body included.
    if (shoutPending && Now() >= shoutDueTime)
        Shout();
    TreatOwnWounds(*this);
    DecayAlertness();
}

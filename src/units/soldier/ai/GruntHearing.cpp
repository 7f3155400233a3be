// What a soldier hears: in his AI slice the first live noise of the world
// event ring that he accepts and that reaches him (its radius times his
// stimulus range scale) becomes his stimulus. A noise of a friend sends him
// after the friend's target; a noise of an enemy makes the enemy his target.
// Either way an enemy soldier hunts.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOVehicle.h"
#include "units/soldier/HLOGrunt.h"
#include "world/effects/WorldEventRing.h"

namespace
{
constexpr int32_t EVENT_QUERY_TRAINING = 72;
constexpr uint32_t STIMULUS_LIFE_MS = 5000;
constexpr uint32_t REACTION_DELAY_MIN_MS = 6000;
constexpr uint32_t REACTION_DELAY_MAX_MS = 15000;

const WorldEvent* EventAt(int32_t index)
{
    return g_pWorldEventRing ? g_pWorldEventRing->GetEvent(index) : nullptr;
}

int32_t IndexOf(const WorldEvent& event)
{
    const WorldEvent* first = EventAt(0);
    return first ? int32_t(&event - first) : -1;
}

// The ring's view of a soldier: his position, his stimulus test and range
// scale, and his reaction.
class SoldierEars final : public CWorldEventPerceiver
{
public:
    explicit SoldierEars(CHLOGrunt& soldier) : m_Soldier(soldier) {}
    CHLO* GetEventSelf() const override { return &m_Soldier; }
    FVEC3 GetEventPosition() const override { return m_Soldier.GetPosition(); }
    int32_t AcceptsStimulus(const WorldEvent& event) override
    {
        return m_Soldier.AcceptsStimulus(IndexOf(event));
    }
    float GetPerceptionFactor() const override { return m_Soldier.GetStimulusRangeScale(); }
    void HandleWorldEvent(const WorldEvent& event) override { m_Soldier.OnEvent(IndexOf(event)); }

private:
    CHLOGrunt& m_Soldier;
};

int32_t IsHuntBehaviour(int32_t behaviour)
{
    return behaviour == BEHAVIOUR_HUNT_ENEMY || behaviour == BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY;
}

float DistanceSquared(CHLO* a, CHLO* b)
{
    return LengthSquared(a->GetPosition() - b->GetPosition());
}
} // namespace

void CHLOGrunt::HearWorldEvents()
{
    if (!g_pWorldEventRing)
        return;
    SoldierEars ears(*this);
    g_pWorldEventRing->TestUnit(&ears);
}

void CHLOGrunt::ExpireStimulus()
{
    if (!stimulus)
        return;
    const auto* event = static_cast<const WorldEvent*>(stimulus);
    // Old, or its slot of the ring taken by a later event.
    if (HLOGameTime() - stimulusTime > STIMULUS_LIFE_MS || event->startTime > stimulusTime)
    {
        stimulus = nullptr;
        stimulusTime = 0;
    }
}

int32_t CHLOGrunt::AcceptsStimulus(int32_t index)
{
    const WorldEvent* event = EventAt(index);
    if (!event || engageTarget || g_GruntAIDisabledWord || (unitFlags & UNIT_TARGETS_IGNORED))
        return 0;
    if (!stimulus)
        return 1;
    if (event == stimulus)
        return 0;
    return event->priority > static_cast<const WorldEvent*>(stimulus)->priority ? 1 : 0;
}

void CHLOGrunt::OnEvent(int32_t index)
{
    const WorldEvent* event = EventAt(index);
    CHLO* source = event ? event->owner : nullptr;
    if (!source || !source->IsUnit())
        return;
    const uint32_t now = HLOGameTime();
    StopTalkingIfStartled();
    UpdateAlertness(ALERTNESS_WARY);

    int32_t known = 0, nearer = 0, sourceNearer = 0, playerShot = 0;
    if (source == target)
    {
        known = 1;
        if (IsOtherSide() && IsHuntBehaviour(behaviour) && target != engageTarget && now > reactionDelayUntil)
        {
            reactionDelayUntil = now +
                                 uint32_t(RandomIntBelow(REACTION_DELAY_MAX_MS - REACTION_DELAY_MIN_MS)) +
                                 REACTION_DELAY_MIN_MS;
            ClearHuntPoint();
            SaySighting();
        }
    }
    else if (target)
    {
        const float toTarget = DistanceSquared(this, target);
        const float toSource = DistanceSquared(this, source);
        // Whether the noise comes from nearer than his target is known for
        // every source (a side he is hostile to need not be hostile to him);
        // the rest only for a source hostile to him.
        sourceNearer = toTarget > toSource;
        if (IsSideHostile(source->side, side))
        {
            nearer = toTarget < toSource;
            playerShot = IsOtherSide() && source->IsUnit() && static_cast<CHLOUnit*>(source)->player &&
                         target->IsUnit() && !static_cast<CHLOUnit*>(target)->player;
        }
    }
    const int32_t ignore = (engageTarget || nearer || known) && !playerShot;
    if (health <= 0.0f || !(unitFlags & UNIT_AI_ACTIVE) || (flags3 & GRUNT3_REMOVAL) || ignore ||
        behaviour == BEHAVIOUR_LEGGING_IT || player)
        return;

    // A rider takes the noise's place as the point to sweep his gun over.
    auto sweepToward = [this, event]()
    {
        if (!vehicle)
            return;
        stimulusPoint = event->position;
        stimulusRange = vehicle->GetPropulsion() == PROPULSION_TRACKS ? 9.0f : 4.5f;
    };
    if (IsOtherSide() && IsSideHostile(0, side) && !(unitFlags & UNIT_TARGETS_IGNORED))
    {
        if (!IsSideHostile(source->side, side) && !IsSideHostile(side, source->side))
        {
            // A friend's noise: his target becomes this soldier's.
            CHLO* friendsTarget = static_cast<CHLOUnit*>(source)->target;
            if (friendsTarget && friendsTarget->type != HLOTYPE_TARGET && friendsTarget != target &&
                IsHostileInRange(friendsTarget) && behaviour != BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY)
            {
                SetTarget(friendsTarget);
                if (target)
                {
                    ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY, 1);
                    sweepToward();
                }
            }
        }
        else if ((!target || sourceNearer || playerShot) && IsHostileInRange(source))
        {
            SetTarget(source);
            int32_t args[1] = {id};
            const int32_t training = g_pfnHLOLevelEvent(EVENT_QUERY_TRAINING, args) == 1;
            if (!training && target && behaviour != BEHAVIOUR_HUNT_ENEMY_PERSISTENTLY)
            {
                ChangeBehaviour(BEHAVIOUR_HUNT_ENEMY, 1);
                sweepToward();
                SaySighting();
            }
        }
    }
    else if (!IsOtherSide() && IsSideHostile(side, source->side))
        SetTarget(source);
    stimulus = event;
    stimulusTime = now;
}

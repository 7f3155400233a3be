// What a soldier under a player's control finds in front of him to act on:
// a switch, a door's use point, a wounded comrade to heal (and the kit in his
// hand used by its trigger); placing him at a
// pose to work a switch or a door; defusing; letting go of a charge trigger.

#include "Tessaro3/Base/Random.h"
#include "records/StatRecords.h"
#include "units/PlayerUnitLink.h"
#include "units/objects/HLODoor.h"
#include "units/objects/HLOEvents.h"
#include "units/objects/HLOManager.h"
#include "units/soldier/HLOGrunt.h"
#include "units/weapons/HLOItem.h"
#include "units/weapons/HLOWeapon.h"
#include "world/GeometricTests.h"
#include "world/SwitchManager.h"
#include "world/env/EnvInstance.h"

#include <cmath>

// The hooks start unset and their users here test for that: without them nothing counts as locked,
// one player view is assumed and no object is sighted.
GruntInteractionLinks g_GruntInteractionLinks = {nullptr, nullptr, nullptr};

namespace
{
constexpr float PI = 3.14159265f;
constexpr int32_t FIRST_PERSON_MODE = 1;
constexpr int32_t CHARACTER_POW_TYPE = 5;
constexpr uint32_t DOORFLAG_MOVING = 0x1;
constexpr uint32_t DOORFLAG_USABLE = 0x2;
constexpr uint32_t DOORFLAG_USE_POINT_MASK = 0x8 | 0x10;
constexpr float USE_POINT_RANGE = 150.0f;
// A locked door ahead counts this near his hand.
constexpr float LOCKED_DOOR_RANGE = 200.0f;
constexpr float HEAL_RANGE = 300.0f;
constexpr float IN_FRONT_HEIGHT = 200.0f;
constexpr int32_t EVENT_QUERY_DEFUSE = 80;
constexpr int32_t EVENT_DEFUSE_STARTED = 81;

// The yaw of his view in degrees: the body's yaw plus the aim's offset from it. Searches that
// follow his look use this rather than the body's yaw alone.
float ViewYaw(const CHLOGrunt& soldier)
{
    FVEC3 rotation;
    soldier.GetRotation(rotation);
    return rotation.y + soldier.aim.y;
}

int32_t IsObjectLocked(int32_t id)
{
    return g_GruntInteractionLinks.isLocked ? g_GruntInteractionLinks.isLocked(id) : 0;
}

int32_t ControlModeOf(const CHLOGrunt& soldier)
{
    // A soldier without a player gets 0, which differs from FIRST_PERSON_MODE, so the first-person
    // paths are closed to him.
    return soldier.player ? ReadPlayerUnitView(soldier.player).controlMode : 0;
}

// The side is the local side, or (allowAllied) one not hostile to it.
bool SideQualifies(int32_t side, int32_t allowAllied)
{
    if (side == LocalSide)
        return true;
    // The range tests must come before the table lookup, because both sides serve as indices and a
    // negative one would read outside it. Every relation other than 1 qualifies.
    return allowAllied && side >= 0 && side < 8 && int8_t(LocalSide) >= 0 &&
           SideRelation[side][LocalSide] != 1;
}

// His instance was drawn in one of the last frames (one per player view).
bool DrawnRecently(const CHLO& object)
{
    const int32_t views =
        g_GruntInteractionLinks.playerViewCount ? g_GruntInteractionLinks.playerViewCount() : 1;
    return object.instance && object.instance->GetFramesSinceDrawn() <= views;
}

// A heal under way brings him back to full health.
bool HealPendingRestores(CHLOGrunt& soldier)
{
    // With 40 health of 100, a pending heal of 60 counts but one of 30 does not, so a soldier
    // whose heal falls short can still be chosen as a target.
    return soldier.pendingHeal > 0.0f && soldier.health + soldier.pendingHeal >= soldier.GetMaxHealth();
}

// The item in hand's connector follows whether the item is shown.
void ShowHeldItem(CHLOGrunt& soldier, int32_t shown)
{
    // The model and its flag change together here; changing one alone would leave
    // GRUNT2_ITEM_MODEL_SHOWN out of step with what is displayed.
    if (!soldier.heldItem)
        return;
    if (shown)
    {
        soldier.ShowHeldItemModel();
        soldier.flags2 |= GRUNT2_ITEM_MODEL_SHOWN;
    }
    else
    {
        soldier.HideHeldItemModel();
        soldier.flags2 &= ~GRUNT2_ITEM_MODEL_SHOWN;
    }
}
} // namespace

CSwitch* CHLOGrunt::FindUsableSwitch()
{
    if (!g_pSwitchManager)
        return nullptr;
    const FVEC3 here = GetPosition();
    CSwitch* found = g_pSwitchManager->FindSwitchNear(here);
    // Only the one switch the manager returns is considered. If it lacks SWITCHFLAG_OFF, no other
    // switch is tried.
    if (!found || !(found->m_Flags & SWITCHFLAG_OFF))
        return nullptr;
    if (!IsInViewCone(here, ViewYaw(*this), found->GetPosition(), 270.0f))
        return nullptr;
    // Rule 41 is only queried here, not applied, so the search leaves his state alone.
    return IsRuleAllowed(41) ? found : nullptr;
}

// Returns the first door that passes, in side and list order, not the nearest. It uses the body's
// yaw, so turning the aim alone does not change the result.
CHLODoor* CHLOGrunt::FindUsePoint()
{
    if (!g_pHLOManager)
        return nullptr;
    FVEC3 rotation;
    GetRotation(rotation);
    const FVEC3 here = GetPosition();
    const float yaw = rotation.y * PI / 180.0f;
    // The cone is seen from a point behind him, so that a door at his side
    // still counts.
    const FVEC3 eye = here - FVEC3(std::sin(yaw), 0.0f, std::cos(yaw)) * 50.0f;
    for (int32_t s = 0; s < 3; ++s)
        for (CHLO* object = g_pHLOManager->GetFirstActive(s, HLOTYPE_DOOR); object; object = object->next)
        {
            auto* door = static_cast<CHLODoor*>(object);
            const uint32_t f = door->doorFlags;
            if (!(f & DOORFLAG_USABLE) || (f & DOORFLAG_MOVING) || !(f & DOORFLAG_USE_POINT_MASK))
                continue;
            // Range is measured from the soldier himself, while the cone starts 50 units behind
            // him. The lock is asked about last, for doors that have passed the other tests.
            if (Length(door->usePoint - here) > USE_POINT_RANGE ||
                !IsInViewCone(eye, rotation.y, door->usePoint, 90.0f) || IsObjectLocked(door->id))
                continue;
            return door;
        }
    return nullptr;
}

CHLODoor* CHLOGrunt::FindLockedDoorAhead()
{
    if (!g_pHLOManager)
        return nullptr;
    // From his hand, along his view.
    FVEC3 from = GetPosition();
    GetBonePosition(6, &from);
    const float yaw = ViewYaw(*this);
    const float cone = GetViewAngle();
    for (int32_t s = 0; s < 3; ++s)
        for (CHLO* object = g_pHLOManager->GetFirstActive(s, HLOTYPE_DOOR); object; object = object->next)
        {
            auto* door = static_cast<CHLODoor*>(object);
            // The reverse of FindUsePoint's lock test: here the door must be locked. The moving
            // and use-point bits are not looked at, so a door can match here that the other search
            // would skip for those flags.
            if ((door->doorFlags & DOORFLAG_USABLE) && Length(door->usePoint - from) <= LOCKED_DOOR_RANGE &&
                IsInViewCone(from, yaw, door->usePoint, cone) && IsObjectLocked(door->id))
                return door;
        }
    return nullptr;
}

CHLOGrunt* CHLOGrunt::GetSightedSoldier(int32_t allowAllied)
{
    if (ControlModeOf(*this) != FIRST_PERSON_MODE || !g_GruntInteractionLinks.sightedObject)
        return nullptr;
    CHLO* sighted = g_GruntInteractionLinks.sightedObject(this);
    // The type test has to precede the cast below, since the sighted object may be something other
    // than a soldier.
    if (!sighted || sighted == this || !sighted->IsGrunt() || !SideQualifies(sighted->side, allowAllied))
        return nullptr;
    return static_cast<CHLOGrunt*>(sighted);
}

// Chooses the soldier closest to the centre of the view, not the closest in distance: one 250 away
// at 5 degrees beats one 50 away at 20. On equal bearings the first one found stays.
CHLOGrunt* CHLOGrunt::FindSoldierInFront(float range, int32_t allowAllied)
{
    if (!g_pHLOManager)
        return nullptr;
    const FVEC3 here = GetPosition();
    const float yaw = ViewYaw(*this);
    CHLOGrunt* best = nullptr;
    // Larger than any bearing difference, so the first soldier to pass the tests is taken.
    float bestBearing = 360.0f;
    for (int32_t s = 0; s < HLO_SIDE_COUNT; ++s)
    {
        if (!SideQualifies(s, allowAllied))
            continue;
        for (CHLO* object = g_pHLOManager->GetFirstActive(s, HLOTYPE_GRUNT); object; object = object->next)
        {
            if (object == this || !DrawnRecently(*object))
                continue;
            const FVEC3 there = object->GetPosition();
            if (std::fabs(there.y - here.y) > IN_FRONT_HEIGHT || !IsInViewCone(here, yaw, there, 60.0f))
                continue;
            const FVEC3 offset = there - here;
            if (Length(offset) >= range)
                continue;
            const float bearing =
                std::fabs(AngleDifference(yaw, std::atan2(offset.x, offset.z) * 180.0f / PI));
            if (bearing < bestBearing)
            {
                bestBearing = bearing;
                best = static_cast<CHLOGrunt*>(object);
            }
        }
    }
    return best;
}

// Finds whom the player's medical kit could heal, by sight in first person and by bearing
// otherwise. Only one candidate is examined: if he is dead, at full health or already being
// restored, the result is null even when another wounded soldier stands nearby.
CHLOGrunt* CHLOGrunt::FindHealTarget()
{
    const CHLOItem* kit = heldItem;
    if (!player || !kit || kit->StatType() == -1 || kit->StatType() != STAT_MEDI_KIT || kit->GetCount() <= 0)
        return nullptr;
    CHLOGrunt* target = nullptr;
    if (ControlModeOf(*this) == FIRST_PERSON_MODE)
    {
        target = GetSightedSoldier(1);
        // The sighted object comes without a range limit, so the distance is tested here; in the
        // other branch FindSoldierInFront has already applied HEAL_RANGE.
        if (target &&
            (target->IsReallyDead() || target->GetHealthFraction() == 1.0f || HealPendingRestores(*target) ||
             Length(target->GetPosition() - GetPosition()) > HEAL_RANGE))
            target = nullptr;
    }
    else
    {
        target = FindSoldierInFront(HEAL_RANGE, 1);
        if (target && (target->IsReallyDead() || target->health >= target->GetMaxHealth() ||
                       HealPendingRestores(*target)))
            target = nullptr;
    }
    // This refusal applies to both ways of finding the target. A soldier without human stats
    // passes it.
    if (target)
        if (const HumanStats* human = target->GetHumanStats();
            human && human->characterType == CHARACTER_POW_TYPE)
            target = nullptr;
    return target;
}

void CHLOGrunt::MediKitStep()
{
    CHLOItem* kit = heldItem;
    if (health <= 0.0f || !kit || kit->StatType() != STAT_MEDI_KIT || !kit->triggerPressed ||
        kit->GetCount() <= 0)
        return;
    // Unlike FindHealTarget, this accepts only the local side and does not test the target's
    // health. Outside first person GetSightedSoldier returns null, so the kit is used on the
    // soldier himself.
    CHLOGrunt* target = GetSightedSoldier(0);
    if (!target || Length(target->GetPosition() - GetPosition()) >= HEAL_RANGE)
        target = this;
    kit->UseOn(this, target, 1);
}

void CHLOGrunt::PlaceAtPose(const FVEC3& point, const FVEC3& angles, float distance, int32_t onGround,
                            int32_t keepHeight)
{
    // Steps back from the point against the pose's facing, so that he ends up looking at it. With
    // yaw 0 and distance 100, a point at the origin puts him at z = -100, facing +z.
    const float back = (angles.y + 180.0f) * PI / 180.0f;
    FVEC3 position = point + FVEC3(std::sin(back), 0.0f, std::cos(back)) * distance;
    // Without keepHeight the point's height is dropped and he stays at his own, which suits a
    // point mounted above the floor.
    if (!keepHeight)
        position.y = GetPosition().y;
    if (onGround)
        PlaceOnGround(position, 1, 1, 1, 0);
    else if (instance)
        instance->SetPosition(position, 1);
    FVEC3 rotation;
    GetRotation(rotation);
    // Only the yaw comes from the pose; his own pitch and roll are kept.
    SetRotation(FVEC3(rotation.x, angles.y, rotation.z));
}

int32_t CHLOGrunt::StartAtPose(const FVEC3& point, const FVEC3& angles, int32_t rule)
{
    // The rule goes first, so a refusal returns before he has been moved.
    if (!ApplyStateRule(rule))
        return 0;
    PlaceAtPose(point, angles, 100.0f, 0, 0);
    return 1;
}

int32_t CHLOGrunt::CanDefuse()
{
    // The first slot carries the answer back: it starts at 0, so an event that leaves it untouched
    // means there is nothing to defuse. The second slot tells the level who is asking.
    int32_t args[2] = {0, id};
    g_pfnHLOLevelEvent(EVENT_QUERY_DEFUSE, args);
    return args[0] != 0 && IsRuleAllowed(93) ? 1 : 0;
}

// Applies rule 93 without testing its result, so the event is sent and the held item hidden either
// way; CanDefuse is where the rule is asked about beforehand. StopDefusing must follow to show the
// item again.
void CHLOGrunt::StartDefusing()
{
    ApplyStateRule(93);
    int32_t args[1] = {id};
    g_pfnHLOLevelEvent(EVENT_DEFUSE_STARTED, args);
    ShowHeldItem(*this, 0);
}

void CHLOGrunt::StopDefusing(int32_t applyRule)
{
    // With applyRule 0 his state is left to the caller, but the level is still told and the item
    // still comes back.
    if (applyRule)
        ApplyStateRule(94);
    int32_t args[1] = {id};
    g_pfnHLOLevelEvent(HLOEVENT_DEFUSE_ENDED, args);
    ShowHeldItem(*this, 1);
}

void CHLOGrunt::ReleaseChargeTrigger()
{
    // Other held weapons keep their trigger state; only an armed charge trigger is let go.
    if (CHLOWeapon* weapon = GetHeldWeapon(); weapon && HoldsArmedChargeTrigger())
        weapon->triggerPressed = 0;
}

void InstallGruntInteractionLinks()
{
    g_GruntRuleLinks.operateSwitch = [](CHLOGrunt* soldier)
    {
        // The manager is looked up on each call, so the link may be installed before a manager
        // exists. The switch is found again from his position, not passed on from
        // FindUsableSwitch.
        if (g_pSwitchManager)
            g_pSwitchManager->Activate(soldier->GetPosition(), soldier->id);
    };
}

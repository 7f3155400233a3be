// The staging and soldier-hands script functions, called through the script
// function table as a level script calls them: objects turned to waypoints,
// scripted animations, respawned items, instances, ladders, triggers, aim.

#include "script/UnitScriptWorld.h"

#include "anim/AnimManager.h"
#include "script/UnitScriptLookup.h"
#include "units/weapons/HLOWeapon.h"

#include <cmath>
#include <string>

namespace
{
using StagingSlots = UnitScriptWorld;

const float* Point(const FVEC3& p)
{
    return &p.x;
}

ScriptAnimation* AsScriptAnim(const CAnim* animation)
{
    return reinterpret_cast<ScriptAnimation*>(const_cast<CAnim*>(animation));
}
} // namespace

// A soldier is turned to stand with his back to the waypoint's facing, the
// yaw kept in (-180, 180]; vehicles and weapons take the facing as it is.
TEST_F(StagingSlots, UnitSetRotationTurnsSoldiersHalfRound)
{
    const struct
    {
        float yaw;
        float soldierYaw;
    } cases[] = {{90.0f, -90.0f}, {-170.0f, 10.0f}, {0.0f, 180.0f}, {180.0f, 0.0f}};
    ScriptVehicle* jeep = Vehicle(1, 1200);
    for (const auto& c : cases)
    {
        const FVEC3 facing(0.0f, c.yaw, 0.0f);
        const int32_t waypoint = waypoints->AddWaypoint(FVEC3(0.0f, 0.0f, 0.0f), &facing);
        t.UnitSetRotation(soldier->id, waypoint);
        EXPECT_FLOAT_EQ(soldier->baseRotation.y, c.soldierYaw) << c.yaw;
        EXPECT_EQ(soldier->moveState, MOVESTATE_TURN_ON_SPOT_TO_BASE_ROTATION) << c.yaw;
        t.UnitSetRotation(jeep->id, waypoint);
        FVEC3 angles;
        jeep->GetRotation(angles);
        EXPECT_FLOAT_EQ(std::remainder(angles.y - c.yaw, 360.0f), 0.0f) << c.yaw;
    }
    const FVEC3 before = soldier->baseRotation;
    t.UnitSetRotation(soldier->id, 99);
    t.UnitSetRotation(MISSING_ID, NEAR_WAYPOINT);
    EXPECT_EQ(soldier->baseRotation.y, before.y);
    const std::string warnings = Warnings();
    EXPECT_NE(warnings.find("no waypoint 99"), std::string::npos);
    EXPECT_NE(warnings.find("no object has the id 9999"), std::string::npos);
}

TEST_F(StagingSlots, PlacingAnswersAndRefusals)
{
    EXPECT_EQ(t.UnitSetPosition(door->id, NEAR_WAYPOINT), int32_t(HLOTYPE_DOOR));
    EXPECT_EQ(t.UnitSetPosition(MISSING_ID, NEAR_WAYPOINT), 0);
    EXPECT_EQ(t.UnitSetPosition(soldier->id, 99), 0);
    EXPECT_EQ(t.UnitPlaceAt(door->id, Point(FVEC3(1, 2, 3))), 0);
    EXPECT_EQ(t.UnitPlaceAt(soldier->id, nullptr), 0);
    EXPECT_NE(Warnings().find("no position given"), std::string::npos);
    EXPECT_EQ(t.UnitFaceWaypointRotation(MISSING_ID, NEAR_WAYPOINT), nullptr);
    ScriptVehicle* jeep = Vehicle(1, 1200);
    EXPECT_EQ(t.UnitFaceWaypointRotation(jeep->id, NEAR_WAYPOINT), AsScriptObject(jeep));
    FVEC3 angles;
    jeep->GetRotation(angles);
    EXPECT_FLOAT_EQ(angles.y, 90.0f);
}

// A scripted animation plays through the scripted action; stopping it hands
// the soldier back to his rules, and a one-shot animation is held at its end
// or handed back as the script asks. Only an animation the cache handed out
// is played.
TEST_F(StagingSlots, ScriptedAnimationsStartAndStop)
{
    CAnimManager manager;
    CAnimManager* saved = g_pAnimManager;
    g_pAnimManager = &manager;
    CAnim* wave = TrackedNew<CAnim>("StagingSlots", MEMCAT_DEFAULT).release();
    manager.m_pHead = wave;
    EXPECT_EQ(t.GruntPlayAnim(soldier->id, AsScriptAnim(wave)), 1);
    EXPECT_EQ(soldier->pendingAnimation, wave);
    EXPECT_EQ(soldier->action, 72);
    EXPECT_EQ(t.GruntPlayAnim(soldier->id, nullptr), 1);
    EXPECT_EQ(soldier->pendingAnimation, nullptr);

    const struct
    {
        int32_t hold;
        int32_t mode;
    } cases[] = {{1, 4}, {0, 6}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(t.GruntPlayAnimOnce(soldier->id, AsScriptAnim(wave), c.hold), 1);
        EXPECT_EQ(GruntActionTable[72].playMode, c.mode) << c.hold;
        EXPECT_EQ(soldier->action, 72);
    }
    EXPECT_EQ(t.GruntPlayAnimOnce(soldier->id, nullptr, 0), 1);
    EXPECT_EQ(soldier->action, 3);
    EXPECT_EQ(soldier->pendingAnimation, nullptr);
    EXPECT_EQ(t.GruntPlayAnim(door->id, AsScriptAnim(wave)), 0);
    EXPECT_NE(Warnings().find("is a door, not a soldier"), std::string::npos);

    // Anything else a script hands over is refused, by each slot.
    ScriptAnimation* stranger = AsScriptAnim(FakeAnim(3));
    EXPECT_EQ(t.GruntPlayAnim(soldier->id, stranger), 0);
    EXPECT_EQ(t.GruntPlayAnimOnce(soldier->id, stranger, 1), 0);
    t.ObjectPlayAnim(soldier->id, stranger, 1);
    EXPECT_EQ(soldier->pendingAnimation, nullptr);
    EXPECT_EQ(soldier->action, 3);
    const std::string warnings = Warnings();
    for (const char* slot : {"GruntPlayAnim:", "GruntPlayAnimOnce:", "ObjectPlayAnim:"})
        EXPECT_NE(warnings.find(std::string(slot) + " the animation"), std::string::npos) << slot;
    manager.Flush();
    g_pAnimManager = saved;
}

// An animation is freed once: a second release, or one of an animation the
// cache never held, answers 0 and frees nothing.
TEST_F(StagingSlots, ReleaseAnimFreesOnlyWhatTheCacheHolds)
{
    CAnimManager manager;
    CAnimManager* saved = g_pAnimManager;
    g_pAnimManager = &manager;
    CAnim* cached = TrackedNew<CAnim>("StagingSlots", MEMCAT_DEFAULT).release();
    manager.m_pHead = cached;
    EXPECT_EQ(t.ReleaseAnim(AsScriptAnim(cached)), 1);
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_EQ(t.ReleaseAnim(AsScriptAnim(cached)), 0);
    EXPECT_EQ(t.ReleaseAnim(AsScriptAnim(FakeAnim(1))), 0);
    EXPECT_EQ(t.ReleaseAnim(nullptr), 0);
    EXPECT_EQ(t.LoadAnim(nullptr), nullptr);
    g_pAnimManager = saved;
}

TEST_F(StagingSlots, RespawnedItemComesBackFullAtThePoint)
{
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    ASSERT_EQ(rifle->type, uint32_t(HLOTYPE_WEAPON));
    rifle->SetActive(0);
    const FVEC3 at(300.0f, 10.0f, -40.0f);
    EXPECT_EQ(t.UnitRespawnAt(rifle->id, Point(at), nullptr), 1);
    EXPECT_EQ(rifle->IsActive(), 1);
    EXPECT_EQ(rifle->GetPosition().x, at.x);
    EXPECT_EQ(rifle->GetPosition().z, at.z);
    EXPECT_EQ(t.UnitRespawnAt(soldier->id, Point(at), nullptr), 0);
    EXPECT_EQ(t.UnitRespawnAt(rifle->id, nullptr, nullptr), 0);

    const FVEC3 moved(-20.0f, 0.0f, 15.0f);
    t.UnitSetPositionAndArea(soldier->id, Point(moved), nullptr);
    EXPECT_EQ(soldier->GetPosition().x, moved.x);
    EXPECT_EQ(soldier->zone, nullptr);

    // An area that is no zone of the world (a zone's name key, as other
    // slots answer areas) is refused and nothing moves.
    auto* nameKey = reinterpret_cast<ScriptArea*>(uintptr_t(0x5A0E1234u));
    t.UnitSetPositionAndArea(soldier->id, Point(at), nameKey);
    EXPECT_EQ(soldier->GetPosition().x, moved.x);
    rifle->SetActive(0);
    EXPECT_EQ(t.UnitRespawnAt(rifle->id, Point(moved), nameKey), 0);
    EXPECT_EQ(rifle->IsActive(), 0);
    const std::string warnings = Warnings();
    for (const char* slot : {"UnitSetPositionAndArea:", "UnitRespawnAt:"})
        EXPECT_NE(warnings.find(std::string(slot) + " the area"), std::string::npos) << slot;
}

TEST_F(StagingSlots, InstanceFrameAnimationAndScale)
{
    EXPECT_EQ(t.UnitSetVertexAnimParam(soldier->id, 2.5f), 1);
    EXPECT_EQ(soldier->instance->m_AnimRate, 2.5f);
    t.UnitHoldAnimLastFrame(soldier->id);
    EXPECT_NE(soldier->instance->m_Flags & EIFLAG_PLAY_ONCE, 0u);
    EXPECT_EQ(t.UnitSetVertexAnimParam(MISSING_ID, 1.0f), 0);

    EXPECT_EQ(t.GruntSetModelScale(soldier->id, 1.2f, 0.9f), 1);
    EXPECT_EQ(soldier->scaleY, 1.2f);
    EXPECT_EQ(soldier->scaleXZ, 0.9f);
    EXPECT_EQ(soldier->instance->m_Scale.y, 1.2f);
    EXPECT_EQ(soldier->instance->m_Scale.x, 0.9f);
    EXPECT_EQ(t.GruntSetModelScale(door->id, 2.0f, 2.0f), 0);

    // A null instance is refused by name; hiding none does nothing.
    t.InstanceActivate(nullptr);
    t.InstanceDeActivate(nullptr);
    EXPECT_EQ(t.FindInstance(nullptr), nullptr);
    EXPECT_NE(Warnings().find("no instance given"), std::string::npos);
}

// ---- Soldiers' hands ----

// The ladder orders act only on a soldier on a ladder.
TEST_F(StagingSlots, LadderOrdersNeedASoldierOnALadder)
{
    const int32_t behaviour = soldier->behaviour;
    t.GruntClimbUpLadder(soldier->id);
    EXPECT_EQ(soldier->behaviour, behaviour);
    EXPECT_EQ(t.GruntJumpOffLadder(soldier->id), 0);
    EXPECT_EQ(t.GruntIsOnLadder(soldier->id), 0);
    const struct
    {
        void (*ScriptFunctionTable::*slot)(HLOID);
        int32_t behaviour;
    } cases[] = {{&ScriptFunctionTable::GruntClimbUpLadder, BEHAVIOUR_CLIMB_UP_LADDER},
                 {&ScriptFunctionTable::GruntClimbDownLadder, BEHAVIOUR_CLIMB_DOWN_LADDER}};
    for (const auto& c : cases)
    {
        soldier->action = 51;
        EXPECT_EQ(t.GruntIsOnLadder(soldier->id), 1);
        (t.*c.slot)(soldier->id);
        EXPECT_EQ(soldier->behaviour, c.behaviour);
    }
    EXPECT_EQ(t.GruntIsOnLadder(door->id), 0);
    EXPECT_EQ(t.GruntMountLadder(MISSING_ID, 1), 0);
}

// A fired weapon has its trigger pressed and the soldier's fire time
// stamped; the game-wide trigger switch holds every trigger back.
TEST_F(StagingSlots, PullTriggerPressesTheHeldWeaponUnlessTriggersAreOff)
{
    CHLOItem* rifle = Rifle(1300);
    ASSERT_NE(rifle, nullptr);
    auto* weapon = static_cast<CHLOWeapon*>(rifle);
    soldier->heldItem = rifle;
    const int32_t saved = g_ItemFireSwitch;
    const struct
    {
        int32_t switchOn;
        int32_t pressed;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases)
    {
        g_ItemFireSwitch = c.switchOn;
        weapon->ReleaseTrigger();
        soldier->lastShotTime = 0;
        t.GruntPullTrigger(soldier->id);
        EXPECT_EQ(weapon->triggerPressed, c.pressed) << c.switchOn;
        EXPECT_EQ(soldier->lastShotTime, clock.m_Time) << c.switchOn;
    }
    EXPECT_EQ(t.GruntReleaseWeaponTrigger(soldier->id), AsScriptObject(weapon));
    EXPECT_EQ(weapon->triggerPressed, 0);
    g_ItemFireSwitch = saved;
    soldier->heldItem = nullptr;
    EXPECT_EQ(t.GruntReleaseWeaponTrigger(soldier->id), nullptr);
    t.GruntPullTrigger(soldier->id);
    EXPECT_EQ(t.GruntReloadWeapon(soldier->id), 0);
}

// Aiming at a soldier drops every other threat; tracking keeps them. Both
// aim at the joint asked for.
TEST_F(StagingSlots, AimAndTrackAnotherSoldierByJoint)
{
    CHLOGrunt* first = Soldier(2, 1010);
    CHLOGrunt* second = Soldier(2, 1011);
    ASSERT_NE(second, nullptr);
    soldier->TrackThreat(first, 0);
    EXPECT_GT(t.GruntTrackGrunt(soldier->id, second->id, 17), 0);
    EXPECT_EQ(soldier->IsTrackedThreat(first), 1);
    EXPECT_EQ(soldier->IsTrackedThreat(second), 1);
    EXPECT_EQ(soldier->aimBone, 17);
    EXPECT_EQ(soldier->sightBone, 17);
    t.GruntAimAtGrunt(soldier->id, second->id, 5);
    EXPECT_EQ(soldier->IsTrackedThreat(first), 0);
    EXPECT_EQ(soldier->IsTrackedThreat(second), 1);
    EXPECT_EQ(soldier->aimBone, 5);
    EXPECT_EQ(soldier->unitFlags2 & (UNIT2_AIM_AT_FORCED | UNIT2_TRACK_FORCED),
              UNIT2_AIM_AT_FORCED | UNIT2_TRACK_FORCED);
    EXPECT_EQ(t.GruntTrackGrunt(soldier->id, MISSING_ID, 5), 0);
}

// A soldier tracks only what lies in the cone ahead of him.
TEST_F(StagingSlots, TrackIfInViewTakesOnlyWhatASoldierSees)
{
    const struct
    {
        FVEC3 where;
        int32_t tracked;
    } cases[] = {
        {FVEC3(0.0f, 0.0f, 500.0f), 1},
        {FVEC3(0.0f, 0.0f, -500.0f), 0},
    };
    HLOID id = 1020;
    for (const auto& c : cases)
    {
        CHLOGrunt* target = Soldier(2, id++);
        ASSERT_NE(target, nullptr);
        MoveTo(target, c.where);
        soldier->SetRotation(FVEC3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(t.UnitTrackObjectIfInView(soldier->id, target->id), c.tracked);
        EXPECT_EQ(soldier->IsTrackedThreat(target), c.tracked);
    }
}

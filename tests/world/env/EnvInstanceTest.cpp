/*
 * Drives one placed instance at a time, or a small tree of them, and checks that its matrix,
 * cached bounds, parent links, zone registration, flags and damage record stay in step with each
 * other. The usual path is to build an object definition, place instances of it on the stack, link
 * them with AttachChild and then change one of them and read the effect on the others. Tests that
 * need a process-wide pointer, such as the sound manager, global zone or decal manager, save it,
 * point it at a local and put it back at the end.
 */
#include "world/env/EnvInstance.h"

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/lights/DecalManager.h"
#include "sound/SoundManager.h"
#include "support/LogCapture.h"
#include "units/objects/HLO.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// An object definition with a box of -10..10 and its sphere.
struct TestObject
{
    // SetDefaults runs first so that the type and the boxes written after it are the values that
    // stand.
    TestObject(int32_t type = OTYPE_ENV)
    {
        object.SetDefaults(nullptr);
        object.m_Type = type;
        object.m_BoxA.Set(FVEC3(-10, -10, -10), FVEC3(10, 10, 10));
        object.m_BoxB = object.m_BoxA;
        // The sphere is centred 5 up, away from the origin, so a bounds test can see whether the
        // centre is scaled along with the radius.
        object.m_SphereB.Set(FVEC3(0, 5, 0), 20.0f);
    }
    CEnvObject object;
};

// Flags enter through SetDefaults because Init takes none, so the two calls belong together in
// this order. The null scale passed to Init means a scale of one.
void Place(CEnvInstance& instance, CEnvObject* object, const FVEC3& position, uint32_t flags = 0)
{
    instance.SetDefaults(nullptr, flags);
    instance.Init(0, object, nullptr, position, FVEC3(0, 0, 0), "thing");
}

// Compares each axis within 0.001. Results that pass through sines, cosines or an inverse need
// this; the tests use exact equality where positions are only copied or added.
bool Near(const FVEC3& a, const FVEC3& b)
{
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// Angles are kept in the range from 0 up to but not including 360.
TEST(EnvInstanceTest, RotationsAreWrappedAndYIsFlippedForAnimatedObjects)
{
    TestObject plain;
    TestObject animated;
    animated.object.m_Flags |= EOFLAG_ANIMATED;
    CEnvInstance instance;
    // Each axis is wrapped on its own: 370 becomes 10, -10 becomes 350, and 720, two full turns,
    // becomes 0.
    instance.Init(0, &plain.object, nullptr, FVEC3(0, 0, 0), FVEC3(370, -10, 720), "a");
    EXPECT_EQ(instance.m_Rotation, FVEC3(10, 350, 0));
    EXPECT_FALSE(instance.m_State & EISTATE_Y_FLIPPED);
    // Heading 90 turns the forward axis onto (sin 90, 0, cos 90).
    instance.SetRotation(FVEC3(0, 90, 0));
    FVEC3 axis;
    instance.m_Matrix.TransformNormal(FVEC3(0, 0, 1), axis);
    EXPECT_TRUE(Near(axis, FVEC3(1, 0, 0))) << axis.x << " " << axis.z;
    CEnvInstance flipped;
    // The flip is decided in Init from the flag on the object definition, not from a flag of the
    // instance. The same heading of 90 that sent the forward axis to +x above now sends it to -x.
    flipped.Init(0, &animated.object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 90, 0), "b");
    EXPECT_TRUE(flipped.m_State & EISTATE_Y_FLIPPED);
    flipped.m_Matrix.TransformNormal(FVEC3(0, 0, 1), axis);
    EXPECT_TRUE(Near(axis, FVEC3(-1, 0, 0))) << axis.x << " " << axis.z;
}

TEST(EnvInstanceTest, SettingTheSamePositionTwiceDoesNothingTheSecondTime)
{
    TestObject object;
    CEnvInstance instance;
    Place(instance, &object.object, FVEC3(1, 2, 3));
    // The flag is set by hand, without computing any bounds, and serves as a marker: a call that
    // really moves the instance clears it, while one that finds the position unchanged returns 0
    // and must leave it alone.
    instance.m_State |= EISTATE_BOUNDS_VALID;
    EXPECT_EQ(instance.SetPosition(FVEC3(1, 2, 3), 0), 0);
    EXPECT_TRUE(instance.m_State & EISTATE_BOUNDS_VALID);
    EXPECT_EQ(instance.SetPosition(FVEC3(4, 5, 6), 0), 1);
    EXPECT_FALSE(instance.m_State & EISTATE_BOUNDS_VALID);
    FVEC3 at;
    instance.GetPosition(at);
    EXPECT_EQ(at, FVEC3(4, 5, 6));
    FVEC3 local;
    // The stored inverse has to be renewed together with the matrix. If it were stale, the new
    // world position would not map back to the local origin.
    instance.m_Inverse.TransformPoint(at, local);
    EXPECT_TRUE(Near(local, FVEC3(0, 0, 0)));
}

// AddLight returns the slot a light sits in, or -1 when all six slots hold other lights.
TEST(EnvInstanceTest, LightsKeepSixDistinctIndices)
{
    CEnvInstance instance;
    for (uint8_t i = 0; i < 6; i++)
        EXPECT_EQ(instance.AddLight(uint8_t(10 + i)), i);
    EXPECT_EQ(instance.AddLight(99), -1);
    EXPECT_EQ(instance.m_LightCount, 6);
    // Light 13 already sits in slot 3, so the full list does not matter here: the existing slot is
    // returned and nothing is added.
    EXPECT_EQ(instance.AddLight(13), 3);
    // Removal closes the gap and keeps the order: 10, 11, 12, 13, 14, 15 becomes 10, 12, 13, 14,
    // 15, so 12 moves down to slot 1 and 15 to slot 4.
    instance.RemoveLight(11);
    EXPECT_EQ(instance.m_LightCount, 5);
    EXPECT_EQ(instance.m_Lights[1], 12);
    EXPECT_EQ(instance.m_Lights[4], 15);
    CEnvInstance copy;
    copy.CopyLights(instance);
    EXPECT_EQ(copy.m_LightCount, 5);
    EXPECT_EQ(copy.m_Lights[4], 15);
}

// New children go to the end of the sibling list, so the first one attached stays the head until
// it is detached.
TEST(EnvInstanceTest, ChildrenAttachInOrderDetachAndFollowTheirParent)
{
    TestObject object;
    CEnvInstance parent, first, second, grandchild;
    Place(parent, &object.object, FVEC3(0, 0, 0));
    Place(first, &object.object, FVEC3(10, 0, 0));
    Place(second, &object.object, FVEC3(0, 0, 5));
    Place(grandchild, &object.object, FVEC3(1, 1, 1));
    // Only this child is parent-relative; its position (0, 0, 5) is then read as an offset from
    // the parent and not as a place in the world.
    second.SetTransformMode(TRANSFORMMODE_PARENTRELATIVE, 0);
    parent.AttachChild(&first);
    parent.AttachChild(&second);
    first.AttachChild(&grandchild);
    EXPECT_EQ(parent.m_pFirstChild, &first);
    EXPECT_EQ(first.m_pNextSibling, &second);
    EXPECT_EQ(grandchild.GetRoot(), &parent);

    // World-pose children move by the offset, relative ones rebuild on the parent.
    parent.SetPosition(FVEC3(100, 0, 0), 1);
    FVEC3 at;
    first.GetPosition(at);
    EXPECT_EQ(at, FVEC3(110, 0, 0));
    // The offset passes down through the tree: the grandchild hangs two levels below the moved
    // instance, and 1 + 100 gives 101.
    grandchild.GetPosition(at);
    EXPECT_EQ(at, FVEC3(101, 1, 1));
    second.GetPosition(at);
    EXPECT_TRUE(Near(at, FVEC3(100, 0, 5)));

    // Moves the grandchild from its direct parent to the top of the tree, where it joins the end
    // of the list behind the second child.
    grandchild.ReattachToRoot();
    EXPECT_EQ(grandchild.m_pParent, &parent);
    EXPECT_EQ(second.m_pNextSibling, &grandchild);
    // Detaching the head of the list must hand the head on to the next sibling, or the parent
    // would keep pointing at an instance that is no longer its child.
    first.Detach();
    EXPECT_EQ(first.m_pParent, nullptr);
    EXPECT_EQ(parent.m_pFirstChild, &second);
    // Detaching an instance without a parent and attaching one to itself both leave the tree as it
    // is.
    first.Detach();
    parent.AttachChild(&parent);
    EXPECT_EQ(parent.m_pParent, nullptr);
}

// A plain parent offers no connector to follow, so UpdateMatrix leaves the child at (1, 2, 3) and
// does not add the parent's 50 along x.
TEST(EnvInstanceTest, ConnectorModeUnderAPlainParentKeepsItsOwnMatrix)
{
    TestObject object;
    CEnvInstance parent, child;
    Place(parent, &object.object, FVEC3(50, 0, 0));
    Place(child, &object.object, FVEC3(1, 2, 3));
    parent.AttachChild(&child);
    child.SetTransformMode(TRANSFORMMODE_CONNECTORRELATIVE, 0);
    child.UpdateMatrix();
    FVEC3 at;
    child.GetPosition(at);
    EXPECT_EQ(at, FVEC3(1, 2, 3));
}

// Either the state flag or a transform mode relative to the parent is enough to make an instance
// movable.
TEST(EnvInstanceTest, MovableFollowsOwnerStateAndTransformMode)
{
    CEnvInstance instance;
    EXPECT_FALSE(instance.IsMovable());
    EXPECT_TRUE(instance.IsStaticRoot());
    instance.m_State |= EISTATE_MOVABLE;
    EXPECT_TRUE(instance.IsMovable());
    instance.m_State = 0;
    instance.m_TransformMode = TRANSFORMMODE_PARENTRELATIVE;
    EXPECT_TRUE(instance.IsMovable());
    // The state is 0 and the mode is still parent-relative during both loops, so the answers
    // differ by kind alone. Being movable through the transform mode does not stop an instance
    // from counting as a static root.
    for (int32_t kind : {1, 4, 6, 10, 14, 18})
    {
        instance.m_Kind = kind;
        EXPECT_FALSE(instance.IsStaticRoot()) << kind;
    }
    for (int32_t kind : {0, 5, 11, 13, 19})
    {
        instance.m_Kind = kind;
        EXPECT_TRUE(instance.IsStaticRoot()) << kind;
    }
}

// The first argument is the new setting, the return value the old one, and the second argument
// says whether the children are switched too.
TEST(EnvInstanceTest, SwitchesReportTheirFormerStateAndReachChildren)
{
    CEnvInstance parent, child, other;
    parent.AttachChild(&child);
    EXPECT_EQ(parent.SetCollidable(0, 1), 1);
    EXPECT_TRUE(child.m_Flags & EIFLAG_NO_LINE_TESTS);
    // The parent is switched back on without its children, so the child keeps the flag that the
    // first call gave it.
    EXPECT_EQ(parent.SetCollidable(1, 0), 0);
    EXPECT_TRUE(child.m_Flags & EIFLAG_NO_LINE_TESTS);
    EXPECT_EQ(parent.SetVisible(0, 0), 1);
    EXPECT_FALSE(child.m_Flags & EIFLAG_NO_SPHERE_TESTS);
    parent.HideTree();
    EXPECT_TRUE(child.m_Flags & EIFLAG_HIDDEN);
    parent.ShowTree();
    EXPECT_FALSE(child.m_Flags & EIFLAG_HIDDEN);

    // The copy replaces one group of flags and leaves the rest of the target alone. Hidden and
    // no-decals arrive, the target's no-line-tests bit is cleared because the source lacks it, its
    // hierarchical bit survives, and the source's damageable and 0x40 bits are not taken over.
    other.m_Flags = EIFLAG_HIDDEN | EIFLAG_DAMAGEABLE | EIFLAG_NO_DECALS | 0x40;
    parent.m_Flags = EIFLAG_NO_LINE_TESTS | EIFLAG_HIERARCHICAL;
    parent.CopyStateFlags(other);
    EXPECT_EQ(parent.m_Flags, EIFLAG_HIDDEN | EIFLAG_NO_DECALS | EIFLAG_HIERARCHICAL);
}

TEST(EnvInstanceTest, BoundsUseTheLargestScaleAndTheOffset)
{
    TestObject object;
    CEnvInstance instance;
    instance.SetDefaults(nullptr, 0);
    // Three different scales show which one each result uses. The sphere takes the largest: radius
    // 20 * 3 = 60 and centre height 5 * 3 = 15, moved to x 100 by the position.
    const FVEC3 scale(1, 3, 2);
    instance.Init(0, &object.object, &scale, FVEC3(100, 0, 0), FVEC3(0, 0, 0), "b");
    instance.UpdateBounds();
    EXPECT_FLOAT_EQ(instance.m_Sphere.radius, 60.0f);
    EXPECT_TRUE(Near(instance.m_Sphere.centre, FVEC3(100, 15, 0)));
    EXPECT_TRUE(instance.m_State & EISTATE_BOUNDS_VALID);
    // The offset is scaled per axis, unlike the sphere's own centre: 1 along z times the z scale
    // of 2 moves the centre by 2.
    instance.SetBoundsOffset(FVEC3(0, 0, 1));
    instance.UpdateBounds();
    EXPECT_TRUE(Near(instance.m_Sphere.centre, FVEC3(100, 15, 2)));

    // The corners start inverted so that the first box met replaces both. The box is scaled per
    // axis, giving x 90 to 110, y -30 to 30 and z -20 to 20; its z range shows that the bounds
    // offset of 2 does not reach it.
    FVEC3 minimum(1e8f, 1e8f, 1e8f), maximum(-1e8f, -1e8f, -1e8f);
    instance.AccumulateBounds(minimum, maximum, 0);
    EXPECT_TRUE(Near(minimum, FVEC3(90, -30, -20)));
    EXPECT_TRUE(Near(maximum, FVEC3(110, 30, 20)));
}

// Armour is subtracted from each hit, and a hit no stronger than that leaves the health untouched.
// Damage returns 1 when the instance is destroyed by the call and 0 otherwise.
TEST(EnvInstanceTest, DamageBelowArmourDoesNothingAndReachingZeroDestroys)
{
    TestObject object;
    CEnvInstance instance;
    Place(instance, &object.object, FVEC3(0, 0, 0), EIFLAG_DAMAGEABLE);
    EXPECT_EQ(instance.Damage(100.0f, 0), 0) << "no damage record";
    // The damageable flag given to Place is not enough: until this call creates the record, which
    // starts with 10 health, Damage returns 0.
    ASSERT_EQ(instance.MakeDamagable(), 1);
    instance.m_pDamage->armour = 2.0f;
    EXPECT_EQ(instance.Damage(1.5f, 0), 0);
    EXPECT_FLOAT_EQ(instance.m_pDamage->health, 10.0f);
    // 8 less the armour of 2 takes 6 from the 10 health and leaves 4. The next hit of 6 takes
    // exactly those 4, and reaching 0 already counts as destroyed.
    EXPECT_EQ(instance.Damage(8.0f, 0), 0);
    EXPECT_FLOAT_EQ(instance.m_pDamage->health, 4.0f);
    EXPECT_EQ(instance.Damage(6.0f, 0), 1);
    EXPECT_FLOAT_EQ(instance.m_pDamage->health, 0.0f);
    EXPECT_TRUE(instance.m_Flags & EIFLAG_HIDDEN);
    EXPECT_EQ(instance.m_DamageCallback, nullptr);
    EXPECT_EQ(instance.Damage(6.0f, 0), 1) << "health 0 is not below 0";
    // Health below zero marks an instance that takes no more damage, whereas health of exactly 0
    // still lets a hit through.
    instance.m_pDamage->health = -1.0f;
    EXPECT_EQ(instance.Damage(6.0f, 0), 0);
}

TEST(EnvInstanceTest, DestructionHidesAndDetachesPlainChildrenAndDestroysDamageableOnes)
{
    TestObject object;
    // Declared before the instances so that it is destroyed after them, since one of their damage
    // records will point at it.
    TestObject wreck;
    CEnvInstance top, building, plain, damageable, swapped;
    // All five carry the damageable flag, so what separates the plain child from the damageable
    // one below is the record that MakeDamagable gives.
    for (CEnvInstance* instance : {&top, &building, &plain, &damageable, &swapped})
        Place(*instance, &object.object, FVEC3(0, 0, 0), EIFLAG_DAMAGEABLE);
    top.AttachChild(&building);
    building.AttachChild(&plain);
    building.AttachChild(&damageable);
    top.AttachChild(&swapped);
    building.MakeDamagable();
    damageable.MakeDamagable();
    swapped.MakeDamagable();
    swapped.m_pDamage->destroyedObject = &wreck.object;

    // Destroying the building works through its children as well. The plain child is only hidden
    // and detached, while the one with a record is destroyed in turn and ends below zero health,
    // where further hits are ignored.
    EXPECT_EQ(building.Damage(10.0f, 0), 1);
    EXPECT_TRUE(building.m_Flags & EIFLAG_HIDDEN);
    EXPECT_EQ(building.m_pParent, nullptr);
    EXPECT_TRUE(plain.m_Flags & EIFLAG_HIDDEN);
    EXPECT_EQ(plain.m_pParent, nullptr);
    EXPECT_LT(damageable.m_pDamage->health, 0.0f);
    EXPECT_EQ(damageable.m_pParent, nullptr);
    // The children unlink themselves from the very list that is being worked through, so the end
    // of it has to be empty and not just skipped.
    EXPECT_EQ(building.m_pFirstChild, nullptr);

    // A destroyed object that is not transform-animated is swapped in, not hidden.
    EXPECT_EQ(EnvInstanceDamageHandler(&swapped, 20.0f, nullptr), 1);
    EXPECT_EQ(swapped.m_pObject, &wreck.object);
    EXPECT_FALSE(swapped.m_Flags & EIFLAG_HIDDEN);
    // A swapped instance keeps its place in the tree; it goes on existing with another object, so
    // it is neither hidden nor detached.
    EXPECT_EQ(swapped.m_pParent, &top);
}

// Destruction switches the record's sound environments off and on; -1 names none.
TEST(EnvInstanceTest, DestructionSwitchesItsSoundEnvironments)
{
    CSoundManager sound;
    // The count makes indices 0 to 2 valid. Environment 2 is named by no record and acts as the
    // control that must stay on.
    sound.environmentCount = 3;
    sound.environments[0].active = 1;
    sound.environments[1].active = 0;
    sound.environments[1].baseVolume = 0.5f;
    sound.environments[2].active = 1;
    CSoundManager* const saved = g_pSoundManager;
    g_pSoundManager = &sound;
    TestObject object;
    CEnvInstance shed, hut;
    Place(shed, &object.object, FVEC3(0, 0, 0), EIFLAG_DAMAGEABLE);
    Place(hut, &object.object, FVEC3(0, 0, 0), EIFLAG_DAMAGEABLE);
    ASSERT_EQ(shed.MakeDamagable(), 1);
    ASSERT_EQ(hut.MakeDamagable(), 1);
    // Index 0 is a real environment, which is why the absence of one is written as -1 and not as
    // 0.
    shed.m_pDamage->soundEnvironmentOff = 0;
    shed.m_pDamage->soundEnvironmentOn = 1;
    EXPECT_EQ(shed.Damage(20.0f, 1), 1);
    EXPECT_EQ(sound.environments[0].active, 0u);
    EXPECT_EQ(sound.environments[1].active, 1u);
    // Switching an environment on also sets its volume to its base volume of 0.5.
    EXPECT_FLOAT_EQ(sound.environments[1].volume, 0.5f);
    EXPECT_EQ(hut.Damage(20.0f, 1), 1);
    EXPECT_EQ(sound.environments[2].active, 1u) << "the defaults name no environment";
    g_pSoundManager = saved;
}

// Walks the zone's movables by address until the null link. The link is a single field of the
// instance itself, so an instance can be in one such list at a time and has to leave the old list
// before it joins another.
bool Listed(const CZone* zone, const CEnvInstance* instance)
{
    for (const CEnvInstance* at = zone->GetMovables(); at; at = at->m_pNextMovable)
        if (at == instance)
            return true;
    return false;
}

// Movables register under their root: in the root zone's list, or with the
// global zone under a parent of the global zone; a change of transform mode
// that makes one static takes it out of whichever list holds it.
TEST(EnvInstanceTest, TransformModeChangesMoveTheRegistrationOfItsList)
{
    TestObject object;
    CEnvInstance global, root, carrier, crate, box;
    for (CEnvInstance* instance : {&global, &root, &carrier, &crate, &box})
        Place(*instance, &object.object, FVEC3(0, 0, 0));
    CZone* const savedZone = g_pGlobalZone;
    // The global zone is replaced by one that belongs to a local instance, so the saved pointer
    // has to go back before that instance is destroyed.
    g_pGlobalZone = global.CreateZone();
    ASSERT_NE(root.CreateZone(), nullptr);
    root.AttachChild(&carrier);
    root.AttachChild(&crate);
    EXPECT_FALSE(Listed(root.m_pZone, &crate)) << "static children are not listed";
    // Changing the mode turns an already attached instance from static into movable, so the
    // registration has to happen here and not just when a child is attached.
    crate.SetTransformMode(TRANSFORMMODE_PARENTRELATIVE, 0);
    EXPECT_TRUE(Listed(root.m_pZone, &crate));
    EXPECT_TRUE(crate.m_State & EISTATE_IN_ZONE);
    crate.SetTransformMode(TRANSFORMMODE_WORLD, 0);
    EXPECT_FALSE(Listed(root.m_pZone, &crate));
    EXPECT_FALSE(crate.m_State & EISTATE_IN_ZONE);

    // Under a parent of the global zone a movable goes to the global zone, and
    // leaves it again when it becomes static.
    carrier.m_State |= EISTATE_GLOBAL_ZONE;
    carrier.AttachChild(&box);
    box.SetTransformMode(TRANSFORMMODE_PARENTRELATIVE, 0);
    EXPECT_TRUE(Listed(g_pGlobalZone, &box));
    EXPECT_TRUE(box.m_State & EISTATE_GLOBAL_ZONE);
    EXPECT_FALSE(Listed(root.m_pZone, &box));
    box.SetTransformMode(TRANSFORMMODE_WORLD, 0);
    EXPECT_FALSE(Listed(g_pGlobalZone, &box));
    EXPECT_FALSE(box.m_State & EISTATE_GLOBAL_ZONE);
    // The flag was put on the carrier by hand while it stood in no list, so it is taken back by
    // hand before the detaching starts.
    carrier.m_State &= ~EISTATE_GLOBAL_ZONE;
    // Leaves the tree from the bottom up: the box hangs under the carrier, which hangs under the
    // root that owns the zone.
    for (CEnvInstance* instance : {&box, &crate, &carrier})
        instance->Detach();
    g_pGlobalZone = savedZone;
}

// Hanging an ancestor below its own descendant is refused: the hierarchy
// stays a tree and every walk to the root ends.
TEST(EnvInstanceTest, AnAncestorIsNotAttachedBelowItsDescendant)
{
    TestObject object;
    CEnvInstance top, middle, bottom;
    for (CEnvInstance* instance : {&top, &middle, &bottom})
        Place(*instance, &object.object, FVEC3(0, 0, 0));
    top.AttachChild(&middle);
    middle.AttachChild(&bottom);
    // The capture begins after the valid attachments, so its two entries belong to the two
    // refusals: one for a grandparent and one for a direct parent.
    LogCapture log;
    bottom.AttachChild(&top);
    middle.AttachChild(&top);
    EXPECT_EQ(log.Lines().size(), 2u) << log.Text();
    EXPECT_EQ(top.m_pParent, nullptr);
    EXPECT_EQ(bottom.m_pFirstChild, nullptr);
    EXPECT_EQ(bottom.GetRoot(), &top);
    // A sibling or a node of another branch may still move.
    top.AttachChild(&bottom);
    // No Detach is needed before a move: AttachChild takes the instance from its former parent,
    // and it joins the new list after the middle one.
    EXPECT_EQ(bottom.m_pParent, &top);
    EXPECT_EQ(middle.m_pNextSibling, &bottom);
}

// The search goes up past instances that carry the world-pose flag and stops at the first without
// it. When the whole chain carries it, the answer is null.
TEST(EnvInstanceTest, ActiveAncestorAndNameText)
{
    CEnvInstance top, middle, leaf;
    top.AttachChild(&middle);
    middle.AttachChild(&leaf);
    leaf.m_Flags = EIFLAG_WORLD_POSE;
    middle.m_Flags = EIFLAG_WORLD_POSE;
    EXPECT_EQ(leaf.FindActiveAncestor(), &top);
    top.m_Flags = EIFLAG_WORLD_POSE;
    EXPECT_EQ(leaf.FindActiveAncestor(), nullptr);
    // Only a hash is set here, with no text behind it, so the name is the hash written in
    // hexadecimal.
    leaf.m_NameHash = 0xABC;
    EXPECT_STREQ(leaf.GetName(), "#0xABC");
}

TEST(EnvInstanceTest, VertexAnimationWrapsOrStopsOnItsLastFrame)
{
    CGameClock clock;
    clock.SetRunning(1);
    // Two updates are needed for a frame delta between them. The rate is then set to 1.5 divided
    // by that delta, so one advance is worth 1.5 frames whatever unit the clock uses.
    clock.Update(1000);
    clock.Update(1500);
    ASSERT_GT(clock.GetFrameDelta(), 0.0f);
    const float step = clock.GetFrameDelta();
    CEnvInstance looping;
    EXPECT_EQ(looping.GetLastAnimFrame(), 1);
    looping.m_AnimRate = 1.5f / step;
    looping.AdvanceAnimFrame(&clock);
    // The default last frame is 1, and a looping animation wraps by that number: 1.5 becomes 0.5.
    // Playing once instead holds the time at 1 and sets the rate to 0, so later advances add
    // nothing.
    EXPECT_NEAR(looping.m_AnimFrameTime, 0.5f, 1e-4f);
    looping.SetVertexAnimRunning(0);
    looping.AdvanceAnimFrame(&clock);
    EXPECT_NEAR(looping.m_AnimFrameTime, 0.5f, 1e-4f);

    CEnvInstance once;
    once.m_Flags |= EIFLAG_PLAY_ONCE;
    once.m_AnimRate = 1.5f / step;
    once.AdvanceAnimFrame(&clock);
    EXPECT_EQ(once.m_AnimFrameTime, 1.0f);
    EXPECT_EQ(once.m_AnimRate, 0.0f);
}
// A decal piece keeps its instance as a handle: the instance going, by
// whatever path, takes the handle out of every piece.
int32_t OneSquare(const void* mesh, int32_t buffer, DECALMESH* out)
{
    // Offers a single buffer, number 0; returning 0 for later numbers tells the caller that the
    // mesh has no more. The copy below is shallow, so the vertex and index arrays must outlive the
    // clipping.
    if (buffer > 0)
        return 0;
    *out = *static_cast<const DECALMESH*>(mesh);
    return 1;
}

TEST(EnvInstanceTest, DestroyingAnInstanceTakesItOutOfItsDecals)
{
    // A square of 20 by 20 lying at z 20 and facing -z, towards the decal, which starts at z 15
    // and points along +z.
    MESHVERTEX square[4] = {{FVEC3(-10, 10, 20), FVEC3(0, 0, -1), 0xFFFFFFFF, 0, 0},
                            {FVEC3(10, 10, 20), FVEC3(0, 0, -1), 0xFFFFFFFF, 0, 0},
                            {FVEC3(-10, -10, 20), FVEC3(0, 0, -1), 0xFFFFFFFF, 0, 0},
                            {FVEC3(10, -10, 20), FVEC3(0, 0, -1), 0xFFFFFFFF, 0, 0}};
    uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const DECALMESH mesh = {6, 4, square, indices};
    CLinearBuffer heap(300000, "decal test heap");
    CDecalManager decals(1);
    ASSERT_EQ(decals.GetHeapRequirements(&heap), 1);
    CDecalManager* previous = g_pDecalManager;
    g_pDecalManager = &decals;
    CDecalManager::s_pTriangleSource = OneSquare;

    // Held by a unique_ptr so that the instance can be destroyed in the middle of the test while
    // the decals that refer to it live on.
    auto owned = std::make_unique<CEnvInstance>();
    CEnvInstance* instance = owned.get();
    CDecalVolume volume;
    volume.FromDecal(FVEC3(0, 0, 15), FVEC3(0, 0, 1), 5.0f, 10.0f, 0.0f);
    decals.ResetHeaps(nullptr);
    // The matrix is given twice, once for the clipping and once as an address inside the instance.
    // The piece keeps that address, so it would dangle after the instance is gone unless it is
    // cleared along with the handle.
    decals.ClipToObject(&volume, instance, &mesh, nullptr, nullptr, instance->m_Matrix, &instance->m_Matrix,
                        1, 0, 0xFFFFFFFF);
    CDecalGroup* group = decals.CommitDecal();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->first->instance, instance);
    EXPECT_EQ(group->first->liveMatrix, &instance->m_Matrix);
    owned.reset();
    EXPECT_EQ(group->first->instance, nullptr);
    EXPECT_EQ(group->first->liveMatrix, nullptr);

    CDecalManager::s_pTriangleSource = nullptr;
    g_pDecalManager = previous;
}
} // namespace

namespace
{
// A two-node transform-animated object: node 0 moved 1 along x, node 1 (a
// child level) 5 up from it.
struct TwoNodeObject
{
    // Links the two levels in both directions and gives the root the transform block for both
    // nodes; each level finds its matrix there by its node index. The block points at the array
    // inside this struct, so the struct must not be copied or moved.
    TwoNodeObject()
    {
        root.SetDefaults(nullptr);
        child.SetDefaults(nullptr);
        root.m_Type = OTYPE_TRANSFORMANIM;
        root.m_pNextLevel = &child;
        child.m_pParentLevel = &root;
        root.m_NodeIndex = 0;
        child.m_NodeIndex = 1;
        matrices[0].Identity();
        matrices[0].SetTranslation(FVEC3(1, 0, 0));
        matrices[1].Identity();
        matrices[1].SetTranslation(FVEC3(0, 5, 0));
        data = EvoTransformData{2, nullptr, matrices};
        root.m_pTransform = &data;
    }
    CEnvObject root;
    CEnvObject child;
    _MATRIX matrices[2];
    EvoTransformData data;
};

// The flags are assigned in the body because they belong to the base class, which is fully
// constructed by then.
struct FlaggedOwner : CHLO
{
    explicit FlaggedOwner(uint32_t objectFlags) : CHLO(HLOPlacement(), nullptr) { flags = objectFlags; }
};
} // namespace

TEST(EnvInstanceTest, PointsAndVectorsGoThroughTheMatrixOrTheLevelsNodeMatrix)
{
    TestObject plain;
    CEnvInstance instance;
    const FVEC3 scale(2, 2, 2);
    instance.Init(0, &plain.object, &scale, FVEC3(10, 0, 0), FVEC3(0, 90, 0), "a");
    const FVEC3 p(1, 2, 3);
    FVEC3 world, back, vector;
    instance.TransformPoint(nullptr, p, world);
    instance.InverseTransformPoint(nullptr, world, back);
    EXPECT_TRUE(Near(back, p));
    instance.TransformVector(nullptr, FVEC3(0, 0, 1), vector);
    EXPECT_TRUE(Near(vector, FVEC3(2, 0, 0))) << "turned and scaled, not moved";
    // Going back removes the scale as well as the turn: (2, 0, 0) returns as the unit vector (0,
    // 0, 1).
    instance.InverseTransformVector(nullptr, vector, back);
    EXPECT_TRUE(Near(back, FVEC3(0, 0, 1)));

    // A level of a transform-animated object goes through its node matrix,
    // its parent's and the instance's.
    TwoNodeObject nodes;
    CEnvInstance animated;
    animated.Init(0, &nodes.root, nullptr, FVEC3(10, 0, 0), FVEC3(0, 0, 0), "b");
    // The translations add up along the chain: 5 up from the child node, 1 along x from the root
    // node and 10 along x from the instance give (11, 5, 0).
    animated.TransformPoint(&nodes.child, FVEC3(0, 0, 0), world);
    EXPECT_TRUE(Near(world, FVEC3(11, 5, 0))) << world.x << " " << world.y;
    animated.InverseTransformPoint(&nodes.child, FVEC3(11, 5, 0), back);
    EXPECT_TRUE(Near(back, FVEC3(0, 0, 0)));
    FVEC3 many[2];
    const FVEC3 in[2] = {FVEC3(0, 0, 0), FVEC3(0, 1, 0)};
    animated.TransformPoints(&nodes.child, 2, in, many);
    EXPECT_TRUE(Near(many[1], FVEC3(11, 6, 0)));
    // A node index outside the transform block falls back to the instance.
    nodes.child.m_NodeIndex = 7;
    // With index 7 in a block of two, the root's node matrix is dropped too: the result is x 10,
    // not 11.
    animated.TransformPoint(&nodes.child, FVEC3(0, 0, 0), world);
    EXPECT_TRUE(Near(world, FVEC3(10, 0, 0)));
    // A parent link that loops ends after the chain's length.
    nodes.child.m_NodeIndex = 1;
    nodes.root.m_pParentLevel = &nodes.child;
    // The result is not compared; the point is that the call returns although the two levels name
    // each other as parent.
    animated.TransformPoint(&nodes.child, FVEC3(0, 0, 0), world);
    nodes.root.m_pParentLevel = nullptr;
}

TEST(EnvInstanceTest, ForwardIsTheZAxisAsPitchAndYawTurnedForFlaggedOwners)
{
    TestObject plain;
    CEnvInstance instance;
    instance.Init(0, &plain.object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 90, 0), "a");
    FVEC3 angles;
    instance.GetForward(angles);
    EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
    EXPECT_NEAR(angles.x, 0.0f, 1e-3f);
    const HLOFlagsCall saved = g_pfnHLOFlags;
    // The owner's flags are read through a function pointer, so a lambda without captures is put
    // in its place for the test.
    g_pfnHLOFlags = [](const CHLO* owner) { return owner->GetFlags(); };
    FlaggedOwner facingBack(0x2);
    FlaggedOwner plainOwner(0x1);
    instance.m_pOwner = &plainOwner;
    instance.GetForward(angles);
    EXPECT_NEAR(angles.y, 90.0f, 1e-3f);
    instance.m_pOwner = &facingBack;
    instance.SetRotation(FVEC3(20, 90, 0));
    FVEC3 unturned;
    // The owner is removed for one call to get the angles as they are before turning. The turned
    // ones must add 180 to the yaw, 90 to 270, and negate the pitch, so that the two pitches sum
    // to a whole turn.
    instance.m_pOwner = nullptr;
    instance.GetForward(unturned);
    instance.m_pOwner = &facingBack;
    instance.GetForward(angles);
    EXPECT_NEAR(angles.y, 270.0f, 1e-3f);
    EXPECT_NEAR(std::fmod(angles.x + unturned.x, 360.0f), 0.0f, 1e-3f);
    EXPECT_GE(angles.x, 0.0f);
    EXPECT_LT(angles.x, 360.0f);
    // The owners were declared after the instance and are destroyed before it, so the pointer is
    // cleared first.
    instance.m_pOwner = nullptr;
    g_pfnHLOFlags = saved;
}

// Movable and hierarchical instances are left out of both queries even where their boxes meet the
// query box.
TEST(EnvInstanceTest, BoxQueriesGatherTheStaticInstancesOfTheSubtree)
{
    TestObject object;
    CEnvInstance root, still, moving, hierarchical, far;
    Place(root, &object.object, FVEC3(0, 0, 0));
    Place(still, &object.object, FVEC3(100, 0, 0));
    Place(moving, &object.object, FVEC3(100, 0, 0));
    Place(hierarchical, &object.object, FVEC3(100, 0, 0), EIFLAG_HIERARCHICAL);
    Place(far, &object.object, FVEC3(1000, 0, 0));
    moving.m_State |= EISTATE_MOVABLE;
    root.AttachChild(&still);
    root.AttachChild(&moving);
    root.AttachChild(&hierarchical);
    // Hung one level deeper than the others, so finding it shows that the query descends below the
    // root's direct children.
    still.AttachChild(&far);
    AABBOX near;
    near.Set(FVEC3(85, -5, -5), FVEC3(95, 5, 5)); // meets the box of the one at 100
    CEnvInstance* list[4] = {};
    EXPECT_EQ(root.CountInBox(near), 1);
    EXPECT_EQ(root.CollectInBox(near, list, 4), 1);
    EXPECT_EQ(list[0], &still);
    AABBOX all;
    all.Set(FVEC3(-2000, -50, -50), FVEC3(2000, 50, 50));
    // The wide box meets the root, the still one and the far one; the moving and hierarchical ones
    // do not count.
    EXPECT_EQ(root.CountInBox(all), 3);
    // The limit of 2 is smaller than the three matches. The return value is the number stored, and
    // a parent is stored before its children.
    EXPECT_EQ(root.CollectInBox(all, list, 2), 2) << "a full list stops storing";
    EXPECT_EQ(list[0], &root);
    EXPECT_EQ(list[1], &still);
}

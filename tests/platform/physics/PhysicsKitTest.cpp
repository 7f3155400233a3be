#include "platform/physics/PhysicsKit.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct Kit
{
    MdtWorld* world = MdtWorldCreate(10, 100, 1.0f, 1.0f);
    McdFramework* framework = McdFrameworkCreate(10, 1.0f);
    McdSpace* space = McdAxisSortCreate(framework, 7, 10, 10);
    MstBridge* bridge = MstBridgeCreate(framework, MST_MATERIAL_COUNT);
    ~Kit()
    {
        McdSpaceDestroy(space);
        MstBridgeDestroy(bridge);
        McdFrameworkDestroy(framework);
        MdtWorldDestroy(world);
    }
    void Step(MeReal dt)
    {
        McdSpaceUpdate(space);
        MstBridgeUpdateContacts(bridge, space, world);
        MdtWorldStep(world, dt);
    }
};

// The kit's rule: an impulse J acts as the force J / dt over the next step,
// so the step adds exactly J to the momentum whatever the step's length.
TEST(PhysicsKitTest, ImpulseGivesItsMomentumOverOneStep)
{
    struct Case
    {
        MeReal mass, jx, jy, dt;
    } cases[] = {{2.0f, 3.0f, 0.0f, 0.02f}, {10.0f, -4.0f, 8.0f, 0.05f}, {0.5f, 0.25f, 1.0f, 0.001f}};
    for (const Case& c : cases)
    {
        Kit kit;
        MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
        MdtBody* body = MdtBodyCreate(kit.world);
        MdtBodySetMass(body, c.mass);
        MdtBodyEnable(body);
        MdtBodyAddImpulse(body, c.jx, c.jy, 0.0f);
        kit.Step(c.dt);
        MeReal v[3];
        MdtBodyGetLinearVelocity(body, v);
        EXPECT_NEAR(c.mass * v[0], c.jx, 1e-4f);
        EXPECT_NEAR(c.mass * v[1], c.jy, 1e-4f);
        // The sums are cleared: the next step adds nothing.
        kit.Step(c.dt);
        MdtBodyGetLinearVelocity(body, v);
        EXPECT_NEAR(c.mass * v[0], c.jx, 1e-4f);
    }
}

TEST(PhysicsKitTest, ImpulseAtAPointTurnsTheBodyAndDampingSlowsIt)
{
    Kit kit;
    MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
    MdtBody* body = MdtBodyCreate(kit.world);
    MdtBodySetMass(body, 1.0f);
    MeReal inertia[3][3];
    MdtMakeInertiaTensorBox(1.0f, 1.0f, 1.0f, 1.0f, inertia);
    MdtBodySetInertiaTensor(body, inertia);
    MdtBodyEnable(body);
    // J = (0, 1, 0) at (1, 0, 0): angular momentum (0, 0, 1), I = 1/6.
    MdtBodyAddImpulseAtPosition(body, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    kit.Step(0.01f);
    MeReal w[3];
    MdtBodyGetAngularVelocity(body, w);
    EXPECT_NEAR(w[2], 6.0f, 1e-3f);

    MdtBodySetLinearVelocityDamping(body, 2.0f);
    MeReal v0[3], v1[3];
    MdtBodyGetLinearVelocity(body, v0);
    kit.Step(0.01f);
    MdtBodyGetLinearVelocity(body, v1);
    EXPECT_NEAR(v1[1], v0[1] * (1.0f - 2.0f * 0.01f), 1e-4f);
}

TEST(PhysicsKitTest, BoxRestsOnAPlaneAtItsHalfSize)
{
    Kit kit;
    MdtWorldSetGravity(kit.world, 0.0f, -9.81f, 0.0f);
    MdtContactParams* params = MstBridgeGetContactParams(kit.bridge, 0, 0);
    MdtContactParamsSetType(params, MDT_CONTACT_TYPE_FRICTION_2D);
    MdtContactParamsSetFriction(params, 1.0f);
    McdGeometry* planeShape = McdPlaneCreate(kit.framework);
    McdModel* plane = McdModelCreate(kit.framework, planeShape);
    McdSpaceInsertModel(kit.space, plane);
    MdtBody* body = MdtBodyCreate(kit.world);
    MdtBodySetMass(body, 5.0f);
    MdtBodySetPosition(body, 0.0f, 1.0f, 0.0f);
    MdtBodyEnable(body);
    McdGeometry* boxShape = McdBoxCreate(kit.framework, 0.4f, 0.6f, 0.4f);
    McdModel* box = McdModelCreate(kit.framework, boxShape);
    McdModelSetBody(box, body);
    McdSpaceInsertModel(kit.space, box);
    for (int i = 0; i < 200; ++i)
        kit.Step(0.02f);
    MeReal p[3];
    MdtBodyGetPosition(body, p);
    EXPECT_NEAR(p[1], 0.3f, 0.01f); // within 1 cm
    McdModelDestroy(box);
    McdModelDestroy(plane);
    McdGeometryDestroy(boxShape);
    McdGeometryDestroy(planeShape);
}

TEST(PhysicsKitTest, MaterialIdsAndPairsAreUnordered)
{
    Kit kit;
    for (int32_t id = 1; id < MST_MATERIAL_COUNT; ++id)
        EXPECT_EQ(MstBridgeGetNewMaterial(kit.bridge), id);
    LogCapture log;
    EXPECT_EQ(MstBridgeGetNewMaterial(kit.bridge), -1);
    EXPECT_TRUE(log.Contains("all 18 material ids are taken"));
    EXPECT_EQ(MstBridgeGetContactParams(kit.bridge, 3, 7), MstBridgeGetContactParams(kit.bridge, 7, 3));
    EXPECT_EQ(MstBridgeGetContactParams(kit.bridge, 18, 0), nullptr);
    EXPECT_EQ(MstBridgeGetContactParams(kit.bridge, 2, 2)->type, MDT_CONTACT_TYPE_FRICTIONLESS);
}

TEST(PhysicsKitTest, ThreeAngleRotationOfAQuarterTurn)
{
    MeReal m[4][4];
    MeMatrixFromEulerAngles(0.0f, float(M_PI) * 0.5f, 0.0f, m);
    const MeReal expected[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], expected[i][j], 1e-6f);
    MeReal q[4], back[4][4];
    MeQuaternionFromMatrix(m, q);
    MeMatrixFromQuaternion(q, back);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(back[i][j], m[i][j], 1e-5f);
}
} // namespace

namespace
{
// A body of the mass (1 kg unless given) with the inertia of a solid 1 m
// cube at the point.
MdtBody* MakeCube(MdtWorld* world, MeReal x, MeReal y, MeReal z, MeReal mass = 1.0f)
{
    MdtBody* body = MdtBodyCreate(world);
    MdtBodySetMass(body, mass);
    MeReal inertia[3][3];
    MdtMakeInertiaTensorBox(mass, 1.0f, 1.0f, 1.0f, inertia);
    MdtBodySetInertiaTensor(body, inertia);
    MdtBodySetPosition(body, x, y, z);
    MdtBodyEnable(body);
    return body;
}

// The turn of the body's z axis about the world's y axis, from the world's z.
MeReal TurnAboutY(const MdtBody* body)
{
    MeReal m[4][4];
    MdtBodyGetTransform(body, m);
    return std::atan2(m[2][0], m[2][2]);
}
} // namespace

// A bar hinged to the world about z at its end falls under gravity until its
// stop holds it.
TEST(PhysicsKitJointTest, HingeAngleStopsAtItsStops)
{
    Kit kit;
    MdtWorldSetGravity(kit.world, 0.0f, -9.81f, 0.0f);
    MdtBody* bar = MakeCube(kit.world, 1.0f, 0.0f, 0.0f);
    MdtConstraint* hinge = MdtHingeCreate(kit.world);
    MdtConstraintSetBodies(hinge, bar, nullptr);
    MdtConstraintSetPosition(hinge, 0.0f, 0.0f, 0.0f);
    MdtConstraintSetAxis(hinge, 0.0f, 0.0f, 1.0f);
    MdtConstraintSetLimits(hinge, -0.5f, 0.5f);
    for (int i = 0; i < 150; ++i)
        kit.Step(0.02f);
    const MeReal angle = MdtConstraintGetAngle(hinge);
    EXPECT_NEAR(std::fabs(angle), 0.5f, 0.05f);
    MeReal p[3];
    MdtBodyGetPosition(bar, p);
    // The bar hangs at the stop's angle below the anchor, 1 m from it.
    EXPECT_NEAR(p[1], -std::sin(0.5f), 0.05f);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0f, 0.01f);
    MdtConstraintDestroy(hinge);
}

// A wheel on a wheel joint turns only about its spin axis whatever the torque,
// and stays at its anchor.
TEST(PhysicsKitJointTest, WheelSpinsAboutItsAxle)
{
    Kit kit;
    MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
    MdtBody* chassis = MakeCube(kit.world, 0.0f, 0.0f, 0.0f, 1000.0f);
    MdtBody* wheel = MakeCube(kit.world, 1.0f, 0.0f, 0.0f);
    MdtConstraint* joint = MdtWheelCreate(kit.world);
    MdtConstraintSetBodies(joint, chassis, wheel);
    MdtConstraintSetPosition(joint, 1.0f, 0.0f, 0.0f);
    MdtConstraintSetAxis(joint, 0.0f, 1.0f, 0.0f);
    MdtConstraintSetSecondaryAxis(joint, 1.0f, 0.0f, 0.0f);
    MdtConstraintSetLimits(joint, 0.0f, 0.0f);
    for (int i = 0; i < 50; ++i)
    {
        MdtBodyAddTorque(wheel, 2.0f, 1.0f, 1.0f);
        kit.Step(0.02f);
    }
    MeReal w[3], chassisW[3], p[3];
    MdtBodyGetAngularVelocity(wheel, w);
    MdtBodyGetAngularVelocity(chassis, chassisW);
    EXPECT_GT(w[0], 5.0f);
    // Off the axle the wheel turns only as the chassis does (within 1% of its spin).
    EXPECT_LT(std::fabs(w[1] - chassisW[1]), 0.01f * w[0]);
    EXPECT_LT(std::fabs(w[2] - chassisW[2]), 0.01f * w[0]);
    EXPECT_NEAR(MdtConstraintGetAngle(joint), 0.0f, 0.02f);
    MdtBodyGetPosition(wheel, p);
    EXPECT_NEAR(p[0], 1.0f, 0.02f);
    MdtConstraintDestroy(joint);
}

// A limb joined to the world with a twist range of +-0.3 rad about y: a torque
// about y cannot twist it further, and a body set up twisted past the range
// from its reference axis is brought back inside it.
TEST(PhysicsKitJointTest, LimbTwistStaysWithinItsLimits)
{
    struct Case
    {
        MeReal startTwist, torque;
    } cases[] = {{0.0f, 3.0f}, {0.0f, -3.0f}, {0.8f, 0.0f}, {-0.8f, 0.0f}};
    for (const Case& c : cases)
    {
        Kit kit;
        MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
        MdtBody* limb = MakeCube(kit.world, 0.0f, 0.0f, 0.0f);
        const MeReal q[4] = {std::cos(c.startTwist / 2), 0.0f, std::sin(c.startTwist / 2), 0.0f};
        MdtBodySetQuaternion(limb, q);
        MdtConstraint* joint = MdtLimbCreate(kit.world);
        MdtConstraintSetBodies(joint, limb, nullptr);
        MdtConstraintSetPosition(joint, 0.0f, 0.0f, 0.0f);
        MdtConstraintSetAxis(joint, 0.0f, 1.0f, 0.0f);
        MdtConstraintSetSecondaryAxis(joint, 0.0f, 1.0f, 0.0f);
        MdtConstraintSetReferenceAxis(joint, 0.0f, 0.0f, 1.0f);
        MdtConstraintSetConeHalfAngle(joint, 1.0f);
        MdtConstraintSetLimits(joint, -0.3f, 0.3f);
        MeReal most = 0.0f;
        for (int i = 0; i < 100; ++i)
        {
            MdtBodyAddTorque(limb, 0.0f, c.torque, 0.0f);
            kit.Step(0.02f);
            if (c.startTwist == 0.0f || i >= 50)
                most = std::max(most, std::fabs(TurnAboutY(limb)));
        }
        EXPECT_LE(most, 0.33f) << "start " << c.startTwist << " torque " << c.torque;
        if (c.torque != 0.0f)
        {
            EXPECT_NEAR(TurnAboutY(limb), c.torque > 0 ? 0.3f : -0.3f, 0.03f);
        }
        MdtConstraintDestroy(joint);
    }
}

// Auto-disable: a still body hinged to a spinning one stays awake with it
// (woken alone by the solver each step, it would take the step without its
// contacts); both rest once both are idle, and waking one wakes the other.
TEST(PhysicsKitJointTest, JoinedBodiesRestAndWakeTogether)
{
    Kit kit;
    MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
    MdtWorldSetAutoDisable(kit.world, 1);
    MdtWorldSetAutoDisableThresholds(kit.world, 0.1f, 0.1f, 0.5f, 0.2f, 0.2f);
    MdtBody* still = MakeCube(kit.world, 0.0f, 0.0f, 0.0f);
    MdtBody* spinning = MakeCube(kit.world, 1.0f, 0.0f, 0.0f);
    MdtBody* alone = MakeCube(kit.world, 5.0f, 0.0f, 0.0f);
    MdtConstraint* hinge = MdtHingeCreate(kit.world);
    MdtConstraintSetBodies(hinge, still, spinning);
    MdtConstraintSetPosition(hinge, 1.0f, 0.0f, 0.0f);
    MdtConstraintSetAxis(hinge, 1.0f, 0.0f, 0.0f);
    MdtConstraintEnable(hinge);
    MdtBodySetAngularVelocity(spinning, 2.0f, 0.0f, 0.0f);
    for (int i = 0; i < 50; ++i)
    {
        kit.Step(0.02f);
        ASSERT_EQ(MdtBodyIsEnabled(still), 1) << "step " << i;
    }
    EXPECT_EQ(MdtBodyIsEnabled(alone), 0) << "a body on its own rests by itself";

    MdtBodySetAngularVelocity(spinning, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < 50; ++i)
        kit.Step(0.02f);
    EXPECT_EQ(MdtBodyIsEnabled(still), 0);
    EXPECT_EQ(MdtBodyIsEnabled(spinning), 0);

    MdtBodyEnable(still);
    EXPECT_EQ(MdtBodyIsEnabled(spinning), 1) << "woken with the body it is joined to";
    EXPECT_EQ(MdtBodyIsEnabled(alone), 0);
    MdtConstraintDestroy(hinge);
}

namespace
{
int32_t s_Contacts = 0;

int32_t CountContact(McdModelPair*, McdContact*, MdtContact*)
{
    ++s_Contacts;
    return 1;
}
} // namespace

// Collision turned off between two models lasts as long as both do: a model
// made after one of them is destroyed (often at the same address) collides.
TEST(PhysicsKitTest, ATurnedOffPairEndsWithItsModels)
{
    Kit kit;
    MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
    MstBridgeSetPerContactCB(kit.bridge, 0, 0, CountContact);
    McdGeometry* shape = McdSphereCreate(kit.framework, 0.5f);
    auto ball = [&](MeReal x, MdtBody** body)
    {
        *body = MdtBodyCreate(kit.world);
        MdtBodySetPosition(*body, x, 0.0f, 0.0f);
        MdtBodyEnable(*body);
        McdModel* model = McdModelCreate(kit.framework, shape);
        McdModelSetBody(model, *body);
        McdSpaceInsertModel(kit.space, model);
        return model;
    };
    MdtBody *bodyA, *bodyB, *bodyC;
    McdModel* a = ball(0.0f, &bodyA);
    McdModel* b = ball(0.8f, &bodyB);
    for (int i = 0; i < 3; ++i)
        McdSpaceDisablePair(a, b);
    s_Contacts = 0;
    kit.Step(0.01f);
    EXPECT_EQ(s_Contacts, 0) << "the pair is off";

    McdModelDestroy(b);
    MdtBodyDestroy(bodyB);
    McdModel* c = ball(0.8f, &bodyC);
    kit.Step(0.01f);
    EXPECT_GT(s_Contacts, 0) << "the new model meets the old one";
    McdModelDestroy(c);
    McdModelDestroy(a);
    McdGeometryDestroy(shape);
}

// The framework holds its most models: one more is refused, with a single
// line however many are asked for, and a destroyed model makes room again.
TEST(PhysicsKitTest, AFullFrameworkRefusesModelsWithOneLine)
{
    Kit kit;
    McdGeometry* shape = McdSphereCreate(kit.framework, 0.5f);
    std::vector<McdModel*> models;
    for (int i = 0; i < 10; ++i)
        models.push_back(McdModelCreate(kit.framework, shape));
    ASSERT_EQ(std::count(models.begin(), models.end(), nullptr), 0);
    LogCapture log;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(McdModelCreate(kit.framework, shape), nullptr);
    EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_TRUE(log.Contains("most models (10)")) << log.Text();
    McdModelDestroy(models.back());
    models.back() = McdModelCreate(kit.framework, shape);
    EXPECT_NE(models.back(), nullptr);
    EXPECT_EQ(McdFrameworkGetModelCount(kit.framework), 11) << "every model made counts";
    for (McdModel* model : models)
        McdModelDestroy(model);
    McdGeometryDestroy(shape);
}

namespace
{
// A heavy chassis at the origin with a wheel at (1, 0, 0) on a wheel joint
// that steers about y and spins about z; no gravity.
struct SteeredWheel
{
    Kit kit;
    MdtBody* chassis;
    MdtBody* wheel;
    MdtConstraint* joint;

    SteeredWheel()
    {
        MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
        chassis = MakeCube(kit.world, 0.0f, 0.0f, 0.0f, 1000.0f);
        wheel = MakeCube(kit.world, 1.0f, 0.0f, 0.0f);
        joint = MdtWheelCreate(kit.world);
        MdtConstraintSetBodies(joint, chassis, wheel);
        MdtConstraintSetPosition(joint, 1.0f, 0.0f, 0.0f);
        MdtConstraintSetAxis(joint, 0.0f, 1.0f, 0.0f);
        MdtConstraintSetSecondaryAxis(joint, 0.0f, 0.0f, 1.0f);
    }
    ~SteeredWheel() { MdtConstraintDestroy(joint); }
};
} // namespace

// The steering motor's speed turns the angle the joint reads the same way: a
// motor driven by the error towards a commanded angle settles on it, either
// side of straight ahead.
TEST(PhysicsKitJointTest, SteeringMotorSettlesOnTheCommandedAngle)
{
    for (const MeReal target : {0.3f, -0.3f, 0.1f})
    {
        SteeredWheel rig;
        for (int i = 0; i < 100; ++i)
        {
            const MeReal error = std::clamp(target - MdtConstraintGetAngle(rig.joint), -0.4f, 0.4f);
            MdtWheelSetSteeringMotor(rig.joint, 15.0f * error, 100.0f);
            rig.kit.Step(0.02f);
        }
        EXPECT_NEAR(MdtConstraintGetAngle(rig.joint), target, 0.01f) << "commanded " << target;
    }
}

// The spin brake: an unlimited one locks the wheel against a torque, a weak
// one only slows it, limit 0 lets it spin; the spin axis follows the steering.
TEST(PhysicsKitJointTest, SpinBrakeHoldsTheWheelByItsLimit)
{
    struct Case
    {
        MeReal limit;
        MeReal slowest;
        MeReal fastest;
    };
    const Case cases[] = {{ME_INFINITY, 0.0f, 0.01f}, {0.5f, 2.5f, 3.5f}, {0.0f, 5.5f, 6.5f}};
    for (const Case& c : cases)
    {
        SteeredWheel rig;
        MdtConstraintSetLimits(rig.joint, 0.0f, 0.0f);
        for (int i = 0; i < 50; ++i)
        {
            MdtWheelSetSpinBrake(rig.joint, 0.0f, c.limit);
            MdtBodyAddTorque(rig.wheel, 0.0f, 0.0f, 1.0f);
            rig.kit.Step(0.02f);
        }
        MeReal w[3];
        MdtBodyGetAngularVelocity(rig.wheel, w);
        // A free unit-mass 1 m cube under 1 N m for 1 s spins at 6 rad/s.
        EXPECT_GE(std::fabs(w[2]), c.slowest) << "limit " << c.limit;
        EXPECT_LE(std::fabs(w[2]), c.fastest) << "limit " << c.limit;
        MeReal axis[3];
        MdtWheelGetSpinAxis(rig.joint, axis);
        EXPECT_NEAR(axis[2], 1.0f, 1e-3f);
    }
}

namespace
{
MeReal s_SurfaceSpeed = 0.0f;
MeReal s_Friction = 0.0f;

int32_t ConveyorContact(McdModelPair*, McdContact*, MdtContact* d)
{
    MdtContactSetDirection(d, 1.0f, 0.0f, 0.0f);
    MdtContactSetSurfaceSpeed(d, s_SurfaceSpeed);
    MdtContactParamsSetFriction(&d->params, s_Friction);
    return 1;
}

// A 1 kg box resting on a plane through the world's origin, the plane's
// contacts set by ConveyorContact; answers the box's speed along x after 1 s
// under the push along x.
MeReal BoxSpeedOnConveyor(MeReal speed, MeReal friction, MeReal push, MeReal slope = 0.0f)
{
    s_SurfaceSpeed = speed;
    s_Friction = friction;
    Kit kit;
    MdtWorldSetGravity(kit.world, 9.81f * std::sin(slope), -9.81f * std::cos(slope), 0.0f);
    MdtContactParams* params = MstBridgeGetContactParams(kit.bridge, 0, 0);
    MdtContactParamsSetType(params, MDT_CONTACT_TYPE_FRICTION_2D);
    MstBridgeSetPerContactCB(kit.bridge, 0, 0, ConveyorContact);
    McdGeometry* planeShape = McdPlaneCreate(kit.framework);
    McdModel* plane = McdModelCreate(kit.framework, planeShape);
    McdSpaceInsertModel(kit.space, plane);
    MdtBody* body = MakeCube(kit.world, 0.0f, 0.25f, 0.0f);
    McdGeometry* boxShape = McdBoxCreate(kit.framework, 0.5f, 0.5f, 0.5f);
    McdModel* box = McdModelCreate(kit.framework, boxShape);
    McdModelSetBody(box, body);
    McdSpaceInsertModel(kit.space, box);
    for (int i = 0; i < 50; ++i)
    {
        MdtBodyAddForce(body, push, 0.0f, 0.0f);
        kit.Step(0.02f);
    }
    MeReal v[3];
    MdtBodyGetLinearVelocity(body, v);
    McdModelDestroy(box);
    McdModelDestroy(plane);
    McdGeometryDestroy(boxShape);
    McdGeometryDestroy(planeShape);
    return v[0];
}
} // namespace

// The plane is the pair's first model: a surface speed s along x carries the
// box, the second model, at s relative to it; friction holds the box as far
// as it reaches, the largest float holding it against any push.
TEST(PhysicsKitTest, ContactSurfaceSpeedAndUnlimitedFriction)
{
    struct Case
    {
        MeReal speed;
        MeReal friction;
        MeReal push;
        MeReal slope;
        MeReal expected;
        MeReal tolerance;
    };
    const Case cases[] = {
        {2.0f, 5.0f, 0.0f, 0.0f, 2.0f, 0.05f},        {-1.0f, 5.0f, 0.0f, 0.0f, -1.0f, 0.05f},
        {0.0f, ME_INFINITY, 5.0f, 0.0f, 0.0f, 0.01f}, {0.0f, -1.0f, 5.0f, 0.0f, 0.0f, 0.01f},
        {0.0f, 0.1f, 5.0f, 0.0f, 4.0f, 0.1f},         {0.0f, ME_INFINITY, 0.0f, 0.6f, 0.0f, 0.01f},
        {0.0f, 0.1f, 0.0f, 0.6f, 4.6f, 0.2f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BoxSpeedOnConveyor(c.speed, c.friction, c.push, c.slope), c.expected, c.tolerance)
            << "surface speed " << c.speed << ", friction " << c.friction << ", push " << c.push << ", slope "
            << c.slope;
}

// Mass and inertia are set apart: a tensor set before the mass is not scaled
// by it, so a torque turns the body by the tensor alone either way round.
TEST(PhysicsKitTest, MassLeavesTheInertiaTensorAsSet)
{
    for (const bool massFirst : {true, false})
    {
        Kit kit;
        MdtWorldSetGravity(kit.world, 0.0f, 0.0f, 0.0f);
        MdtBody* body = MdtBodyCreate(kit.world);
        const MeReal inertia[3][3] = {{2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 2.0f}};
        if (massFirst)
            MdtBodySetMass(body, 50.0f);
        MdtBodySetInertiaTensor(body, inertia);
        if (!massFirst)
            MdtBodySetMass(body, 50.0f);
        MdtBodyEnable(body);
        MdtBodyAddTorque(body, 0.0f, 4.0f, 0.0f);
        MdtBodyAddForce(body, 100.0f, 0.0f, 0.0f);
        kit.Step(0.5f);
        MeReal w[3], v[3];
        MdtBodyGetAngularVelocity(body, w);
        MdtBodyGetLinearVelocity(body, v);
        EXPECT_NEAR(w[1], 1.0f, 1e-4f) << (massFirst ? "mass first" : "tensor first");
        EXPECT_NEAR(v[0], 1.0f, 1e-4f) << (massFirst ? "mass first" : "tensor first");
    }
}

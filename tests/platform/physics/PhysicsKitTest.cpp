#include "platform/physics/PhysicsKit.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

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

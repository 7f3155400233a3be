#pragma once
// The rigid-body kit the dynamics call: a world of bodies and joints, a
// collision framework with a sweep-and-prune space of models on geometries,
// and a table of contact parameters for each pair of material ids. Kit units
// are metres, kilograms and seconds; nothing here knows world centimetres.
// Matrices are row-vector 4x4 transforms (rows 0-2 the axes, row 3 the
// translation); quaternions are (w, x, y, z).

#include <cstdint>

using MeReal = float;

struct MdtWorld;
struct MdtBody;
struct MdtConstraint;
struct McdFramework;
struct McdSpace;
struct McdGeometry;
struct McdModel;
struct MstBridge;

constexpr int32_t MST_MATERIAL_COUNT = 18;

// Contact types: 0 no friction, 2 friction in two tangent directions.
constexpr int32_t MDT_CONTACT_TYPE_FRICTIONLESS = 0;
constexpr int32_t MDT_CONTACT_TYPE_FRICTION_2D = 2;

// The largest float: as a friction or a force limit it stands for unlimited.
constexpr MeReal ME_INFINITY = 3.402823466e+38f;

// One material pair's contact parameters; a friction below 0, or at the
// largest float, is unlimited.
struct MdtContactParams
{
    int32_t type;
    MeReal primaryFriction;
    MeReal secondaryFriction;
    MeReal restitution;
    MeReal softness;
    MeReal primarySlip;
    MeReal secondarySlip;
};

// A geometric contact: where two models touch.
struct McdContact
{
    MeReal position[3];
    // Points from the pair's second model towards its first.
    MeReal normal[3];
    MeReal penetration;
    // Bits 0-7: the contact's index within its pair; bit 8 and above: the
    // contact came from a triangle list.
    int32_t dims;
    // The triangle's own data for a contact on a triangle list, else null.
    void* element;
};

// The dynamics contact made from a geometric one.
struct MdtContact
{
    MdtContactParams params;
    MeReal direction[3];
    int32_t hasDirection;
    // The speed (m/s) at which the pair's second model is carried along the
    // primary direction relative to the first's surface, as by a conveyor or
    // a track.
    MeReal surfaceSpeed;
};

struct McdModelPair
{
    McdModel* model1;
    McdModel* model2;
};

// The contacts of one pair, before they become constraints.
struct MdtContactGroup
{
    McdModelPair* pair;
    int32_t count;
    McdContact* contacts;
    MdtContact* dynamicsContacts;
};

// A triangle a triangle-list model's generator writes: pointers into the
// generator's own vertex and normal buffers (metres), its data and flags.
struct McdUserTriangle
{
    MeReal* vertices[3];
    MeReal* normal;
    void* triangleData;
    int32_t flags;
};

// Answers 0 to drop the contact.
using MstContactCallback = int32_t (*)(McdModelPair* pair, McdContact* contact, MdtContact* dynamicsContact);
// Answers 0 to drop every contact of the group.
using MstGroupCallback = int32_t (*)(McdModelPair* pair, MdtContactGroup* group);
// Fills at most maxTriangles triangles near the sphere and returns the count.
using McdTriangleListGenerator = int32_t (*)(McdModelPair* pair, McdUserTriangle* triangles,
                                             const MeReal centre[3], MeReal radius, int32_t maxTriangles);

enum McdGeometryKind : int32_t
{
    MCD_SPHERE = 1,
    MCD_BOX = 2,
    MCD_PLANE = 3,
    MCD_SPHYL = 4,
    MCD_TRIANGLE_LIST = 5,
    MCD_CYLINDER = 6,
    MCD_AGGREGATE = 7,
};

// World.
MdtWorld* MdtWorldCreate(int32_t maxBodies, int32_t maxConstraints, MeReal lengthScale, MeReal massScale);
void MdtWorldDestroy(MdtWorld* world);
void MdtWorldSetGravity(MdtWorld* world, MeReal x, MeReal y, MeReal z);
// 0: the exact solver; 1: the iterative solver.
void MdtWorldSetSolver(MdtWorld* world, int32_t solver);
void MdtWorldSetEpsilon(MdtWorld* world, MeReal epsilon);
void MdtWorldSetErrorReduction(MdtWorld* world, MeReal factor);
MeReal MdtWorldGetErrorReduction(const MdtWorld* world);
void MdtWorldSetAutoDisable(MdtWorld* world, int32_t on);
// Squared speeds (m/s, rad/s) and squared accelerations below which a body
// that has been enabled for at least the least time is disabled.
void MdtWorldSetAutoDisableThresholds(MdtWorld* world, MeReal linearSpeed2, MeReal angularSpeed2,
                                      MeReal linearAcceleration2, MeReal angularAcceleration2,
                                      MeReal leastTimeEnabled);
int32_t MdtWorldGetBodyCount(const MdtWorld* world);
// Moves the enabled bodies by dt: accumulated impulses act as forces over dt,
// velocity damping acts as a force, then every force, torque and impulse sum
// is cleared and resting bodies are disabled.
void MdtWorldStep(MdtWorld* world, MeReal dt);

// Bodies. A body starts disabled at the origin with mass 1.
MdtBody* MdtBodyCreate(MdtWorld* world);
void MdtBodyDestroy(MdtBody* body);
// Enabling wakes every body joined to this one by enabled joints; with
// auto-disable on, such bodies also rest together, once all of them are idle.
void MdtBodyEnable(MdtBody* body);
void MdtBodyDisable(MdtBody* body);
int32_t MdtBodyIsEnabled(const MdtBody* body);
// Seconds since the body was last enabled (0 until it has been stepped);
// enabling an enabled body keeps its time.
MeReal MdtBodyGetTimeEnabled(const MdtBody* body);
// The mass alone; the inertia tensor is kept, in either order of setting.
void MdtBodySetMass(MdtBody* body, MeReal mass);
MeReal MdtBodyGetMass(const MdtBody* body);
void MdtBodySetInertiaTensor(MdtBody* body, const MeReal inertia[3][3]);
// The inertia tensor of a solid box of the mass and the three edge lengths.
void MdtMakeInertiaTensorBox(MeReal mass, MeReal x, MeReal y, MeReal z, MeReal inertia[3][3]);
void MdtBodySetPosition(MdtBody* body, MeReal x, MeReal y, MeReal z);
void MdtBodyGetPosition(const MdtBody* body, MeReal out[3]);
void MdtBodySetQuaternion(MdtBody* body, const MeReal q[4]);
void MdtBodyGetQuaternion(const MdtBody* body, MeReal out[4]);
void MdtBodySetTransform(MdtBody* body, const MeReal m[4][4]);
void MdtBodyGetTransform(const MdtBody* body, MeReal out[4][4]);
void MdtBodySetLinearVelocity(MdtBody* body, MeReal x, MeReal y, MeReal z);
void MdtBodyGetLinearVelocity(const MdtBody* body, MeReal out[3]);
void MdtBodySetAngularVelocity(MdtBody* body, MeReal x, MeReal y, MeReal z);
void MdtBodyGetAngularVelocity(const MdtBody* body, MeReal out[3]);
void MdtBodyAddForce(MdtBody* body, MeReal x, MeReal y, MeReal z);
void MdtBodyAddForceAtPosition(MdtBody* body, MeReal x, MeReal y, MeReal z, MeReal px, MeReal py, MeReal pz);
void MdtBodyAddTorque(MdtBody* body, MeReal x, MeReal y, MeReal z);
void MdtBodyAddImpulse(MdtBody* body, MeReal x, MeReal y, MeReal z);
void MdtBodyAddImpulseAtPosition(MdtBody* body, MeReal x, MeReal y, MeReal z, MeReal px, MeReal py,
                                 MeReal pz);
// Damping forces -damping x velocity (N per m/s, N m per rad/s).
void MdtBodySetLinearVelocityDamping(MdtBody* body, MeReal damping);
void MdtBodySetAngularVelocityDamping(MdtBody* body, MeReal damping);
void MdtBodySetUserData(MdtBody* body, void* data);
void* MdtBodyGetUserData(const MdtBody* body);
// The next step moves the body no further than its velocity carries it in
// the time (seconds), for bodies that would pass through what lies ahead.
void MdtBodySetSafeTime(MdtBody* body, MeReal time);
// Integrates spin about the axis (body frame) exactly, for wheels and rotors.
void MdtBodySetFastSpinAxis(MdtBody* body, MeReal x, MeReal y, MeReal z);

// Joints. A null second body joins the first to the world.
MdtConstraint* MdtHingeCreate(MdtWorld* world);
MdtConstraint* MdtLimbCreate(MdtWorld* world);
MdtConstraint* MdtWheelCreate(MdtWorld* world);
MdtConstraint* MdtConeLimitCreate(MdtWorld* world);
void MdtConstraintDestroy(MdtConstraint* joint);
void MdtConstraintSetBodies(MdtConstraint* joint, MdtBody* body1, MdtBody* body2);
void MdtConstraintSetPosition(MdtConstraint* joint, MeReal x, MeReal y, MeReal z);
// Hinge: the hinge axis. Wheel: the steering (suspension) axis. Limb and cone
// limit: the main axis in body 1's frame.
void MdtConstraintSetAxis(MdtConstraint* joint, MeReal x, MeReal y, MeReal z);
// Wheel: the spin axis. Limb and cone limit: the main axis in body 2's frame
// (the world's when body 2 is null).
void MdtConstraintSetSecondaryAxis(MdtConstraint* joint, MeReal x, MeReal y, MeReal z);
// Limb and cone limit: the reference axis, at right angles to the main axis,
// in body 1's frame and in body 2's (the world's when body 2 is null). The
// limb's twist is the turn about the main axis between the two sides'
// reference axes.
void MdtConstraintSetReferenceAxis(MdtConstraint* joint, MeReal x, MeReal y, MeReal z);
// Limb and cone limit: the reference axis in body 1's frame and, apart, in
// body 2's (the world's when body 2 is null), for bodies whose frames differ.
void MdtConstraintSetReferenceAxes(MdtConstraint* joint, const MeReal first[3], const MeReal second[3]);
// Limb: the twist measured at the last step (radians).
MeReal MdtConstraintGetTwist(const MdtConstraint* joint);
// Hinge: angle range (radians). Wheel: steering range. Limb: twist range.
void MdtConstraintSetLimits(MdtConstraint* joint, MeReal lower, MeReal upper);
// Limb and cone limit: the half-angle of the cone (radians).
void MdtConstraintSetConeHalfAngle(MdtConstraint* joint, MeReal halfAngle);
// Limb and cone limit: the stops of the cone and the twist as a spring of the
// stiffness (N m/rad) and damping (N m s/rad); stiffness 0 is a hard stop.
void MdtConstraintSetLimitStiffness(MdtConstraint* joint, MeReal stiffness, MeReal damping);
// Wheel: spring stiffness (N/m), damping (N s/m) and travel limits (m).
void MdtWheelSetSuspension(MdtConstraint* joint, MeReal stiffness, MeReal damping, MeReal lower,
                           MeReal upper);
// Wheel: the spring's rest offset along the steering axis (m): at rest the
// spring pushes the wheel towards it, and so carries a load at offset 0.
void MdtWheelSetSuspensionRest(MdtConstraint* joint, MeReal offset);
// Wheel: the steering motor turns the steering angle (as
// MdtConstraintGetAngle reads it) at the speed (rad/s) with at most the
// torque limit (N m); limit 0 turns it off.
void MdtWheelSetSteeringMotor(MdtConstraint* joint, MeReal speed, MeReal limit);
// Wheel: the spin brake holds the wheel's spin about its axle, relative to
// the first body, at the speed (rad/s) with at most the torque limit (N m);
// ME_INFINITY locks it, 0 lets it spin freely.
void MdtWheelSetSpinBrake(MdtConstraint* joint, MeReal speed, MeReal limit);
// Wheel: the spin axis in world space, as the last step left it.
void MdtWheelGetSpinAxis(const MdtConstraint* joint, MeReal out[3]);
void MdtConstraintEnable(MdtConstraint* joint);
void MdtConstraintDisable(MdtConstraint* joint);
int32_t MdtConstraintIsEnabled(const MdtConstraint* joint);
// Hinge angle, wheel steering angle, cone limit tilt (radians).
MeReal MdtConstraintGetAngle(const MdtConstraint* joint);
// Wheel: the suspension's extension along the steering axis (m).
MeReal MdtConstraintGetAxialPosition(const MdtConstraint* joint);

// Collision framework and space.
McdFramework* McdFrameworkCreate(int32_t maxModels, MeReal lengthScale);
void McdFrameworkDestroy(McdFramework* framework);
// The most contacts kept for one pair and the kit's second request value.
void McdFrameworkSetDefaultRequest(McdFramework* framework, int32_t contactMaximum, int32_t faceNormalsFirst);
int32_t McdFrameworkGetModelCount(const McdFramework* framework);
McdSpace* McdAxisSortCreate(McdFramework* framework, int32_t axisMask, int32_t maxModels, int32_t maxPairs);
void McdSpaceDestroy(McdSpace* space);
void McdSpaceUpdate(McdSpace* space);

// Geometries.
McdGeometry* McdSphereCreate(McdFramework* framework, MeReal radius);
McdGeometry* McdBoxCreate(McdFramework* framework, MeReal x, MeReal y, MeReal z);
// The plane through the origin of its model's transform, facing its y axis.
McdGeometry* McdPlaneCreate(McdFramework* framework);
McdGeometry* McdCylinderCreate(McdFramework* framework, MeReal radius, MeReal length);
// A capsule along its z axis: a cylinder of the length with hemispherical ends.
McdGeometry* McdSphylCreate(McdFramework* framework, MeReal radius, MeReal length);
McdGeometry* McdTriangleListCreate(McdFramework* framework, const MeReal halfExtents[3], int32_t maxTriangles,
                                   McdTriangleListGenerator generator);
McdGeometry* McdAggregateCreate(McdFramework* framework, int32_t maxChildren);
// The child geometry stays owned by the caller; at most the aggregate's maximum.
int32_t McdAggregateAddElement(McdGeometry* aggregate, McdGeometry* child, const MeReal relative[4][4]);
void McdGeometryDestroy(McdGeometry* geometry);
int32_t McdGeometryGetKind(const McdGeometry* geometry);

// Models. A model without a body has its own transform.
McdModel* McdModelCreate(McdFramework* framework, McdGeometry* geometry);
void McdModelDestroy(McdModel* model);
void McdModelSetBody(McdModel* model, MdtBody* body);
MdtBody* McdModelGetBody(const McdModel* model);
McdGeometry* McdModelGetGeometry(const McdModel* model);
// Relative to the body when the model has one, else the model's own transform.
void McdModelSetRelativeTransform(McdModel* model, const MeReal m[4][4]);
void McdModelSetTransform(McdModel* model, const MeReal m[4][4]);
void McdModelGetTransform(const McdModel* model, MeReal out[4][4]);
void McdModelSetMaterial(McdModel* model, int32_t material);
int32_t McdModelGetMaterial(const McdModel* model);
void McdModelSetUserData(McdModel* model, void* data);
void* McdModelGetUserData(const McdModel* model);
void McdSpaceInsertModel(McdSpace* space, McdModel* model);
void McdSpaceRemoveModel(McdModel* model);
int32_t McdModelIsInSpace(const McdModel* model);
void McdSpaceUpdateModel(McdModel* model);
// A frozen model is not moved by the space's updates; it still collides.
void McdSpaceFreezeModel(McdModel* model);
void McdSpaceUnfreezeModel(McdModel* model);
// The two models never collide with each other.
void McdSpaceDisablePair(McdModel* model1, McdModel* model2);

// Materials: id 0 exists, new ids count up from 1 to MST_MATERIAL_COUNT - 1.
MstBridge* MstBridgeCreate(McdFramework* framework, int32_t materialCount);
void MstBridgeDestroy(MstBridge* bridge);
// The next free id, or -1 when all are taken.
int32_t MstBridgeGetNewMaterial(MstBridge* bridge);
// The parameters of the unordered pair, or null for a bad id.
MdtContactParams* MstBridgeGetContactParams(MstBridge* bridge, int32_t material1, int32_t material2);
void MstBridgeSetPerContactCB(MstBridge* bridge, int32_t material1, int32_t material2,
                              MstContactCallback callback);
void MstBridgeSetPerPairCB(MstBridge* bridge, int32_t material1, int32_t material2,
                           MstGroupCallback callback);
// Turns the space's touching pairs into contacts of the world's next step.
void MstBridgeUpdateContacts(MstBridge* bridge, McdSpace* space, MdtWorld* world);

void MdtContactParamsSetType(MdtContactParams* params, int32_t type);
void MdtContactParamsSetFriction(MdtContactParams* params, MeReal friction);
void MdtContactParamsSetPrimaryFriction(MdtContactParams* params, MeReal friction);
void MdtContactParamsSetSecondaryFriction(MdtContactParams* params, MeReal friction);
void MdtContactParamsSetRestitution(MdtContactParams* params, MeReal restitution);
void MdtContactParamsSetSoftness(MdtContactParams* params, MeReal softness);
void MdtContactParamsSetPrimarySlip(MdtContactParams* params, MeReal slip);
void MdtContactParamsSetSecondarySlip(MdtContactParams* params, MeReal slip);
void MdtContactSetDirection(MdtContact* contact, MeReal x, MeReal y, MeReal z);
// Needs a primary direction (MdtContactSetDirection).
void MdtContactSetSurfaceSpeed(MdtContact* contact, MeReal speed);

// Maths.
void MeQuaternionFromMatrix(const MeReal m[4][4], MeReal q[4]);
void MeMatrixFromQuaternion(const MeReal q[4], MeReal m[4][4]);
// The three-angle rotation of the body Parts (radians), no translation.
void MeMatrixFromEulerAngles(MeReal a, MeReal b, MeReal c, MeReal m[4][4]);
void MeQuaternionSlerp(const MeReal a[4], const MeReal b[4], MeReal t, MeReal out[4]);
// q turned by the angular velocity w (rad/s, world frame) over dt, normalised.
void MeQuaternionIntegrate(const MeReal q[4], const MeReal w[3], MeReal dt, MeReal out[4]);

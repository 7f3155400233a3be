// The rigid-body kit on the Open Dynamics Engine (double precision). ODE has
// no impulse sums, velocity damping, acceleration-based auto-disable, cone
// limits or contact parameters per material pair: those are kept here and
// turned into ODE forces, joints and contact surfaces at each step.

#include "platform/physics/PhysicsKit.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Shared by all worlds and frameworks of the process, so whichever is created first starts ODE.
bool s_OdeReady = false;
// The seed of the iterative solver's row shuffle at the start of every step.
constexpr unsigned long kQuickStepSeed = 0;

// MdtWorldCreate and McdFrameworkCreate both come through here, in either order, and the other ODE
// calls rely on one of them having run. The per-thread data is allocated for the calling thread
// alone.
void EnsureOde()
{
    if (s_OdeReady)
        return;
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
    s_OdeReady = true;
}

// ODE rotations act on column vectors; the kit's matrices on row vectors.
void OdeRotationToRows(const dReal* r, MeReal out[4][4])
{
    // An ODE rotation is stored as three rows of four values, so element (row, column) sits at row
    // * 4 + column. Reading j * 4 + i transposes it: r[1] lands in out[1][0]. Row 3 is not
    // touched, so the caller must fill in the translation.
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out[i][j] = MeReal(r[j * 4 + i]);
        out[i][3] = 0.0f;
    }
}

// The reverse transpose of OdeRotationToRows. Only the upper 3x3 part of m is read, so a full
// transform may be passed and its translation handled apart.
void RowsToOdeRotation(const MeReal m[4][4], dMatrix3 r)
{
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r[j * 4 + i] = m[i][j];
        r[i * 4 + 3] = 0.0;
    }
}

// With row vectors the product applies a first and then b, so a child's local matrix goes on the
// left and its parent's on the right. The result is built in a local array, which lets out be the
// same matrix as a or b.
void MatrixMultiply(const MeReal a[4][4], const MeReal b[4][4], MeReal out[4][4])
{
    MeReal r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
    std::memcpy(out, r, sizeof(r));
}

void MatrixIdentity(MeReal m[4][4])
{
    std::memset(m, 0, sizeof(MeReal) * 16);
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0f;
}

dReal Dot3(const dReal* a, const dReal* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The result is written as it is computed, so out must not be one of the inputs.
void Cross3(const dReal* a, const dReal* b, dReal* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
} // namespace

// The kind decides which ODE joints MakeConstraint creates and which fields of MdtConstraint have
// a meaning. JOINT_CONE has no case of its own in the switches below and takes their default
// branch.
enum ConstraintKind : int32_t
{
    JOINT_HINGE,
    JOINT_LIMB,
    JOINT_WHEEL,
    JOINT_CONE,
};

// Everything set on a joint is kept here, because ApplyConstraint hands it to ODE again after a
// change and may have to wait until bodies are attached. For hinges and wheels the position and
// axes are in world space. For limbs and cones each axis is in the frame of its own body, or in
// the world's when body 2 is missing. ODE joints the kind does not use stay null.
struct MdtConstraint
{
    MdtWorld* world = nullptr;
    int32_t kind = JOINT_HINGE;
    dJointID joint = nullptr; // hinge, ball or hinge-2
    dJointID motor = nullptr; // the cone's angular limit
    dJointID twist = nullptr; // the limb's twist limit about its main axis
    MdtBody* body1 = nullptr;
    MdtBody* body2 = nullptr;
    dReal position[3] = {0, 0, 0};
    dReal axis[3] = {0, 1, 0};
    dReal secondaryAxis[3] = {1, 0, 0};
    dReal referenceAxis[3] = {0, 0, 1};
    dReal secondaryReferenceAxis[3] = {0, 0, 1};
    // The stops of a hinge's angle, a wheel's steering or a limb's twist; infinite until set,
    // which leaves the joint free.
    dReal lower = -dInfinity;
    dReal upper = dInfinity;
    // The tilt comes from acos and lies between 0 and pi, so the starting value of pi never limits
    // it.
    dReal coneHalfAngle = M_PI;
    // For limbs and cones, the spring of the limit, where 0 means a hard stop. For wheels the same
    // two fields are the suspension spring.
    dReal stiffness = 0;
    dReal damping = 0;
    dReal travelLower = 0;
    dReal travelUpper = 0;
    dReal restOffset = 0;
    // Measured by UpdateConeLimit at the start of a step, and answered by MdtConstraintGetAngle
    // until the next one.
    dReal tilt = 0;
    dReal twistAngle = 0;
    int32_t enabled = 1;
};

// Wraps an ODE body and keeps what ODE does not: damping, impulse sums and the history that the
// auto-disable pass needs. The world's list, the models and the joints hold plain pointers to it.
struct MdtBody
{
    MdtWorld* world = nullptr;
    dBodyID id = nullptr;
    void* userData = nullptr;
    dReal linearDamping = 0;
    dReal angularDamping = 0;
    // Gathered between steps, turned into a force by the next MdtWorldStep and then cleared. The
    // clearing also covers bodies that were disabled at that step, so their impulses are lost.
    dReal impulse[3] = {0, 0, 0};
    dReal angularImpulse[3] = {0, 0, 0};
    // The velocities just before the last solve, from which IsIdle derives the accelerations.
    dReal lastVelocity[3] = {0, 0, 0};
    dReal lastAngular[3] = {0, 0, 0};
    MeReal timeEnabled = 0;
    // The state at the end of the last step or explicit enable. When ODE itself woke the body
    // meanwhile, the two disagree, and the step restarts the body's timer.
    int32_t wasEnabled = 0;
    MeReal safeTime = 0;
    // Working state of the auto-disable pass at the end of a step.
    int32_t index = 0;
    int32_t idle = 0;
    // Equals the world's stamp once the current MdtBodyEnable call has reached this body.
    uint32_t wakeStamp = 0;
};

// Owns its bodies and constraints, which MdtWorldDestroy deletes. The contact group holds the
// contact joints made for one step and is emptied at the end of that step.
struct MdtWorld
{
    dWorldID id = nullptr;
    dJointGroupID contacts = nullptr;
    int32_t maxBodies = 0;
    int32_t maxConstraints = 0;
    // 1 selects ODE's iterative quick step; any other value uses dWorldStep.
    int32_t solver = 0;
    MeReal errorReduction = 0.2f;
    // The length of the last step: contact softness is scaled by it.
    MeReal lastStep = 0.02f;
    int32_t autoDisable = 0;
    MeReal linearSpeed2 = 0, angularSpeed2 = 0, linearAcceleration2 = 0, angularAcceleration2 = 0;
    MeReal leastTime = 0;
    std::vector<MdtBody*> bodies;
    std::vector<MdtConstraint*> constraints;
    // The auto-disable pass's body groups and the bodies being woken together,
    // sized with the bodies.
    std::vector<int32_t> groups;
    std::vector<MdtBody*> waking;
    uint32_t wakeStamp = 0;
};

// A shape description without a place in the world. ODE geometries are made per model by
// MakeOdeGeom, so several models can share one description. The meaning of size follows the kind:
// a radius, three side lengths, or a radius and a length. An aggregate only points to its children
// and does not delete them.
struct McdGeometry
{
    McdFramework* framework = nullptr;
    int32_t kind = MCD_SPHERE;
    dReal size[3] = {0, 0, 0};
    MeReal halfExtents[3] = {0, 0, 0};
    int32_t maxTriangles = 0;
    McdTriangleListGenerator generator = nullptr;
    int32_t maxChildren = 0;
    struct Child
    {
        McdGeometry* geometry;
        MeReal relative[4][4];
    };
    std::vector<Child> children;
};

// One placed instance of a geometry. With a body, relative places it in that body's frame; without
// one, transform places it in the world. geoms and childRelative run in parallel: the matrix of
// geoms[i] starts at childRelative[i * 16].
struct McdModel
{
    McdFramework* framework = nullptr;
    McdGeometry* geometry = nullptr;
    MdtBody* body = nullptr;
    int32_t material = 0;
    void* userData = nullptr;
    McdSpace* space = nullptr;
    int32_t frozen = 0;
    MeReal relative[4][4];
    MeReal transform[4][4];
    std::vector<dGeomID> geoms;
    std::vector<MeReal> childRelative; // 16 per geom
    std::vector<McdModel*> excluded;
};

// The triangle buffers are shared by all triangle lists of the framework and sized for the
// largest. They hold the triangles of one collision query at a time, so their contents do not
// outlast it.
struct McdFramework
{
    int32_t maxModels = 0;
    // Counts creations and never goes down, while liveModels follows destruction and is what the
    // cap is tested against.
    int32_t modelsMade = 0;
    int32_t liveModels = 0;
    int32_t modelsRefused = 0; // creations refused at the cap; the first is logged
    int32_t contactMaximum = 10;
    int32_t faceNormalsFirst = 1;
    std::vector<McdUserTriangle> triangles;
    std::vector<dReal> triangleVertices;
    std::vector<dTriIndex> triangleIndices;
};

struct McdSpace
{
    McdFramework* framework = nullptr;
    dSpaceID id = nullptr;
    int32_t maxModels = 0;
    int32_t maxPairs = 0;
    int32_t models = 0;
};

// Turns touching models into ODE contact joints, using a table of parameters and callbacks per
// pair of materials. The buffers below the table are scratch space for the pair being handled, so
// pointers given to callbacks are good only during the call.
struct MstBridge
{
    int32_t materialCount = 0;
    // Id 0 is the material each new model starts with, so handed-out ids begin at 1.
    int32_t nextMaterial = 1;
    struct Pair
    {
        MdtContactParams params;
        MstContactCallback contactCallback;
        MstGroupCallback groupCallback;
    };
    std::vector<Pair> pairs;
    // Working state of one update.
    MdtWorld* world = nullptr;
    McdFramework* framework = nullptr;
    int32_t maxContacts = 0;
    std::vector<dContactGeom> geoms;
    std::vector<McdContact> contacts;
    std::vector<MdtContact> dynamicsContacts;

    // The ids are sorted, so both orders reach one entry: with 8 materials, (5, 2) and (2, 5) both
    // give 2 * 8 + 5 = 21. The entries below the diagonal are never reached. An id out of range
    // gives null, which the setters ignore and NearCallback takes as no contact.
    Pair* Find(int32_t a, int32_t b)
    {
        if (a < 0 || b < 0 || a >= materialCount || b >= materialCount)
            return nullptr;
        if (a > b)
            std::swap(a, b);
        return &pairs[size_t(a * materialCount + b)];
    }
};

// ---------------------------------------------------------------- world

MdtWorld* MdtWorldCreate(int32_t maxBodies, int32_t maxConstraints, MeReal, MeReal)
{
    EnsureOde();
    TrackedPtr<MdtWorld> world = TrackedNew<MdtWorld>("MdtWorldCreate", MEMCAT_DEFAULT);
    if (!world)
        return nullptr;
    world->id = dWorldCreate();
    world->contacts = dJointGroupCreate(0);
    world->maxBodies = std::max(maxBodies, 0);
    world->maxConstraints = std::max(maxConstraints, 0);
    // Room for the most bodies is reserved here, so the lists do not reallocate while bodies are
    // added or during a step.
    world->bodies.reserve(size_t(world->maxBodies));
    world->groups.reserve(size_t(world->maxBodies));
    world->waking.reserve(size_t(world->maxBodies));
    dWorldSetERP(world->id, world->errorReduction);
    // Matters only when the solver is set to the iterative one.
    dWorldSetQuickStepNumIterations(world->id, 20);
    // Resting contacts settle 2 mm deep, clear of the 1 mm under which the
    // simple bodies drop contacts between each other.
    dWorldSetContactSurfaceLayer(world->id, 0.002);
    return world.release();
}

// Constraints go first; otherwise each body's destruction would re-attach the joints that use it.
// Both loops take the last entry because the destroy calls remove it from the list themselves.
void MdtWorldDestroy(MdtWorld* world)
{
    if (!world)
        return;
    while (!world->constraints.empty())
        MdtConstraintDestroy(world->constraints.back());
    while (!world->bodies.empty())
        MdtBodyDestroy(world->bodies.back());
    dJointGroupDestroy(world->contacts);
    dWorldDestroy(world->id);
    TrackedDelete("MdtWorldDestroy", world);
}

void MdtWorldSetGravity(MdtWorld* world, MeReal x, MeReal y, MeReal z)
{
    dWorldSetGravity(world->id, x, y, z);
}

void MdtWorldSetSolver(MdtWorld* world, int32_t solver)
{
    world->solver = solver;
}

// The epsilon becomes ODE's world-wide constraint force mixing: larger values make all joints that
// set none of their own softer.
void MdtWorldSetEpsilon(MdtWorld* world, MeReal epsilon)
{
    dWorldSetCFM(world->id, epsilon);
}

void MdtWorldSetErrorReduction(MdtWorld* world, MeReal factor)
{
    world->errorReduction = factor;
    dWorldSetERP(world->id, factor);
}

MeReal MdtWorldGetErrorReduction(const MdtWorld* world)
{
    return world->errorReduction;
}

void MdtWorldSetAutoDisable(MdtWorld* world, int32_t on)
{
    world->autoDisable = on;
}

// The thresholds are squares, compared with squared lengths: a speed limit of 0.1 is passed as
// 0.01. A body must be strictly below all four, so the starting zeros never let one rest.
void MdtWorldSetAutoDisableThresholds(MdtWorld* world, MeReal linearSpeed2, MeReal angularSpeed2,
                                      MeReal linearAcceleration2, MeReal angularAcceleration2,
                                      MeReal leastTimeEnabled)
{
    world->linearSpeed2 = linearSpeed2;
    world->angularSpeed2 = angularSpeed2;
    world->linearAcceleration2 = linearAcceleration2;
    world->angularAcceleration2 = angularAcceleration2;
    world->leastTime = leastTimeEnabled;
}

int32_t MdtWorldGetBodyCount(const MdtWorld* world)
{
    return int32_t(world->bodies.size());
}

namespace
{
// A limit motor's stops: a hard stop that takes back any overshoot within a
// few steps, or the joint's limit spring over the step.
void SetLimitSpring(const MdtConstraint* c, dJointID motor, MeReal dt)
{
    // With an error reduction of 0.8 a step takes back four fifths of the overshoot: 1 degree
    // leaves 0.2, then 0.04.
    dReal erp = 0.8, cfm = 0.0;
    if (c->stiffness > 0)
    {
        // The usual ODE form of an implicit spring and damper. With dt 0.02, stiffness 100 and
        // damping 3, hk is 2, so erp is 2 / 5 = 0.4 and cfm is 1 / 5 = 0.2. Both depend on dt, so
        // they are set anew at each step.
        const dReal hk = dt * c->stiffness;
        erp = hk / (hk + c->damping);
        cfm = 1.0 / (hk + c->damping);
    }
    dJointSetAMotorParam(motor, dParamStopERP, erp);
    dJointSetAMotorParam(motor, dParamStopCFM, cfm);
}

// Measures the angle between the two main axes and gives it to an angular motor with a single
// axis, at right angles to both. The motor's upper stop then acts as the cone. Both the axis and
// the angle follow the bodies, so this must run before each solve.
void UpdateConeLimit(MdtConstraint* c, MeReal dt)
{
    if (!c->body1 || !c->motor)
        return;
    dVector3 a1, a2;
    dBodyVectorToWorld(c->body1->id, c->axis[0], c->axis[1], c->axis[2], a1);
    if (c->body2)
        dBodyVectorToWorld(c->body2->id, c->secondaryAxis[0], c->secondaryAxis[1], c->secondaryAxis[2], a2);
    else
        std::memcpy(a2, c->secondaryAxis, sizeof(dReal) * 3);
    // Dividing by both lengths means the axes need not be unit vectors, though neither may be
    // zero. The clamp catches rounding such as 1.0000001, for which acos would give NaN.
    dReal cosine = std::clamp(Dot3(a1, a2) / std::sqrt(Dot3(a1, a1) * Dot3(a2, a2)), dReal(-1), dReal(1));
    c->tilt = std::acos(cosine);
    // Turning body 1 about a2 x a1 opens the angle between the two axes.
    dVector3 turn;
    Cross3(a2, a1, turn);
    dReal length = std::sqrt(Dot3(turn, turn));
    // Parallel axes have a vanishing cross product, and dividing by its length would give no
    // usable axis. For a1 = (1, 0, 0) the helper is (0, 1, 0), and the axis becomes (0, 0, 1).
    if (length < 1e-9)
    {
        // Aligned (or opposite): any axis at right angles will do.
        dVector3 side = {std::fabs(a1[0]) < 0.9 ? 1.0 : 0.0, std::fabs(a1[0]) < 0.9 ? 0.0 : 1.0, 0.0};
        Cross3(a1, side, turn);
        length = std::sqrt(Dot3(turn, turn));
    }
    // The first 0 is the motor's axis number; the second says that the axis is given in world
    // space.
    dJointSetAMotorAxis(c->motor, 0, 0, turn[0] / length, turn[1] / length, turn[2] / length);
    dJointSetAMotorAngle(c->motor, 0, c->tilt);
    // The tilt is never negative, so the upper stop alone describes the cone.
    dJointSetAMotorParam(c->motor, dParamLoStop, -dInfinity);
    dJointSetAMotorParam(c->motor, dParamHiStop, c->coneHalfAngle);
    SetLimitSpring(c, c->motor, dt);
}

// A vector of a body's frame in the world's; the world's own when there is no body.
void AxisToWorld(const MdtBody* body, const dReal* axis, dReal* out)
{
    if (body)
        dBodyVectorToWorld(body->id, axis[0], axis[1], axis[2], out);
    else
        std::memcpy(out, axis, sizeof(dReal) * 3);
    const dReal length = std::sqrt(Dot3(out, out));
    // A zero vector stays zero instead of being divided by its length. The unit length matters to
    // TurnLikeShortestArc, which takes dot products as cosines.
    if (length > 1e-12)
        for (int i = 0; i < 3; ++i)
            out[i] /= length;
}

// v turned by the shortest rotation that carries the unit vector from onto
// the unit vector to.
void TurnLikeShortestArc(const dReal* from, const dReal* to, const dReal* v, dReal* out)
{
    dVector3 k;
    Cross3(from, to, k);
    const dReal s2 = Dot3(k, k);
    const dReal cosine = Dot3(from, to);
    // s2 is the squared sine of the angle. Near zero the general formula would divide by it, so
    // the same and the opposite direction are handled apart.
    if (s2 < 1e-18)
    {
        if (cosine > 0)
            std::memcpy(out, v, sizeof(dReal) * 3);
        else
        {
            // Opposite: half a turn about any axis at right angles to from.
            dVector3 side = {std::fabs(from[0]) < 0.9 ? 1.0 : 0.0, std::fabs(from[0]) < 0.9 ? 0.0 : 1.0, 0.0};
            dVector3 n;
            Cross3(from, side, n);
            const dReal nl = std::sqrt(Dot3(n, n));
            // A half turn about n keeps the part of v along n and reverses the rest: 2 (n.v) n /
            // |n|^2 - v.
            const dReal d = 2 * Dot3(n, v) / (nl * nl);
            for (int i = 0; i < 3; ++i)
                out[i] = d * n[i] - v[i];
        }
        return;
    }
    dVector3 kv;
    Cross3(k, v, kv);
    // Rodrigues' formula with an axis k that still has the sine as its length, so k x v needs no
    // factor and the last term is divided by s2. Turning x onto y with v = x gives k = (0, 0, 1),
    // kv = (0, 1, 0) and f = 0, so out is y.
    const dReal f = Dot3(k, v) * (1 - cosine) / s2;
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * cosine + kv[i] + k[i] * f;
}

// The limb's twist: how far body 1 has turned about its main axis from body
// 2, measured between the two sides' reference axes once body 2's main axis
// has been swung onto body 1's. The motor's stops hold it in the twist range.
void UpdateTwistLimit(MdtConstraint* c, MeReal dt)
{
    // A plain cone limit comes here too, but has no twist motor and leaves at once.
    if (!c->body1 || !c->twist)
        return;
    dVector3 a1, r1, a2, r2, swung;
    AxisToWorld(c->body1, c->axis, a1);
    AxisToWorld(c->body1, c->referenceAxis, r1);
    AxisToWorld(c->body2, c->secondaryAxis, a2);
    AxisToWorld(c->body2, c->secondaryReferenceAxis, r2);
    // Taking the tilt out first leaves only the turn about a1 between the two reference axes.
    TurnLikeShortestArc(a2, a1, r2, swung);
    dVector3 across;
    Cross3(swung, r1, across);
    // The arguments are the sine and the cosine of the turn about a1. Subtracting the parts along
    // a1 means the reference axes need not be exactly at right angles to it. With a1 = z, swung =
    // x and r1 = y, they are 1 and 0, which gives +pi/2. The result wraps at half a turn either
    // way.
    c->twistAngle = std::atan2(Dot3(a1, across), Dot3(swung, r1) - Dot3(swung, a1) * Dot3(r1, a1));
    dJointSetAMotorAxis(c->twist, 0, 0, a1[0], a1[1], a1[2]);
    dJointSetAMotorAngle(c->twist, 0, c->twistAngle);
    dJointSetAMotorParam(c->twist, dParamLoStop, c->lower);
    dJointSetAMotorParam(c->twist, dParamHiStop, c->upper);
    SetLimitSpring(c, c->twist, dt);
}
} // namespace

namespace
{
// Whether an enabled body has slowed below every auto-disable threshold over
// the step just taken.
bool IsIdle(const MdtWorld* world, const MdtBody* body, MeReal dt)
{
    const dReal* v = dBodyGetLinearVel(body->id);
    const dReal* w = dBodyGetAngularVel(body->id);
    dReal la[3], aa[3];
    for (int i = 0; i < 3; ++i)
    {
        // The change over the step as a rate: a speed that went from 0 to 0.01 in 0.02 seconds is
        // an acceleration of 0.5, compared as 0.25.
        la[i] = (v[i] - body->lastVelocity[i]) / dt;
        aa[i] = (w[i] - body->lastAngular[i]) / dt;
    }
    return Dot3(v, v) < world->linearSpeed2 && Dot3(w, w) < world->angularSpeed2 &&
           Dot3(la, la) < world->linearAcceleration2 && Dot3(aa, aa) < world->angularAcceleration2;
}

// Finds the root of a body's group, the entry that points to itself. Each step makes an entry skip
// its parent, which keeps later walks short: in {1, 2, 2}, starting from 0, entry 0 is changed to
// 2 and 2 is answered.
int32_t GroupOf(std::vector<int32_t>& group, int32_t i)
{
    while (group[size_t(i)] != i)
    {
        group[size_t(i)] = group[size_t(group[size_t(i)])];
        i = group[size_t(i)];
    }
    return i;
}

// Bodies joined by enabled joints rest together: a body is disabled only when
// every body of its group is idle. ODE steps a disabled body again as soon as
// a joint ties it to a moving one, and a body disabled on its own would take
// that step without the contacts that hold it up.
void DisableIdleGroups(MdtWorld* world)
{
    std::vector<int32_t>& group = world->groups;
    group.resize(world->bodies.size());
    // Indices are dealt out afresh in each pass, since destroying a body moves the ones behind it.
    // Each body starts as a group of its own.
    for (size_t i = 0; i < world->bodies.size(); ++i)
    {
        world->bodies[i]->index = int32_t(i);
        group[i] = int32_t(i);
    }
    // A joint with one body tied to the world links nothing, so two bodies hinged to the same wall
    // still rest separately.
    for (const MdtConstraint* c : world->constraints)
        if (c->enabled && c->body1 && c->body2)
            group[size_t(GroupOf(group, c->body1->index))] = GroupOf(group, c->body2->index);
    // One restless body clears the flag of its group's root, and the loop below then reads the
    // root for each member. Bodies already disabled count as idle and so do not hold the others
    // awake.
    for (MdtBody* body : world->bodies)
        if (!body->idle)
            world->bodies[size_t(GroupOf(group, body->index))]->idle = 0;
    for (MdtBody* body : world->bodies)
    {
        if (!dBodyIsEnabled(body->id) || !body->idle ||
            !world->bodies[size_t(GroupOf(group, body->index))]->idle)
            continue;
        // The remaining velocity is removed, so the body does not go on drifting when it is woken
        // later.
        dBodySetLinearVel(body->id, 0, 0, 0);
        dBodySetAngularVel(body->id, 0, 0, 0);
        dBodyDisable(body->id);
    }
}
} // namespace

// Applies what ODE lacks as forces, refreshes the moving limits, solves, drops the contacts and
// then decides who may rest. Contacts must have been made by MstBridgeUpdateContacts before the
// call, since they serve this one step. A dt of zero or less returns early and keeps the gathered
// impulses for the next step.
void MdtWorldStep(MdtWorld* world, MeReal dt)
{
    if (dt <= 0.0f)
        return;
    // Contacts for the next step are made before its length is known here, so their softness uses
    // this one.
    world->lastStep = dt;
    for (MdtBody* body : world->bodies)
    {
        const int32_t enabled = dBodyIsEnabled(body->id);
        if (enabled && !body->wasEnabled)
            body->timeEnabled = 0.0f;
        if (enabled)
        {
            // A force of impulse / dt acting for dt changes the momentum by the impulse: 3 becomes
            // 150 at dt 0.02, and 150 * 0.02 is 3 again.
            dBodyAddForce(body->id, body->impulse[0] / dt, body->impulse[1] / dt, body->impulse[2] / dt);
            dBodyAddTorque(body->id, body->angularImpulse[0] / dt, body->angularImpulse[1] / dt,
                           body->angularImpulse[2] / dt);
            const dReal* v = dBodyGetLinearVel(body->id);
            const dReal* w = dBodyGetAngularVel(body->id);
            // Damping is a force against the velocity and not a fraction of it, so a body twice as
            // heavy slows half as fast at the same setting.
            if (body->linearDamping != 0)
                dBodyAddForce(body->id, -body->linearDamping * v[0], -body->linearDamping * v[1],
                              -body->linearDamping * v[2]);
            if (body->angularDamping != 0)
                dBodyAddTorque(body->id, -body->angularDamping * w[0], -body->angularDamping * w[1],
                               -body->angularDamping * w[2]);
            // Slows the body so that over the whole step its own velocity carries it only as far
            // as it would go in the given time: 0.005 of a 0.02 step leaves a quarter. Zero, or a
            // time of at least dt, changes nothing.
            if (body->safeTime > 0 && body->safeTime < dt)
            {
                const dReal share = body->safeTime / dt;
                dBodySetLinearVel(body->id, v[0] * share, v[1] * share, v[2] * share);
            }
            // Holds for one step, so the caller sets it again whenever it is needed.
            body->safeTime = 0;
            // v points into ODE's body and therefore already shows the reduced velocity, so that
            // cut is not taken for an acceleration in IsIdle.
            std::memcpy(body->lastVelocity, v, sizeof(dReal) * 3);
            std::memcpy(body->lastAngular, w, sizeof(dReal) * 3);
        }
    }
    for (MdtConstraint* c : world->constraints)
    {
        if (!c->enabled)
            continue;
        if (c->kind == JOINT_CONE || c->kind == JOINT_LIMB)
        {
            UpdateConeLimit(c, dt);
            UpdateTwistLimit(c, dt);
        }
        else if (c->kind == JOINT_WHEEL && c->stiffness > 0)
        {
            // The same spring formula as in SetLimitSpring, put on the hinge-2 suspension and
            // recomputed because it depends on dt.
            const dReal hk = dt * c->stiffness;
            dJointSetHinge2Param(c->joint, dParamSuspensionERP, hk / (hk + c->damping));
            dJointSetHinge2Param(c->joint, dParamSuspensionCFM, 1.0 / (hk + c->damping));
            if (c->restOffset != 0 && c->body1 && c->body2 && dBodyIsEnabled(c->body2->id))
            {
                // The spring's load at offset 0: the wheel pushed towards its
                // rest offset, the first body the other way at the anchor.
                dVector3 axis, anchor;
                dJointGetHinge2Axis1(c->joint, axis);
                dJointGetHinge2Anchor(c->joint, anchor);
                // With stiffness 1000 and a rest offset of 0.1, a force of 100 goes to the wheel
                // and the same against the first body, so the pair as a whole gains no momentum.
                const dReal f = c->stiffness * c->restOffset;
                dBodyAddForce(c->body2->id, f * axis[0], f * axis[1], f * axis[2]);
                dBodyAddForceAtPos(c->body1->id, -f * axis[0], -f * axis[1], -f * axis[2], anchor[0],
                                   anchor[1], anchor[2]);
            }
        }
    }
    if (world->solver == 1)
    {
        // The iterative solver shuffles the constraint rows with ODE's one
        // process-wide random sequence. Starting that sequence afresh at every
        // step makes a step depend only on the world's state, never on how
        // many steps any world took before it.
        dRandSetSeed(kQuickStepSeed);
        dWorldQuickStep(world->id, dt);
    }
    else
        dWorldStep(world->id, dt);
    // Contact joints left in the group would hold the bodies at old touching points in the next
    // step.
    dJointGroupEmpty(world->contacts);

    for (MdtBody* body : world->bodies)
    {
        std::memset(body->impulse, 0, sizeof(body->impulse));
        std::memset(body->angularImpulse, 0, sizeof(body->angularImpulse));
        // Disabled bodies count as idle. Enabled ones must also have been awake for the least
        // time, which keeps a body from falling asleep before it has begun to move.
        body->idle = 1;
        if (dBodyIsEnabled(body->id))
        {
            body->timeEnabled += dt;
            body->idle =
                world->autoDisable && body->timeEnabled >= world->leastTime && IsIdle(world, body, dt);
        }
    }
    if (world->autoDisable)
        DisableIdleGroups(world);
    // Comes after DisableIdleGroups, so that bodies put to rest there are remembered as disabled.
    for (MdtBody* body : world->bodies)
        body->wasEnabled = dBodyIsEnabled(body->id);
}

// ---------------------------------------------------------------- bodies

MdtBody* MdtBodyCreate(MdtWorld* world)
{
    if (!world || int32_t(world->bodies.size()) >= world->maxBodies)
    {
        LogError("MdtBodyCreate", "the world holds its most bodies (%d)", world ? world->maxBodies : 0);
        return nullptr;
    }
    TrackedPtr<MdtBody> body = TrackedNew<MdtBody>("MdtBodyCreate", MEMCAT_DEFAULT);
    if (!body)
        return nullptr;
    body->world = world;
    body->id = dBodyCreate(world->id);
    dBodySetData(body->id, body.get());
    // A new body takes no part in stepping until MdtBodyEnable is called or a joint or contact
    // with a moving body wakes it.
    dBodyDisable(body->id);
    world->bodies.push_back(body.get());
    return body.release();
}

void MdtBodyDestroy(MdtBody* body)
{
    if (!body)
        return;
    MdtWorld* world = body->world;
    // Joints outlive their bodies: this side is set to null and the joint is attached again
    // without it. This must happen before dBodyDestroy, while the ODE body still exists.
    for (MdtConstraint* c : world->constraints)
    {
        if (c->body1 == body || c->body2 == body)
            MdtConstraintSetBodies(c, c->body1 == body ? nullptr : c->body1,
                                   c->body2 == body ? nullptr : c->body2);
    }
    world->bodies.erase(std::remove(world->bodies.begin(), world->bodies.end(), body), world->bodies.end());
    dBodyDestroy(body->id);
    TrackedDelete("MdtBodyDestroy", body);
}

// Spreads from the body through enabled joints and wakes whatever it reaches, using the world's
// waking list as a stack. Bodies that are already awake keep their timers but still pass the
// search on.
void MdtBodyEnable(MdtBody* body)
{
    // Enabling a body that is already enabled changes nothing.
    if (dBodyIsEnabled(body->id) && body->wasEnabled)
        return;
    // Bodies joined by enabled joints wake together, as they rest together.
    MdtWorld* world = body->world;
    // A fresh stamp marks the bodies seen by this call, so rings of joints end the search and no
    // flags need clearing afterwards.
    const uint32_t stamp = ++world->wakeStamp;
    std::vector<MdtBody*>& waking = world->waking;
    waking.assign(1, body);
    body->wakeStamp = stamp;
    while (!waking.empty())
    {
        MdtBody* b = waking.back();
        waking.pop_back();
        if (!dBodyIsEnabled(b->id) || !b->wasEnabled)
        {
            dBodyEnable(b->id);
            b->timeEnabled = 0.0f;
            b->wasEnabled = 1;
        }
        for (const MdtConstraint* c : world->constraints)
            if (c->enabled && (c->body1 == b || c->body2 == b))
                if (MdtBody* other = c->body1 == b ? c->body2 : c->body1; other && other->wakeStamp != stamp)
                {
                    other->wakeStamp = stamp;
                    waking.push_back(other);
                }
    }
}

// Stops this body alone, not the ones joined to it, and leaves its velocities as they are.
// Clearing wasEnabled makes a later wake-up start the timer from zero.
void MdtBodyDisable(MdtBody* body)
{
    dBodyDisable(body->id);
    body->wasEnabled = 0;
}

int32_t MdtBodyIsEnabled(const MdtBody* body)
{
    return dBodyIsEnabled(body->id) ? 1 : 0;
}

MeReal MdtBodyGetTimeEnabled(const MdtBody* body)
{
    return body->timeEnabled;
}

void MdtBodySetMass(MdtBody* body, MeReal mass)
{
    // The mass alone: the inertia tensor stays as it was set.
    dMass m;
    dBodyGetMass(body->id, &m);
    // Zero or negative masses are ignored and the old one is kept, since ODE requires a positive
    // mass.
    if (mass > 0.0f)
        m.mass = mass;
    dBodySetMass(body->id, &m);
}

MeReal MdtBodyGetMass(const MdtBody* body)
{
    dMass m;
    dBodyGetMass(body->id, &m);
    return MeReal(m.mass);
}

void MdtBodySetInertiaTensor(MdtBody* body, const MeReal inertia[3][3])
{
    dMass m;
    dBodyGetMass(body->id, &m);
    // The tensor is taken as symmetric, so only its diagonal and the three values above it are
    // read. The mass stays as it was, so mass and inertia can be set in either order.
    dMassSetParameters(&m, m.mass, 0, 0, 0, inertia[0][0], inertia[1][1], inertia[2][2], inertia[0][1],
                       inertia[0][2], inertia[1][2]);
    if (dMassCheck(&m))
        dBodySetMass(body->id, &m);
    else
        LogWarning("MdtBodySetInertiaTensor", "an inertia tensor that is not positive definite is ignored");
}

// A solid box given by its full side lengths. Mass 12 with sides 1, 2 and 3 gives 13, 10 and 5 on
// the diagonal.
void MdtMakeInertiaTensorBox(MeReal mass, MeReal x, MeReal y, MeReal z, MeReal inertia[3][3])
{
    std::memset(inertia, 0, sizeof(MeReal) * 9);
    inertia[0][0] = mass * (y * y + z * z) / 12.0f;
    inertia[1][1] = mass * (x * x + z * z) / 12.0f;
    inertia[2][2] = mass * (x * x + y * y) / 12.0f;
}

void MdtBodySetPosition(MdtBody* body, MeReal x, MeReal y, MeReal z)
{
    dBodySetPosition(body->id, x, y, z);
}

void MdtBodyGetPosition(const MdtBody* body, MeReal out[3])
{
    const dReal* p = dBodyGetPosition(body->id);
    for (int i = 0; i < 3; ++i)
        out[i] = MeReal(p[i]);
}

void MdtBodySetQuaternion(MdtBody* body, const MeReal q[4])
{
    // Both sides store the scalar part first: w, x, y, z.
    dQuaternion quaternion = {q[0], q[1], q[2], q[3]};
    dBodySetQuaternion(body->id, quaternion);
}

void MdtBodyGetQuaternion(const MdtBody* body, MeReal out[4])
{
    const dReal* q = dBodyGetQuaternion(body->id);
    for (int i = 0; i < 4; ++i)
        out[i] = MeReal(q[i]);
}

void MdtBodySetTransform(MdtBody* body, const MeReal m[4][4])
{
    dMatrix3 r;
    RowsToOdeRotation(m, r);
    dBodySetRotation(body->id, r);
    // Row 3 of a row-vector transform holds the translation.
    dBodySetPosition(body->id, m[3][0], m[3][1], m[3][2]);
}

void MdtBodyGetTransform(const MdtBody* body, MeReal out[4][4])
{
    OdeRotationToRows(dBodyGetRotation(body->id), out);
    const dReal* p = dBodyGetPosition(body->id);
    out[3][0] = MeReal(p[0]);
    out[3][1] = MeReal(p[1]);
    out[3][2] = MeReal(p[2]);
    out[3][3] = 1.0f;
}

void MdtBodySetLinearVelocity(MdtBody* body, MeReal x, MeReal y, MeReal z)
{
    dBodySetLinearVel(body->id, x, y, z);
}

void MdtBodyGetLinearVelocity(const MdtBody* body, MeReal out[3])
{
    const dReal* v = dBodyGetLinearVel(body->id);
    for (int i = 0; i < 3; ++i)
        out[i] = MeReal(v[i]);
}

void MdtBodySetAngularVelocity(MdtBody* body, MeReal x, MeReal y, MeReal z)
{
    dBodySetAngularVel(body->id, x, y, z);
}

void MdtBodyGetAngularVelocity(const MdtBody* body, MeReal out[3])
{
    const dReal* v = dBodyGetAngularVel(body->id);
    for (int i = 0; i < 3; ++i)
        out[i] = MeReal(v[i]);
}

void MdtBodyAddForce(MdtBody* body, MeReal x, MeReal y, MeReal z)
{
    // ODE clears its force sums after each step, so a lasting force must be added again before
    // every step.
    dBodyAddForce(body->id, x, y, z);
}

void MdtBodyAddForceAtPosition(MdtBody* body, MeReal x, MeReal y, MeReal z, MeReal px, MeReal py, MeReal pz)
{
    dBodyAddForceAtPos(body->id, x, y, z, px, py, pz);
}

void MdtBodyAddTorque(MdtBody* body, MeReal x, MeReal y, MeReal z)
{
    dBodyAddTorque(body->id, x, y, z);
}

void MdtBodyAddImpulse(MdtBody* body, MeReal x, MeReal y, MeReal z)
{
    body->impulse[0] += x;
    body->impulse[1] += y;
    body->impulse[2] += z;
}

void MdtBodyAddImpulseAtPosition(MdtBody* body, MeReal x, MeReal y, MeReal z, MeReal px, MeReal py, MeReal pz)
{
    MdtBodyAddImpulse(body, x, y, z);
    const dReal* c = dBodyGetPosition(body->id);
    // The lever arm runs from the body's position at the time of this call, not at the step. An
    // arm of (1, 0, 0) with an impulse of (0, 5, 0) adds (0, 0, 5) to the angular sum.
    const dReal r[3] = {px - c[0], py - c[1], pz - c[2]};
    const dReal j[3] = {x, y, z};
    dReal t[3];
    Cross3(r, j, t);
    for (int i = 0; i < 3; ++i)
        body->angularImpulse[i] += t[i];
}

void MdtBodySetLinearVelocityDamping(MdtBody* body, MeReal damping)
{
    body->linearDamping = damping;
}

void MdtBodySetAngularVelocityDamping(MdtBody* body, MeReal damping)
{
    body->angularDamping = damping;
}

void MdtBodySetUserData(MdtBody* body, void* data)
{
    body->userData = data;
}

void* MdtBodyGetUserData(const MdtBody* body)
{
    return body->userData;
}

void MdtBodySetSafeTime(MdtBody* body, MeReal time)
{
    body->safeTime = time;
}

void MdtBodySetFastSpinAxis(MdtBody* body, MeReal x, MeReal y, MeReal z)
{
    dBodySetFiniteRotationMode(body->id, 1);
    dVector3 world;
    // The axis arrives in the body's frame, but ODE wants it in world space. It is converted once,
    // for the present orientation, so a body that turns needs this call again.
    dBodyVectorToWorld(body->id, x, y, z, world);
    dBodySetFiniteRotationAxis(body->id, world[0], world[1], world[2]);
}

// ---------------------------------------------------------------- joints

namespace
{
// Creates the ODE joints for the kind, without attaching them. A limb is a ball joint with two
// angular motors, one for the cone and one for the twist; a cone limit is the one motor alone.
MdtConstraint* MakeConstraint(MdtWorld* world, int32_t kind)
{
    if (!world || int32_t(world->constraints.size()) >= world->maxConstraints)
    {
        LogError("MdtConstraintCreate", "the world holds its most constraints");
        return nullptr;
    }
    TrackedPtr<MdtConstraint> c = TrackedNew<MdtConstraint>("MdtConstraintCreate", MEMCAT_DEFAULT);
    if (!c)
        return nullptr;
    c->world = world;
    c->kind = kind;
    switch (kind)
    {
    case JOINT_HINGE:
        c->joint = dJointCreateHinge(world->id, nullptr);
        break;
    case JOINT_WHEEL:
        c->joint = dJointCreateHinge2(world->id, nullptr);
        break;
    case JOINT_LIMB:
        c->joint = dJointCreateBall(world->id, nullptr);
        c->motor = dJointCreateAMotor(world->id, nullptr);
        c->twist = dJointCreateAMotor(world->id, nullptr);
        break;
    default:
        c->motor = dJointCreateAMotor(world->id, nullptr);
        break;
    }
    for (dJointID motor : {c->motor, c->twist})
        if (motor)
        {
            // In user mode ODE does not measure the angle itself: UpdateConeLimit and
            // UpdateTwistLimit supply it before each solve.
            dJointSetAMotorMode(motor, dAMotorUser);
            dJointSetAMotorNumAxes(motor, 1);
        }
    world->constraints.push_back(c.get());
    return c.release();
}

// Attaches the joint and sets everything kept on it; ODE takes anchors and
// axes only once the bodies are attached.
void ApplyConstraint(MdtConstraint* c)
{
    dBodyID b1 = c->body1 ? c->body1->id : nullptr;
    dBodyID b2 = c->body2 ? c->body2->id : nullptr;
    if (c->joint)
        dJointAttach(c->joint, b1, b2);
    if (c->motor)
        dJointAttach(c->motor, b1, b2);
    if (c->twist)
        dJointAttach(c->twist, b1, b2);
    // Without a body there is nothing to set, and the kept values go in once
    // MdtConstraintSetBodies brings one. A null on one side ties the other body to the world.
    if (!b1 && !b2)
        return;
    const dReal* p = c->position;
    switch (c->kind)
    {
    case JOINT_HINGE:
        // ODE fixes the anchor and axis in the bodies as they stand at this moment, and the
        // hinge's zero angle with them. Each setter that ends in ApplyConstraint repeats this, so
        // joints should be set up while the bodies are in their reference pose.
        dJointSetHingeAnchor(c->joint, p[0], p[1], p[2]);
        dJointSetHingeAxis(c->joint, c->axis[0], c->axis[1], c->axis[2]);
        dJointSetHingeParam(c->joint, dParamLoStop, c->lower);
        dJointSetHingeParam(c->joint, dParamHiStop, c->upper);
        break;
    case JOINT_WHEEL:
        if (b1)
        {
            // The first axis carries both the steering and the suspension travel, the secondary
            // axis the wheel's spin. lower and upper stop the steering only.
            dJointSetHinge2Anchor(c->joint, p[0], p[1], p[2]);
            const dReal a1[4] = {c->axis[0], c->axis[1], c->axis[2], 0};
            const dReal a2[4] = {c->secondaryAxis[0], c->secondaryAxis[1], c->secondaryAxis[2], 0};
            dJointSetHinge2Axes(c->joint, a1, a2);
            dJointSetHinge2Param(c->joint, dParamLoStop, c->lower);
            dJointSetHinge2Param(c->joint, dParamHiStop, c->upper);
            // A locked steering holds like the rest of the joint.
            dJointSetHinge2Param(c->joint, dParamStopERP, 0.8);
            dJointSetHinge2Param(c->joint, dParamStopCFM, 0.0);
        }
        break;
    case JOINT_LIMB:
        // Only the anchor is set here; the two motors get their axes and stops at each step.
        dJointSetBallAnchor(c->joint, p[0], p[1], p[2]);
        break;
    default:
        break;
    }
}
} // namespace

MdtConstraint* MdtHingeCreate(MdtWorld* world)
{
    return MakeConstraint(world, JOINT_HINGE);
}

MdtConstraint* MdtLimbCreate(MdtWorld* world)
{
    return MakeConstraint(world, JOINT_LIMB);
}

MdtConstraint* MdtWheelCreate(MdtWorld* world)
{
    return MakeConstraint(world, JOINT_WHEEL);
}

MdtConstraint* MdtConeLimitCreate(MdtWorld* world)
{
    return MakeConstraint(world, JOINT_CONE);
}

void MdtConstraintDestroy(MdtConstraint* joint)
{
    if (!joint)
        return;
    MdtWorld* world = joint->world;
    // Leaves the world's list before the joint is freed, so a step cannot meet a dead pointer.
    world->constraints.erase(std::remove(world->constraints.begin(), world->constraints.end(), joint),
                             world->constraints.end());
    if (joint->joint)
        dJointDestroy(joint->joint);
    if (joint->motor)
        dJointDestroy(joint->motor);
    if (joint->twist)
        dJointDestroy(joint->twist);
    TrackedDelete("MdtConstraintDestroy", joint);
}

void MdtConstraintSetBodies(MdtConstraint* joint, MdtBody* body1, MdtBody* body2)
{
    joint->body1 = body1;
    joint->body2 = body2;
    ApplyConstraint(joint);
}

void MdtConstraintSetPosition(MdtConstraint* joint, MeReal x, MeReal y, MeReal z)
{
    joint->position[0] = x;
    joint->position[1] = y;
    joint->position[2] = z;
    ApplyConstraint(joint);
}

void MdtConstraintSetAxis(MdtConstraint* joint, MeReal x, MeReal y, MeReal z)
{
    joint->axis[0] = x;
    joint->axis[1] = y;
    joint->axis[2] = z;
    ApplyConstraint(joint);
}

void MdtConstraintSetSecondaryAxis(MdtConstraint* joint, MeReal x, MeReal y, MeReal z)
{
    joint->secondaryAxis[0] = x;
    joint->secondaryAxis[1] = y;
    joint->secondaryAxis[2] = z;
    ApplyConstraint(joint);
}

void MdtConstraintSetReferenceAxis(MdtConstraint* joint, MeReal x, MeReal y, MeReal z)
{
    const MeReal axis[3] = {x, y, z};
    MdtConstraintSetReferenceAxes(joint, axis, axis);
}

void MdtConstraintSetReferenceAxes(MdtConstraint* joint, const MeReal first[3], const MeReal second[3])
{
    // ApplyConstraint is not needed, because UpdateTwistLimit reads these axes afresh at each
    // step. first is in body 1's frame, second in body 2's.
    for (int i = 0; i < 3; ++i)
    {
        joint->referenceAxis[i] = first[i];
        joint->secondaryReferenceAxis[i] = second[i];
    }
}

MeReal MdtConstraintGetTwist(const MdtConstraint* joint)
{
    return MeReal(joint->twistAngle);
}

void MdtConstraintSetLimits(MdtConstraint* joint, MeReal lower, MeReal upper)
{
    joint->lower = lower;
    joint->upper = upper;
    ApplyConstraint(joint);
}

void MdtConstraintSetConeHalfAngle(MdtConstraint* joint, MeReal halfAngle)
{
    joint->coneHalfAngle = halfAngle;
}

void MdtConstraintSetLimitStiffness(MdtConstraint* joint, MeReal stiffness, MeReal damping)
{
    // A wheel keeps its suspension spring in the same two fields and must not have it overwritten.
    // Negative values become 0, and a stiffness of 0 goes back to the hard stop.
    if (joint->kind != JOINT_LIMB && joint->kind != JOINT_CONE)
        return;
    joint->stiffness = std::max(stiffness, 0.0f);
    joint->damping = std::max(damping, 0.0f);
}

void MdtWheelSetSuspension(MdtConstraint* joint, MeReal stiffness, MeReal damping, MeReal lower, MeReal upper)
{
    joint->stiffness = stiffness;
    joint->damping = damping;
    joint->travelLower = lower;
    joint->travelUpper = upper;
}

void MdtWheelSetSuspensionRest(MdtConstraint* joint, MeReal offset)
{
    joint->restOffset = offset;
}

namespace
{
// ODE takes an infinite limit as a hard constraint.
dReal MotorLimit(MeReal limit)
{
    // A negative limit becomes 0, which turns an ODE motor off.
    return limit >= ME_INFINITY ? dInfinity : dReal(std::max(limit, 0.0f));
}
} // namespace

void MdtWheelSetSteeringMotor(MdtConstraint* joint, MeReal speed, MeReal limit)
{
    // The motor settings go straight to ODE and are not kept in the record, so a call made before
    // body 1 is attached has no effect.
    if (joint->kind != JOINT_WHEEL || !joint->body1)
        return;
    dJointSetHinge2Param(joint->joint, dParamVel, speed);
    dJointSetHinge2Param(joint->joint, dParamFMax, MotorLimit(limit));
}

void MdtWheelSetSpinBrake(MdtConstraint* joint, MeReal speed, MeReal limit)
{
    if (joint->kind != JOINT_WHEEL || !joint->body1)
        return;
    // The parameters ending in 2 belong to the spin axis. A speed of 0 with a limit above 0 brakes
    // the wheel with at most that torque.
    dJointSetHinge2Param(joint->joint, dParamVel2, speed);
    dJointSetHinge2Param(joint->joint, dParamFMax2, MotorLimit(limit));
}

void MdtWheelGetSpinAxis(const MdtConstraint* joint, MeReal out[3])
{
    dVector3 axis = {0, 0, 0, 0};
    if (joint->kind == JOINT_WHEEL && joint->body1)
        dJointGetHinge2Axis2(joint->joint, axis);
    for (int i = 0; i < 3; ++i)
        out[i] = MeReal(axis[i]);
}

void MdtConstraintEnable(MdtConstraint* joint)
{
    // This flag does more than stop the ODE joints: disabled constraints are skipped by the step's
    // limit updates and no longer link bodies for resting or waking.
    joint->enabled = 1;
    if (joint->joint)
        dJointEnable(joint->joint);
    if (joint->motor)
        dJointEnable(joint->motor);
    if (joint->twist)
        dJointEnable(joint->twist);
}

void MdtConstraintDisable(MdtConstraint* joint)
{
    joint->enabled = 0;
    if (joint->joint)
        dJointDisable(joint->joint);
    if (joint->motor)
        dJointDisable(joint->motor);
    if (joint->twist)
        dJointDisable(joint->twist);
}

int32_t MdtConstraintIsEnabled(const MdtConstraint* joint)
{
    return joint->enabled;
}

MeReal MdtConstraintGetAngle(const MdtConstraint* joint)
{
    switch (joint->kind)
    {
    case JOINT_HINGE:
        return MeReal(dJointGetHingeAngle(joint->joint));
    case JOINT_WHEEL:
        return MeReal(dJointGetHinge2Angle1(joint->joint));
    // Limbs and cones answer the tilt stored by the last step, while hinges and wheels ask ODE for
    // the present angle.
    default:
        return MeReal(joint->tilt);
    }
}

MeReal MdtConstraintGetAxialPosition(const MdtConstraint* joint)
{
    if (joint->kind != JOINT_WHEEL || !joint->body1)
        return 0.0f;
    dVector3 a1, a2, axis;
    dJointGetHinge2Anchor(joint->joint, a1);
    dJointGetHinge2Anchor2(joint->joint, a2);
    dJointGetHinge2Axis1(joint->joint, axis);
    // How far the wheel's anchor has moved from the first body's, measured along the suspension
    // axis: anchors 0.1 apart along it give 0.1, and the sign follows the axis.
    const dReal d[3] = {a2[0] - a1[0], a2[1] - a1[1], a2[2] - a1[2]};
    return MeReal(Dot3(d, axis));
}

// ---------------------------------------------------------------- collision

McdFramework* McdFrameworkCreate(int32_t maxModels, MeReal)
{
    EnsureOde();
    TrackedPtr<McdFramework> framework = TrackedNew<McdFramework>("McdFrameworkCreate", MEMCAT_DEFAULT);
    if (!framework)
        return nullptr;
    framework->maxModels = std::max(maxModels, 0);
    return framework.release();
}

void McdFrameworkDestroy(McdFramework* framework)
{
    if (!framework)
        return;
    TrackedDelete("McdFrameworkDestroy", framework);
}

void McdFrameworkSetDefaultRequest(McdFramework* framework, int32_t contactMaximum, int32_t faceNormalsFirst)
{
    // The upper end of 64 matches the contact buffers that MstBridgeCreate makes.
    framework->contactMaximum = std::clamp(contactMaximum, 1, 64);
    framework->faceNormalsFirst = faceNormalsFirst;
}

int32_t McdFrameworkGetModelCount(const McdFramework* framework)
{
    return framework->modelsMade;
}

McdSpace* McdAxisSortCreate(McdFramework* framework, int32_t, int32_t maxModels, int32_t maxPairs)
{
    TrackedPtr<McdSpace> space = TrackedNew<McdSpace>("McdAxisSortCreate", MEMCAT_DEFAULT);
    if (!space)
        return nullptr;
    space->framework = framework;
    space->id = dSweepAndPruneSpaceCreate(nullptr, dSAP_AXES_XZY);
    // The models own their geometries, so destroying the space must not destroy them as well.
    dSpaceSetCleanup(space->id, 0);
    space->maxModels = maxModels;
    space->maxPairs = maxPairs;
    return space.release();
}

void McdSpaceDestroy(McdSpace* space)
{
    if (!space)
        return;
    // Models still inside leave it; they are destroyed by their owners.
    while (dSpaceGetNumGeoms(space->id) > 0)
    {
        // Index 0 is always the next one left. Removing a model takes out all its geometries at
        // once, so the count is asked again each time round.
        dGeomID g = dSpaceGetGeom(space->id, 0);
        if (McdModel* model = static_cast<McdModel*>(dGeomGetData(g)))
            McdSpaceRemoveModel(model);
        else
            dSpaceRemove(space->id, g);
    }
    dSpaceDestroy(space->id);
    TrackedDelete("McdSpaceDestroy", space);
}

void McdSpaceUpdate(McdSpace*)
{
    // Bounds follow the bodies inside the collision pass itself.
}

namespace
{
TrackedPtr<McdGeometry> NewGeometry(McdFramework* framework, int32_t kind)
{
    TrackedPtr<McdGeometry> g = TrackedNew<McdGeometry>("McdGeometryCreate", MEMCAT_DEFAULT);
    if (g)
    {
        g->framework = framework;
        g->kind = kind;
    }
    return g;
}
} // namespace

McdGeometry* McdSphereCreate(McdFramework* framework, MeReal radius)
{
    TrackedPtr<McdGeometry> g = NewGeometry(framework, MCD_SPHERE);
    if (g)
        g->size[0] = std::max(radius, 1e-4f);
    return g.release();
}

McdGeometry* McdBoxCreate(McdFramework* framework, MeReal x, MeReal y, MeReal z)
{
    TrackedPtr<McdGeometry> g = NewGeometry(framework, MCD_BOX);
    if (g)
    {
        g->size[0] = std::max(x, 1e-4f);
        g->size[1] = std::max(y, 1e-4f);
        g->size[2] = std::max(z, 1e-4f);
    }
    return g.release();
}

McdGeometry* McdPlaneCreate(McdFramework* framework)
{
    return NewGeometry(framework, MCD_PLANE).release();
}

McdGeometry* McdCylinderCreate(McdFramework* framework, MeReal radius, MeReal length)
{
    TrackedPtr<McdGeometry> g = NewGeometry(framework, MCD_CYLINDER);
    if (g)
    {
        g->size[0] = std::max(radius, 1e-4f);
        g->size[1] = std::max(length, 1e-4f);
    }
    return g.release();
}

McdGeometry* McdSphylCreate(McdFramework* framework, MeReal radius, MeReal length)
{
    TrackedPtr<McdGeometry> g = NewGeometry(framework, MCD_SPHYL);
    if (g)
    {
        g->size[0] = std::max(radius, 1e-4f);
        // The length is that of the straight part without the round ends, so 0 is allowed and
        // gives a sphere.
        g->size[1] = std::max(length, 0.0f);
    }
    return g.release();
}

McdGeometry* McdTriangleListCreate(McdFramework* framework, const MeReal halfExtents[3], int32_t maxTriangles,
                                   McdTriangleListGenerator generator)
{
    TrackedPtr<McdGeometry> g = NewGeometry(framework, MCD_TRIANGLE_LIST);
    if (!g)
        return nullptr;
    for (int i = 0; i < 3; ++i)
        g->halfExtents[i] = std::max(halfExtents[i], 1e-3f);
    g->maxTriangles = std::max(maxTriangles, 0);
    g->generator = generator;
    // The shared buffers only grow. Each triangle needs 9 values for its corners and 3 indices, so
    // 100 triangles take 900 and 300.
    if (int32_t(framework->triangles.size()) < g->maxTriangles)
    {
        framework->triangles.resize(size_t(g->maxTriangles));
        framework->triangleVertices.resize(size_t(g->maxTriangles) * 9);
        framework->triangleIndices.resize(size_t(g->maxTriangles) * 3);
    }
    return g.release();
}

McdGeometry* McdAggregateCreate(McdFramework* framework, int32_t maxChildren)
{
    TrackedPtr<McdGeometry> g = NewGeometry(framework, MCD_AGGREGATE);
    if (g)
    {
        g->maxChildren = std::max(maxChildren, 0);
        g->children.reserve(size_t(g->maxChildren));
    }
    return g.release();
}

int32_t McdAggregateAddElement(McdGeometry* aggregate, McdGeometry* child, const MeReal relative[4][4])
{
    // Children are single solid shapes; aggregates, planes and triangle lists are refused.
    // McdModelCreate copies the list of children, so elements added later do not reach models that
    // already exist.
    if (!aggregate || aggregate->kind != MCD_AGGREGATE || !child || child->kind == MCD_AGGREGATE ||
        child->kind == MCD_TRIANGLE_LIST || child->kind == MCD_PLANE ||
        int32_t(aggregate->children.size()) >= aggregate->maxChildren)
        return 0;
    McdGeometry::Child entry;
    entry.geometry = child;
    std::memcpy(entry.relative, relative, sizeof(entry.relative));
    aggregate->children.push_back(entry);
    return 1;
}

void McdGeometryDestroy(McdGeometry* geometry)
{
    // Models keep a plain pointer to their geometry and read it when they are placed or collided,
    // so they must be destroyed first.
    TrackedDelete("McdGeometryDestroy", geometry);
}

int32_t McdGeometryGetKind(const McdGeometry* geometry)
{
    return geometry->kind;
}

namespace
{
dGeomID MakeOdeGeom(const McdGeometry* g)
{
    switch (g->kind)
    {
    case MCD_SPHERE:
        return dCreateSphere(nullptr, g->size[0]);
    case MCD_BOX:
        return dCreateBox(nullptr, g->size[0], g->size[1], g->size[2]);
    case MCD_PLANE:
        // The plane through the origin facing +y; PlaceModel gives it its real position.
        return dCreatePlane(nullptr, 0, 1, 0, 0);
    case MCD_CYLINDER:
        return dCreateCylinder(nullptr, g->size[0], g->size[1]);
    case MCD_SPHYL:
        return dCreateCapsule(nullptr, g->size[0], g->size[1]);
    case MCD_TRIANGLE_LIST:
        // The space sees the list's bounds; its triangles come from its
        // generator when another model touches them.
        return dCreateBox(nullptr, 2.0 * g->halfExtents[0], 2.0 * g->halfExtents[1], 2.0 * g->halfExtents[2]);
    default:
        return nullptr;
    }
}

// Puts every ODE geometry of the model where the model's body (and relative
// transform) or its own transform says.
void PlaceModel(McdModel* model)
{
    for (size_t i = 0; i < model->geoms.size(); ++i)
    {
        dGeomID g = model->geoms[i];
        MeReal local[4][4];
        std::memcpy(local, &model->childRelative[i * 16], sizeof(local));
        // ODE planes have no position or rotation, only a normal and a distance. The normal is the
        // transformed y axis, row 1, and the distance is its dot product with a point on the
        // plane: normal (0, 1, 0) through (5, 3, 0) gives 3.
        if (model->geometry->kind == MCD_PLANE)
        {
            MeReal m[4][4];
            MatrixMultiply(local, model->transform, m);
            const dReal n[3] = {m[1][0], m[1][1], m[1][2]};
            const dReal p[3] = {m[3][0], m[3][1], m[3][2]};
            dGeomPlaneSetParams(g, n[0], n[1], n[2], Dot3(n, p));
            continue;
        }
        MeReal m[4][4];
        dMatrix3 r;
        if (model->body)
        {
            // With a body, only the offset from it is stored, and ODE moves the geometry along.
            // Stepping therefore needs no further placing.
            MatrixMultiply(local, model->relative, m);
            RowsToOdeRotation(m, r);
            dGeomSetOffsetRotation(g, r);
            dGeomSetOffsetPosition(g, m[3][0], m[3][1], m[3][2]);
        }
        else
        {
            MatrixMultiply(local, model->transform, m);
            RowsToOdeRotation(m, r);
            dGeomSetRotation(g, r);
            dGeomSetPosition(g, m[3][0], m[3][1], m[3][2]);
        }
    }
}
} // namespace

McdModel* McdModelCreate(McdFramework* framework, McdGeometry* geometry)
{
    if (!framework || !geometry)
        return nullptr;
    if (framework->liveModels >= framework->maxModels)
    {
        // A full framework stays full for a while: one line says so.
        if (framework->modelsRefused++ == 0)
            LogError("McdModelCreate", "the framework holds its most models (%d); more are refused",
                     framework->maxModels);
        return nullptr;
    }
    TrackedPtr<McdModel> model = TrackedNew<McdModel>("McdModelCreate", MEMCAT_DEFAULT);
    if (!model)
        return nullptr;
    model->framework = framework;
    model->geometry = geometry;
    MatrixIdentity(model->relative);
    MatrixIdentity(model->transform);
    MeReal identity[4][4];
    MatrixIdentity(identity);
    // Appends a geometry and its matrix together, which keeps the two lists in step. The data
    // pointer lets NearCallback get from the ODE geometry back to the model.
    auto add = [&](const McdGeometry* g, const MeReal rel[4][4])
    {
        dGeomID id = MakeOdeGeom(g);
        if (!id)
            return;
        dGeomSetData(id, model.get());
        model->geoms.push_back(id);
        model->childRelative.insert(model->childRelative.end(), &rel[0][0], &rel[0][0] + 16);
    };
    if (geometry->kind == MCD_AGGREGATE)
        for (const McdGeometry::Child& c : geometry->children)
            add(c.geometry, c.relative);
    else
        add(geometry, identity);
    PlaceModel(model.get());
    ++framework->modelsMade;
    ++framework->liveModels;
    return model.release();
}

void McdModelDestroy(McdModel* model)
{
    if (!model)
        return;
    // The geometries have to leave the space before they are destroyed, and the space's model
    // count must drop too.
    McdSpaceRemoveModel(model);
    // A model made later at the same address must not inherit the pairs.
    for (McdModel* other : model->excluded)
        other->excluded.erase(std::remove(other->excluded.begin(), other->excluded.end(), model),
                              other->excluded.end());
    for (dGeomID g : model->geoms)
        dGeomDestroy(g);
    --model->framework->liveModels;
    TrackedDelete("McdModelDestroy", model);
}

void McdModelSetBody(McdModel* model, MdtBody* body)
{
    // Planes and triangle lists stay fixed in the world, so a body given to them is ignored.
    if (model->geometry->kind == MCD_PLANE || model->geometry->kind == MCD_TRIANGLE_LIST)
        return;
    // Detaching first saves the place the body had carried the model to, so it stays there. This
    // must happen while model->body is still set.
    if (!body && model->body)
        McdModelGetTransform(model, model->transform);
    model->body = body;
    // The bodies are attached before PlaceModel, because an ODE geometry takes an offset only when
    // it has a body.
    for (dGeomID g : model->geoms)
        dGeomSetBody(g, body ? body->id : nullptr);
    PlaceModel(model);
}

MdtBody* McdModelGetBody(const McdModel* model)
{
    return model->body;
}

McdGeometry* McdModelGetGeometry(const McdModel* model)
{
    return model->geometry;
}

void McdModelSetRelativeTransform(McdModel* model, const MeReal m[4][4])
{
    // Without a body the matrix is taken as the model's place in the world, so the body should be
    // set first when an offset is meant.
    if (model->body)
        std::memcpy(model->relative, m, sizeof(model->relative));
    else
        std::memcpy(model->transform, m, sizeof(model->transform));
    PlaceModel(model);
}

void McdModelSetTransform(McdModel* model, const MeReal m[4][4])
{
    // While a body is attached the matrix is only stored and moves nothing, and detaching the body
    // overwrites it.
    std::memcpy(model->transform, m, sizeof(model->transform));
    if (!model->body)
        PlaceModel(model);
}

void McdModelGetTransform(const McdModel* model, MeReal out[4][4])
{
    if (model->body)
    {
        MeReal body[4][4];
        MdtBodyGetTransform(model->body, body);
        // The relative transform is applied first, then the body's.
        MatrixMultiply(model->relative, body, out);
    }
    else
        std::memcpy(out, model->transform, sizeof(model->transform));
}

void McdModelSetMaterial(McdModel* model, int32_t material)
{
    model->material = material;
}

int32_t McdModelGetMaterial(const McdModel* model)
{
    return model->material;
}

void McdModelSetUserData(McdModel* model, void* data)
{
    model->userData = data;
}

void* McdModelGetUserData(const McdModel* model)
{
    return model->userData;
}

void McdSpaceInsertModel(McdSpace* space, McdModel* model)
{
    // A model is in one space at a time; inserting it again, even into another space, is ignored
    // until it has been removed.
    if (!space || !model || model->space)
        return;
    if (space->models >= space->maxModels)
    {
        LogError("McdSpaceInsertModel", "the space holds its most models (%d)", space->maxModels);
        return;
    }
    for (dGeomID g : model->geoms)
        dSpaceAdd(space->id, g);
    model->space = space;
    ++space->models;
}

void McdSpaceRemoveModel(McdModel* model)
{
    if (!model || !model->space)
        return;
    for (dGeomID g : model->geoms)
        dSpaceRemove(model->space->id, g);
    --model->space->models;
    model->space = nullptr;
    model->frozen = 0;
}

int32_t McdModelIsInSpace(const McdModel* model)
{
    return model->space ? 1 : 0;
}

void McdSpaceUpdateModel(McdModel* model)
{
    if (!model->body)
        PlaceModel(model);
}

void McdSpaceFreezeModel(McdModel* model)
{
    model->frozen = 1;
}

void McdSpaceUnfreezeModel(McdModel* model)
{
    model->frozen = 0;
}

void McdSpaceDisablePair(McdModel* model1, McdModel* model2)
{
    // A pair is kept once, however often it is turned off.
    if (!model1 || !model2 ||
        std::find(model1->excluded.begin(), model1->excluded.end(), model2) != model1->excluded.end())
        return;
    // Recorded on both models, so IsExcluded can ask either one and McdModelDestroy can find the
    // partners to clean up.
    model1->excluded.push_back(model2);
    model2->excluded.push_back(model1);
}

// ---------------------------------------------------------------- materials

MstBridge* MstBridgeCreate(McdFramework* framework, int32_t materialCount)
{
    TrackedPtr<MstBridge> bridge = TrackedNew<MstBridge>("MstBridgeCreate", MEMCAT_DEFAULT);
    if (!bridge)
        return nullptr;
    bridge->framework = framework;
    bridge->materialCount = std::clamp(materialCount, 1, MST_MATERIAL_COUNT);
    MstBridge::Pair defaults{};
    defaults.params.type = MDT_CONTACT_TYPE_FRICTIONLESS;
    // -1 means unlimited to FrictionLimit. It has no effect while the type is frictionless, but
    // does as soon as a pair is switched to friction without setting a value.
    defaults.params.primaryFriction = -1.0f;
    defaults.params.secondaryFriction = -1.0f;
    bridge->pairs.assign(size_t(bridge->materialCount * bridge->materialCount), defaults);
    bridge->geoms.resize(64);
    bridge->contacts.resize(64);
    bridge->dynamicsContacts.resize(64);
    return bridge.release();
}

void MstBridgeDestroy(MstBridge* bridge)
{
    TrackedDelete("MstBridgeDestroy", bridge);
}

int32_t MstBridgeGetNewMaterial(MstBridge* bridge)
{
    // Ids are never handed back. The -1 answered when they run out matches no table entry in Find.
    if (bridge->nextMaterial >= bridge->materialCount)
    {
        LogError("MstBridgeGetNewMaterial", "all %d material ids are taken", bridge->materialCount);
        return -1;
    }
    return bridge->nextMaterial++;
}

MdtContactParams* MstBridgeGetContactParams(MstBridge* bridge, int32_t material1, int32_t material2)
{
    MstBridge::Pair* pair = bridge->Find(material1, material2);
    // The table is not resized after creation, so the pointer stays good as long as the bridge.
    // Changes show in contacts made afterwards, since NearCallback copies the parameters for each
    // one.
    return pair ? &pair->params : nullptr;
}

void MstBridgeSetPerContactCB(MstBridge* bridge, int32_t material1, int32_t material2,
                              MstContactCallback callback)
{
    if (MstBridge::Pair* pair = bridge->Find(material1, material2))
        pair->contactCallback = callback;
}

void MstBridgeSetPerPairCB(MstBridge* bridge, int32_t material1, int32_t material2, MstGroupCallback callback)
{
    if (MstBridge::Pair* pair = bridge->Find(material1, material2))
        pair->groupCallback = callback;
}

void MdtContactParamsSetType(MdtContactParams* params, int32_t type)
{
    params->type = type;
}

void MdtContactParamsSetFriction(MdtContactParams* params, MeReal friction)
{
    params->primaryFriction = friction;
    params->secondaryFriction = friction;
}

void MdtContactParamsSetPrimaryFriction(MdtContactParams* params, MeReal friction)
{
    params->primaryFriction = friction;
}

void MdtContactParamsSetSecondaryFriction(MdtContactParams* params, MeReal friction)
{
    params->secondaryFriction = friction;
}

void MdtContactParamsSetRestitution(MdtContactParams* params, MeReal restitution)
{
    params->restitution = restitution;
}

void MdtContactParamsSetSoftness(MdtContactParams* params, MeReal softness)
{
    params->softness = softness;
}

void MdtContactParamsSetPrimarySlip(MdtContactParams* params, MeReal slip)
{
    params->primarySlip = slip;
}

void MdtContactParamsSetSecondarySlip(MdtContactParams* params, MeReal slip)
{
    params->secondarySlip = slip;
}

void MdtContactSetDirection(MdtContact* contact, MeReal x, MeReal y, MeReal z)
{
    contact->direction[0] = x;
    contact->direction[1] = y;
    contact->direction[2] = z;
    contact->hasDirection = 1;
}

void MdtContactSetSurfaceSpeed(MdtContact* contact, MeReal speed)
{
    // The speed is used only when a direction has been set as well, because it acts along that
    // direction.
    contact->surfaceSpeed = speed;
}

namespace
{
bool IsExcluded(const McdModel* a, const McdModel* b)
{
    return std::find(a->excluded.begin(), a->excluded.end(), b) != a->excluded.end();
}

// A friction below 0 or at the largest float is unlimited.
dReal FrictionLimit(MeReal friction)
{
    return friction < 0.0f || friction >= ME_INFINITY ? dInfinity : dReal(friction);
}

bool BodyEnabled(const McdModel* m)
{
    return m->body && dBodyIsEnabled(m->body->id);
}

// Collides a body's geometry with the triangles the list's generator gives
// for the sphere around it; the triangles become one small ODE mesh.
int32_t CollideTriangleList(MstBridge* bridge, McdModelPair* pair, bool listFirst, dGeomID other, int32_t max)
{
    McdModel* list = listFirst ? pair->model1 : pair->model2;
    McdFramework* fw = list->framework;
    const McdGeometry* geometry = list->geometry;
    if (!geometry->generator || geometry->maxTriangles <= 0)
        return 0;
    dReal aabb[6];
    dGeomGetAABB(other, aabb);
    // The sphere encloses the other geometry's bounding box: half sizes of 1, 2 and 2 give a
    // radius of 3.
    const MeReal centre[3] = {MeReal((aabb[0] + aabb[1]) * 0.5), MeReal((aabb[2] + aabb[3]) * 0.5),
                              MeReal((aabb[4] + aabb[5]) * 0.5)};
    const dReal half[3] = {(aabb[1] - aabb[0]) * 0.5, (aabb[3] - aabb[2]) * 0.5, (aabb[5] - aabb[4]) * 0.5};
    const MeReal radius = MeReal(std::sqrt(Dot3(half, half)));
    // The generator writes into the framework's shared buffer and answers how many triangles it
    // wrote; the clamp keeps a wrong count inside the buffer.
    const int32_t count =
        std::clamp(geometry->generator(pair, fw->triangles.data(), centre, radius, geometry->maxTriangles), 0,
                   geometry->maxTriangles);
    if (count == 0)
        return 0;
    for (int32_t t = 0; t < count; ++t)
    {
        const McdUserTriangle& tri = fw->triangles[size_t(t)];
        dReal* v = &fw->triangleVertices[size_t(t) * 9];
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                v[k * 3 + i] = tri.vertices[k] ? tri.vertices[k][i] : 0.0;
        const dReal e1[3] = {v[3] - v[0], v[4] - v[1], v[5] - v[2]};
        const dReal e2[3] = {v[6] - v[0], v[7] - v[1], v[8] - v[2]};
        dReal n[3];
        Cross3(e1, e2, n);
        const dReal given[3] = {tri.normal ? tri.normal[0] : n[0], tri.normal ? tri.normal[1] : n[1],
                                tri.normal ? tri.normal[2] : n[2]};
        // ODE takes a triangle's front from the order of its corners. When the given normal points
        // against the computed one, the last two corners swap places, so 0, 1, 2 becomes 0, 2, 1.
        // Without a given normal the order stays.
        const bool flip = Dot3(n, given) < 0.0;
        fw->triangleIndices[size_t(t) * 3] = dTriIndex(t * 3);
        fw->triangleIndices[size_t(t) * 3 + 1] = dTriIndex(t * 3 + (flip ? 2 : 1));
        fw->triangleIndices[size_t(t) * 3 + 2] = dTriIndex(t * 3 + (flip ? 1 : 2));
    }
    // ODE keeps per-mesh collision state, so each query gets a mesh of its own.
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    // ODE keeps pointers into these buffers instead of copying them, so they must stay unchanged
    // until the mesh is destroyed below.
    dGeomTriMeshDataBuildDouble(data, fw->triangleVertices.data(), 3 * sizeof(dReal), count * 3,
                                fw->triangleIndices.data(), count * 3, 3 * sizeof(dTriIndex));
    dGeomID mesh = dCreateTriMesh(nullptr, data, nullptr, nullptr, nullptr);
    // The order of the arguments follows the order of the models, because ODE's contact normals
    // point into the first geometry.
    const int32_t n = listFirst ? dCollide(mesh, other, max, bridge->geoms.data(), sizeof(dContactGeom))
                                : dCollide(other, mesh, max, bridge->geoms.data(), sizeof(dContactGeom));
    dGeomDestroy(mesh);
    dGeomTriMeshDataDestroy(data);
    for (int32_t i = 0; i < n; ++i)
    {
        // ODE names the triangle that was hit by its index in the mesh, which leads back to the
        // game's data for it. It is left in contacts for NearCallback to pick up.
        const int side = listFirst ? bridge->geoms[size_t(i)].side1 : bridge->geoms[size_t(i)].side2;
        bridge->contacts[size_t(i)].element =
            (side >= 0 && side < count) ? fw->triangles[size_t(side)].triangleData : nullptr;
    }
    return n;
}

// Called by ODE for two geometries whose bounds overlap. It rejects pairs that need no contact,
// orders the models, collides them, lets the callbacks of the material pair filter or change the
// result, and makes contact joints from what remains. Pairs of geometries are handled one by one,
// so an aggregate can come here several times against the same partner.
void NearCallback(void* data, dGeomID g1, dGeomID g2)
{
    MstBridge* bridge = static_cast<MstBridge*>(data);
    McdModel* m1 = static_cast<McdModel*>(dGeomGetData(g1));
    McdModel* m2 = static_cast<McdModel*>(dGeomGetData(g2));
    if (!m1 || !m2 || m1 == m2)
        return;
    if (m1->body && m1->body == m2->body)
        return;
    // Nothing would move if neither side has an enabled body, so resting pairs cost no collision
    // work.
    if (!BodyEnabled(m1) && !BodyEnabled(m2))
        return;
    if (IsExcluded(m1, m2))
        return;
    // The model without a body comes first, else the lower material id.
    const bool swap = (m1->body && !m2->body) || ((!m1->body) == (!m2->body) && m1->material > m2->material);
    // The geometries swap with the models, so the normals and the pair passed to callbacks agree
    // on which side is first.
    if (swap)
    {
        std::swap(m1, m2);
        std::swap(g1, g2);
    }
    const bool list1 = m1->geometry->kind == MCD_TRIANGLE_LIST;
    const bool list2 = m2->geometry->kind == MCD_TRIANGLE_LIST;
    if (list1 && list2)
        return;
    if ((list1 || list2) && (m1->geometry->kind == MCD_PLANE || m2->geometry->kind == MCD_PLANE))
        return;
    McdModelPair pair{m1, m2};
    const int32_t max = bridge->maxContacts;
    // An ordinary dCollide fills in no element, and values from the previous pair would otherwise
    // reach the callbacks.
    for (int32_t i = 0; i < max; ++i)
        bridge->contacts[size_t(i)].element = nullptr;
    int32_t n;
    if (list1 || list2)
        n = CollideTriangleList(bridge, &pair, list1, list1 ? g2 : g1, max);
    else
        n = dCollide(g1, g2, max, bridge->geoms.data(), sizeof(dContactGeom));
    if (n <= 0)
        return;

    MstBridge::Pair* params = bridge->Find(m1->material, m2->material);
    if (!params)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const dContactGeom& cg = bridge->geoms[size_t(i)];
        McdContact c;
        for (int k = 0; k < 3; ++k)
        {
            c.position[k] = MeReal(cg.pos[k]);
            c.normal[k] = MeReal(cg.normal[k]);
        }
        c.penetration = MeReal(cg.depth);
        c.dims = i;
        c.element = bridge->contacts[size_t(i)].element;
        // Starts from zero with a copy of the pair's parameters, so a callback can change one
        // contact without touching the table.
        MdtContact d{};
        d.params = params->params;
        // A callback that answers 0 drops this contact alone.
        if (params->contactCallback && !params->contactCallback(&pair, &c, &d))
            continue;
        // Kept contacts move to the front. kept is never above i, so the elements still to be read
        // from later entries are not overwritten.
        bridge->contacts[size_t(kept)] = c;
        bridge->dynamicsContacts[size_t(kept)] = d;
        ++kept;
    }
    if (kept == 0)
        return;
    if (params->groupCallback)
    {
        MdtContactGroup group{&pair, kept, bridge->contacts.data(), bridge->dynamicsContacts.data()};
        // Asked before anything is woken or joined, so a group that is refused leaves no trace on
        // the bodies.
        if (!params->groupCallback(&pair, &group))
            return;
    }
    // A body resting against one that moves is woken by the touch.
    if (m1->body && m2->body)
    {
        if (!BodyEnabled(m1))
            MdtBodyEnable(m1->body);
        if (!BodyEnabled(m2))
            MdtBodyEnable(m2->body);
    }
    dBodyID b1 = m1->body ? m1->body->id : nullptr;
    dBodyID b2 = m2->body ? m2->body->id : nullptr;
    for (int32_t i = 0; i < kept; ++i)
    {
        const McdContact& c = bridge->contacts[size_t(i)];
        const MdtContact& d = bridge->dynamicsContacts[size_t(i)];
        dContact contact;
        std::memset(&contact, 0, sizeof(contact));
        for (int k = 0; k < 3; ++k)
        {
            contact.geom.pos[k] = c.position[k];
            contact.geom.normal[k] = c.normal[k];
        }
        contact.geom.depth = std::max(c.penetration, 0.0f);
        // The geometries are those of the models. For a triangle list that is its bounding box,
        // since the temporary mesh is already gone.
        contact.geom.g1 = g1;
        contact.geom.g2 = g2;
        const MdtContactParams& p = d.params;
        // ODE reads the optional surface fields only when their flag is set in mode, so each value
        // is written together with its flag.
        int mode = 0;
        if (p.type == MDT_CONTACT_TYPE_FRICTION_2D)
        {
            // Makes mu a share of the normal force: 0.5 resists with up to half the load. Without
            // the flag, mu would be a fixed force.
            mode |= dContactApprox1;
            contact.surface.mu = FrictionLimit(p.primaryFriction);
            if (p.secondaryFriction != p.primaryFriction)
            {
                mode |= dContactMu2;
                contact.surface.mu2 = FrictionLimit(p.secondaryFriction);
            }
        }
        else
            contact.surface.mu = 0.0;
        if (p.restitution > 0.0f)
        {
            mode |= dContactBounce;
            contact.surface.bounce = p.restitution;
            // Touches slower than 0.5 do not bounce, so a bouncing body can come to rest.
            contact.surface.bounce_vel = 0.5;
        }
        if (p.softness > 0.0f)
        {
            // Softness is a compliance per step: scaled by the step, a
            // resting body sinks by the same small depth whatever its weight
            // spread over its contacts, and comes to rest.
            mode |= dContactSoftCFM;
            // A softness of 0.001 at a step of 0.02 gives 0.00002.
            contact.surface.soft_cfm = p.softness * bridge->world->lastStep;
        }
        if (p.primarySlip > 0.0f)
        {
            mode |= dContactSlip1;
            contact.surface.slip1 = p.primarySlip;
        }
        if (p.secondarySlip > 0.0f)
        {
            mode |= dContactSlip2;
            contact.surface.slip2 = p.secondarySlip;
        }
        if (d.hasDirection)
        {
            // Fixes the direction in which the primary friction and slip act, the secondary ones
            // acting across it. Without it ODE picks the directions itself.
            mode |= dContactFDir1;
            for (int k = 0; k < 3; ++k)
                contact.fdir1[k] = d.direction[k];
            if (d.surfaceSpeed != 0.0f)
            {
                mode |= dContactMotion1;
                contact.surface.motion1 = d.surfaceSpeed;
            }
        }
        contact.surface.mode = mode;
        // The joint belongs to the world's contact group, which MdtWorldStep empties. A null body
        // attaches the other one to the fixed world.
        dJointID joint = dJointCreateContact(bridge->world->id, bridge->world->contacts, &contact);
        dJointAttach(joint, b1, b2);
    }
}
} // namespace

// Makes the contacts for the coming step, so it belongs directly before MdtWorldStep. Calling it
// twice without a step between would add the contacts twice.
void MstBridgeUpdateContacts(MstBridge* bridge, McdSpace* space, MdtWorld* world)
{
    if (!bridge || !space || !world)
        return;
    bridge->world = world;
    // Counts per pair of geometries, and never exceeds what the bridge's buffers hold.
    bridge->maxContacts = std::min(space->framework->contactMaximum, int32_t(bridge->geoms.size()));
    dSpaceCollide(space->id, bridge, NearCallback);
}

// ---------------------------------------------------------------- maths

void MeQuaternionFromMatrix(const MeReal m[4][4], MeReal q[4])
{
    // The translation is ignored, and the result has its scalar part first, as ODE orders it.
    dMatrix3 r;
    RowsToOdeRotation(m, r);
    dQuaternion quaternion;
    dQfromR(quaternion, r);
    for (int i = 0; i < 4; ++i)
        q[i] = MeReal(quaternion[i]);
}

void MeMatrixFromQuaternion(const MeReal q[4], MeReal m[4][4])
{
    dQuaternion quaternion = {q[0], q[1], q[2], q[3]};
    dMatrix3 r;
    dRfromQ(r, quaternion);
    OdeRotationToRows(r, m);
    // OdeRotationToRows leaves row 3 alone, so it is filled here with no translation.
    m[3][0] = m[3][1] = m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}

// The product of a turn a about x, b about y and c about z, applied to row vectors in that order.
// With b = c = 0 and a at 90 degrees, row 1 is (0, 0, -1): the y axis goes to -z.
void MeMatrixFromEulerAngles(MeReal a, MeReal b, MeReal c, MeReal m[4][4])
{
    const MeReal ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(c),
                 sc = std::sin(c);
    MatrixIdentity(m);
    m[0][0] = cc * cb;
    m[0][1] = -sc * cb;
    m[0][2] = -sb;
    m[1][0] = ca * sc - sa * sb * cc;
    m[1][1] = sa * sb * sc + ca * cc;
    m[1][2] = -sa * cb;
    m[2][0] = ca * sb * cc + sa * sc;
    m[2][1] = sa * cc - ca * sb * sc;
    m[2][2] = ca * cb;
}

void MeQuaternionSlerp(const MeReal a[4], const MeReal b[4], MeReal t, MeReal out[4])
{
    MeReal d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    MeReal sign = 1.0f;
    // q and -q are the same rotation. Flipping the sign of b when the dot product is negative
    // takes the shorter way round.
    if (d < 0.0f)
    {
        d = -d;
        sign = -1.0f;
    }
    MeReal ka = 1.0f - t, kb = t;
    // For nearly equal rotations the sine is close to 0, so the plain linear weights are kept.
    // Otherwise, halfway across an angle of 90 degrees, both weights are 0.7071.
    if (d < 0.9995f)
    {
        const MeReal angle = std::acos(d);
        const MeReal s = std::sin(angle);
        ka = std::sin((1.0f - t) * angle) / s;
        kb = std::sin(t * angle) / s;
    }
    MeReal length = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        out[i] = ka * a[i] + kb * sign * b[i];
        length += out[i] * out[i];
    }
    // The linear weights shorten the result slightly, and rounding adds its share, so it is
    // brought back to unit length.
    length = std::sqrt(length);
    for (int i = 0; i < 4; ++i)
        out[i] /= length;
}

void MeQuaternionIntegrate(const MeReal q[4], const MeReal w[3], MeReal dt, MeReal out[4])
{
    // dq/dt = 0.5 (0, w) q
    const MeReal h = 0.5f * dt;
    // One explicit step with w in world space. From the identity with w = (0, 0, 1) and dt 0.02, h
    // is 0.01 and r is (1, 0, 0, 0.01). Such a step always lengthens the quaternion a little, so
    // it is normalised below. The result is built apart, so out may be q itself.
    MeReal r[4] = {q[0] - h * (w[0] * q[1] + w[1] * q[2] + w[2] * q[3]),
                   q[1] + h * (w[0] * q[0] + w[1] * q[3] - w[2] * q[2]),
                   q[2] + h * (w[1] * q[0] + w[2] * q[1] - w[0] * q[3]),
                   q[3] + h * (w[2] * q[0] + w[0] * q[2] - w[1] * q[1])};
    const MeReal length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    for (int i = 0; i < 4; ++i)
        out[i] = r[i] / length;
}

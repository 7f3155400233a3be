/*
 * Runs the level's rigid-body world: it builds the physics kit's world, space and material bridge,
 * steps them from the game clock, and turns the callbacks made on the way into triangles, damage
 * and sparks. One large environment model stands for the level geometry; its triangles are fetched
 * afresh around a body's sphere whenever the kit asks. Objects sit in a fixed table whose entries
 * get a call before and after each step, and the pooled rag dolls share that table. The kit
 * handles are globals made by the manager's constructor and destroyed by its destructor, so
 * helpers that use them need a living manager.
 */
#include "dynamics/DynamicsManager.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "anim/AnimInstance.h"
#include "dynamics/DynObject.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/KitUnits.h"
#include "dynamics/RagDollDynObject.h"
#include "dynamics/SimpleDynObject.h"
#include "dynamics/TankDynObject.h"
#include "dynamics/VehicleDynamics.h"
#include "dynamics/WheeledDynObject.h"
#include "world/effects/ParticleGroupManager.h"
#include "world/env/EnvInstance.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CDynamicsManager* g_pDynamicsManager = nullptr;
MdtWorld* g_pMdtWorld = nullptr;
McdFramework* g_pMcdFramework = nullptr;
McdSpace* g_pMcdSpace = nullptr;
MstBridge* g_pMstBridge = nullptr;
int32_t g_WorldMaterial = 0;
CDynModel* g_pEnvModel = nullptr;
DynModelRecord g_EnvModelRecord = {nullptr, nullptr, nullptr, nullptr};
FVEC3 g_Gravity(0.0f, -9.81f, 0.0f);
_MATRIX g_QuarterTurnMatrix;

namespace
{
const EnvTriangleSource* s_pEnvTriangleSource = nullptr;

// The environment model's buffers, sized once: no allocation per step.
struct EnvTriangleBuffers
{
    // Vertices and normals are written from index 0 by each query, so the triangles one query
    // hands out hold only until the next query overwrites them.
    float vertices[ENV_MAX_VERTICES][3];
    float normals[ENV_MAX_TRIANGLES][3];
    // Unlike the vertices, these entries are filled onwards from query to query, because
    // triangleData pointers given out earlier in a step must still name their own instance and
    // surface.
    EnvTriangleSourceEntry sources[ENV_SOURCE_ENTRIES];
};
EnvTriangleBuffers* s_pEnvBuffers = nullptr;

// The state of one environment query.
struct EnvQuery
{
    // The kit's own table, filled in place; the vertices and normals it points at live in
    // s_pEnvBuffers.
    McdUserTriangle* triangles;
    int32_t maxTriangles;
    int32_t count;
    int32_t vertexCursor;
    int32_t normalCursor;
    int32_t sourceCursor;
    // The state bits of the record's first instance; they also filter the polygons of
    // secondInstance.
    uint32_t instanceState;
    int32_t ragDoll;
    BSPHERE sphere;
};
// Carries the next free source entry from one query to the next; UpdateAt puts it back to 0 before
// each step's collision pass.
int32_t s_SourceCursor = 0;

constexpr float PAIR_RESTITUTION = 0.3f;
constexpr float PAIR_SOFTNESS = 0.001f;
constexpr float PAIR_FRICTION = 2.0f;
constexpr int32_t ENV_TRIANGLE_FLAGS = 28;

// Adds the triangles of one polygon that touch the query sphere. The result is 0 only when the
// triangle table is full; a polygon that is filtered out, degenerate or out of reach gives 1, so
// that the visit can go on to the next.
int32_t EnvPolygonCallback(const EnvPolygon& polygon, void* context)
{
    EnvQuery& q = *static_cast<EnvQuery*>(context);
    if (q.count >= q.maxTriangles)
        return 0;
    // Each filter bit of the surface is paired with one state bit of the instance: 0x10 with 0x80,
    // 0x20 with 0x100, 0x40 with 0x200. The polygon is passed over when both bits of a pair are
    // set, or when its own flag 0x4 is set.
    if (((polygon.surfaceFilter & 0x10) && (q.instanceState & 0x80)) ||
        ((polygon.surfaceFilter & 0x20) && (q.instanceState & 0x100)) ||
        ((polygon.surfaceFilter & 0x40) && (q.instanceState & 0x200)) || (polygon.flags & 0x4))
        return 1;
    if (polygon.vertexCount < 3 || !polygon.vertices || q.normalCursor >= ENV_MAX_TRIANGLES)
        return 1;
    const FVEC3 normal = EnvPolygonWorldNormal(polygon);
    // A polygon with a zero normal has no plane, and normalising it below would divide by zero.
    if (LengthSquared(normal) == 0.0f)
        return 1;
    const FVEC3 first = EnvPolygonWorldVertex(polygon, 0);
    // Walls are kept from their front only; floors and slopes from both sides.
    if ((q.ragDoll || std::fabs(normal.y) < 0.1f) && Dot(q.sphere.centre - first, normal) < 0.0f)
        return 1;
    FPLANE plane;
    plane.FromNormalAndPoint(Normalised(normal), first);
    const int32_t startCount = q.count;
    const int32_t startVertices = q.vertexCursor;
    FVEC3 previous = EnvPolygonWorldVertex(polygon, 1);
    // The polygon is cut as a fan around vertex 0, which gives vertexCount - 2 triangles: a quad
    // becomes 0,1,2 and 0,2,3. This covers the face only if the polygon is convex.
    for (int32_t i = 2; i < polygon.vertexCount; ++i)
    {
        const FVEC3 current = EnvPolygonWorldVertex(polygon, i);
        const FVEC3 triangle[3] = {first, previous, current};
        // Each triangle is tested on its own, so a large polygon may add only some of its fan.
        // Three vertices are written per triangle and none are shared, hence the room for three.
        if (q.count < q.maxTriangles && q.vertexCursor + 3 <= ENV_MAX_VERTICES &&
            SphereTriangleOverlap(q.sphere, triangle, plane))
        {
            McdUserTriangle& t = q.triangles[q.count++];
            for (int k = 0; k < 3; ++k)
            {
                float* v = s_pEnvBuffers->vertices[q.vertexCursor++];
                const FVEC3 metres = WorldToKit(triangle[k]);
                v[0] = metres.x;
                v[1] = metres.y;
                v[2] = metres.z;
                t.vertices[k] = v;
            }
            // The pointer is taken before the normal is written: the slot is filled after the
            // loop, once, and shared by all the triangles kept from this polygon. The source entry
            // works the same way.
            t.normal = s_pEnvBuffers->normals[q.normalCursor];
            t.triangleData = &s_pEnvBuffers->sources[q.sourceCursor];
            t.flags = ENV_TRIANGLE_FLAGS;
        }
        // Moves on even when the triangle was not kept, or the next one would span the wrong edge.
        previous = current;
    }
    // With nothing kept, the normal and source slots are not used up and the next polygon takes
    // them.
    if (q.count == startCount)
    {
        q.vertexCursor = startVertices;
        return 1;
    }
    float* n = s_pEnvBuffers->normals[q.normalCursor++];
    n[0] = normal.x;
    n[1] = normal.y;
    n[2] = normal.z;
    s_pEnvBuffers->sources[q.sourceCursor] = EnvTriangleSourceEntry{polygon.instance, polygon.surface};
    // The cursor stops at the last entry instead of running past the array; polygons from then on
    // write to that same entry.
    if (q.sourceCursor < ENV_SOURCE_ENTRIES - 1)
        ++q.sourceCursor;
    return q.count < q.maxTriangles ? 1 : 0;
}

// The user data of a body must be its CDynObject, since the cast can't check it. A null model or
// one without a body gives null.
CDynObject* BodyOwner(McdModel* model)
{
    MdtBody* body = model ? McdModelGetBody(model) : nullptr;
    return body ? static_cast<CDynObject*>(MdtBodyGetUserData(body)) : nullptr;
}
} // namespace

// Only the pointer is kept, so the source must outlive its use here. With null, environment
// queries return no triangles.
void SetEnvTriangleSource(const EnvTriangleSource* source)
{
    s_pEnvTriangleSource = source;
}

const EnvTriangleSource* GetEnvTriangleSource()
{
    return s_pEnvTriangleSource;
}

void InitQuarterTurnMatrix()
{
    MakeThreeAngleRotation(0.0f, float(M_PI) * 0.5f, 0.0f, g_QuarterTurnMatrix);
}

void MakeThreeAngleRotation(float a, float b, float c, _MATRIX& out)
{
    MeMatrixFromEulerAngles(a, b, c, out.m);
}

// Does nothing when the bridge has no parameters for the pair. g_pMstBridge must already exist.
void SetMaterialPair(int32_t material1, int32_t material2, float friction, float restitution, float softness)
{
    MdtContactParams* params = MstBridgeGetContactParams(g_pMstBridge, material1, material2);
    if (!params)
        return;
    MdtContactParamsSetType(params, MDT_CONTACT_TYPE_FRICTION_2D);
    MdtContactParamsSetFriction(params, friction);
    MdtContactParamsSetRestitution(params, restitution);
    MdtContactParamsSetSoftness(params, softness);
}

void DisableModelPair(CDynModel* a, CDynModel* b)
{
    if (a && b)
        McdSpaceDisablePair(a->m_pModel, b->m_pModel);
}

// Prefers model1; when neither model has a body the result is model2, so callers still have to
// check for a body.
McdModel* GetPairBodyModel(McdModelPair* pair)
{
    return McdModelGetBody(pair->model1) ? pair->model1 : pair->model2;
}

void GetPairBodyModels(McdModelPair* pair, McdModel** first, McdModel** second)
{
    *first = McdModelGetBody(pair->model1) ? pair->model1 : nullptr;
    *second = McdModelGetBody(pair->model2) ? pair->model2 : nullptr;
}

// May be called again while the buffers exist: it then reports success and leaves them as they
// are.
int32_t AllocEnvTriangleBuffers()
{
    if (s_pEnvBuffers)
        return 1;
    s_pEnvBuffers = TrackedNew<EnvTriangleBuffers>("AllocEnvTriangleBuffers", MEMCAT_DEFAULT).release();
    if (!s_pEnvBuffers)
    {
        LogError("AllocEnvTriangleBuffers", "out of memory");
        return 0;
    }
    return 1;
}

void FreeEnvTriangleBuffers()
{
    TrackedDelete("FreeEnvTriangleBuffers", s_pEnvBuffers);
}

// The kit's request for environment triangles near a body. It finds the record that names an
// instance, turns the sphere from metres into world units, and lets the triangle source call
// EnvPolygonCallback for each polygon. The result is the number of triangles written, 0 when the
// source, buffers or instance are not there.
int32_t EnvTriangleCallback(McdModelPair* pair, McdUserTriangle* triangles, const MeReal centre[3],
                            MeReal radius, int32_t maxTriangles)
{
    if (!s_pEnvBuffers || !s_pEnvTriangleSource || !s_pEnvTriangleSource->VisitSphereTriangles)
        return 0;
    DynModelRecord* record1 = static_cast<DynModelRecord*>(McdModelGetUserData(pair->model1));
    DynModelRecord* record2 = static_cast<DynModelRecord*>(McdModelGetUserData(pair->model2));
    DynModelRecord* record = (record1 && record1->instance)   ? record1
                             : (record2 && record2->instance) ? record2
                                                              : nullptr;
    if (!record)
        return 0;
    // A body enabled in this frame waits one pass for its triangles.
    for (McdModel* model : {pair->model1, pair->model2})
    {
        MdtBody* body = McdModelGetBody(model);
        if (body && MdtBodyGetTimeEnabled(body) == 0.0f)
            return 0;
    }
    CDynObject* owner = BodyOwner(GetPairBodyModel(pair));
    EnvQuery q;
    q.triangles = triangles;
    // The kit's limit is capped by the size of the normals array, as each kept polygon needs one
    // normal and gives at least one triangle.
    q.maxTriangles = std::min(maxTriangles, ENV_MAX_TRIANGLES);
    q.count = 0;
    q.vertexCursor = 0;
    q.normalCursor = 0;
    q.sourceCursor = s_SourceCursor;
    q.instanceState = record->instance->m_State;
    q.ragDoll = owner && owner->HasTag("RAGD");
    q.sphere.Set(KitToWorld(centre), radius * KIT_UNITS_PER_METRE);
    const uint32_t request = q.ragDoll ? ENVQUERY_RAGDOLL : ENVQUERY_BODY;
    s_pEnvTriangleSource->VisitSphereTriangles(record->instance->GetRoot(), q.sphere.centre, q.sphere.radius,
                                               request, EnvPolygonCallback, &q);
    // The second instance continues the same query, so its triangles follow the first's and share
    // the same limits.
    if (record->secondInstance && q.count < q.maxTriangles)
        s_pEnvTriangleSource->VisitSphereTriangles(record->secondInstance, q.sphere.centre, q.sphere.radius,
                                                   request, EnvPolygonCallback, &q);
    s_SourceCursor = q.sourceCursor;
    return q.count;
}

namespace
{
// A few sparks at a hard knock between bodies: short-lived trailed streaks.
void SpawnImpactSparks(const FVEC3& pointMetres, CDynObject* object, float speed)
{
    // The random draw comes last, so only knocks above the speed limit use one up; about one in
    // five of those makes sparks.
    if (!g_pParticleGroupManager || speed <= 0.05f || RandomInt() % 5 != 0)
        return;
    StartSpark(g_pParticleGroupManager, object ? object->m_pInstance : nullptr, pointMetres * 100.0f,
               FVEC3(0.5f, 0.0f, 0.0f), FVEC3(0.8f, 0.5f, 0.25f));
}
} // namespace

// Shares out the damage of a knock between two bodies. Pairs in which either side has no owning
// object, such as a body against a model without one, are left alone with result 1. Otherwise the
// result is that of the last damage callback called, or 1 if none was.
int32_t ImpactGroupCallback(McdModelPair* pair, MdtContactGroup* group)
{
    int32_t result = 1;
    CDynObject* a = BodyOwner(pair->model1);
    CDynObject* b = BodyOwner(pair->model2);
    if (!a || !b || group->count <= 0)
        return result;
    FVEC3 p(0.0f, 0.0f, 0.0f);
    for (int32_t i = 0; i < group->count; ++i)
        p += FVEC3(group->contacts[i].position[0], group->contacts[i].position[1],
                   group->contacts[i].position[2]);
    p = p / float(group->count);
    // Gives the cosine between a body's velocity and the direction from its position to the mean
    // contact point: near 1 when it drives straight at the point, negative when it moves away. The
    // fixed x axis stands in for a zero vector, which can't be normalised. The body needs no null
    // check, as an owner was found through it above.
    auto facing = [&](McdModel* model, FVEC3& velocity)
    {
        MdtBody* body = McdModelGetBody(model);
        float position[3], v[3];
        MdtBodyGetPosition(body, position);
        MdtBodyGetLinearVelocity(body, v);
        velocity = FVEC3(v[0], v[1], v[2]);
        FVEC3 toPoint = p - FVEC3(position[0], position[1], position[2]);
        FVEC3 heading = velocity;
        toPoint = LengthSquared(toPoint) > 0.0f ? Normalised(toPoint) : FVEC3(1.0f, 0.0f, 0.0f);
        heading = LengthSquared(heading) > 0.0f ? Normalised(heading) : FVEC3(1.0f, 0.0f, 0.0f);
        return Dot(toPoint, heading);
    };
    FVEC3 va, vb;
    const float dA = facing(pair->model1, va);
    const float dB = facing(pair->model2, vb);
    const float impactSpeed = Length(va - vb);
    const float damageA = a->GetImpactDamage(impactSpeed);
    const float damageB = b->GetImpactDamage(impactSpeed);
    const float fA = a->GetDamageFactor();
    const float fB = b->GetDamageFactor();
    // The striker is the body heading more directly at the contact, not the faster one; a tie
    // makes b the striker. The striker's own damage figure for the closing speed is the one shared
    // out.
    CDynObject* striker = dA > dB ? a : b;
    CDynObject* other = dA > dB ? b : a;
    const float damage = dA > dB ? damageA : damageB;
    const float fS = dA > dB ? fA : fB;
    const float fO = dA > dB ? fB : fA;
    if (damage > 0.0f)
    {
        const float sum = fS + fO;
        // Each side's share is weighted by the other's factor. With damage 40, striker factor 3
        // and other factor 1, the other takes 40 * 3 / 4 = 30 and the striker 10. If the factors
        // sum to 0, both take the full damage.
        const float otherShare = sum != 0.0f ? damage * fS / sum : damage;
        const float strikerShare = sum != 0.0f ? damage * fO / sum : damage;
        CEnvInstance* otherInstance = other->m_pInstance;
        CEnvInstance* strikerInstance = striker->m_pInstance;
        if (otherInstance && otherInstance->m_DamageCallback)
            result = otherInstance->m_DamageCallback(otherInstance, otherShare, strikerInstance);
        striker->OnImpact();
        if (strikerInstance && strikerInstance->m_DamageCallback)
            result = strikerInstance->m_DamageCallback(strikerInstance, strikerShare, otherInstance);
        other->OnImpact();
    }
    // Sparks don't depend on damage: they go by the faster body's own speed, and that body's
    // instance is passed along.
    const bool aFaster = LengthSquared(va) >= LengthSquared(vb);
    SpawnImpactSparks(p, aFaster ? a : b, std::sqrt(std::max(LengthSquared(va), LengthSquared(vb))));
    return result;
}

CDynamicsManager::CDynamicsManager(int32_t capacity, int32_t maxBodies, int32_t maxModels)
    : m_LastStepTime(0.0f), m_Capacity(std::max(capacity, 0)), m_Count(0), m_RagDolls{}, m_RagDollsSetUp(0)
{
    // At least one place is allocated even for capacity 0, so a null array always means that
    // memory ran out; the capacity then becomes 0 and AddObject refuses everything.
    m_ppObjects = TrackedNewArray<CDynObject*>("CDynamicsManager::CDynamicsManager", MEMCAT_DEFAULT,
                                               size_t(std::max(m_Capacity, 1)));
    if (!m_ppObjects)
    {
        LogError("CDynamicsManager::CDynamicsManager", "out of memory for %d dynamic objects", m_Capacity);
        m_Capacity = 0;
    }
    for (int32_t i = 0; i < m_Capacity; ++i)
        m_ppObjects[size_t(i)] = nullptr;

    g_pMdtWorld = MdtWorldCreate(maxBodies, 1000, 1.0f, 1.0f);
    MdtWorldSetSolver(g_pMdtWorld, 1);
    MdtWorldSetGravity(g_pMdtWorld, g_Gravity.x, g_Gravity.y, g_Gravity.z);
    MdtWorldSetEpsilon(g_pMdtWorld, 0.0001f);
    MdtWorldSetAutoDisable(g_pMdtWorld, 1);
    MdtWorldSetAutoDisableThresholds(g_pMdtWorld, 0.1f, 0.1f, 0.5f, 0.2f, 0.2f);

    // The count comes from the pool sizes file, measured when the level had
    // loaded; the rag-doll pool makes its limbs' shapes later, at the first
    // death, so the framework holds those on top of it.
    g_pMcdFramework =
        McdFrameworkCreate(std::max(maxModels, 0) + RAGDOLL_POOL_SIZE * RAGDOLL_BODY_COUNT, 1.0f);
    // The space and the bridge are both made from the framework, so it has to come first; the
    // material pairs and the environment model below need the bridge in turn.
    g_pMcdSpace = McdAxisSortCreate(g_pMcdFramework, 7, 800, 800);
    g_pMstBridge = MstBridgeCreate(g_pMcdFramework, MST_MATERIAL_COUNT);

    SetMaterialPair(0, 0, PAIR_FRICTION, PAIR_RESTITUTION, PAIR_SOFTNESS);
    g_WorldMaterial = MstBridgeGetNewMaterial(g_pMstBridge);
    SetMaterialPair(g_WorldMaterial, g_WorldMaterial, PAIR_FRICTION, PAIR_RESTITUTION, PAIR_SOFTNESS);

    AllocEnvTriangleBuffers();
    // Clears the instances left from an earlier manager; environment queries find nothing until
    // the record names an instance again.
    g_EnvModelRecord = DynModelRecord{nullptr, nullptr, nullptr, nullptr};
    g_pEnvModel = TrackedNew<CDynModel>("CDynamicsManager::CDynamicsManager", MEMCAT_DEFAULT).release();
    if (g_pEnvModel)
    {
        g_pEnvModel->TakeMatrices();
        const float halfExtents[3] = {20000.0f, 20000.0f, 20000.0f};
        if (g_pEnvModel->CreateTriangleList(nullptr, g_WorldMaterial, halfExtents, &g_EnvModelRecord,
                                            ENV_MAX_TRIANGLES, EnvTriangleCallback))
        {
            g_pEnvModel->SetOffset(FVEC3(0.0f, 0.0f, 0.0f));
            g_pEnvModel->AddToSpace();
            // The model is given its place in the space before it is frozen, since a frozen model
            // is taken as not moving from then on.
            McdSpaceUpdateModel(g_pEnvModel->m_pModel);
            McdSpaceFreezeModel(g_pEnvModel->m_pModel);
        }
    }
    McdFrameworkSetDefaultRequest(g_pMcdFramework, 10, 1);
    InitQuarterTurnMatrix();
    // The bodies' contact effects (dust, scrapes) wait their first times
    // again: a level plays the same whatever levels were played before it
    // since the program started.
    RestartWheelContactEffects();
    RestartTrackContactEffects();
    RestartSimpleContactEffects();
    g_pfnGenerateRagdollLookups = &CRagDollDynObject::GenerateLookups;

    for (int32_t i = 0; i < RAGDOLL_POOL_SIZE; ++i)
    {
        CRagDollDynObject* doll =
            TrackedNew<CRagDollDynObject>("CDynamicsManager::CDynamicsManager", MEMCAT_DEFAULT).release();
        if (doll)
        {
            doll->CreateBodies();
            // Each doll takes a place in the object table for the manager's whole life, so the
            // capacity must leave room for RAGDOLL_POOL_SIZE of them.
            AddObject(doll);
        }
        m_RagDolls[i] = RagDollPoolEntry{doll, 0, nullptr, 0};
    }
}

// Takes things down from the users to what they use: dolls and environment model while the space
// and framework still exist, then space and bridge before the framework they were made from. Other
// objects in the table are not deleted; they belong to their makers.
CDynamicsManager::~CDynamicsManager()
{
    for (RagDollPoolEntry& entry : m_RagDolls)
    {
        RemoveObject(entry.doll);
        TrackedDelete("CDynamicsManager::~CDynamicsManager", entry.doll);
    }
    m_ppObjects.reset();
    if (g_pEnvModel)
        g_pEnvModel->Destroy();
    TrackedDelete("CDynamicsManager::~CDynamicsManager", g_pEnvModel);
    McdSpaceDestroy(g_pMcdSpace);
    MstBridgeDestroy(g_pMstBridge);
    McdFrameworkDestroy(g_pMcdFramework);
    MdtWorldDestroy(g_pMdtWorld);
    g_pMcdSpace = nullptr;
    g_pMstBridge = nullptr;
    g_pMcdFramework = nullptr;
    g_pMdtWorld = nullptr;
    g_WorldMaterial = 0;
    ForgetVehicleMaterials();
    FreeEnvTriangleBuffers();
    // The look-ups name the level's models; none are made while no dynamics run.
    if (g_pfnGenerateRagdollLookups == &CRagDollDynObject::GenerateLookups)
        g_pfnGenerateRagdollLookups = nullptr;
    CRagDollDynObject::FreeLookupMemory();
}

void CDynamicsManager::Update()
{
    UpdateAt(g_pGameClock ? g_pGameClock->m_Time : 0u);
}

// Steps the world by the time since the last call, now being in milliseconds: 1000 then 1016 gives
// 0.016 s. The first call and a clock that has gone back use DYNAMICS_MAX_STEP, and longer gaps
// are cut to it, so after a long stall the simulation falls behind the clock rather than taking
// one huge step.
void CDynamicsManager::UpdateAt(uint32_t now)
{
    const float nowMs = float(now);
    float step = m_LastStepTime == 0.0f ? DYNAMICS_MAX_STEP : (nowMs - m_LastStepTime) * 0.001f;
    m_LastStepTime = nowMs;
    if (step < 0.0f)
        step = DYNAMICS_MAX_STEP;
    // No time has passed, so objects get neither PreStep nor PostStep.
    if (step == 0.0f)
        return;
    if (step > DYNAMICS_MAX_STEP)
        step = DYNAMICS_MAX_STEP;

    // Longer steps correct joint and contact errors more strongly: 0.1 up to a step of 0.02 s,
    // then rising in a line towards 0.5 at 0.12 s, as far as DYNAMICS_MAX_STEP allows. A step of
    // 0.04 s gives t = 0.2 and so 0.18.
    const float t = std::clamp((step - 0.02f) / 0.1f, 0.0f, 1.0f);
    MdtWorldSetErrorReduction(g_pMdtWorld, 0.1f + 0.4f * t);

    // The null test is needed because RemoveObject leaves gaps. All objects finish PreStep before
    // the world moves, and PostStep starts only when it has moved.
    for (int32_t i = 0; i < m_Count; ++i)
        if (CDynObject* object = m_ppObjects[size_t(i)])
            object->PreStep(step);
    // Must come before the collision pass, whose queries fill the source entries; after it, the
    // reset would let later queries overwrite entries still in use.
    s_SourceCursor = 0;
    McdSpaceUpdate(g_pMcdSpace);
    MstBridgeUpdateContacts(g_pMstBridge, g_pMcdSpace, g_pMdtWorld);
    MdtWorldStep(g_pMdtWorld, step);
    for (int32_t i = 0; i < m_Count; ++i)
        if (CDynObject* object = m_ppObjects[size_t(i)])
            object->PostStep(step);
}

// Appends only: places emptied by RemoveObject are not filled again, so the capacity bounds the
// objects added over the manager's life. The table doesn't own the object.
int32_t CDynamicsManager::AddObject(CDynObject* object)
{
    if (!object)
        return 0;
    if (m_Count >= m_Capacity)
    {
        LogError("CDynamicsManager::AddObject", "the table of %d dynamic objects is full", m_Capacity);
        return 0;
    }
    m_ppObjects[size_t(m_Count++)] = object;
    return 1;
}

// Empties the object's place without closing the gap, so the other indices stay valid and a
// removal during the step loops skips nobody. The result is the index it had, or m_Count when it
// wasn't found.
int32_t CDynamicsManager::RemoveObject(CDynObject* object)
{
    int32_t i = 0;
    for (; i < m_Count; ++i)
    {
        // The test of object itself keeps a null argument from matching an emptied place.
        if (m_ppObjects[size_t(i)] == object && object)
        {
            m_ppObjects[size_t(i)] = nullptr;
            return i;
        }
    }
    return i;
}

CDynObject* CDynamicsManager::GetObject(int32_t index) const
{
    return (index >= 0 && index < m_Count) ? m_ppObjects[size_t(index)] : nullptr;
}

// Hands out the first free doll and notes its owner and the time. With none free, the index is -1
// and the result null.
CRagDollDynObject* CDynamicsManager::AcquireRagDoll(int32_t* index, CHLO* owner)
{
    for (int32_t i = 0; i < RAGDOLL_POOL_SIZE; ++i)
    {
        if (!m_RagDolls[i].inUse)
        {
            m_RagDolls[i].inUse = 1;
            m_RagDolls[i].owner = owner;
            m_RagDolls[i].timeTaken = g_pGameClock ? g_pGameClock->m_Time : 0u;
            *index = i;
            return m_RagDolls[i].doll;
        }
    }
    *index = -1;
    return nullptr;
}

CRagDollDynObject* CDynamicsManager::AcquireRagDollOrOldest(int32_t* index, CHLO* owner, CHLO** previousOwner)
{
    *previousOwner = nullptr;
    if (CRagDollDynObject* doll = AcquireRagDoll(index, owner))
        return doll;
    // The pool is full, so the doll taken longest ago changes hands; among equal times the lowest
    // index wins. Its entry stays in use, and the former owner is passed out so that the caller
    // can deal with it, as nothing here tells that owner.
    int32_t oldest = 0;
    for (int32_t i = 1; i < RAGDOLL_POOL_SIZE; ++i)
        if (m_RagDolls[i].timeTaken < m_RagDolls[oldest].timeTaken)
            oldest = i;
    *previousOwner = m_RagDolls[oldest].owner;
    m_RagDolls[oldest].owner = owner;
    m_RagDolls[oldest].timeTaken = g_pGameClock ? g_pGameClock->m_Time : 0u;
    *index = oldest;
    return m_RagDolls[oldest].doll;
}

void CDynamicsManager::ReleaseRagDoll(int32_t index)
{
    // Also takes the -1 of a failed AcquireRagDoll without effect.
    if (index < 0 || index >= RAGDOLL_POOL_SIZE)
        return;
    m_RagDolls[index].inUse = 0;
    m_RagDolls[index].owner = nullptr;
}

// Works once per manager: the first character sets up every doll, and later calls do nothing,
// whichever character they bring.
void CDynamicsManager::SetUpRagDolls(CAnimInstance* character)
{
    if (m_RagDollsSetUp)
        return;
    for (RagDollPoolEntry& entry : m_RagDolls)
        if (entry.doll)
            entry.doll->SetUp(character);
    m_RagDollsSetUp = 1;
}

// Covers only the dolls in use at the time of the call; one acquired later needs a call of its
// own.
void CDynamicsManager::DisableRagDollCollisions(CRagDollDynObject* doll)
{
    for (RagDollPoolEntry& entry : m_RagDolls)
        if (entry.inUse && entry.doll && entry.doll != doll && doll)
            doll->DisableCollisionWithDoll(entry.doll);
}

void CDynamicsManager::PushApartRagDolls(CRagDollDynObject* doll)
{
    FVEC3 p;
    if (!doll || !doll->GetMainPosition(p))
        return;
    for (RagDollPoolEntry& entry : m_RagDolls)
    {
        FVEC3 q;
        if (!entry.inUse || !entry.doll || entry.doll == doll || !entry.doll->GetMainPosition(q))
            continue;
        // Height is left out, so dolls are pushed sideways only.
        const FVEC3 d(q.x - p.x, 0.0f, q.z - p.z);
        const float distance = Length(d);
        // The impulse has length 5 at any distance: for d = (60, 0, 80) the distance is 100, the
        // factor 0.05 and the impulse (3, 0, 4). A distance of 0 is left out, having no direction
        // and dividing by zero.
        if (distance < 300.0f && distance > 0.0f)
            entry.doll->AddMainImpulse(d * (5.0f / distance));
    }
}

// Any of the pointers may be null. The object count is the number of table places used so far,
// emptied ones included.
void CDynamicsManager::GetCounts(int32_t* objects, int32_t* bodies, int32_t* models) const
{
    if (objects)
        *objects = m_Count;
    if (bodies)
        *bodies = g_pMdtWorld ? MdtWorldGetBodyCount(g_pMdtWorld) : 0;
    if (models)
        *models = g_pMcdFramework ? McdFrameworkGetModelCount(g_pMcdFramework) : 0;
}

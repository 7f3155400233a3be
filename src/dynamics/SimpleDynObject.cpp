/*
 * Drives a rigid body that carries one box or sphere collision model and keeps a scenery instance
 * posed from it. Init builds the body, its material settings and its model from a data record;
 * PostStep then poses the instance while the body is awake. The body stands at its centre of mass,
 * so the centre is added when a position goes in and taken off when a pose comes out. The contact
 * callbacks drop near-duplicate contacts and raise scrape effects through state shared by the
 * simple bodies. RegisterSimpleBodyMaterial has to run before Init, which uses its material id.
 */
#include "dynamics/SimpleDynObject.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/Random.h"
#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "dynamics/DustEffects.h"
#include "dynamics/DynamicData.h"
#include "dynamics/DynamicsManager.h"
#include "dynamics/EnvTriangleSource.h"
#include "dynamics/KitUnits.h"
#include "dynamics/VehicleDynamics.h"
#include "render/textures/SurfaceManager.h"
#include "world/WorldGlobals.h"
#include "world/effects/ParticleSystem.h"
#include "world/env/EnvInstance.h"
#include "world/env/Environment.h"
#include "world/space/CollisionResult.h"

#include <cmath>
#include <cstring>
#include <utility>

int32_t g_SimpleBodyMaterial = 0;

namespace
{
constexpr float DEGREES_TO_RADIANS = float(M_PI) / 180.0f;
constexpr float SIMPLE_DAMPING = 0.05f;

// The first contact of the pair being turned into contacts: the later ones
// are compared with it.
FVEC3 s_FirstNormal(0.0f, 1.0f, 0.0f);
// Written and read by SimpleWorldContactCallback alone; the body-to-body callback compares normals
// and not places.
FVEC3 s_FirstPosition(0.0f, 0.0f, 0.0f);

constexpr int32_t SIMPLE_EFFECT_DUST = 0x1;
constexpr int32_t SIMPLE_EFFECT_SURFACE = 0x2;
constexpr uint32_t SIMPLE_EFFECT_LINE_FLAGS = 0x5000001;
// Bit 6 of a surface's effect byte: bodies scraping over it raise effects.
constexpr uint32_t SURFACE_DUSTY = 0x40;
constexpr float SIMPLE_EFFECT_FIRST_COUNTDOWN = 0.25f;

EffectCountdown s_EffectCountdown = {SIMPLE_EFFECT_FIRST_COUNTDOWN, -1.0f};

// The clock counts milliseconds, so a count of 1500 gives 1.5. Without a clock the time is 0.
float NowSeconds()
{
    return g_pGameClock ? float(g_pGameClock->m_Time) * 0.001f : 0.0f;
}

FVEC3 ContactNormal(const McdContact* c)
{
    return FVEC3(c->normal[0], c->normal[1], c->normal[2]);
}

FVEC3 ContactPosition(const McdContact* c)
{
    return FVEC3(c->position[0], c->position[1], c->position[2]);
}
} // namespace

void RegisterSimpleBodyMaterial()
{
    g_SimpleBodyMaterial = MstBridgeGetNewMaterial(g_pMstBridge);
}

CSimpleDynObject::CSimpleDynObject()
    : m_pUprightLimit(nullptr), m_Mass(1.0f), m_WorldFriction(2.0f),
      m_pBody(nullptr), m_ModelRecord{nullptr, nullptr, nullptr, nullptr}, m_EffectFlags(0),
      m_ModelOffset(0.0f, 0.0f, 0.0f), m_pPinnedMatrix(nullptr), m_TimeMadeDynamic(0.0f),
      m_InertiaBox(0.0f, 0.0f, 0.0f), m_CentreOfMass(0.0f, 0.0f, 0.0f),
      m_NegatedCentreOfMass(0.0f, 0.0f, 0.0f)
{
    SetTag("SMPD");
    m_Model.TakeMatrices();
    // The pool may have no matrix to give, so the pointer is tested here and again in MakeStatic
    // before a pose is stored through it.
    m_pPinnedMatrix = g_InstanceMatrixPool.New();
    if (m_pPinnedMatrix)
        m_pPinnedMatrix->Identity();
}

// The limit and the collision model both refer to the body, so they are destroyed before it.
CSimpleDynObject::~CSimpleDynObject()
{
    if (m_pUprightLimit)
        MdtConstraintDestroy(m_pUprightLimit);
    m_Model.Destroy();
    if (m_pBody)
    {
        MdtBodyDisable(m_pBody);
        MdtBodyDestroy(m_pBody);
    }
    if (m_pPinnedMatrix)
        g_InstanceMatrixPool.Delete(&m_pPinnedMatrix);
}

// Returns 0 before touching anything when there is no record or physics world. When the kit has no
// body to give, m_pBody stays null, which PostStep, Place, MakeStatic and SetEnabled take as
// nothing to do.
int32_t CSimpleDynObject::Init(const FVEC3& position, const FVEC3& rotation, CEnvInstance* instance,
                               const SimpleDynData* record)
{
    if (!record || !g_pMdtWorld)
        return 0;
    m_EffectFlags = record->effectFlags;
    // A mass of zero or less becomes 1, so the mass and the inertia tensor below are made from a
    // positive number.
    m_Mass = record->mass > 0.0f ? record->mass : 1.0f;
    m_WorldFriction = record->worldFriction;
    m_InertiaBox = DynTripleToKit(record->inertiaBox);
    m_CentreOfMass = DynTripleToKit(record->centreOfMass);
    m_NegatedCentreOfMass = -m_CentreOfMass;

    const FVEC3 start = WorldToKit(position) + m_CentreOfMass;
    _MATRIX orientation;
    // The quarter turn taken from y here is put back by GetAngles: a rotation y of 30 goes in as
    // -60 and is reported as 30 again. Place has to build its matrix in the same way.
    MakeThreeAngleRotation(rotation.x * DEGREES_TO_RADIANS, (rotation.y - 90.0f) * DEGREES_TO_RADIANS,
                           rotation.z * DEGREES_TO_RADIANS, orientation);
    float q[4];
    MeQuaternionFromMatrix(orientation.m, q);

    m_pInstance = instance;
    m_pBody = MdtBodyCreate(g_pMdtWorld);
    if (!m_pBody)
    {
        LogError("CSimpleDynObject::Init", "no room for the body of a simple dynamic object");
        return 0;
    }
    // SimpleContactEffects gets from a contact back to this object through this pointer, reading
    // it as a CDynObject and checking its tag before the cast down.
    MdtBodySetUserData(m_pBody, this);
    MdtBodySetQuaternion(m_pBody, q);
    MdtBodySetLinearVelocityDamping(m_pBody, SIMPLE_DAMPING);
    MdtBodySetAngularVelocityDamping(m_pBody, SIMPLE_DAMPING);
    MdtBodySetMass(m_pBody, m_Mass);
    MdtBodySetPosition(m_pBody, start.x, start.y, start.z);
    float inertia[3][3];
    // The signs of the box edges carry no meaning for inertia, so only their sizes are used.
    MdtMakeInertiaTensorBox(m_Mass, std::fabs(m_InertiaBox.x), std::fabs(m_InertiaBox.y),
                            std::fabs(m_InertiaBox.z), inertia);
    MdtBodySetInertiaTensor(m_pBody, inertia);
    MdtBodyEnable(m_pBody);

    SetMaterialPair(g_SimpleBodyMaterial, g_SimpleBodyMaterial, 2.0f, 0.3f, 0.001f);
    SetMaterialPair(g_WorldMaterial, g_SimpleBodyMaterial, m_WorldFriction, 0.3f, 0.001f);
    MstBridgeSetPerContactCB(g_pMstBridge, g_SimpleBodyMaterial, g_SimpleBodyMaterial, SimpleContactCallback);
    MstBridgeSetPerContactCB(g_pMstBridge, g_WorldMaterial, g_SimpleBodyMaterial, SimpleWorldContactCallback);

    // The model is given the address of this member, so the record has to live as long as the
    // model does.
    m_ModelRecord = DynModelRecord{instance, nullptr, m_pBody, nullptr};
    // A kind that is neither box nor sphere leaves the body without a collision model. MakeStatic
    // and MakeDynamic allow for that by testing the model pointer.
    if (record->modelKind == DYNMODEL_BOX)
        CreateBoxModel(record->boxEdges, record->boxOffset);
    else if (record->modelKind == DYNMODEL_SPHERE)
        CreateSphereModel(record->sphereRadius * KIT_METRES_PER_UNIT, record->sphereOffset);

    // A negative angle in the record means no limit, and then no constraint is made.
    if (record->uprightAngle >= 0.0f)
        SetUprightLimit(record->uprightAngle);
    m_Flags = (m_Flags | DYNFLAG_ENABLED) & ~DYNFLAG_DISABLED;
    m_TimeMadeDynamic = NowSeconds();
    return 1;
}

// The offset is kept in m_ModelOffset as well as in the model, because MakeStatic folds it into
// the pinned pose and MakeDynamic sets it again. The model enters the collision space last, when
// its offset and record are in place.
int32_t CSimpleDynObject::CreateBoxModel(const float edges[3], const float offset[3])
{
    const FVEC3 e = DynTripleToKit(edges);
    if (!m_Model.CreateBox(m_pBody, g_SimpleBodyMaterial, std::fabs(e.x), std::fabs(e.y), std::fabs(e.z)))
        return 0;
    m_ModelOffset = DynTripleToKit(offset);
    m_Model.SetOffset(m_ModelOffset);
    m_Model.SetUserData(&m_ModelRecord);
    m_Model.AddToSpace();
    return 1;
}

// Unlike the box edges, the radius arrives already in kit metres, as Init converts it; the offset
// is still in the record's units and is converted here.
int32_t CSimpleDynObject::CreateSphereModel(float radius, const float offset[3])
{
    if (!m_Model.CreateSphere(m_pBody, g_SimpleBodyMaterial, std::fabs(radius)))
        return 0;
    m_ModelOffset = DynTripleToKit(offset);
    m_Model.SetOffset(m_ModelOffset);
    m_Model.SetUserData(&m_ModelRecord);
    m_Model.AddToSpace();
    return 1;
}

// Angles from 0 up to but not including 180 make the constraint on first use and later only change
// it. Others switch an existing limit off without destroying it, so a later call can use it again.
// With 30 degrees the cone's half angle is about 0.524 radians.
void CSimpleDynObject::SetUprightLimit(float degrees)
{
    if (degrees >= 0.0f && degrees < 180.0f)
    {
        if (!m_pUprightLimit)
            m_pUprightLimit = MdtConeLimitCreate(g_pMdtWorld);
        if (!m_pUprightLimit)
            return;
        MdtConstraintSetBodies(m_pUprightLimit, m_pBody, nullptr);
        MdtConstraintSetAxis(m_pUprightLimit, 0.0f, 1.0f, 0.0f);
        MdtConstraintSetSecondaryAxis(m_pUprightLimit, 0.0f, 1.0f, 0.0f);
        MdtConstraintSetReferenceAxis(m_pUprightLimit, 0.0f, 0.0f, 1.0f);
        MdtConstraintSetConeHalfAngle(m_pUprightLimit, degrees * DEGREES_TO_RADIANS);
        MdtConstraintEnable(m_pUprightLimit);
    }
    else if (m_pUprightLimit)
        MdtConstraintDisable(m_pUprightLimit);
}

// A sleeping body has not moved, so its instance keeps the last pose. Code that moves a body by
// hand must pose the instance itself, as Place does.
void CSimpleDynObject::PostStep(float)
{
    if ((m_Flags & DYNFLAG_DISABLED) || !m_pBody || !MdtBodyIsEnabled(m_pBody) || !m_pInstance)
        return;
    PoseInstance();
}

void CSimpleDynObject::PoseInstance()
{
    _MATRIX body;
    MdtBodyGetTransform(m_pBody, body.m);
    // The fixed quarter turn is applied before the body's own turn, which sets the instance's axes
    // against the body's.
    _MATRIX pose = g_QuarterTurnMatrix;
    pose.Multiply(body);
    FVEC3 anchor;
    // Steps back from the centre of mass to the instance's origin. With the centre at (0, 0.5, 0)
    // and an unturned body at (2, 1.5, 0) the anchor is (2, 1, 0), which is then scaled to world
    // units.
    body.TransformPoint(m_NegatedCentreOfMass, anchor);
    const FVEC3 position = anchor * KIT_UNITS_PER_METRE;
    FVEC3 old;
    // The old position has to be read before the move, since the triangle source's hook takes both
    // the old and the new one.
    m_pInstance->GetPosition(old);
    if (m_pInstance->m_TransformMode != TRANSFORMMODE_WORLD)
        old = m_pInstance->m_LocalPosition;
    // Only the three rotation rows are copied; the translation row is left to SetPosition below.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            m_pInstance->m_Matrix.m[row][column] = pose.m[row][column];
    const EnvTriangleSource* source = GetEnvTriangleSource();
    if (source && source->RehomeMovedInstance)
        source->RehomeMovedInstance(m_pInstance, old, position);
    // The rotation rows were written directly, so when SetPosition returns 0 the inverse is
    // brought up to date here.
    if (!m_pInstance->SetPosition(position, 1))
        m_pInstance->m_Matrix.Inverse(m_pInstance->m_Inverse);
}

FVEC3 CSimpleDynObject::GetAngles() const
{
    if (!m_pBody)
        return FVEC3(0.0f, 0.0f, 0.0f);
    // Init's rotation is the kit's three angles (x, y - 90, z). Upright at
    // headings 0 and 180 the middle angle stands at -90 or 90, where the
    // other two share one axis: the third is taken as 0 there.
    const _MATRIX m = BodyTransform(m_pBody);
    FVEC3 angles = ThreeAnglesOf(m);
    if (std::fabs(m.m[0][2]) > 0.9999f)
        angles = FVEC3(std::atan2(m.m[2][1], m.m[1][1]) / DEGREES_TO_RADIANS, angles.y, 0.0f);
    return FVEC3(angles.x, angles.y + 90.0f, angles.z);
}

void CSimpleDynObject::Place(const FVEC3& position, const FVEC3& rotation)
{
    if (!m_pBody)
        return;
    _MATRIX orientation;
    MakeThreeAngleRotation(rotation.x * DEGREES_TO_RADIANS, (rotation.y - 90.0f) * DEGREES_TO_RADIANS,
                           rotation.z * DEGREES_TO_RADIANS, orientation);
    float q[4];
    MeQuaternionFromMatrix(orientation.m, q);
    MdtBodySetQuaternion(m_pBody, q);
    // The instance stands where the body's centre, turned as the body is,
    // is left behind (as PostStep reads it).
    FVEC3 centre;
    // The transform is read after the new quaternion is set, so the centre is turned by the new
    // rotation and not the old one. TransformNormal leaves the body's position out of it.
    BodyTransform(m_pBody).TransformNormal(m_CentreOfMass, centre);
    const FVEC3 at = WorldToKit(position) + centre;
    MdtBodySetPosition(m_pBody, at.x, at.y, at.z);
    MdtBodySetLinearVelocity(m_pBody, 0.0f, 0.0f, 0.0f);
    MdtBodySetAngularVelocity(m_pBody, 0.0f, 0.0f, 0.0f);
    // The body may be asleep, and PostStep would then skip it, so the instance is posed at once.
    if (m_pInstance)
        PoseInstance();
}

// A pinned or disabled body has lost the enabled flag and ignores the push.
void CSimpleDynObject::ApplyForce(const FVEC3& direction, float scale, const FVEC3* point)
{
    if (m_Flags & DYNFLAG_ENABLED)
        PushBody(m_pBody, direction, scale, point);
}

void CSimpleDynObject::PushAt(const FVEC3& force, const FVEC3& offset)
{
    if (!m_pBody)
        return;
    // A force on a sleeping body would not move it, so the body is woken first.
    if (!MdtBodyIsEnabled(m_pBody))
        MdtBodyEnable(m_pBody);
    float position[3];
    MdtBodyGetPosition(m_pBody, position);
    const FVEC3 f = WorldToKit(force);
    // The offset is added along the world's axes and does not turn with the body.
    const FVEC3 at = FVEC3(position[0], position[1], position[2]) + WorldToKit(offset);
    MdtBodyAddForceAtPosition(m_pBody, f.x, f.y, f.z, at.x, at.y, at.z);
}

// Pins the body where it lies: the body is disabled and the model is cut loose from it with a
// fixed transform of its own, then frozen in the collision space. The static flag makes a second
// call do nothing, so the model is not detached twice.
void CSimpleDynObject::MakeStatic()
{
    if ((m_Flags & DYNFLAG_STATIC) || !m_pBody)
        return;
    m_Flags |= DYNFLAG_STATIC;
    McdModel* model = m_Model.m_pModel;
    if (model)
        McdSpaceUpdateModel(model);
    m_Flags = (m_Flags & ~DYNFLAG_ENABLED) | DYNFLAG_DISABLED;
    MdtBodyDisable(m_pBody);
    _MATRIX pinned;
    MdtBodyGetTransform(m_pBody, pinned.m);
    if (m_pPinnedMatrix)
        *m_pPinnedMatrix = pinned;
    if (!model)
        return;
    // The model keeps its place: its offset from the body goes with the pose.
    _MATRIX placed;
    // The offset is applied first and the body's pose after it, so the model stays at the same
    // place once it no longer follows the body.
    placed.Identity();
    placed.SetTranslation(m_ModelOffset);
    placed.Multiply(pinned);
    // The model is unfrozen for the change and frozen again only after the space has been updated
    // with its new transform.
    McdSpaceUnfreezeModel(model);
    McdModelSetBody(model, nullptr);
    McdModelSetTransform(model, placed.m);
    McdSpaceUpdateModel(model);
    McdSpaceFreezeModel(model);
}

// Undoes MakeStatic, and does nothing unless the static flag is set. The model is tied to the body
// again and given its offset from the body in place of the pinned transform.
void CSimpleDynObject::MakeDynamic()
{
    if (!(m_Flags & DYNFLAG_STATIC) || !m_pBody)
        return;
    m_Flags = (m_Flags & ~(DYNFLAG_STATIC | DYNFLAG_DISABLED)) | DYNFLAG_ENABLED;
    MdtBodyEnable(m_pBody);
    if (McdModel* model = m_Model.m_pModel)
    {
        McdSpaceUnfreezeModel(model);
        McdModelSetBody(model, m_pBody);
        m_Model.SetOffset(m_ModelOffset);
        McdSpaceUpdateModel(model);
    }
    m_TimeMadeDynamic = NowSeconds();
}

// MakeStatic and MakeDynamic decide by the old static flag, so they have to run before the new
// word is stored; stored first, it would make both return at once. The caller's word then replaces
// whatever enabled and disabled bits they set.
void CSimpleDynObject::SetFlags(uint32_t flags)
{
    if (flags & DYNFLAG_STATIC)
        MakeStatic();
    else
        MakeDynamic();
    m_Flags = flags;
}

// Unlike MakeStatic, disabling takes the model out of the collision space, so nothing touches it
// until it is enabled again.
void CSimpleDynObject::SetEnabled(int32_t on)
{
    if (!m_pBody)
        return;
    if (on)
    {
        m_Flags = (m_Flags | DYNFLAG_ENABLED) & ~DYNFLAG_DISABLED;
        m_Model.AddToSpace();
        MdtBodyEnable(m_pBody);
    }
    else
    {
        m_Flags = (m_Flags & ~DYNFLAG_ENABLED) | DYNFLAG_DISABLED;
        MdtBodyDisable(m_pBody);
        m_Model.RemoveFromSpace();
    }
}

void CSimpleDynObject::DisableCollisionWith(CDynModel* model)
{
    DisableModelPair(&m_Model, model);
}

// Returns 0 to drop a contact and 1 to keep it. The first normal is noted before the depth test,
// so later contacts are compared with it even when the first is too shallow to keep.
int32_t SimpleContactCallback(McdModelPair* pair, McdContact* contact, MdtContact*)
{
    McdModel* first = nullptr;
    McdModel* second = nullptr;
    GetPairBodyModels(pair, &first, &second);
    if (!first && !second)
        return 1;
    if (contact->dims == 0)
        s_FirstNormal = ContactNormal(contact);
    if (contact->penetration < 0.001f)
        return 0;
    McdModel* bodyModel = GetPairBodyModel(pair);
    // A sphere needs one contact for each direction it is held from: a later normal within about
    // 53 degrees of the first (a dot product above 0.6) adds nothing. Boxes keep theirs, since
    // they rest on several points with the same normal.
    if (contact->dims != 0 && McdGeometryGetKind(McdModelGetGeometry(bodyModel)) == MCD_SPHERE &&
        Dot(ContactNormal(contact), s_FirstNormal) > 0.6f)
        return 0;
    return 1;
}

int32_t SimpleWorldContactCallback(McdModelPair* pair, McdContact* contact, MdtContact*)
{
    McdModel* first = nullptr;
    McdModel* second = nullptr;
    GetPairBodyModels(pair, &first, &second);
    if (!first && !second)
        return 1;
    // Contacts shallower than 0.01 are kept but count as just touching, so the solver has no depth
    // to push out.
    if (contact->penetration < 0.01f)
        contact->penetration = 0.0f;
    if (contact->dims == 0)
    {
        s_FirstNormal = ContactNormal(contact);
        s_FirstPosition = ContactPosition(contact);
    }
    else
    {
        // The kit numbers the contacts of a pair in bits 0-7 of the dimension
        // word; a near-duplicate of the first contact at the same place is dropped.
        const FVEC3 apart = ContactPosition(contact) - s_FirstPosition;
        // The squared distance of 0.0001 stands for 0.01 in kit metres, so both the direction and
        // the place have to agree before a contact is dropped.
        if ((contact->dims & ~0x1FF) == 0 && Dot(ContactNormal(contact), s_FirstNormal) > 0.6f &&
            LengthSquared(apart) < 0.0001f)
            return 0;
    }
    McdModel* bodyModel = GetPairBodyModel(pair);
    const bool sphere = McdGeometryGetKind(McdModelGetGeometry(bodyModel)) == MCD_SPHERE;
    // Depths under 0.01 were set to 0 above, so a box raises effects from 0.01 on: 0.005 has
    // become 0 and fails this test. A sphere passes at any depth.
    if (sphere || contact->penetration > 0.002f)
    {
        const FVEC3 position = ContactPosition(contact);
        const FVEC3 normal = ContactNormal(contact);
        // The segment reaches one kit metre to each side of the contact, so that the line test
        // crosses the surface. Its direction is reversed for a box.
        FVEC3 from = KitToWorld(position + normal);
        FVEC3 to = KitToWorld(position - normal);
        if (!sphere)
            std::swap(from, to);
        SimpleContactEffects(pair, contact, contact->penetration, from, to);
    }
    return 1;
}

void SimpleContactEffects(McdModelPair* pair, const McdContact* contact, float penetration, const FVEC3& from,
                          const FVEC3& to)
{
    McdModel* bodyModel = GetPairBodyModel(pair);
    MdtBody* body = bodyModel ? McdModelGetBody(bodyModel) : nullptr;
    CDynObject* owner = body ? static_cast<CDynObject*>(MdtBodyGetUserData(body)) : nullptr;
    // The tag is what makes the cast below valid: bodies of other kinds can carry other classes as
    // user data.
    if (!owner || !owner->HasTag("SMPD"))
        return;
    const CSimpleDynObject* object = static_cast<const CSimpleDynObject*>(owner);
    CEnvInstance* instance = object->m_pInstance;
    if (!(object->m_EffectFlags & (SIMPLE_EFFECT_DUST | SIMPLE_EFFECT_SURFACE)) || !instance ||
        !g_pEnvironment)
        return;
    CollisionResult hit;
    // The contact does not tell the surface here, so a line test through it finds the polygon and,
    // from that, the surface.
    if (!g_pEnvironment->LineTest(instance->GetRoot(), from, to, &hit, SIMPLE_EFFECT_LINE_FLAGS, nullptr) ||
        !hit.polygon)
        return;
    const _SURFACEPROP* surface = g_pSurfaceManager ? g_pSurfaceManager->Find(hit.polygon->surface) : nullptr;
    if (!surface || !(surface->m_Flags & SURFACE_DUSTY) || instance->GetFramesSinceDrawn() > 2)
        return;
    // One countdown for every simple body, falling with the game clock from
    // the first scrape on.
    if (!s_EffectCountdown.RunOut(NowSeconds(), 0.1f, 0.5f))
        return;
    const FVEC3 point = KitToWorld(ContactPosition(contact));
    if (object->m_EffectFlags & SIMPLE_EFFECT_SURFACE)
        surface->m_Effect.Spawn(point, Normalised(from - to), 0);
    // The upper end of the random range grows with the depth: 0.02 gives a value from 0 to 60.
    if (object->m_EffectFlags & SIMPLE_EFFECT_DUST)
        SpawnDustSwirl(point, RandomFloatRange(0.0f, 3000.0f * penetration), 100.0f, 2000.0f, 5000,
                       surface->m_Colours[0]);
}

void ResetSimpleContactEffects()
{
    s_EffectCountdown.Reset(SIMPLE_EFFECT_FIRST_COUNTDOWN, NowSeconds());
}

void RestartSimpleContactEffects()
{
    s_EffectCountdown.Restart(SIMPLE_EFFECT_FIRST_COUNTDOWN);
}

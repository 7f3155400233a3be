/*
 * Implements one placed instance of an environment object: its transform, its place in the parent
 * and child tree, its entries in zone lists, its flags, lights, damage and animation. Position,
 * rotation and scale are stored as local values, and BuildMatrix turns them into a matrix and its
 * inverse, while bounds are recomputed on demand once their valid bit is cleared. Attaching and
 * detaching keep the sibling lists and zone lists in step, which depends on the parent link
 * staying in place until the zone has let go. Damage runs down health and then releases the
 * children before the instance itself is replaced or hidden. The last part maps points between
 * world space and the levels of an object, and gathers static instances in a box.
 */
#include "world/env/EnvInstance.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/NameKey.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "render/RenderContext.h"
#include "render/lights/DecalManager.h"
#include "render/lights/Lights.h"
#include "render/mesh/VAnimObject.h"
#include "sound/SoundManager.h"
#include "world/WorldGlobals.h"
#include "world/effects/AttachedEmitters.h"
#include "world/effects/EmitterManager.h"
#include "world/effects/ExplosionManager.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"

#include <cmath>
#include <cstdio>
#include <cstring>

CFastAllocator<CEnvInstance> g_EnvInstancePool;

namespace
{
float WrapDegrees(float angle)
{
    float wrapped = std::fmod(angle, 360.0f);
    if (wrapped < 0.0f)
        wrapped += 360.0f;
    // Adding 360 to a tiny negative remainder can round to exactly 360, which becomes 0 here, so
    // the result stays below 360. An angle of -30 gives 330.
    return wrapped >= 360.0f ? 0.0f : wrapped;
}

FVEC3 WrapAngles(const FVEC3& angles)
{
    return FVEC3(WrapDegrees(angles.x), WrapDegrees(angles.y), WrapDegrees(angles.z));
}

void Grow(FVEC3& minimum, FVEC3& maximum, const FVEC3& p)
{
    minimum = FVEC3(std::fmin(minimum.x, p.x), std::fmin(minimum.y, p.y), std::fmin(minimum.z, p.z));
    maximum = FVEC3(std::fmax(maximum.x, p.x), std::fmax(maximum.y, p.y), std::fmax(maximum.z, p.z));
}
} // namespace

bool IsDrivenKind(int32_t kind)
{
    // Kinds 5 and 11 to 13 fall in the gaps and count as not driven.
    return (kind >= 1 && kind <= 4) || (kind >= 6 && kind <= 10) || (kind >= 14 && kind <= 18);
}

CEnvInstance::CEnvInstance()
{
    // SetDefaults clears both pointers again; nothing is released, as a new instance owns nothing
    // yet.
    m_pZone = nullptr;
    m_pDamage = nullptr;
    SetDefaults(nullptr, 0);
}

CEnvInstance::~CEnvInstance()
{
    // Decal pieces keep the instance as their handle: none may outlive it.
    if (g_pDecalManager)
        g_pDecalManager->RemoveForInstance(this);
    Free();
}

// Overwrites m_pZone and m_pDamage without releasing them, so an instance that has been in use
// must go through Free first.
void CEnvInstance::SetDefaults(CRenderContext* resources, uint32_t flags)
{
    m_Flags = flags;
    m_Flags2 = 0;
    m_State = 0;
    m_pNext = nullptr;
    m_pFirstChild = nullptr;
    m_pNextSibling = nullptr;
    m_pParent = nullptr;
    m_Matrix.Identity();
    m_Inverse.Identity();
    m_pNextMovable = nullptr;
    m_pResources = resources ? resources : g_pWorldRenderContext;
    m_CollisionGroups = 0;
    m_pOwner = nullptr;
    m_DamageCallback = nullptr;
    m_pObject = nullptr;
    m_Kind = 0;
    m_pDamage = nullptr;
    m_MemoryCount = int32_t(sizeof(CEnvInstance));
    m_VisitStamp = 0;
    m_LightCount = 0;
    m_ConnectorIndex = 0;
    m_LastDrawnFrame = EIFRAME_NEVER_DRAWN;
    m_DrawTime = 0;
    m_Sphere.Set(FVEC3(0, 0, 0), 0.0f);
    m_VertexAnimParam = 0.0f;
    m_pVertexAnimState = nullptr;
    m_LocalPosition = FVEC3(0, 0, 0);
    m_Rotation = FVEC3(0, 0, 0);
    m_Scale = FVEC3(1, 1, 1);
    std::memset(m_Lights, 0, sizeof m_Lights);
    std::memset(m_SampledLights, 255, sizeof m_SampledLights);
    std::memset(m_SampledContributions, 0, sizeof m_SampledContributions);
    m_Brightness = 0.0f;
    m_ProjectedRadius = 0.0f;
    m_TransformMode = TRANSFORMMODE_WORLD;
    m_pTexture = nullptr;
    m_VegetationIndex = -1;
    m_BoundsOffset = FVEC3(0, 0, 0);
    m_pZone = nullptr;
    m_NameHash = 0;
    m_AnimFrameTime = 0.0f;
    m_AnimRate = 0.0f;
    m_TableNumber = 0;
    m_pListedZone = nullptr;
    m_QueryStamp = 0;
    ClearRenderInfo();
}

void CEnvInstance::Init(int32_t kind, CEnvObject* object, const FVEC3* scale, const FVEC3& position,
                        const FVEC3& rotation, const char* name)
{
    m_Kind = kind;
    m_pObject = object;
    if (name)
        m_NameHash = GetNameKey(name);
    // Assigned directly instead of through SetScale: the rotation setter below rebuilds the matrix
    // in world mode and picks the scale up.
    m_Scale = scale ? *scale : FVEC3(1, 1, 1);
    if (object && (object->m_Flags & EOFLAG_ANIMATED))
        SetRotationFlipped(rotation);
    else
        SetRotation(rotation);
    SetPosition(position, 0);
}

// Null means that the local values are used without a parent: in world mode, with no parent, or
// for a connector on a parent that is not transform-animated.
const _MATRIX* CEnvInstance::GetParentTransform()
{
    if (m_TransformMode == TRANSFORMMODE_WORLD || !m_pParent)
        return nullptr;
    if (m_TransformMode == TRANSFORMMODE_PARENTRELATIVE)
        return &m_pParent->m_Matrix;
    if (!m_pParent->m_pObject || m_pParent->m_pObject->m_Type != OTYPE_TRANSFORMANIM)
    {
        DebugTrace("ERROR : GetParentTransform, TRANSFORMMODE_CONNECTORRELATIVE used when parent is not "
                   "hierarchical\n");
        return nullptr;
    }
    // The parent is posed before its connector matrix is read.
    m_pParent->UpdatePose(0, 0);
    return m_pParent->GetConnectorMatrix(m_ConnectorIndex);
}

// Scale comes first, then the turns about Z, X and Y, then the translation, and the parent last,
// so the local values are in the parent's space. Changing the order changes the result. A y
// rotation of 30 is applied as -30, or as 150 when the flip bit is set.
void CEnvInstance::BuildMatrix(const _MATRIX* parentMatrix)
{
    m_Matrix.Identity();
    m_Matrix.Scale(m_Scale);
    m_Matrix.RotateZ(-m_Rotation.z);
    m_Matrix.RotateX(-m_Rotation.x);
    m_Matrix.RotateY((m_State & EISTATE_Y_FLIPPED) ? 180.0f - m_Rotation.y : -m_Rotation.y);
    m_Matrix.SetTranslation(m_LocalPosition);
    if (parentMatrix)
        m_Matrix.Multiply(*parentMatrix);
    // Inverse and bounds both derive from the matrix, so they are renewed or invalidated together
    // with it.
    m_Matrix.Inverse(m_Inverse);
    m_State &= ~EISTATE_BOUNDS_VALID;
}

void CEnvInstance::UpdateMatrix()
{
    BuildMatrix(GetParentTransform());
}

// For a caller that already has the parent's matrix; world mode ignores it.
void CEnvInstance::RebuildMatrix(const _MATRIX* parentMatrix)
{
    BuildMatrix(m_TransformMode != TRANSFORMMODE_WORLD ? parentMatrix : nullptr);
}

// Returns 0 when the position was set before and does not change, which saves the rebuild and
// leaves the children alone.
int32_t CEnvInstance::SetPosition(const FVEC3& position, int32_t moveChildren)
{
    const FVEC3 current =
        m_TransformMode != TRANSFORMMODE_WORLD ? m_LocalPosition : m_Matrix.GetTranslation();
    if (current == position && (m_State & EISTATE_POSITION_SET))
        return 0;
    const FVEC3 offset = position - current;
    m_LocalPosition = position;
    if (m_TransformMode != TRANSFORMMODE_WORLD)
        BuildMatrix(GetParentTransform());
    else
    {
        // In world mode, scale and rotation are already in the matrix, so replacing the
        // translation is enough.
        m_Matrix.SetTranslation(position);
        m_Matrix.Inverse(m_Inverse);
    }
    m_State &= ~EISTATE_BOUNDS_VALID;
    m_State |= EISTATE_POSITION_SET;
    // Relative children keep their local position and get a new matrix from the moved parent.
    // World-mode children are shifted by the same offset instead: a parent going from x 100 to 130
    // takes a child at 500 to 530.
    if (moveChildren)
        for (CEnvInstance* child = m_pFirstChild; child; child = child->m_pNextSibling)
        {
            if (child->m_TransformMode != TRANSFORMMODE_WORLD)
            {
                // With this bit cleared, a later SetPosition to the same place does its work
                // instead of returning early.
                child->m_State &= ~EISTATE_POSITION_SET;
                child->UpdateMatrix();
            }
            else
                child->SetPosition(child->m_Matrix.GetTranslation() + offset, moveChildren);
        }
    return 1;
}

// Outside world mode just the angles are stored; the matrix follows at the next rebuild, such as
// UpdateMatrix. SetScale, by contrast, rebuilds in each mode.
void CEnvInstance::SetRotation(const FVEC3& angles)
{
    m_Rotation = WrapAngles(angles);
    m_State &= ~EISTATE_Y_FLIPPED;
    if (m_TransformMode == TRANSFORMMODE_WORLD)
        UpdateMatrix();
    m_State |= EISTATE_ROTATION_SET;
}

void CEnvInstance::SetRotationFlipped(const FVEC3& angles)
{
    m_Rotation = WrapAngles(angles);
    // BuildMatrix reads this bit and turns by 180 minus y; it stays set until SetRotation clears
    // it.
    m_State |= EISTATE_Y_FLIPPED;
    if (m_TransformMode == TRANSFORMMODE_WORLD)
        UpdateMatrix();
    m_State |= EISTATE_ROTATION_SET;
}

void CEnvInstance::SetScale(const FVEC3& scale)
{
    if (scale == m_Scale)
        return;
    m_Scale = scale;
    UpdateMatrix();
}

void CEnvInstance::UpdateBounds()
{
    if (!m_pObject || (m_State & EISTATE_BOUNDS_VALID))
        return;
    // The largest factor keeps the sphere big enough under uneven scale: radius 10 with scale (1,
    // 2, 0.5) becomes 20.
    const float largest = std::fmax(m_Scale.x, std::fmax(m_Scale.y, m_Scale.z));
    FVEC3 centre = m_pObject->m_SphereB.centre;
    if (m_State & EISTATE_BOUNDS_OFFSET)
        centre += m_BoundsOffset;
    m_Matrix.TransformPoint(centre, m_Sphere.centre);
    m_Sphere.radius = m_pObject->m_SphereB.radius * largest;
    m_State |= EISTATE_BOUNDS_VALID;
}

// The offset is in the object's own space, since UpdateBounds adds it before the matrix is
// applied.
void CEnvInstance::SetBoundsOffset(const FVEC3& offset)
{
    m_BoundsOffset = offset;
    m_State |= EISTATE_BOUNDS_OFFSET;
    m_State &= ~EISTATE_BOUNDS_VALID;
}

void CEnvInstance::ClearBoundsOffset()
{
    m_BoundsOffset = FVEC3(0, 0, 0);
    m_State &= ~(EISTATE_BOUNDS_OFFSET | EISTATE_BOUNDS_VALID);
}

CEnvInstance* CEnvInstance::GetRoot()
{
    CEnvInstance* root = this;
    while (root->m_pParent)
        root = root->m_pParent;
    return root;
}

// An owned instance moves unless marked still, whatever its transform mode; one without an owner
// moves when marked movable or placed relative to a parent. The answer decides zone listing, so a
// change to it has to go with leaving or joining a list, as in SetTransformMode.
int32_t CEnvInstance::IsMovable() const
{
    if (m_pOwner)
        return !(m_State & EISTATE_STILL);
    return (m_State & EISTATE_MOVABLE) || m_TransformMode != TRANSFORMMODE_WORLD;
}

int32_t CEnvInstance::IsStaticRoot() const
{
    return !m_pParent && !m_pOwner && !IsDrivenKind(m_Kind);
}

void CEnvInstance::SetStateInTree(uint32_t bits, bool on)
{
    if (on)
        m_State |= bits;
    else
        m_State &= ~bits;
    // A child in the global zone is passed over with everything below it, because its listing does
    // not depend on this tree's zone.
    for (CEnvInstance* child = m_pFirstChild; child; child = child->m_pNextSibling)
        if (!(child->m_State & EISTATE_GLOBAL_ZONE))
            child->SetStateInTree(bits, on);
}

void CEnvInstance::RegisterInZone(CEnvInstance* instance)
{
    if (!m_pZone)
        return;
    // The whole subtree is marked, though just its top instance is added to the zone's list.
    m_pZone->AddMovable(instance);
    instance->SetStateInTree(EISTATE_IN_ZONE, true);
}

void CEnvInstance::UnregisterFromZone(CEnvInstance* instance)
{
    if (!m_pZone)
        return;
    m_pZone->RemoveMovable(instance);
    instance->SetStateInTree(EISTATE_IN_ZONE, false);
}

void CEnvInstance::AttachBelow(CEnvInstance* child)
{
    child->m_pParent = this;
    child->m_pNextSibling = nullptr;
    // Following the links themselves makes an empty list no special case; the child goes last, so
    // children keep the order in which they were attached.
    CEnvInstance** link = &m_pFirstChild;
    while (*link)
        link = &(*link)->m_pNextSibling;
    *link = child;
}

void CEnvInstance::AttachChild(CEnvInstance* child)
{
    if (!child || child == this)
        return;
    // An ancestor hung below its own descendant would close the hierarchy
    // into a loop that every walk to the root follows for ever.
    for (const CEnvInstance* above = m_pParent; above; above = above->m_pParent)
        if (above == child)
        {
            LogError("CEnvInstance::AttachChild", "%s is an ancestor of the new parent and stays where it is",
                     child->GetName());
            return;
        }
    // The child leaves its old list and zone while its old root can still be reached.
    child->Detach();
    AttachBelow(child);
    if (child->IsMovable() || (child->m_Flags & EIFLAG_HIERARCHICAL))
        child->RegisterUnderRoot();
}

void CEnvInstance::RegisterUnderRoot()
{
    CEnvInstance* root = GetRoot();
    // An instance without a parent has no root to register with, and a root without a zone has no
    // list.
    if (root == this || !root->m_pZone)
        return;
    BSPHERE sphere;
    // The test sphere is built from the local position and the unscaled object radius, not from
    // m_Sphere.
    sphere.Set(m_LocalPosition, m_pObject ? m_pObject->m_SphereB.radius : 0.0f);
    if (m_pObject)
        sphere.centre += m_pObject->m_SphereB.centre;
    // Hierarchical instances, those touching a portal and those below a parent already in the
    // global zone go to the global list; the others go to the root's own zone.
    if ((m_Flags & EIFLAG_HIERARCHICAL) || root->m_pZone->SphereTouchesPortal(sphere) ||
        (m_pParent && (m_pParent->m_State & EISTATE_GLOBAL_ZONE)))
    {
        if (g_pGlobalZone)
            g_pGlobalZone->AddMovable(this);
        // UnregisterUnderRoot reads this bit to pick the list to leave, so it must match the
        // choice made here.
        m_State |= EISTATE_GLOBAL_ZONE;
    }
    else
        root->RegisterInZone(this);
}

// Needs the parent link still in place, because GetRoot finds the zone through it.
void CEnvInstance::UnregisterUnderRoot()
{
    if (m_State & EISTATE_GLOBAL_ZONE)
    {
        if (g_pGlobalZone)
            g_pGlobalZone->RemoveMovable(this);
        m_State &= ~EISTATE_GLOBAL_ZONE;
    }
    else
        GetRoot()->UnregisterFromZone(this);
}

// Takes the instance out of the sibling list but leaves its own m_pParent and m_pNextSibling as
// they were; the callers clear those.
void CEnvInstance::LeaveParentList()
{
    if (m_pParent)
        for (CEnvInstance** link = &m_pParent->m_pFirstChild; *link; link = &(*link)->m_pNextSibling)
            if (*link == this)
            {
                *link = m_pNextSibling;
                m_pParent->LetGoOfChild(this);
                break;
            }
}

void CEnvInstance::Detach()
{
    if (!m_pParent)
        return;
    LeaveParentList();
    // IsMovable and the zone lookup still see the old parent here; clearing m_pParent earlier
    // would make GetRoot return this instance and leave it in the old list.
    if (IsMovable() || (m_Flags & EIFLAG_HIERARCHICAL))
        UnregisterUnderRoot();
    m_pParent = nullptr;
    m_pNextSibling = nullptr;
}

void CEnvInstance::ReattachToRoot()
{
    // Found before Detach, after which the instance would be its own root.
    CEnvInstance* root = GetRoot();
    if (root == this)
        return;
    Detach();
    root->AttachChild(this);
}

void CEnvInstance::SetTransformMode(int32_t mode, int32_t connector)
{
    const int32_t wasMovable = IsMovable();
    const int32_t oldMode = m_TransformMode;
    // The new mode is set for a moment to ask IsMovable what it will answer, then put back so that
    // unregistering still sees the old state.
    m_TransformMode = mode;
    const int32_t movable = IsMovable();
    m_TransformMode = oldMode;
    // A zone list lets go only of an instance that is still movable, so the
    // instance leaves its list before the mode changes and joins one after.
    const bool listed = m_pParent && !(m_Flags & EIFLAG_HIERARCHICAL) && movable != wasMovable;
    if (listed && wasMovable)
        UnregisterUnderRoot();
    m_TransformMode = mode;
    m_ConnectorIndex = uint16_t(connector);
    // A switch that leaves movability alone, such as from parent-relative to connector-relative,
    // or one on an owned instance, ends here with the matrix not yet rebuilt.
    if (movable == wasMovable)
        return;
    UpdateMatrix();
    if (listed && movable)
        RegisterUnderRoot();
}

// Returns this instance's previous setting, not the children's. The flag is stored the other way
// round: set means no line tests.
int32_t CEnvInstance::SetCollidable(int32_t on, int32_t children)
{
    const int32_t was = !(m_Flags & EIFLAG_NO_LINE_TESTS);
    if (on)
        m_Flags &= ~EIFLAG_NO_LINE_TESTS;
    else
        m_Flags |= EIFLAG_NO_LINE_TESTS;
    if (children)
        for (CEnvInstance* child = m_pFirstChild; child; child = child->m_pNextSibling)
            child->SetCollidable(on, children);
    return was;
}

// Changes the sphere-test flag, not EIFLAG_HIDDEN, which HideTree and ShowTree control. The return
// value is this instance's previous setting.
int32_t CEnvInstance::SetVisible(int32_t on, int32_t children)
{
    const int32_t was = !(m_Flags & EIFLAG_NO_SPHERE_TESTS);
    if (on)
        m_Flags &= ~EIFLAG_NO_SPHERE_TESTS;
    else
        m_Flags |= EIFLAG_NO_SPHERE_TESTS;
    if (children)
        for (CEnvInstance* child = m_pFirstChild; child; child = child->m_pNextSibling)
            child->SetVisible(on, children);
    return was;
}

void CEnvInstance::HideTree()
{
    m_Flags |= EIFLAG_HIDDEN;
    for (CEnvInstance* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->HideTree();
}

// A child whose owner is not active stays hidden together with its whole subtree.
void CEnvInstance::ShowTree()
{
    m_Flags &= ~EIFLAG_HIDDEN;
    for (CEnvInstance* child = m_pFirstChild; child; child = child->m_pNextSibling)
        if (!child->m_pOwner || g_pfnIsHLOActive(child->m_pOwner))
            child->ShowTree();
}

void CEnvInstance::CopyStateFlags(const CEnvInstance& other)
{
    constexpr uint32_t kCopied = EIFLAG_RESAMPLE_LIGHTS | EIFLAG_HIDDEN | EIFLAG_NO_LINE_TESTS |
                                 EIFLAG_NO_SPHERE_TESTS | EIFLAG_CRAWL | EIFLAG_20000 | EIFLAG_NO_DECALS |
                                 EIFLAG_HIDDEN_LINE_TESTED;
    // Bits outside the mask keep this instance's own values, so the animation and damage flags are
    // not carried over.
    m_Flags = (m_Flags & ~kCopied) | (other.m_Flags & kCopied);
}

// Returns the light's slot, the existing one if it is already listed, or -1 when the list is full.
int32_t CEnvInstance::AddLight(uint8_t index)
{
    for (int32_t i = 0; i < m_LightCount; i++)
        if (m_Lights[i] == index)
            return i;
    if (m_LightCount >= MAX_INSTANCE_LIGHTS)
        return -1;
    m_Lights[m_LightCount] = index;
    return m_LightCount++;
}

void CEnvInstance::RemoveLight(uint8_t index)
{
    for (int32_t i = 0; i < m_LightCount; i++)
        if (m_Lights[i] == index)
        {
            // Later entries move down one place and keep their order: removing 7 from 4, 7, 9
            // brings 9 from slot 2 to slot 1, so slot numbers from AddLight no longer hold for
            // them.
            std::memmove(&m_Lights[i], &m_Lights[i + 1], size_t(m_LightCount - i - 1));
            m_LightCount--;
            return;
        }
}

void CEnvInstance::CopyLights(const CEnvInstance& other)
{
    m_LightCount = other.m_LightCount;
    std::memcpy(m_Lights, other.m_Lights, sizeof m_Lights);
}

// Calling this again resets an existing record to the defaults and loses what was set in it.
// EIFLAG_DAMAGEABLE is not set here, and Damage ignores the instance without it.
int32_t CEnvInstance::MakeDamagable()
{
    if (!m_pDamage)
    {
        // The instance owns the record from here on, and Free deletes it.
        m_pDamage = TrackedNew<EnvDamageRecord>("CEnvInstance::MakeDamagable", MEMCAT_DEFAULT).release();
        if (!m_pDamage)
        {
            LogError("CEnvInstance::MakeDamagable", "no memory for the damage record of %s", GetName());
            return 0;
        }
    }
    *m_pDamage = EnvDamageRecord{10.0f, 0.0f, 8, nullptr, nullptr, 0.0f, 0.0f, 0, 255, -1, -1, 0, 0};
    return 1;
}

float CEnvInstance::GetArmour() const
{
    return m_pDamage ? m_pDamage->armour : 0.0f;
}

int32_t CEnvInstance::Damage(float amount, int32_t quiet)
{
    EnvDamageRecord* damage = m_pDamage;
    // Negative health marks an instance already destroyed. A hit below the armour does nothing.
    if (!damage || damage->health < 0.0f || !(m_Flags & EIFLAG_DAMAGEABLE) || amount < damage->armour)
        return 0;
    // Armour is taken off each hit: health 10, armour 3 and a hit of 8 leave 5. The function
    // returns 1 just for the hit that destroys.
    damage->health -= amount - damage->armour;
    if (damage->health > 0.0f)
        return 0;

    const FVEC3 position = m_Matrix.GetTranslation();
    int32_t exploded = 0;
    // The default record has an explosion damage of 0, so it does not explode.
    if (damage->explosionRadius >= 0.0f && damage->explosionDamage > 0.0f)
    {
        if (!quiet && g_pExplosionManager)
            g_pExplosionManager->SpawnFlameRing(position, damage->explosionRadius * 0.4f, 0.5f);
        uint32_t flags = (damage->explosionKind == 1 && !quiet) ? 68106u : 514u;
        if (damage->explosionKind != 0)
            flags |= 0x800;
        // The explosion is given the root, so it comes before SetDestroyed, which may detach the
        // instance and make it its own root.
        if (g_pExplosionManager)
            g_pExplosionManager->AddExplosion(position + FVEC3(0, 75, 0), GetRoot(), damage->explosionRadius,
                                              damage->explosionDamage, nullptr, 0, flags, nullptr, 0.0f,
                                              0.0f);
        exploded = 1;
    }
    if (g_pAttachedEmitters)
        g_pAttachedEmitters->Start(this, damage->debrisObject, damage->debrisCount, 0x2fffffff, exploded,
                                   1.0f, 0);
    if (g_pDecalManager)
        g_pDecalManager->RemoveForInstance(this);
    // Must precede SetDestroyed: owned children are handed to m_pParent, which Detach clears.
    ReleaseChildren();
    SetDestroyed(quiet);
    g_pfnNotifyAllActiveHLOs();
    return 1;
}

// Owned children move up to this instance's parent, or stay if there is none. Damageable ones are
// destroyed quietly with just enough damage: health 10 and armour 3 give a hit of 14, which leaves
// -1. The rest are hidden and detached.
void CEnvInstance::ReleaseChildren()
{
    CEnvInstance* child = m_pFirstChild;
    while (child)
    {
        // Read first, because each branch may unlink the child and change its sibling pointer.
        CEnvInstance* next = child->m_pNextSibling;
        if (child->m_pOwner)
        {
            if (m_pParent)
                m_pParent->AttachChild(child);
        }
        else if ((child->m_Flags & EIFLAG_DAMAGEABLE) && child->m_pDamage && child->m_pDamage->health >= 0.0f)
            child->Damage(child->m_pDamage->health + child->m_pDamage->armour + 1.0f, 1);
        else
        {
            child->m_Flags |= EIFLAG_HIDDEN;
            // Comes before the child's Detach, since its owned children are passed to its parent,
            // which is this instance.
            child->ReleaseChildren();
            child->Detach();
        }
        child = next;
    }
}

void CEnvInstance::SetDestroyed(int32_t quiet)
{
    m_DamageCallback = nullptr;
    EnvDamageRecord* damage = m_pDamage;
    // In the damage record 255 stands for no light or emitter, and a negative number for no sound
    // environment.
    if (damage && damage->light != 255 && m_pResources && m_pResources->GetLights())
        m_pResources->GetLights()->SetEnabled(damage->light, 0);
    if (damage && g_pSoundManager)
    {
        if (damage->soundEnvironmentOff >= 0)
            g_pSoundManager->SetEnvironmentActive(uint32_t(damage->soundEnvironmentOff), 0);
        if (damage->soundEnvironmentOn >= 0)
            g_pSoundManager->SetEnvironmentActive(uint32_t(damage->soundEnvironmentOn), 1);
    }
    if (g_pDecalManager)
        g_pDecalManager->RemoveForInstance(this);
    CEnvObject* destroyed = damage ? damage->destroyedObject : nullptr;
    // Without a replacement object, with a transform-animated one, or when quiet, the instance is
    // hidden and leaves its parent; otherwise it stays in place and shows the replacement.
    if (!destroyed || destroyed->m_Type == OTYPE_TRANSFORMANIM || quiet)
    {
        m_Flags |= EIFLAG_HIDDEN;
        Detach();
    }
    else
        SetObject(destroyed);
    if (damage && damage->emitterToStart != 255 && g_pEmitterManager)
        g_pEmitterManager->TriggerEmitter(g_pEmitterManager->GetEmitter(damage->emitterToStart));
    if (damage && damage->emitterToStop != 255 && g_pEmitterManager)
        g_pEmitterManager->StopEmitter(g_pEmitterManager->GetEmitter(damage->emitterToStop));
}

// The result is 1 whether or not the hit destroyed the instance.
int32_t EnvInstanceDamageHandler(CEnvInstance* instance, float damage, CEnvInstance*)
{
    instance->Damage(damage, 0);
    return 1;
}

const char* CEnvInstance::GetName() const
{
    // Shared by every instance and kept static because callers hold the text
    // across calls of their own; not reentrant, main thread only.
    static char s_Name[16];
    // The text is the name's hash in hexadecimal, not the name: at most 3 + 8 characters and the
    // terminator, 12 of the 16 bytes.
    std::snprintf(s_Name, sizeof s_Name, "#0x%X", m_NameHash);
    return s_Name;
}

void CEnvInstance::SetNameHash(const char* name)
{
    m_NameHash = GetNameKey(name);
}

void CEnvInstance::Free()
{
    // m_pListedZone is the zone whose list holds this instance, while m_pZone, deleted below, is
    // the one it owns.
    if (m_pListedZone)
        m_pListedZone->UnlinkMovable(this);
    // No parent or child keeps a link to a released instance, whichever of
    // them goes first.
    LeaveParentList();
    m_pParent = nullptr;
    m_pNextSibling = nullptr;
    // Children are cut loose, not released; each becomes a root.
    while (CEnvInstance* child = m_pFirstChild)
    {
        m_pFirstChild = child->m_pNextSibling;
        child->m_pParent = nullptr;
        child->m_pNextSibling = nullptr;
    }
    TrackedDelete("CEnvInstance::Free", m_pZone);
    TrackedDelete("CEnvInstance::Free", m_pDamage);
    ReleaseRenderInfo();
}

// Creates the zone at the first call and returns the same one afterwards; the instance owns it
// until Free.
CZone* CEnvInstance::CreateZone()
{
    if (!m_pZone)
        m_pZone = TrackedNew<CZone>("CEnvInstance::CreateZone", MEMCAT_DEFAULT, this).release();
    return m_pZone;
}

void CEnvInstance::GrowByObjectBox(FVEC3& minimum, FVEC3& maximum) const
{
    if (!m_pObject)
        return;
    const AABBOX& box = m_pObject->m_BoxA;
    // The three low bits of the counter choose minimum or maximum per axis: corner 5 takes max x,
    // min y and max z. All eight are needed, because under rotation each of them can be the
    // extreme one.
    for (int32_t corner = 0; corner < 8; corner++)
    {
        const FVEC3 local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                          (corner & 4) ? box.max.z : box.min.z);
        FVEC3 world;
        m_Matrix.TransformPoint(local, world);
        Grow(minimum, maximum, world);
    }
}

void CEnvInstance::AccumulateBounds(FVEC3& minimum, FVEC3& maximum, int32_t all)
{
    // A movable or excluded instance adds nothing itself, but its children are still visited.
    if (m_pObject && !IsMovable() && (all || !(m_Flags & EIFLAG_NOT_IN_ZONE_BOUNDS)))
        GrowByObjectBox(minimum, maximum);
    for (CEnvInstance* child = m_pFirstChild; child; child = child->m_pNextSibling)
        child->AccumulateBounds(minimum, maximum, all);
}

void CEnvInstance::SetVertexAnimRunning(int32_t run)
{
    // Just the value 1 resumes; other values, not only 0, pause.
    if (run == 1)
        m_Flags &= ~EIFLAG_VERTEXANIM_PAUSED;
    else
        m_Flags |= EIFLAG_VERTEXANIM_PAUSED;
}

int32_t CEnvInstance::GetLastAnimFrame() const
{
    int32_t faces = 0;
    int32_t vertices = 0;
    int32_t frames = 0;
    if (m_pObject && m_pObject->m_pVAnim)
        m_pObject->m_pVAnim->GetCounts(&faces, &vertices, &frames);
    // Twelve frames give 11. The result is at least 1, even without a vertex animation, so
    // AdvanceAnimFrame has no zero length to wrap by.
    return frames < 2 ? 1 : frames - 1;
}

void CEnvInstance::AdvanceAnimFrame(const CGameClock* clock)
{
    if ((m_Flags & EIFLAG_VERTEXANIM_PAUSED) || !clock)
        return;
    m_AnimFrameTime += clock->GetFrameDelta() * m_AnimRate;
    const float last = float(GetLastAnimFrame());
    // With a last frame of 11, a time of 11.5 loops to 0.5, while a play-once animation stops at
    // 11 with its rate set to 0. A negative rate wraps the other way: -0.5 becomes 10.5.
    if (m_AnimFrameTime >= last)
    {
        if (m_Flags & EIFLAG_PLAY_ONCE)
        {
            m_AnimFrameTime = last;
            m_AnimRate = 0.0f;
        }
        else
            m_AnimFrameTime -= last;
    }
    else if (m_AnimFrameTime < 0.0f)
        m_AnimFrameTime += last;
}

// The search starts with the instance itself and gives null when it and its ancestors all carry
// EIFLAG_WORLD_POSE.
CEnvInstance* CEnvInstance::FindActiveAncestor()
{
    for (CEnvInstance* instance = this; instance; instance = instance->m_pParent)
        if (!(instance->m_Flags & EIFLAG_WORLD_POSE))
            return instance;
    return nullptr;
}

const AABBOX* CEnvInstance::GetObjectData() const
{
    return m_pObject ? &m_pObject->GetGeometryData() : nullptr;
}

int32_t CEnvInstance::CoversPoint(const FVEC3& point) const
{
    const AABBOX* box = GetObjectData();
    if (!box)
        return 0;
    FVEC3 local;
    InverseTransformPoint(point, local);
    // Tested in the object's own space, so a turned instance needs no special care. Height is
    // ignored: a point far above the box is still covered.
    return local.x >= box->min.x && local.x <= box->max.x && local.z >= box->min.z && local.z <= box->max.z
               ? 1
               : 0;
}

int32_t SwapEnvInstanceObject(CEnvInstance* instance, EnvObjectSwap* swap)
{
    // Noted before the exchange, because swap->object then takes the instance's old object, which
    // may be null.
    const int32_t withObject = swap->object ? 1 : 0;
    if (withObject)
    {
        CEnvObject* object = instance->m_pObject;
        instance->SetObject(swap->object);
        // An instance that cannot take the object (an animated one whose
        // skeleton differs) keeps its own; the pair keeps both of its.
        if (instance->m_pObject != swap->object)
            return 0;
        swap->object = object;
    }
    CTexturePage* texture = instance->m_pTexture;
    // The textures change places, so applying the same pair again puts the first one back.
    instance->m_pTexture = swap->texture;
    swap->texture = texture;
    return withObject ? 1 : swap->value;
}

void InitEnvObjectSwap(EnvObjectSwap* swap, const char* name, int32_t value)
{
    // Without a name or an environment the object stays null, and SwapEnvInstanceObject then
    // exchanges just the texture and returns value.
    swap->object = (name && *name && g_pEnvironment) ? g_pEnvironment->LoadEvoObject(-1, name) : nullptr;
    swap->texture = nullptr;
    swap->value = value;
}

// ---------------------------------------------------------------- geometry

namespace
{
// The rest-pose node matrix of a level: its own node matrix times its
// parents', as the object file's transform block gives them. 0 when the level
// or a parent on the way has a node index outside the block.
int32_t RestNodeMatrix(const CEnvObject* root, const CEnvObject* level, _MATRIX& out)
{
    const EvoTransformData* data = nullptr;
    int32_t levels = 0;
    // Finds the first transform block in the chain and counts its levels; that count limits the
    // parent walk below.
    for (const CEnvObject* l = root; l; l = l->m_pNextLevel, levels++)
        if (!data)
            data = l->m_pTransform;
    if (!data || !data->matrices)
        return 0;
    const auto valid = [data](const CEnvObject* l)
    { return l->m_NodeIndex >= 0 && l->m_NodeIndex < data->count; };
    if (!valid(level))
        return 0;
    out = data->matrices[level->m_NodeIndex];
    // A parent link read from a file may loop; no walk is longer than the chain.
    for (const CEnvObject* parent = level->m_pParentLevel; parent && valid(parent) && levels-- > 0;
         parent = parent->m_pParentLevel)
        out.Multiply(data->matrices[parent->m_NodeIndex]);
    return 1;
}

bool BoxesMeet(const AABBOX& box, const FVEC3& minimum, const FVEC3& maximum)
{
    // Boxes that merely touch count as meeting.
    return minimum.x <= box.max.x && maximum.x >= box.min.x && minimum.y <= box.max.y &&
           maximum.y >= box.min.y && minimum.z <= box.max.z && maximum.z >= box.min.z;
}

// Static instances of a subtree whose world box meets the box; each is stored
// while the list has room, and every one is counted.
void GatherInBox(CEnvInstance* instance, const AABBOX& box, CEnvInstance** list, int32_t capacity,
                 int32_t& count)
{
    // An instance that fails this test is left out, but the walk still goes down to its children.
    if (instance->m_pObject && !instance->IsMovable() && !(instance->m_Flags & EIFLAG_HIERARCHICAL))
    {
        // An inverted box, so that the first corner sets both ends.
        FVEC3 minimum(1e30f, 1e30f, 1e30f);
        FVEC3 maximum(-1e30f, -1e30f, -1e30f);
        instance->GrowByObjectBox(minimum, maximum);
        if (BoxesMeet(box, minimum, maximum))
        {
            if (list && count < capacity)
                list[count] = instance;
            count++;
        }
    }
    for (CEnvInstance* child = instance->m_pFirstChild; child; child = child->m_pNextSibling)
        GatherInBox(child, box, list, capacity, count);
}

// The matrix (or its inverse) that a level's points go through: the level's
// node matrix on a transform-animated object, else the instance's own.
const _MATRIX& LevelMatrix(CEnvInstance& instance, const CEnvObject* level, bool inverse, _MATRIX& scratch)
{
    _MATRIX world;
    _MATRIX worldInverse;
    if (level && instance.m_pObject && instance.m_pObject->m_Type == OTYPE_TRANSFORMANIM &&
        instance.GetNodeMatrix(level, world, worldInverse))
    {
        // The matrices computed here are locals, so the chosen one is copied to the caller's
        // scratch, which must outlive the returned reference.
        scratch = inverse ? worldInverse : world;
        return scratch;
    }
    return inverse ? instance.m_Inverse : instance.m_Matrix;
}
} // namespace

int32_t CEnvInstance::GetNodeMatrix(const CEnvObject* level, _MATRIX& world, _MATRIX& inverse)
{
    if (!m_pObject || !level || !RestNodeMatrix(m_pObject, level, world))
        return 0;
    // The node's rest matrix takes points into the object's space first, and the instance's matrix
    // then takes them to the world.
    world.Multiply(m_Matrix);
    world.Inverse(inverse);
    return 1;
}

void CEnvInstance::TransformPoint(const CEnvObject* level, const FVEC3& in, FVEC3& out)
{
    _MATRIX scratch;
    LevelMatrix(*this, level, false, scratch).TransformPoint(in, out);
}

void CEnvInstance::TransformVector(const CEnvObject* level, const FVEC3& in, FVEC3& out)
{
    _MATRIX scratch;
    LevelMatrix(*this, level, false, scratch).TransformNormal(in, out);
}

void CEnvInstance::InverseTransformPoint(const CEnvObject* level, const FVEC3& in, FVEC3& out)
{
    _MATRIX scratch;
    LevelMatrix(*this, level, true, scratch).TransformPoint(in, out);
}

void CEnvInstance::InverseTransformVector(const CEnvObject* level, const FVEC3& in, FVEC3& out)
{
    _MATRIX scratch;
    LevelMatrix(*this, level, true, scratch).TransformNormal(in, out);
}

void CEnvInstance::TransformPoints(const CEnvObject* level, int32_t count, const FVEC3* in, FVEC3* out)
{
    // The matrix is found once for the whole batch, since finding it for a level can mean walking
    // the parents and inverting.
    _MATRIX scratch;
    const _MATRIX& matrix = LevelMatrix(*this, level, false, scratch);
    for (int32_t i = 0; i < count; i++)
        matrix.TransformPoint(in[i], out[i]);
}

void CEnvInstance::GetForward(FVEC3& angles) const
{
    FVEC3 forward;
    m_Matrix.TransformNormal(FVEC3(0.0f, 0.0f, 1.0f), forward);
    // The instance's scale lengthens the transformed axis, so it is brought back to unit length
    // first.
    Normalise(forward);
    GetDirectionAngles(forward, angles);
    // Owners flagged 0x2 face down their object's -Z axis.
    if (m_pOwner && (g_pfnHLOFlags(m_pOwner) & 0x2))
    {
        // Turns the direction round: yaw 30 and pitch 10 become 210 and 350.
        angles.y = WrapDegrees(angles.y + 180.0f);
        angles.x = WrapDegrees(-angles.x);
    }
    angles.x = WrapDegrees(angles.x);
    angles.y = WrapDegrees(angles.y);
}

int32_t CEnvInstance::CollectInBox(const AABBOX& box, CEnvInstance** list, int32_t capacity)
{
    int32_t count = 0;
    GatherInBox(this, box, list, capacity, count);
    // The gather counts matches beyond the list's room too, so 50 matches with room for 32 return
    // 32, the number stored.
    return count < capacity ? count : capacity;
}

int32_t CEnvInstance::CountInBox(const AABBOX& box)
{
    int32_t count = 0;
    // With no list and no capacity nothing is stored, and the full count comes back; a caller can
    // size a list for CollectInBox with it.
    GatherInBox(this, box, nullptr, 0, count);
    return count;
}

/*
 * Keeps the contents of one zone: portals and octree nodes that it owns, and a list of movable
 * instances that it only refers to. The list runs through the instances' own m_pNextMovable, so an
 * instance can be in just one zone's list at a time, and m_pListedZone names that zone. AddMovable
 * and RemoveMovable work on whole instance trees, while RehomeMovables re-attaches listed
 * instances whose fixed parent belongs to another zone.
 */
#include "world/env/Zone.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"

namespace
{
bool QualifiesAsMovable(const CEnvInstance* instance)
{
    return (instance->m_Flags & EIFLAG_HIERARCHICAL) || instance->IsMovable();
}
} // namespace

CZone::CZone(CEnvInstance* owner) : m_pOwnerInstance(owner) {}

CZone::~CZone()
{
    RemoveOcTree();
    while (m_pPortals)
    {
        CPortal* next = m_pPortals->m_pNext;
        TrackedDelete("CEnvInstance::Free", m_pPortals);
        m_pPortals = next;
    }
    // The instances are not deleted here. Their links are cleared because AddTree follows
    // m_pListedZone later, and it would otherwise lead to a destroyed zone.
    for (CEnvInstance* instance = m_pMovables; instance;)
    {
        CEnvInstance* next = instance->m_pNextMovable;
        instance->m_pNextMovable = nullptr;
        instance->m_pListedZone = nullptr;
        instance = next;
    }
    m_pMovables = nullptr;
}

void CZone::UnlinkOnly(CEnvInstance* instance)
{
    if (instance->m_pListedZone != this)
        return;
    // Walking the address of each link, not the instances, lets the head and the middle of the
    // list be unlinked by the same assignment.
    for (CEnvInstance** link = &m_pMovables; *link; link = &(*link)->m_pNextMovable)
        if (*link == instance)
        {
            *link = instance->m_pNextMovable;
            break;
        }
    instance->m_pNextMovable = nullptr;
    instance->m_pListedZone = nullptr;
}

// Every instance in the tree is marked as in a zone, but only those that qualify get the caller's
// bits and a place in the list.
void CZone::AddTree(CEnvInstance* instance, uint32_t flagBits)
{
    instance->m_State |= EISTATE_IN_ZONE;
    if (QualifiesAsMovable(instance))
    {
        instance->m_State |= flagBits;
        // This must come before m_pNextMovable is overwritten, or the old list would lose its
        // tail. It also means that adding an instance twice to one zone moves it to the front and
        // makes no duplicate.
        if (instance->m_pListedZone)
            instance->m_pListedZone->UnlinkOnly(instance);
        instance->m_pNextMovable = m_pMovables;
        m_pMovables = instance;
        instance->m_pListedZone = this;
    }
    for (CEnvInstance* child = instance->m_pFirstChild; child; child = child->m_pNextSibling)
        AddTree(child, flagBits);
}

// Qualification is tested again here, so an instance should be removed before the flags that made
// it qualify are changed.
void CZone::RemoveTree(CEnvInstance* instance, uint32_t flagBits)
{
    if (QualifiesAsMovable(instance))
    {
        instance->m_State &= ~flagBits;
        UnlinkOnly(instance);
    }
    instance->m_State &= ~EISTATE_IN_ZONE;
    for (CEnvInstance* child = instance->m_pFirstChild; child; child = child->m_pNextSibling)
        RemoveTree(child, flagBits);
}

void CZone::AddMovable(CEnvInstance* instance, uint32_t flagBits)
{
    if (instance)
        AddTree(instance, flagBits);
}

void CZone::RemoveMovable(CEnvInstance* instance, uint32_t flagBits)
{
    if (instance)
        RemoveTree(instance, flagBits);
}

CPortal* CZone::FindPortalTouching(const BSPHERE& sphere) const
{
    for (CPortal* portal = m_pPortals; portal; portal = portal->m_pNext)
        if (portal->TouchesSphere(sphere))
            return portal;
    return nullptr;
}

int32_t CZone::SphereTouchesPortal(const BSPHERE& sphere) const
{
    return FindPortalTouching(sphere) != nullptr;
}

CPortal* CZone::FindPortalTouchingInstance(CEnvInstance* instance) const
{
    if (!instance || !instance->m_pObject)
        return nullptr;
    // The sphere is read straight from the instance, so the bounds are brought up to date first.
    instance->UpdateBounds();
    return FindPortalTouching(instance->m_Sphere);
}

// The old nodes go first, so a count of 0 or a failed allocation leaves the zone with no octree
// and returns 0.
int32_t CZone::MakeOcTree(uint32_t count)
{
    RemoveOcTree();
    if (count == 0)
        return 0;
    TrackedArray<COcTree> nodes = TrackedNewArray<COcTree>("CZone::MakeOcTree", MEMCAT_DEFAULT, count);
    if (!nodes)
        return 0;
    m_pOcTree = nodes.release();
    m_OcNodeCount = count;
    return 1;
}

void CZone::RemoveOcTree()
{
    TrackedDeleteArray("CZone::RemoveOcTree", m_pOcTree);
    m_OcNodeCount = 0;
}

// The zone takes ownership: its destructor deletes the portal. The portal's m_pNext is
// overwritten, so it must not be in another list.
void CZone::LinkPortal(CPortal* portal)
{
    portal->m_pNext = m_pPortals;
    m_pPortals = portal;
    m_PortalCount++;
}

void CZone::RenderMovables(const CViewVolume& volume)
{
    for (CEnvInstance* instance = m_pMovables; instance; instance = instance->m_pNextMovable)
        if (instance->m_TransformMode == TRANSFORMMODE_WORLD)
            instance->Render(volume, 1);
}

void CZone::RehomeMovables()
{
    for (CEnvInstance* instance = m_pMovables; instance;)
    {
        // The next link is saved first because re-attaching may change the instance's place in the
        // lists.
        CEnvInstance* next = instance->m_pNextMovable;
        CEnvInstance* parent = instance->m_pParent;
        if (!(instance->m_Flags & EIFLAG_HIERARCHICAL) && parent && !QualifiesAsMovable(parent))
        {
            CZone* zone = parent->GetRoot()->m_pZone;
            // An instance still touching one of the other zone's portals stays here for now. One
            // without an object touches none, so it can move at once.
            if (zone && zone != this && !zone->FindPortalTouchingInstance(instance))
            {
                instance->Detach();
                parent->AttachChild(instance);
            }
        }
        instance = next;
    }
}

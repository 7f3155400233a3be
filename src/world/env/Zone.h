#pragma once
// A zone: a top-level instance's share of the world, with the portals to its
// neighbours, the list of movable instances in it and its octree.

#include "Tessaro3/Core/geometry/BoundingVolumes.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>

class CEnvInstance;
class CPortal;
class COcTree;
class CViewVolume;

class CZone
{
public:
    explicit CZone(CEnvInstance* owner);
    ~CZone();
    CZone(const CZone&) = delete;
    CZone& operator=(const CZone&) = delete;

    // Walks the instance and its descendants: each gets the registered bit,
    // each that qualifies as movable also gets the flag bits and joins the list
    // (leaving any other zone's list first, so no instance is listed twice).
    void AddMovable(CEnvInstance* instance, uint32_t flagBits = 0);
    void RemoveMovable(CEnvInstance* instance, uint32_t flagBits = 0);
    // Takes one instance off the list, nothing else (an instance being freed).
    void UnlinkMovable(CEnvInstance* instance) { UnlinkOnly(instance); }
    // 1 when the sphere touches one of the zone's portals.
    int32_t SphereTouchesPortal(const BSPHERE& sphere) const;
    CPortal* FindPortalTouching(const BSPHERE& sphere) const;
    CPortal* FindPortalTouchingInstance(CEnvInstance* instance) const;

    // The node array of count nodes, constructed empty; 0 when memory ran out.
    int32_t MakeOcTree(uint32_t count);
    void RemoveOcTree();
    COcTree* GetOcTree() const { return m_pOcTree; }
    uint32_t GetOcTreeNodeCount() const { return m_OcNodeCount; }
    void SetBox(const FVEC3& minimum, const FVEC3& maximum)
    {
        m_BoxMin = minimum;
        m_BoxMax = maximum;
    }
    FVEC3 GetCentre() const { return (m_BoxMin + m_BoxMax) * 0.5f; }
    float GetHalfWidth() const { return (m_BoxMax.x - m_BoxMin.x) * 0.5f; }

    // Links a portal at the head of the list and counts it.
    void LinkPortal(CPortal* portal);
    CPortal* GetPortals() const { return m_pPortals; }
    int32_t GetPortalCount() const { return m_PortalCount; }
    CEnvInstance* GetMovables() const { return m_pMovables; }
    CEnvInstance* GetOwner() const { return m_pOwnerInstance; }

    void RenderMovables(const CViewVolume& volume);
    // On the global zone: instances that no longer touch a portal of their
    // zone go back to that zone's own list.
    void RehomeMovables();

    // Fields, in the order the design lists them.
    COcTree* m_pOcTree = nullptr;
    FVEC3 m_BoxMin{0, 0, 0};
    FVEC3 m_BoxMax{0, 0, 0};
    CPortal* m_pPortals = nullptr;
    int32_t m_PortalCount = 0;
    CEnvInstance* m_pMovables = nullptr;
    uint32_t m_OcNodeCount = 0;
    CEnvInstance* m_pOwnerInstance = nullptr;
    // Stamp of the last sphere sweep that entered the zone.
    uint16_t m_SweepStamp = 0;

private:
    void AddTree(CEnvInstance* instance, uint32_t flagBits);
    void RemoveTree(CEnvInstance* instance, uint32_t flagBits);
    void UnlinkOnly(CEnvInstance* instance);
};

// A zone instance with no portals: outdoors no portal leads from one landscape
// tile to the next, so such tiles are moved over and drawn together.
bool IsPortalless(const CEnvInstance* zone);

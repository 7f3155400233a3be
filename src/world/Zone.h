#pragma once
// A zone: a top-level instance's share of the world, with the portals to its
// neighbours, the list of movable instances in it and its octree.

#include <cstdint>

class CEnvInstance;
struct BSPHERE;

class CZone
{
public:
    explicit CZone(CEnvInstance* owner);
    ~CZone();
    CZone(const CZone&) = delete;
    CZone& operator=(const CZone&) = delete;

    void AddMovable(CEnvInstance* instance);
    void RemoveMovable(CEnvInstance* instance);
    // 1 when the sphere touches one of the zone's portals.
    int32_t SphereTouchesPortal(const BSPHERE& sphere) const;
    void RemoveOcTree();
};

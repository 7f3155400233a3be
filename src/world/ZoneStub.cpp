// Stand-in for zones: a zone has no portals, keeps no movable list and no octree.

#include "world/Zone.h"

CZone::CZone(CEnvInstance*) {}
CZone::~CZone() = default;
void CZone::AddMovable(CEnvInstance*) {}
void CZone::RemoveMovable(CEnvInstance*) {}
int32_t CZone::SphereTouchesPortal(const BSPHERE&) const
{
    return 0;
}
void CZone::RemoveOcTree() {}

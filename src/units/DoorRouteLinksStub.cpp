// The route-marker graph as doors see it where the level has no marker graph.

#include "units/DoorRouteLinks.h"

namespace
{
class CNoMarkerGraph : public IDoorRouteLinks
{
public:
    int32_t HasGraph() override { return 0; }
    uint32_t MarkerCount() override { return 0; }
    int32_t AddLink(uint16_t, uint16_t) override { return 0; }
    int32_t RemoveLink(uint16_t, uint16_t) override { return 0; }
    void MarkDirty() override {}
};

CNoMarkerGraph s_NoGraph;
IDoorRouteLinks* s_pLinks = nullptr;
} // namespace

IDoorRouteLinks* GetDoorRouteLinks()
{
    return s_pLinks ? s_pLinks : &s_NoGraph;
}

void SetDoorRouteLinks(IDoorRouteLinks* links)
{
    s_pLinks = links;
}

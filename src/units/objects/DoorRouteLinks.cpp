// The route-marker graph as doors see it: the level's marker manager, none
// while the level has no marker graph.

#include "units/objects/DoorRouteLinks.h"

#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"

namespace
{
class CLevelMarkerGraph : public IDoorRouteLinks
{
public:
    int32_t HasGraph() override { return TheMarkerManager != nullptr; }
    uint32_t MarkerCount() override { return TheMarkerManager ? TheMarkerManager->GetCount() : 0; }
    int32_t AddLink(uint16_t from, uint16_t to) override
    {
        return TheMarkerManager ? TheMarkerManager->AddLink(from, to) : 0;
    }
    int32_t RemoveLink(uint16_t from, uint16_t to) override
    {
        return TheMarkerManager ? TheMarkerManager->RemoveLink(from, to) : 0;
    }
    void MarkDirty() override
    {
        if (TheMarkerManager)
            TheMarkerManager->MarkDirty();
    }
};

CLevelMarkerGraph s_LevelGraph;
IDoorRouteLinks* s_pLinks = nullptr;
} // namespace

IDoorRouteLinks* GetDoorRouteLinks()
{
    return s_pLinks ? s_pLinks : &s_LevelGraph;
}

void SetDoorRouteLinks(IDoorRouteLinks* links)
{
    s_pLinks = links;
}

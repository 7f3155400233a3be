#pragma once
// What a door needs of the route-marker graph: the links that pass through it
// are added when it opens and removed when it closes.

#include <cstdint>

class IDoorRouteLinks
{
public:
    virtual ~IDoorRouteLinks() = default;
    // 1 while a marker graph exists.
    virtual int32_t HasGraph() = 0;
    virtual uint32_t MarkerCount() = 0;
    // Each answers 1 when the marker changed.
    virtual int32_t AddLink(uint16_t from, uint16_t to) = 0;
    virtual int32_t RemoveLink(uint16_t from, uint16_t to) = 0;
    virtual void MarkDirty() = 0;
};

// The graph the doors work on; never null.
IDoorRouteLinks* GetDoorRouteLinks();
// Tests put a double in its place; null restores the level's marker manager.
void SetDoorRouteLinks(IDoorRouteLinks* links);

#pragma once
// The nearest route marker to many points at once: a k-d tree over the
// markers' positions that answers exactly as CMarkerManager::FindNearestMarker
// does (the least squared distance, the lowest index among equals), in about
// log n steps a point instead of a scan of every marker. The quad-tree build
// asks it for every leaf without a marker of its own.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstdint>
#include <vector>

class CMarkerManager;

class CNearestMarkerTree
{
public:
    // The markers' positions as they are now; the tree does not follow later moves.
    explicit CNearestMarkerTree(const CMarkerManager& markers);

    // The marker FindNearestMarker answers for the point (0 with no markers).
    uint32_t Find(const FVEC3& point) const;

private:
    struct Node
    {
        FVEC3 min;
        FVEC3 max;
        uint32_t begin = 0;
        uint32_t end = 0;
        // Both 0 for a leaf (the root is node 0, so no child is).
        uint32_t left = 0;
        uint32_t right = 0;
    };
    struct Entry
    {
        FVEC3 position;
        uint32_t index = 0;
    };

    uint32_t Build(uint32_t begin, uint32_t end);
    void Search(uint32_t node, const FVEC3& point, uint32_t& best, float& bestDistance) const;

    const CMarkerManager& m_Markers;
    // A position that is no number defeats the tree's bounds: those searches scan.
    bool m_Scan = false;
    std::vector<Entry, OwnedAllocator<Entry>> m_Entries{OwnedAllocator<Entry>("CNearestMarkerTree")};
    std::vector<Node, OwnedAllocator<Node>> m_Nodes{OwnedAllocator<Node>("CNearestMarkerTree")};
};

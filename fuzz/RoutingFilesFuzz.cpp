// The routing readers: the first byte picks the reader and the file version,
// the rest is the input. Binary inputs go to the ".qtd" reader (and, when it
// takes them, the tree is walked by leaf look-ups and raycasts) or the ".rmd"
// reader (then validated and grouped); text inputs go to the route-marker,
// cover-point and waypoint sections, whose results are then asked for.

#include "Tessaro3/Base/Log.h"
#include "routing/CoverPointManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/WaypointManager.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void Silent(LogSeverity, const char*, const char*, void*) {}
const int32_t VERSIONS[] = {9, 20, 43, 79, 85, 88, 104, 106};

void WalkTree()
{
    const float span = QuadTreeBounds.maxX - QuadTreeBounds.minX;
    for (int32_t i = 0; i <= 8; i++)
    {
        const float x = QuadTreeBounds.minX + span * float(i) / 8.0f;
        const float z =
            QuadTreeBounds.minZ + (QuadTreeBounds.maxZ - QuadTreeBounds.minZ) * float(8 - i) / 8.0f;
        CQuadTree::FindLeaf(x, z);
        CQuadTree::Raycast(QuadTreeBounds.minX, QuadTreeBounds.minZ, x, z);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink(Silent, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0] % 5;
    const int32_t version = VERSIONS[(data[0] / 5) % (sizeof VERSIONS / sizeof VERSIONS[0])];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    std::string text(reinterpret_cast<const char*>(body), length);
    char* cursor = text.data();
    switch (mode)
    {
    case 0:
        if (ReadQuadTree(body, length, "fuzz.qtd"))
            WalkTree();
        RemoveQuadTree(TheQuadTree);
        break;
    case 1:
        if (TrackedPtr<CMarkerManager> markers = ReadRouteMarkers(body, length, "fuzz.rmd"))
            if (markers->Validate())
                markers->AssignGroups();
        break;
    case 2:
        CMarkerManager::ReadText(&cursor, version);
        break;
    case 3:
    {
        CCoverPointManager covers;
        covers.Read(&cursor, version);
        covers.LinkToWorld();
        covers.FindBestCover(FVEC3(0, 0, 0), FVEC3(0, 0, 1000), 1, nullptr);
        break;
    }
    default:
    {
        CWaypointManager waypoints;
        waypoints.Read(&cursor, version, 0);
        for (int32_t i = 0; i < waypoints.GetCount(); i++)
        {
            SplinePatrol patrol;
            FVEC3 point;
            waypoints.StartSplinePatrol(i, patrol);
            waypoints.GetSplinePatrolPoint(patrol, point);
            waypoints.AdvanceSplinePatrol(patrol);
            waypoints.GetSplinePatrolPoint(patrol, point);
        }
        break;
    }
    }
    return 0;
}

#pragma once
// The route markers: the nodes of the graph units plan their routes over, read
// from the level's ".rmd" file or made by the quad-tree build, with links that
// doors and scripts change at run time and weights that rise as units take
// routes and decay back to rest.

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CRoutingWorld;

constexpr int32_t MARKER_LINKS = 5;
constexpr uint16_t MARKER_LEAF = 0x1;
constexpr uint16_t MARKER_ORIENT = 0x2;
// The marker stands at a door: a route between two such markers passes it.
constexpr uint16_t MARKER_DOOR = 0x10;
constexpr uint16_t MARKER_ISOLATED = 0x20;
constexpr uint32_t RMD_HEADER = 0xFFFFFFFFu;
// Marker indices are 16-bit and 0xFFFF is none, so a graph holds at most this many.
constexpr uint32_t MAX_ROUTE_MARKERS = 0xFFFF;

struct RouteMarkerRecord
{
    FVEC3 position{0.0f, 0.0f, 0.0f};
    float weight = 1.0f;
    uint16_t links[MARKER_LINKS] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint16_t flags = 0;
    uint8_t group = 0;
};

class CMarkerManager
{
public:
    explicit CMarkerManager(uint32_t count);
    ~CMarkerManager();
    CMarkerManager(const CMarkerManager&) = delete;
    CMarkerManager& operator=(const CMarkerManager&) = delete;

    int32_t makeMarkers(uint32_t n);
    // All markers of a ".rmd" image after its header, by MarkerFileVersion;
    // 0 when the records are cut short.
    int32_t ReadMarkers(const uint8_t* data, size_t size, uint32_t version, uint32_t count);
    // The level text's marker section, read and dropped: 1 complete, 0 for a
    // wrong keyword or a text that ends before "ENDMARKERS".
    static int32_t ReadText(char** cursor, int32_t version);
    // 0 for a link to itself or past the markers, a weight that is no number
    // or negative (a negative cost could reopen nodes without end) or a
    // position that is no number; marks markers without links isolated.
    int32_t Validate();

    RouteMarkerRecord& GetMarker(uint32_t index) { return m_pMarkers[index]; }
    const RouteMarkerRecord& GetMarker(uint32_t index) const { return m_pMarkers[index]; }
    uint16_t GetLink(uint32_t index, int32_t slot) const { return m_pMarkers[index].links[slot]; }
    RouteMarkerRecord& SetMarkerPosition(uint32_t index, const FVEC3& position);
    int32_t AddLink(uint32_t marker, uint32_t target);
    int32_t RemoveLink(uint32_t marker, uint32_t target);
    // Null for an index past the markers.
    RouteMarkerRecord* RemoveMarker(uint32_t index);
    void MarkDirty() { m_Changed = 1; }
    void AddWeight(uint32_t marker, float amount) { m_pMarkers[marker].weight += amount; }
    void SetLeafFlag(uint32_t marker, int32_t on);
    uint32_t FindNearestMarker(const FVEC3& point) const;
    int32_t LinksTouch(uint32_t a, uint32_t b) const;
    void MakeLinksMutual();
    void AssignGroups();
    void FloodGroup(uint32_t marker, uint32_t number);
    void DropMarkersToGround(CRoutingWorld& world);
    // Once per game frame, by the game clock's last step.
    void DecayWeights();

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetGroupCount() const { return m_GroupCount; }
    void SetChangedCallback(void (*callback)()) { m_pChangedCallback = callback; }
    uint32_t m_LineTestsThisFrame = 0;

private:
    TrackedArray<RouteMarkerRecord> m_pMarkers;
    uint32_t m_Count = 0;
    uint32_t m_GroupCount = 0;
    uint32_t m_DecayCursor = 0;
    void (*m_pChangedCallback)() = nullptr;
    uint32_t m_Changed = 0;
    uint32_t m_GroupedCount = 0;
    // Which markers the current grouping reached: the group byte wraps past
    // 255 groups, so it cannot tell that by itself.
    std::vector<uint8_t, OwnedAllocator<uint8_t>> m_Grouped{
        OwnedAllocator<uint8_t>("CMarkerManager::AssignGroups")};
};

// A new manager with the ".rmd" file's markers, or null for a missing or broken file.
TrackedPtr<CMarkerManager> loadRouteMarkers(const char* path);
TrackedPtr<CMarkerManager> ReadRouteMarkers(const uint8_t* data, size_t size, const char* fileName);
// The ".rmd" image of the markers: the header and version 3 records.
void WriteRouteMarkersImage(const CMarkerManager& markers,
                            std::vector<uint8_t, OwnedAllocator<uint8_t>>& out);

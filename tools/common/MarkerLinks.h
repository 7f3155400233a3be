#pragma once
// How the route builder joins a level's own route markers (doorways, gates,
// ways the grid of squares is too coarse to pass) to the routing squares
// around them. A marker is joined both ways with the nearest square whose
// centre it sees along a clear line as wide as a soldier: a soldier routed
// along the join walks it without meeting a wall; a square nearer to one of
// the marker's own linked markers is left to that one, so the two ends of a
// way through a wall join the ground each on its own side. A marker that sees
// no square so is joined along the nearest clear line narrower than a soldier
// (reported by name, for the level's data to be mended); one that sees none
// at all is left off the grid, and is sound when its own links reach a
// joined marker (a marker in a room without squares: routes come to it
// through them) and reported otherwise. No join ever runs through a wall.

#include "routing/MarkerManager.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// A soldier's half width for the joins' sight lines.
constexpr float MARKER_JOIN_HALF_WIDTH = 30.0f;
// The longest join: a marker farther than this from every square it sees
// stands apart from the grid.
constexpr float MARKER_JOIN_REACH = 1500.0f;

// A level's own marker: its index in the merged graph, its name and the
// markers its manifest links it with.
struct OwnMarker
{
    uint32_t index = 0;
    std::string name;
    std::vector<uint32_t> links;
};

enum class MarkerJoin
{
    CLEAR,    // joined along a line a soldier passes
    NARROW,   // joined along a line narrower than a soldier
    THROUGH,  // sees no square; its own links reach a joined marker
    NONE,     // sees no square and its links reach no joined marker
};

struct MarkerJoinResult
{
    uint32_t marker = 0;
    uint32_t square = 0xFFFF;  // the square's marker, 0xFFFF for none
    MarkerJoin join = MarkerJoin::NONE;
};

// 1 when nothing stands on the segment (the world's thin line test).
using ClearLineTest = std::function<bool(const FVEC3& from, const FVEC3& to)>;

// The segment and its two sides a half width off it, in the ground plane,
// all clear.
inline bool WideLineClear(const ClearLineTest& clear, const FVEC3& from, const FVEC3& to, float halfWidth)
{
    if (!clear(from, to))
        return false;
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float length = std::sqrt(dx * dx + dz * dz);
    if (length <= 0.0f || halfWidth <= 0.0f)
        return true;
    const FVEC3 side(-dz / length * halfWidth, 0.0f, dx / length * halfWidth);
    return clear(from + side, to + side) && clear(from - side, to - side);
}

// Joins each own marker to the squares (leaf markers from `firstSquare` on)
// by the rule above; the answer tells, marker by marker in the order given,
// how each was joined.
inline std::vector<MarkerJoinResult> JoinOwnMarkers(CMarkerManager& markers, uint32_t firstSquare,
                                                    const std::vector<OwnMarker>& own,
                                                    const ClearLineTest& clear,
                                                    float halfWidth = MARKER_JOIN_HALF_WIDTH,
                                                    float reach = MARKER_JOIN_REACH)
{
    const auto slotFree = [&](uint32_t i)
    {
        for (uint16_t link : markers.GetMarker(i).links)
            if (link == 0xFFFF)
                return true;
        return false;
    };
    const auto flat = [](const FVEC3& a, const FVEC3& b)
    {
        const float dx = a.x - b.x, dz = a.z - b.z;
        return dx * dx + dz * dz;
    };
    // Two own markers are linked when either names the other (a level writes
    // a way through once).
    const auto linked = [&](size_t a, size_t b)
    {
        return std::find(own[a].links.begin(), own[a].links.end(), own[b].index) != own[a].links.end() ||
               std::find(own[b].links.begin(), own[b].links.end(), own[a].index) != own[b].links.end();
    };
    // A square nearer to one of the marker's own linked markers than to it
    // lies on that marker's side of the way they make (the far side of a
    // gate, say): that one joins it.
    const auto partners = [&](size_t k)
    {
        std::vector<FVEC3> at;
        for (size_t j = 0; j < own.size(); ++j)
            if (j != k && linked(j, k))
                at.push_back(markers.GetMarker(own[j].index).position);
        return at;
    };
    // The squares within reach with a slot free and on the marker's side, nearest first; the first
    // the test passes, or 0xFFFF. A square whose slots are taken would keep
    // only the marker's way to it, and no route would come back.
    const auto nearestSeen = [&](size_t k, float width)
    {
        const FVEC3 at = markers.GetMarker(own[k].index).position;
        const std::vector<FVEC3> others = partners(k);
        std::vector<std::pair<float, uint32_t>> near;
        for (uint32_t i = firstSquare; i < markers.GetCount(); ++i)
        {
            const RouteMarkerRecord& square = markers.GetMarker(i);
            const float d = flat(square.position, at);
            if ((square.flags & MARKER_LEAF) && d <= reach * reach && slotFree(i) &&
                std::none_of(others.begin(), others.end(),
                             [&](const FVEC3& other) { return flat(square.position, other) < d; }))
                near.emplace_back(d, i);
        }
        std::sort(near.begin(), near.end());
        for (const auto& [d, i] : near)
        {
            // Both ends at the square's height above its ground: the own
            // marker stands on the same floor as the squares about it.
            const FVEC3 from(at.x, markers.GetMarker(i).position.y, at.z);
            if (WideLineClear(clear, from, markers.GetMarker(i).position, width))
                return i;
        }
        return uint32_t(0xFFFF);
    };
    const auto join = [&](MarkerJoinResult& result, uint32_t square, MarkerJoin how)
    {
        if (square == 0xFFFF || !slotFree(result.marker) || !markers.AddLink(result.marker, square) ||
            !markers.AddLink(square, result.marker))
            return false;
        result.square = square;
        result.join = how;
        return true;
    };

    std::vector<MarkerJoinResult> results(own.size());
    for (size_t k = 0; k < own.size(); ++k)
    {
        results[k].marker = own[k].index;
        join(results[k], nearestSeen(k, halfWidth), MarkerJoin::CLEAR);
    }
    for (size_t k = 0; k < own.size(); ++k)
        if (results[k].join == MarkerJoin::NONE)
            join(results[k], nearestSeen(k, 0.0f), MarkerJoin::NARROW);
    // The markers the joined ones' links reach.
    for (bool grew = true; grew;)
    {
        grew = false;
        for (size_t a = 0; a < own.size(); ++a)
            for (size_t b = 0; b < own.size() && results[a].join == MarkerJoin::NONE; ++b)
                if (results[b].join != MarkerJoin::NONE && linked(a, b))
                {
                    results[a].join = MarkerJoin::THROUGH;
                    grew = true;
                }
    }
    return results;
}

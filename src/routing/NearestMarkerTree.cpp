#include "routing/NearestMarkerTree.h"

#include "routing/MarkerManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr uint32_t LEAF_ENTRIES = 8;

bool IsFinite(const FVEC3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Axis(const FVEC3& v, int32_t axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// How far the point lies outside [min, max] along one axis, rounded as the
// difference to the nearer face is: never more than the rounded difference to
// any coordinate inside, for rounding keeps the order of exact results.
float Outside(float p, float min, float max)
{
    return p < min ? min - p : p > max ? p - max : 0.0f;
}

// The least squared distance from the point to the box, summed in the order
// LengthSquared sums a marker's: each term is at most that marker's, so the
// bound is at most every squared distance FindNearestMarker works out for a
// marker inside the box, to the last bit.
float BoxDistance(const FVEC3& point, const FVEC3& min, const FVEC3& max)
{
    const float x = Outside(point.x, min.x, max.x);
    const float y = Outside(point.y, min.y, max.y);
    const float z = Outside(point.z, min.z, max.z);
    return x * x + y * y + z * z;
}
} // namespace

CNearestMarkerTree::CNearestMarkerTree(const CMarkerManager& markers) : m_Markers(markers)
{
    const uint32_t count = markers.GetCount();
    m_Entries.resize(count);
    for (uint32_t i = 0; i < count; i++)
    {
        m_Entries[i].position = markers.GetMarker(i).position;
        m_Entries[i].index = i;
        m_Scan = m_Scan || !IsFinite(m_Entries[i].position);
    }
    if (count && !m_Scan)
    {
        m_Nodes.reserve(2 * (count / LEAF_ENTRIES + 1));
        Build(0, count);
    }
}

uint32_t CNearestMarkerTree::Build(uint32_t begin, uint32_t end)
{
    const uint32_t at = uint32_t(m_Nodes.size());
    m_Nodes.emplace_back();
    FVEC3 min = m_Entries[begin].position, max = min;
    for (uint32_t i = begin + 1; i < end; i++)
    {
        const FVEC3& p = m_Entries[i].position;
        min = FVEC3(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = FVEC3(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
    uint32_t left = 0, right = 0;
    if (end - begin > LEAF_ENTRIES)
    {
        const FVEC3 extent = max - min;
        const int32_t axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
        const uint32_t middle = begin + (end - begin) / 2;
        std::nth_element(m_Entries.begin() + begin, m_Entries.begin() + middle, m_Entries.begin() + end,
                         [axis](const Entry& a, const Entry& b)
                         {
                             const float ca = Axis(a.position, axis), cb = Axis(b.position, axis);
                             return ca < cb || (ca == cb && a.index < b.index);
                         });
        left = Build(begin, middle);
        right = Build(middle, end);
    }
    Node& node = m_Nodes[at];
    node.min = min;
    node.max = max;
    node.begin = begin;
    node.end = end;
    node.left = left;
    node.right = right;
    return at;
}

uint32_t CNearestMarkerTree::Find(const FVEC3& point) const
{
    if (m_Scan || !IsFinite(point))
        return m_Markers.FindNearestMarker(point);
    if (m_Nodes.empty())
        return 0;
    uint32_t best = std::numeric_limits<uint32_t>::max();
    float bestDistance = std::numeric_limits<float>::infinity();
    Search(0, point, best, bestDistance);
    return best;
}

void CNearestMarkerTree::Search(uint32_t at, const FVEC3& point, uint32_t& best, float& bestDistance) const
{
    const Node& node = m_Nodes[at];
    if (!node.left)
    {
        for (uint32_t i = node.begin; i < node.end; i++)
        {
            const Entry& entry = m_Entries[i];
            const float d = LengthSquared(point - entry.position);
            if (d < bestDistance || (d == bestDistance && entry.index < best))
            {
                best = entry.index;
                bestDistance = d;
            }
        }
        return;
    }
    const Node& left = m_Nodes[node.left];
    const Node& right = m_Nodes[node.right];
    const float dl = BoxDistance(point, left.min, left.max);
    const float dr = BoxDistance(point, right.min, right.max);
    // A box whose bound equals the best so far may still hold a marker at
    // that distance with a lower index, so only a greater bound is passed by.
    const bool leftFirst = dl <= dr;
    const uint32_t first = leftFirst ? node.left : node.right, second = leftFirst ? node.right : node.left;
    const float firstDistance = leftFirst ? dl : dr, secondDistance = leftFirst ? dr : dl;
    if (!(firstDistance > bestDistance))
        Search(first, point, best, bestDistance);
    if (!(secondDistance > bestDistance))
        Search(second, point, best, bestDistance);
}

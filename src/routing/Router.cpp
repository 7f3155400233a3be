/*
 * Finds a route between two markers and leaves it as a chain of nodes from start to goal. Search
 * spends one of the searches allowed per clock value, seeds the open heap, then pops the best node
 * and relaxes its links until the goal comes out or the heap is empty; BuildPath then turns the
 * parent links round. The node array is reused between searches, and a stamp on each node tells
 * whether its values belong to the current one. The path consists of these same nodes, so it must
 * be read before a later search overwrites them.
 */
#include "routing/Router.h"

#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/RoutingWorld.h"

namespace
{
constexpr uint8_t NODE_OPEN = 0x1;
constexpr uint8_t NODE_CLOSED = 0x2;
// Reached in this search (its cost is no longer the untouched 2^32).
constexpr uint8_t NODE_TOUCHED = 0x4;
constexpr float UNREACHED_COST = 4294967296.0f;
constexpr float HEURISTIC_SCALE = 0.00001f;
} // namespace

// The cost is not symmetric: only the weight of b counts, so a to b can cost more than b to a. Two
// markers 1000 apart on x alone give dx 0.01, hence 0.0001 times the weight.
float RouteHeuristic(uint32_t a, uint32_t b)
{
    const RouteMarkerRecord& ma = TheMarkerManager->GetMarker(a);
    const RouteMarkerRecord& mb = TheMarkerManager->GetMarker(b);
    const float dx = (ma.position.x - mb.position.x) * HEURISTIC_SCALE;
    const float dy = (ma.position.y - mb.position.y) * HEURISTIC_SCALE;
    const float dz = (ma.position.z - mb.position.z) * HEURISTIC_SCALE;
    return mb.weight * (dx * dx + dy * dy + dz * dz);
}

CRouter::CRouter(uint32_t markerCount)
    : m_pNodes(TrackedNewArray<RouteSearchNode>("CRouter::CRouter", MEMCAT_DEFAULT, markerCount)),
      m_pOpen(TrackedNewArray<RouteSearchNode*>("CRouter::CRouter", MEMCAT_DEFAULT, markerCount))
{
    // If either allocation failed the count stays 0, and Search then answers ROUTE_NONE for every
    // marker index instead of touching the arrays.
    m_NodeCount = m_pNodes && m_pOpen ? markerCount : 0;
    for (uint32_t i = 0; i < m_NodeCount; i++)
        m_pNodes[i].marker = uint16_t(i);
}

CRouter::~CRouter() = default;

void CRouter::RenewBudget()
{
    const uint32_t now = RoutingGameTime();
    // The stamp is wider than the clock, so its initial -1 equals no possible time and the first
    // call always renews.
    if (int64_t(now) != m_BudgetStamp)
    {
        m_SearchesThisFrame = 0;
        m_BudgetStamp = now;
    }
}

int32_t CRouter::CanSearchThisFrame()
{
    RenewBudget();
    return m_SearchesThisFrame < m_SearchBudget;
}

// The open set is a binary heap ordered as a list searched from its head
// would be: lowest costSoFar + estimate first, and among equal values the node
// pushed last.
bool CRouter::Before(const RouteSearchNode* a, const RouteSearchNode* b) const
{
    const float fa = a->costSoFar + a->estimate, fb = b->costSoFar + b->estimate;
    if (fa != fb)
        return fa < fb;
    return a->pushNumber > b->pushNumber;
}

// Shifts worse parents down and writes the node once at the end; from index 4 the parents are 1
// and then 0. Each shifted node's heapIndex must follow, because Reposition finds its node through
// it.
void CRouter::SiftUp(int32_t at)
{
    RouteSearchNode* node = m_pOpen[at];
    while (at > 0)
    {
        const int32_t parent = (at - 1) / 2;
        if (!Before(node, m_pOpen[parent]))
            break;
        m_pOpen[at] = m_pOpen[parent];
        m_pOpen[at]->heapIndex = at;
        at = parent;
    }
    m_pOpen[at] = node;
    node->heapIndex = at;
}

void CRouter::SiftDown(int32_t at)
{
    RouteSearchNode* node = m_pOpen[at];
    for (;;)
    {
        int32_t child = 2 * at + 1;
        if (child >= m_OpenCount)
            break;
        // The better child has to move up, or it would end below its worse sibling and break the
        // heap order.
        if (child + 1 < m_OpenCount && Before(m_pOpen[child + 1], m_pOpen[child]))
            child++;
        if (!Before(m_pOpen[child], node))
            break;
        m_pOpen[at] = m_pOpen[child];
        m_pOpen[at]->heapIndex = at;
        at = child;
    }
    m_pOpen[at] = node;
    node->heapIndex = at;
}

// Callers push only nodes without NODE_OPEN, so a node is in the heap at most once and one slot
// per marker is enough.
void CRouter::PushOpen(RouteSearchNode* node)
{
    node->pushNumber = ++m_PushCounter;
    node->state |= NODE_OPEN | NODE_TOUCHED;
    m_pOpen[m_OpenCount] = node;
    SiftUp(m_OpenCount++);
}

// Sifting up is enough, since an open node's cost never rises and its estimate stays the same.
void CRouter::Reposition(RouteSearchNode* node)
{
    SiftUp(node->heapIndex);
}

RouteSearchNode* CRouter::PopBestOpenNode()
{
    if (m_OpenCount == 0)
        return nullptr;
    RouteSearchNode* best = m_pOpen[0];
    m_pOpen[0] = m_pOpen[--m_OpenCount];
    if (m_OpenCount > 0)
        SiftDown(0);
    best->heapIndex = -1;
    best->state &= uint8_t(~(NODE_OPEN | NODE_CLOSED));
    return best;
}

int32_t CRouter::Search(uint32_t start, uint32_t goal, int32_t fromMarker)
{
    RenewBudget();
    // This return comes before the path is cleared, so GetPathHead still gives the earlier path;
    // callers must look at the result first.
    if (m_SearchesThisFrame >= m_SearchBudget)
        return m_LastResult = ROUTE_BUDGET_SPENT;
    m_SearchesThisFrame++;
    // Every search starts from nothing: the last search's best node and path
    // never stand in for this one's.
    m_pBestNode = nullptr;
    m_pPathHead = nullptr;
    const CMarkerManager* markers = TheMarkerManager;
    if (!markers || start >= m_NodeCount || goal >= m_NodeCount || m_NodeCount > markers->GetCount())
        return m_LastResult = ROUTE_NONE;
    if (start == goal)
    {
        m_pPathHead = &m_pNodes[start];
        m_pPathHead->parent = nullptr;
        return m_LastResult = ROUTE_FOUND;
    }
    // When the counter wraps to 0, old stamps could match new search numbers and stale costs would
    // pass as current, so all stamps are cleared and numbering restarts at 1.
    if (++m_SearchNumber == 0)
    {
        for (uint32_t i = 0; i < m_NodeCount; i++)
            m_pNodes[i].searchNumber = 0;
        m_SearchNumber = 1;
    }
    m_OpenCount = 0;
    m_PushCounter = 0;
    const auto seed = [&](uint32_t marker, float cost)
    {
        RouteSearchNode& node = *Reached(marker);
        node.costSoFar = cost;
        node.estimate = RouteHeuristic(marker, goal);
        node.parent = nullptr;
        if (node.state & NODE_OPEN)
            Reposition(&node);
        else
            PushOpen(&node);
    };
    if (fromMarker == 1)
        seed(start, 0.0f);
    else
        for (uint16_t link : markers->GetMarker(start).links)
            if (link < m_NodeCount)
                seed(link, RouteHeuristic(link, start));

    RouteSearchNode* result = nullptr;
    while (RouteSearchNode* node = PopBestOpenNode())
    {
        if (node->marker == goal)
        {
            result = node;
            break;
        }
        // Remembers the expanded node with the lowest estimate to the goal; if the goal is never
        // popped, the partial route ends there.
        if (!m_pBestNode || node->estimate < m_pBestNode->estimate)
            m_pBestNode = node;
        for (uint16_t link : markers->GetMarker(node->marker).links)
        {
            if (link >= m_NodeCount)
                continue;
            RouteSearchNode* neighbour = Reached(link);
            if (neighbour == node->parent)
                continue;
            const float cost = node->costSoFar + RouteHeuristic(node->marker, link);
            // A neighbour is taken only on a strictly lower cost. The negated test also turns away
            // a cost that is no number.
            if (!(cost < neighbour->costSoFar))
                continue;
            neighbour->costSoFar = cost;
            neighbour->parent = node;
            if (!(neighbour->state & NODE_TOUCHED))
            {
                neighbour->estimate = RouteHeuristic(link, goal);
                PushOpen(neighbour);
            }
            else if (neighbour->state & NODE_OPEN)
                Reposition(neighbour);
            else
            {
                // Squared distances can make a detour through more markers cheaper than a direct
                // hop, so a node already expanded may be reached at lower cost and must be
                // expanded again.
                neighbour->state &= uint8_t(~NODE_CLOSED);
                PushOpen(neighbour);
            }
        }
        node->state |= NODE_CLOSED;
    }
    m_LastResult = result ? ROUTE_FOUND : (m_pBestNode ? ROUTE_PARTIAL : ROUTE_NONE);
    if (!result)
        result = m_pBestNode;
    if (result)
        BuildPath(result);
    return m_LastResult;
}

// The marker's node, reset first when this search has not reached it yet.
RouteSearchNode* CRouter::Reached(uint32_t marker)
{
    RouteSearchNode* node = &m_pNodes[marker];
    if (node->searchNumber != m_SearchNumber)
    {
        node->searchNumber = m_SearchNumber;
        node->state = 0;
        node->costSoFar = UNREACHED_COST;
        node->heapIndex = -1;
    }
    return node;
}

// Re-links the chain from the result back to the start so that it runs from
// the start to the result, leaving out each inner node whose two chain
// neighbours share exactly its x, or exactly its z (a straight axis run).
void CRouter::BuildPath(RouteSearchNode* result)
{
    RouteSearchNode* kept = nullptr;
    const RouteSearchNode* handled = nullptr;
    RouteSearchNode* node = result;
    for (uint32_t guard = 0; node && guard <= m_NodeCount; guard++)
    {
        RouteSearchNode* parent = node->parent;
        bool drop = false;
        // The result and the last node of the chain lack one neighbour and are always kept. With
        // markers at x 0, 100 and 200 on one z, the middle one goes; at a corner neither axis
        // matches on both sides, so it stays.
        if (handled && parent)
        {
            const FVEC3& p = TheMarkerManager->GetMarker(handled->marker).position;
            const FVEC3& c = TheMarkerManager->GetMarker(node->marker).position;
            const FVEC3& q = TheMarkerManager->GetMarker(parent->marker).position;
            drop = (p.x == c.x && q.x == c.x) || (p.z == c.z && q.z == c.z);
        }
        if (!drop)
        {
            node->parent = kept;
            kept = node;
        }
        // The comparison partner advances even past a dropped node, so a long straight run
        // collapses to its two ends.
        handled = node;
        node = parent;
    }
    m_pPathHead = kept;
}

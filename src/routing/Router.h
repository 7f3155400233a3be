#pragma once
// The route search: A* over the route markers from a start marker to a goal
// marker, edge costs the squared distance scaled by the weight of the marker
// entered. At most three searches start while the game clock shows the same
// millisecond; later requests are told to try again.

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdint>

constexpr int32_t ROUTE_FOUND = 0;
constexpr int32_t ROUTE_PARTIAL = 1;
constexpr int32_t ROUTE_BUDGET_SPENT = 2;
constexpr int32_t ROUTE_NONE = 3;
constexpr uint32_t ROUTE_SEARCH_BUDGET = 3;

struct RouteSearchNode
{
    float costSoFar = 4294967296.0f;
    float estimate = 0.0f;
    // Before a search's end: the predecessor; after it, the next node toward the goal.
    RouteSearchNode* parent = nullptr;
    uint16_t marker = 0;
    uint8_t state = 0;
    // The open set's order: the node's place in the heap and its push number
    // (among equal values the node pushed last is taken first).
    int32_t heapIndex = -1;
    uint32_t pushNumber = 0;
    // The search that last reached the node: a node of an earlier search
    // reads as reset, so a search never walks every node to reset it.
    uint32_t searchNumber = 0;
};

class CRouter
{
public:
    explicit CRouter(uint32_t markerCount);
    ~CRouter();
    CRouter(const CRouter&) = delete;
    CRouter& operator=(const CRouter&) = delete;

    int32_t CanSearchThisFrame();
    // fromMarker 1 starts at the start marker, otherwise at its links.
    int32_t Search(uint32_t start, uint32_t goal, int32_t fromMarker);
    RouteSearchNode* PopBestOpenNode();

    const RouteSearchNode* GetPathHead() const { return m_pPathHead; }
    int32_t GetLastResult() const { return m_LastResult; }
    uint32_t GetNodeCount() const { return m_NodeCount; }

private:
    void RenewBudget();
    void PushOpen(RouteSearchNode* node);
    void Reposition(RouteSearchNode* node);
    bool Before(const RouteSearchNode* a, const RouteSearchNode* b) const;
    void SiftUp(int32_t at);
    void SiftDown(int32_t at);
    void BuildPath(RouteSearchNode* result);
    RouteSearchNode* Reached(uint32_t marker);

    TrackedArray<RouteSearchNode> m_pNodes;
    TrackedArray<RouteSearchNode*> m_pOpen;
    int32_t m_OpenCount = 0;
    uint32_t m_PushCounter = 0;
    uint32_t m_SearchNumber = 0;
    int32_t m_LastResult = ROUTE_NONE;
    RouteSearchNode* m_pPathHead = nullptr;
    RouteSearchNode* m_pBestNode = nullptr;
    uint32_t m_NodeCount = 0;
    int64_t m_BudgetStamp = -1;
    uint32_t m_SearchesThisFrame = 0;
    uint32_t m_SearchBudget = ROUTE_SEARCH_BUDGET;
};

// weight(b) x the squared distance between a and b, both scaled by 0.00001.
float RouteHeuristic(uint32_t a, uint32_t b);

#pragma once
// A level's ground for the routing tests and benchmarks: a square of cells of
// one smallest quad-tree leaf (250 units) each, every cell open, blocked or
// open without ground, answering routing's world questions as the level's
// world would. Sight lines are clear unless a test closes them; instances
// are named stand-ins whose destruction a test switches on.

#include "Tessaro3/Core/EngineClocks.h"
#include "Tessaro3/Core/GameClock.h"
#include "routing/CoverPointManager.h"
#include "routing/MarkerManager.h"
#include "routing/QuadTree.h"
#include "routing/Router.h"
#include "routing/RoutingWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class RoutingGridWorld : public CRoutingWorld
{
public:
    enum Cell : uint8_t
    {
        OPEN,
        BLOCKED,
        NO_GROUND,
        // Something stands in part of the cell.
        PARTLY,
    };
    static constexpr float CELL = 250.0f;

    // A side of cells; the world box runs from (0, bottom, 0) to (side x 250, top, side x 250).
    explicit RoutingGridWorld(int32_t side, float groundY = 0.0f)
        : m_Side(side), m_Cells(size_t(side) * size_t(side), OPEN), m_GroundY(groundY)
    {
        m_Previous = g_pRoutingWorld;
        g_pRoutingWorld = this;
    }
    ~RoutingGridWorld() override { g_pRoutingWorld = m_Previous; }
    RoutingGridWorld(const RoutingGridWorld&) = delete;
    RoutingGridWorld& operator=(const RoutingGridWorld&) = delete;

    void Set(int32_t cx, int32_t cz, Cell cell) { m_Cells[size_t(cz) * size_t(m_Side) + size_t(cx)] = cell; }
    Cell At(int32_t cx, int32_t cz) const { return m_Cells[size_t(cz) * size_t(m_Side) + size_t(cx)]; }
    // The centre of a cell at ground height.
    static FVEC3 Centre(int32_t cx, int32_t cz)
    {
        return FVEC3((cx + 0.5f) * CELL, 0.0f, (cz + 0.5f) * CELL);
    }

    void GetWorldBox(FVEC3& min, FVEC3& max) override
    {
        min = FVEC3(0.0f, -1000.0f, 0.0f);
        max = FVEC3(m_Side * CELL, 1000.0f, m_Side * CELL);
    }
    int32_t BoxTest(const FVEC3& min, const FVEC3& max, int32_t* partly) override
    {
        boxTests++;
        bool open = false, blocked = false;
        const int32_t x0 = std::max(0, int32_t(std::floor(min.x / CELL)));
        const int32_t z0 = std::max(0, int32_t(std::floor(min.z / CELL)));
        const int32_t x1 = std::min(m_Side, int32_t(std::ceil(max.x / CELL)));
        const int32_t z1 = std::min(m_Side, int32_t(std::ceil(max.z / CELL)));
        for (int32_t z = z0; z < z1; z++)
            for (int32_t x = x0; x < x1; x++)
            {
                const Cell cell = At(x, z);
                blocked = blocked || cell == BLOCKED || cell == PARTLY;
                open = open || cell != BLOCKED;
            }
        // A square beyond every cell meets nothing: blocked and uniform.
        *partly = open && blocked;
        return blocked || !open;
    }
    int32_t LineTestSimple(const FVEC3& from, const FVEC3&, uint32_t, FVEC3* worldHit) override
    {
        const int32_t x = int32_t(std::floor(from.x / CELL)), z = int32_t(std::floor(from.z / CELL));
        if (x < 0 || z < 0 || x >= m_Side || z >= m_Side || At(x, z) == NO_GROUND)
            return 0;
        if (worldHit)
            *worldHit = FVEC3(from.x, m_GroundY, from.z);
        return 1;
    }
    int32_t RayCast(CEnvInstance*, const FVEC3&, const FVEC3&, uint32_t) override
    {
        rayCasts++;
        return sightClear;
    }
    CEnvInstance* FindGround(const FVEC3&) override { return Zone(); }
    uint32_t FindInstanceHash(const char* name) override
    {
        auto found = m_Names.find(name);
        return found == m_Names.end() ? 0 : found->second;
    }
    CEnvInstance* FindInstanceByHash(uint32_t hash) override
    {
        for (const auto& [name, h] : m_Names)
            if (h == hash)
                return Instance(h);
        return nullptr;
    }
    int32_t IsDestroyed(const CEnvInstance* instance) override { return m_Destroyed.count(instance) != 0; }

    void NameInstance(const std::string& name, uint32_t hash) { m_Names[name] = hash; }
    void Destroy(uint32_t hash) { m_Destroyed.insert(Instance(hash)); }
    // Stand-in instances: addresses that are never read.
    static CEnvInstance* Instance(uint32_t hash)
    {
        return reinterpret_cast<CEnvInstance*>(uintptr_t(hash) << 4);
    }
    static CEnvInstance* Zone() { return Instance(0x5A0); }

    int32_t sightClear = 1;
    int32_t boxTests = 0;
    int32_t rayCasts = 0;

private:
    int32_t m_Side;
    std::vector<Cell> m_Cells;
    float m_GroundY;
    std::map<std::string, uint32_t> m_Names;
    std::set<const CEnvInstance*> m_Destroyed;
    CRoutingWorld* m_Previous;
};

// A game clock of the test's own in g_pGameClock while the holder lives.
class RoutingTestClock
{
public:
    RoutingTestClock() : m_Previous(g_pGameClock) { g_pGameClock = &clock; }
    ~RoutingTestClock() { g_pGameClock = m_Previous; }
    RoutingTestClock(const RoutingTestClock&) = delete;
    RoutingTestClock& operator=(const RoutingTestClock&) = delete;
    void Set(uint32_t milliseconds, float frameDelta = 0.04f)
    {
        clock.m_Time = milliseconds;
        clock.m_FrameDelta = frameDelta;
    }

    CGameClock clock;

private:
    CGameClock* m_Previous;
};

// Hand-made marker graphs: markers at points, links both ways, a router over
// them; the routing data is removed again when the holder goes.
class RoutingTestGraph
{
public:
    explicit RoutingTestGraph(const std::vector<FVEC3>& points)
    {
        RemoveRoutingData();
        TheMarkerManager =
            TrackedNew<CMarkerManager>("RoutingTestGraph", MEMCAT_DEFAULT, uint32_t(points.size())).release();
        for (uint32_t i = 0; i < points.size(); i++)
            TheMarkerManager->SetMarkerPosition(i, points[i]);
        TheRouter =
            TrackedNew<CRouter>("RoutingTestGraph", MEMCAT_DEFAULT, uint32_t(points.size())).release();
    }
    ~RoutingTestGraph() { RemoveRoutingData(); }
    RoutingTestGraph(const RoutingTestGraph&) = delete;
    RoutingTestGraph& operator=(const RoutingTestGraph&) = delete;

    void Link(uint32_t a, uint32_t b)
    {
        TheMarkerManager->AddLink(a, b);
        TheMarkerManager->AddLink(b, a);
    }
    // The markers of the router's last path, start side first.
    static std::vector<uint32_t> Path()
    {
        std::vector<uint32_t> path;
        for (const RouteSearchNode* node = TheRouter->GetPathHead(); node && path.size() < 70000;
             node = node->parent)
            path.push_back(node->marker);
        return path;
    }
};

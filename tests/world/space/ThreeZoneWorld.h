#pragma once
// The demo pack's three-zone world (three rooms in a row, x 0 to 3000, joined
// by doorways, with the portal section of its level) as a test fixture: the
// zones, portals and octrees built, a recording draw hook, and the zones a
// camera pose draws.

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "engine/EngineRoot.h"
#include "render/Camera.h"
#include "render/RenderContext.h"
#include "render/ViewVolume.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/files/CheckoutPaths.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/env/Zone.h"
#include "world/files/ObjectFile.h"
#include "world/space/CollisionResult.h"
#include "world/space/OcTree.h"
#include "world/space/Portal.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace three_zones
{
inline const std::string kData = BinaryDir() + "/gamedata/data/";

inline std::set<CEnvInstance*> g_Drawn;
inline void RecordDraw(CEnvInstance* instance, uint32_t)
{
    g_Drawn.insert(instance);
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An empty world of the pack's objects, the game's environment while it lives.
class PackWorld : public ::testing::Test
{
protected:
    PackWorld()
        : m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr})
    {
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        g_pWorldRenderContext = &m_Context;
        m_World = new CEnvironment(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
        g_pEnvironment = m_World;
    }
    ~PackWorld() override
    {
        SetEnvInstanceDrawHook(nullptr);
        delete m_World;
        g_pEnvironment = nullptr;
        g_pWorldRenderContext = nullptr;
        SetUseSearchPaths(1);
    }
    // Its zones made from the instances placed, their octrees built, and
    // zone queries on.
    void MakeZones()
    {
        m_World->BuildZoneList();
        m_World->CreateZones();
    }
    void FinishZones()
    {
        m_World->BuildOcTrees(0);
        m_World->ComputeWorldBounds();
        m_World->m_ZoneQueries = 1;
    }

    // The instances drawn from a camera in the zone at a position looking
    // along a heading.
    std::set<CEnvInstance*> DrawnFrom(CEnvInstance* cameraZone, const FVEC3& eye, float heading)
    {
        CCamera camera;
        camera.SetDefaultFov(90.0f);
        camera.SetFov(90.0f, 10.0f, 20000.0f);
        camera.SetFarDistance(20000.0f);
        const FVEC3 wanted(std::sin(heading * 0.017453292f), 0.0f, std::cos(heading * 0.017453292f));
        // Whichever yaw convention the view uses, take the one that looks along the heading.
        for (float yaw : {heading, -heading})
        {
            camera.SetView(eye, FVEC3(0, yaw, 0));
            if (Dot(camera.GetForward(), wanted) > 0.99f)
                break;
        }
        EXPECT_GT(Dot(camera.GetForward(), wanted), 0.99f);
        camera.UpdateViewVolume();
        SetEnvInstanceDrawHook(RecordDraw);
        g_Drawn.clear();
        g_RenderFrame++;
        m_World->DrawZones(camera, cameraZone);
        return g_Drawn;
    }

    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    CEnvironment* m_World = nullptr;
};

class ThreeZoneWorld : public PackWorld
{
protected:
    // With the yard, the landscape tile south of the rooms is placed as the
    // demo level places it (x 0 to 2000, z -2100 to -100), a fourth zone.
    explicit ThreeZoneWorld(bool withYard = false)
    {
        const char* names[3] = {"zone_a", "zone_b", "zone_c"};
        const char* zones[3] = {"ZoneA", "ZoneB", "ZoneC"};
        for (int i = 0; i < 3; i++)
        {
            CEnvObject* object =
                LoadEvoObjectFile(0, (kData + "Objects/" + names[i] + ".pi2").c_str(), &m_Context, 7, 0);
            EXPECT_NE(object, nullptr) << names[i];
            if (!object)
                continue;
            m_World->AddObject(object);
            m_Zone[i] =
                m_World->CreateInstance(zones[i], object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
        }
        if (withYard)
            if (CEnvObject* ground =
                    LoadEvoObjectFile(5, (kData + "Objects/tile_a.pi2").c_str(), &m_Context, 7, 0))
            {
                m_World->AddObject(ground);
                m_Yard = m_World->CreateInstance("Yard", ground, nullptr, FVEC3(0, 0, -2100), FVEC3(0, 0, 0),
                                                 0, 0);
            }
        MakeZones();
        std::string portals = ReadText(kData + "Levels/ThreeZones/Portals.txt");
        char* cursor = portals.data();
        EXPECT_EQ(m_World->ReadPortals(&cursor, 106), 1);
        FinishZones();
        m_World->SetCurrentRoot(m_Zone[0]);
    }

    // The zones drawn from a camera at a position looking along a heading
    // (0 to 2 the rooms, 3 the yard).
    std::set<int> Visible(int cameraZone, const FVEC3& eye, float heading)
    {
        CEnvInstance* const zones[4] = {m_Zone[0], m_Zone[1], m_Zone[2], m_Yard};
        const std::set<CEnvInstance*> drawn = DrawnFrom(zones[cameraZone], eye, heading);
        std::set<int> seen;
        for (int i = 0; i < 4; i++)
            if (zones[i] && drawn.count(zones[i]))
                seen.insert(i);
        return seen;
    }

    CEnvInstance* m_Zone[3] = {};
    CEnvInstance* m_Yard = nullptr;
};
} // namespace three_zones

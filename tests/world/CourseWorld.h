#pragma once
// A one-zone world to walk about in, its collision tree written as an object
// file and read through the game's own loader: a floor at height 0 around
// the origin (x -500 to 500, z -500 to 500), a wall along its west side
// (x -320 to -300, up to 300), a ramp falling from the floor's east edge to a
// lower floor 100 below (x 500 to 1500, then x 1500 to 2500), a step 40 high
// near the floor's south edge (x 100 to 300, z -450 to -350), and a ground
// 300 below everything (a ledge at the floor's north edge, z 500). The
// engine's world and its first clock are published while the fixture lives.

#include "Tessaro3/Core/GameClock.h"
#include "Tessaro3/Core/geometry/BSPTreeBuilder.h"
#include "engine/EngineRoot.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "support/files/LooseFileFolder.h"
#include "tools/common/EvoWriter.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"
#include "world/files/ObjectFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace course_world
{
class CourseWorld : public ::testing::Test
{
protected:
    static constexpr float DT = 0.04f;

    CourseWorld()
        : m_Folder("course"),
          m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr})
    {
        g_pWorldRenderContext = &m_Context;
        m_Clock.m_Running = 1;
        m_Clock.m_UnitsPerSecond = 1000;
        m_Clock.m_TimeScale = 1.0f;
        m_Clock.m_FrameDelta = DT;
        m_World = new CEnvironment(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &m_Clock, &m_Clock);
        g_pEnvironment = m_World;

        std::vector<FBSPBUILDTRIANGLE> triangles;
        AppendBoxTriangles(triangles, FVEC3(-500, -20, -500), FVEC3(500, 0, 500), 1);
        AppendBoxTriangles(triangles, FVEC3(-320, 0, -500), FVEC3(-300, 300, 500), 1);
        AppendBoxTriangles(triangles, FVEC3(1500, -120, -500), FVEC3(2500, -100, 500), 1);
        AppendBoxTriangles(triangles, FVEC3(100, 0, -450), FVEC3(300, 40, -350), 1);
        AppendBoxTriangles(triangles, FVEC3(-3000, -320, -3000), FVEC3(3000, -300, 3000), 1);
        // The ramp's top face, facing up.
        triangles.push_back({{FVEC3(500, 0, -500), FVEC3(500, 0, 500), FVEC3(1500, -100, 500)}, 1});
        triangles.push_back({{FVEC3(500, 0, -500), FVEC3(1500, -100, 500), FVEC3(1500, -100, -500)}, 1});
        EvoLevelSpec level;
        level.objectName = "course";
        level.nodeName = "ROOT_OBJECT";
        level.boxMin = FVEC3(-3000, -320, -3000);
        level.boxMax = FVEC3(3000, 300, 3000);
        level.subtreeMin = level.boxMin;
        level.subtreeMax = level.boxMax;
        level.collision.push_back(MakeEvoTreeEntry(triangles, 0));
        const std::string path = m_Folder.Path() + "/course";
        std::ofstream(path + ".evo", std::ios::binary) << WriteEvoFile({level});
        CEnvObject* object = LoadEvoObjectFile(0, (path + ".pi2").c_str(), &m_Context, 7, 0);
        EXPECT_NE(object, nullptr);
        if (!object)
            return;
        m_World->AddObject(object);
        m_Zone = m_World->CreateInstance("Course", object, nullptr, FVEC3(0, 0, 0), FVEC3(0, 0, 0), 0, 0);
        m_World->BuildZoneList();
        m_World->CreateZones();
        m_World->BuildOcTrees(0);
        m_World->ComputeWorldBounds();
        m_World->m_ZoneQueries = 1;
        m_World->SetCurrentRoot(m_Zone);
    }
    ~CourseWorld() override
    {
        delete m_World;
        g_pEnvironment = nullptr;
        g_pWorldRenderContext = nullptr;
    }

    // Game time moves on by one frame.
    void Tick()
    {
        m_Clock.m_Step = uint32_t(DT * 1000.0f);
        m_Clock.m_Time += m_Clock.m_Step;
        m_Clock.m_FrameCount++;
    }

    LooseFileFolder m_Folder;
    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    CGameClock m_Clock;
    CEnvironment* m_World = nullptr;
    CEnvInstance* m_Zone = nullptr;
};
} // namespace course_world

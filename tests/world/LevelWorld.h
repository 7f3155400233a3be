#pragma once
// A world for the level-file tests: texture and material managers, a render
// context, a light set of 201 lights and the environment, published as the
// engine's world, reading loose files with the search paths off.

#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/RenderContext.h"
#include "render/lights/Lights.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "engine/EngineRoot.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <gtest/gtest.h>

namespace level_world
{
class LevelWorld : public ::testing::Test
{
protected:
    LevelWorld()
        : m_Context(RenderContextSource{nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr}),
          m_Lights(201)
    {
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        g_pWorldRenderContext = &m_Context;
        m_World = new CEnvironment(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, &m_Lights, nullptr, nullptr);
        g_pEnvironment = m_World;
    }
    ~LevelWorld() override
    {
        delete m_World;
        g_pEnvironment = nullptr;
        g_pWorldRenderContext = nullptr;
        SetUseSearchPaths(1);
        InitialiseFileCachesMode(0);
    }

    // An empty object definition of the world under the name.
    CEnvObject* AddObject(const char* name)
    {
        CEnvObject* object = g_EnvObjectPool.New();
        object->SetDefaults(&m_Context);
        object->SetName(name);
        return m_World->AddObject(object);
    }
    // Returns the level's instances for the next read.
    void ResetWorld()
    {
        m_World->ResetOnLoading(nullptr, &m_Textures, &m_Materials, nullptr, nullptr, nullptr, nullptr,
                                &m_Lights, nullptr, nullptr);
    }

    CTextureManager m_Textures;
    CMaterialManager m_Materials;
    CRenderContext m_Context;
    CLights m_Lights;
    CEnvironment* m_World = nullptr;
};
} // namespace level_world

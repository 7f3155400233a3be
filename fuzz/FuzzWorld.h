#pragma once
// What the world-file targets share: a silent log (the readers report every
// fault they meet, and printing them would slow the run), a small world with
// its texture and material managers and no render device, and a world of three
// zones side by side along x, each a 1000-unit room holding three boxes of its
// own, with their octrees built.

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "engine/EngineRoot.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "world/env/EnvInstance.h"
#include "world/env/EnvObject.h"
#include "world/env/Environment.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzWorld
{
    CTextureManager textures;
    CMaterialManager materials;
    CRenderContext context{RenderContextSource{nullptr, &textures, &materials, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr}};
    CEnvironment* world = nullptr;
    CEnvObject room;
    CEnvObject box;
    CEnvInstance* zones[3] = {};

    FuzzWorld()
    {
        g_pWorldRenderContext = &context;
        world = new CEnvironment(nullptr, &textures, &materials, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
        g_pEnvironment = world;
        room.SetDefaults(&context);
        room.m_BoxA.Set(FVEC3(0, 0, 0), FVEC3(1000, 300, 1000));
        room.m_Flags |= EOFLAG_KEEP;
        box.SetDefaults(&context);
        box.m_BoxA.Set(FVEC3(-20, 0, -20), FVEC3(20, 40, 20));
        box.m_SphereB.Set(FVEC3(0, 20, 0), 35.0f);
        box.m_SolidTypes[0] = 3;
        box.m_Flags |= EOFLAG_KEEP;
        const char* names[3] = {"ZoneA", "ZoneB", "ZoneC"};
        for (int i = 0; i < 3; i++)
        {
            zones[i] = world->CreateInstance(names[i], &room, nullptr, FVEC3(1000.0f * i, 0, 0),
                                             FVEC3(0, 0, 0), 0, 0);
            for (int k = 0; k < 3; k++)
                zones[i]->AttachChild(world->CreateInstance(
                    "box", &box, nullptr, FVEC3(1000.0f * i + 200.0f + 250.0f * k, 0, 300.0f + 200.0f * k),
                    FVEC3(0, 0, 0), 0, 0));
        }
        world->BuildZoneList();
        world->CreateZones();
        world->BuildOcTrees(0);
        world->m_ZoneQueries = 1;
    }
};

inline void FuzzSilenceLog()
{
    LogSetSink([](LogSeverity, const char*, const char*, void*) {}, nullptr);
}

// Loose files, no search paths, and the world published as g_pEnvironment;
// the managers stay for the whole run.
inline CEnvironment* MakeFuzzWorld(CTextureManager*& textures, CMaterialManager*& materials, CLights* lights)
{
    FuzzSilenceLog();
    InitialiseFileCachesMode(0);
    SetUseSearchPaths(0);
    textures = new CTextureManager;
    materials = new CMaterialManager;
    g_pWorldRenderContext = new CRenderContext(RenderContextSource{
        nullptr, textures, materials, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    g_pEnvironment = new CEnvironment(nullptr, textures, materials, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, lights, nullptr, nullptr);
    return g_pEnvironment;
}

// The targets of one section of an environment file: a small world made once,
// and an input whose first byte picks the file version (one of the five the
// target names) and whose rest is the section's text.
inline void MakeFuzzSectionWorld()
{
    static CTextureManager* textures = nullptr;
    static CMaterialManager* materials = nullptr;
    MakeFuzzWorld(textures, materials, nullptr);
}
inline bool SplitFuzzSectionInput(const uint8_t* data, size_t size, const int32_t (&versions)[5],
                                  int32_t& version, std::string& text)
{
    if (size < 1)
        return false;
    version = versions[data[0] % 5];
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    return true;
}

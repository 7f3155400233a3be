#pragma once
// What the level-file targets share: a silent log (the readers report every
// fault they meet, and printing them would slow the run), and a small world
// with its texture and material managers and no render device.

#include "Tessaro3/Core/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "world/EngineRoot.h"
#include "world/Environment.h"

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

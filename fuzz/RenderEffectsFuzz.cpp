// Render effects files: the input is the file, read for a world holding the
// objects the seeds name, with environment and detail maps allowed.

#include "FuzzFiles.h"
#include "FuzzWorld.h"

#include "render/RenderDevice.h"
#include "world/env/EnvObject.h"

#include <cstddef>
#include <cstdint>

namespace
{
CTextureManager* g_pTextures = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CMaterialManager* materials = nullptr;
    MakeFuzzWorld(g_pTextures, materials, nullptr);
    for (const char* name : {"barrel", "crate"})
    {
        CEnvObject* object = g_EnvObjectPool.New();
        object->SetDefaults(g_pWorldRenderContext);
        object->SetName(name);
        g_pEnvironment->AddObject(object);
    }
    g_EnvironmentMaps = g_DetailTextures = 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile scratch("effects.rfx");
    if (!scratch.Write(data, size))
        return 0;
    g_pEnvironment->LoadRenderEffects(scratch.Path(), nullptr);
    g_pEnvironment->LoadRenderEffects(scratch.Path(), g_pEnvironment->m_pObjects);
    g_pTextures->Purge();
    return 0;
}

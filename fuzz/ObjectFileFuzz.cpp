// Object files: the input is the file. An accepted chain is walked by every
// operation that follows its links and node indexes, so that a level, tree or
// transform block the reader let through unchecked shows up as a fault.

#include "FuzzFiles.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/geometry/BSPTree.h"
#include "render/RenderContext.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"
#include "world/env/EnvObject.h"
#include "world/files/ObjectFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
void Quiet(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogSetSink(Quiet, nullptr);
    InitialiseFileCachesMode(0);
    SetUseSearchPaths(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile file("object.evo");
    static CTextureManager textures;
    static CMaterialManager materials;
    static CRenderContext context(RenderContextSource{nullptr, &textures, &materials, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr, nullptr});
    if (!file.Write(data, size))
        return 0;
    CEnvObject* object = LoadEvoObjectFile(-1, file.Path(), &context, 7, 0);
    if (!object)
        return 0;
    object->SetAnimatedFlag();
    object->SetHitRegions();
    object->FindShadowCaster();
    object->HasCollisionTree();
    object->CountConnectorNodes();
    _MATRIX nodes[NODE_MATRIX_SCRATCH];
    object->ComputeNodeMatrices(nodes, NODE_MATRIX_SCRATCH);
    for (CEnvObject* level = object; level; level = level->m_pNextLevel)
    {
        object->HasChildOf(level);
        for (const CEnvObject* up = level->m_pParentLevel; up; up = up->m_pParentLevel)
            if (up == level)
                __builtin_trap();
        if (level->m_pTree)
            QueryFBSPTreeSegment(level->m_pTree, FVEC3(0, 100, 0), FVEC3(0, -100, 0), 0);
    }
    object->Free();
    g_EnvObjectPool.Delete(&object);
    return 0;
}

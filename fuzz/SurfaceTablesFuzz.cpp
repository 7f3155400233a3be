// The surface table ("Default.spl") and the decal table ("Default.sdl"): the
// input is read as both; every record and decal of the result is walked.

#include "FuzzFiles.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Base/TextScan.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/textures/SurfaceManager.h"
#include "render/textures/TextureManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
void Quiet(LogSeverity, const char*, const char*, void*) {}
// SetImageNames is given no count, so the entry with the null name has to mark the end of the
// list.
const IdNameEntry kImages[] = {{1, "IMAGE_DUST"}, {2, "IMAGE_SPARK"}, {0, nullptr}};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static makes this set-up run once, on the first input. The file object then lives as
    // long as the process, and each input writes over it.
    static FuzzScratchFile* s_file = []
    {
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        LogSetSink(Quiet, nullptr);
        return new FuzzScratchFile("Default.sdl");
    }();
    static CLinearBuffer s_heap(1 << 20, "Global Heap");
    // Read gets a cursor and no length, so the copy needs the zero pushed below to stop the text
    // running on past the vector.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    CSurfaceManager surfaces;
    surfaces.SetImageNames(kImages);
    char* cursor = text.data();
    surfaces.Read(&cursor, 0);
    // The input's length picks the argument, so both values get run: 7 bytes pass 1, 8 bytes pass
    // 0.
    surfaces.ArrayFromList(size & 1);
    // Volatile, so that the compiler can't drop the reads that feed it.
    volatile uint32_t sum = 0;
    int32_t count = 0, used = 0;
    // count bounds the ids in this walk and again in the decal walk below.
    surfaces.CountSounds(&count, &used);
    for (int32_t id = 0; id < count; ++id)
    {
        const _SURFACEPROP* r = surfaces.Find(uint32_t(id));
        sum = sum + r->m_CollisionFlags + uint32_t(std::strlen(r->m_SoundBankName));
        for (int32_t i = 0; i < r->m_Effect.m_ImageCount; ++i)
            sum = sum + uint32_t(r->m_Effect.m_ImageIds[i]);
    }
    // ReadDecals takes a path, so the bytes go through a real file, without the added zero.
    if (s_file->Write(data, size))
    {
        CTextureManager textures;
        // The heap outlives each run, so it is emptied before the decals are read; otherwise
        // earlier inputs would use up its 1 MiB.
        s_heap.Reset();
        if (surfaces.ReadDecals(s_file->Path(), &textures, CSurfaceManager::LEVEL_DECAL_KINDS, &s_heap))
            for (int32_t id = 0; id < count; ++id)
                for (int32_t k = 0; k < CSurfaceManager::LEVEL_DECAL_KINDS; ++k)
                    if (const SurfaceDecal* d = surfaces.GetDecal(uint32_t(id), k); d && d->m_pPage)
                        sum = sum + d->m_pPage->GetNameKey();
    }
    return 0;
}

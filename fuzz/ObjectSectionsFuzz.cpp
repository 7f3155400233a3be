// The texture list ("TEXL") and material list ("MATL") sections of object
// files: the input is read as both through the file layer; what is accepted
// is walked page by page and material by material.

#include "FuzzFiles.h"

#include "Tessaro3/Base/Log.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/files/FilingSystem.h"
#include "render/textures/MaterialManager.h"
#include "render/textures/TextureManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
void Quiet(LogSeverity, const char*, const char*, void*) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile* s_file = []
    {
        InitialiseFileCachesMode(0);
        SetUseSearchPaths(0);
        LogSetSink(Quiet, nullptr);
        return new FuzzScratchFile("section.evo");
    }();
    if (!s_file->Write(data, size))
        return 0;
    volatile uint32_t sum = 0;
    // Both tags are tried on the same bytes: the first four select the reader
    // that gets past its tag.
    for (int pass = 0; pass < 2; ++pass)
    {
        CFileCache2* file = FileOpen(s_file->Path(), 0);
        if (!file)
            return 0;
        if (pass == 0)
        {
            CTextureManager textures;
            if (textures.ReadTEXL(file))
                for (int32_t i = 0; i < textures.GetPageCount(); ++i)
                    sum = sum + textures.GetPage(i)->GetNameKey() +
                          uint32_t(std::strlen(textures.GetPage(i)->GetName()));
        }
        else
        {
            CMaterialManager materials;
            if (materials.ReadMATL(file))
                for (int32_t i = 0; i < materials.GetMaterialCount(); ++i)
                    sum = sum + materials.GetMaterial(i)->GetKey();
        }
        FileClose(file);
    }
    return 0;
}

// Palettised pictures as the texture pages load them: the input is a ".bmp"
// file, found by the page's name and read with its palette, which goes to the
// device as a texture palette for an indexed texture (odd-sized inputs are
// loaded as alpha maps instead). The page is then bound, as drawing does.

#include "FuzzFiles.h"
#include "FuzzLog.h"
#include "platform/d3d9/D3D9Profile.h"
#include "render/RenderDevice.h"
#include "render/textures/TextureManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
CRenderDevice* g_pDevice = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SilenceFuzzLog();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    D3D9UseAdapterProfiles(nullptr, 0);
    g_pDevice = new CRenderDevice;
    if (!g_pDevice->Create(nullptr, nullptr, nullptr, nullptr))
        g_pDevice = nullptr;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile s_File("palette.bmp");
    if (!g_pDevice || !s_File.Write(data, size))
        return 0;
    std::string name = s_File.Path();
    name.resize(name.size() - std::strlen(".bmp"));
    {
        CTextureManager textures;
        CTexturePage* page = textures.AddTexture(name.c_str(), (size & 1) ? CTexturePage::OPTION_ALPHA_MAP
                                                                          : CTexturePage::OPTION_MIPMAPS);
        if (page)
        {
            textures.EnsureLoaded(page);
            page->SetToStage(0);
        }
    }
    g_pDevice->UnbindAll();
    g_pDevice->ResetPalettes();
    return 0;
}

// The emitter section of an environment file: the input's first byte picks
// the file version, the rest is the section's text ("<EMIT>" ... "</EMIT>"),
// read into an emitter manager over a small world; the emitters read are
// found by name and saved.

#include "FuzzWorld.h"

#include "Tessaro3/Base/Hashes.h"
#include "world/effects/EmitterManager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
CTextureManager* g_pTextures = nullptr;
CMaterialManager* g_pMaterials = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeFuzzWorld(g_pTextures, g_pMaterials, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int32_t versions[] = {40, 60, 80, 100, 106};
    const int32_t version = versions[data[0] % 5];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    char* cursor = text.data();
    CEmitterManager emitters(8);
    emitters.Read(&cursor, version);
    volatile bool found = emitters.FindEmitter(HashString("Chimney")) != nullptr;
    std::vector<uint8_t> block(8 * CEmitterManager::SAVE_RECORD_SIZE);
    uint8_t* at = block.data();
    emitters.SaveState(&at, 8);
    return found ? 0 : 0;
}

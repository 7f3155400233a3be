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

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeFuzzSectionWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t version = 0;
    std::string text;
    if (!SplitFuzzSectionInput(data, size, {40, 60, 80, 100, 106}, version, text))
        return 0;
    char* cursor = text.data();
    CEmitterManager emitters(8);
    emitters.Read(&cursor, version);
    volatile bool found = emitters.FindEmitter(HashString("Chimney")) != nullptr;
    std::vector<uint8_t> block(8 * CEmitterManager::SAVE_RECORD_SIZE);
    uint8_t* at = block.data();
    emitters.SaveState(&at, 8);
    return found ? 0 : 0;
}

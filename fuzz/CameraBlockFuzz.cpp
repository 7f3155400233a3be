// The level's camera block: the input's first byte picks the file version
// (the block's layout changes at 21 and 84), the rest is the block's text.
// The cameras read are walked as the viewports use them.

#include "FuzzWorld.h"

#include "movie/CameraManager.h"
#include "render/Camera.h"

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
    if (!SplitFuzzSectionInput(data, size, {20, 21, 83, 84, 106}, version, text))
        return 0;
    char* cursor = text.data();
    CCamera render;
    CCameraManager manager{&render};
    manager.Read(&cursor, version);
    std::vector<uint8_t> block(CCameraManager::SAVE_SIZE);
    manager.WriteSave(block.data());
    CCamera render2;
    CCameraManager restored{&render2};
    restored.ReadSave(block.data());
    return 0;
}

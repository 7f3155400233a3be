// The glass section of an environment file: the input's first byte picks
// the file version (panes change at 57 and later), the rest is the section's
// text, read into a glass manager over a small world. The panes read are
// then shattered, run and saved, as a level does with them.

#include "FuzzWorld.h"

#include "world/Glazier.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeFuzzSectionWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int32_t version = 0;
    std::string text;
    if (!SplitFuzzSectionInput(data, size, {40, 56, 57, 80, 106}, version, text))
        return 0;
    char* cursor = text.data();
    CGlazier glass(64);
    glass.CreateGeometry();
    if (!glass.Read(&cursor, version))
        return 0;
    for (int32_t i = 0; i < glass.GetPaneCount() && i < 8; i++)
        glass.Shatter(i, i & 1, nullptr);
    for (int32_t step = 0; step < 4; step++)
        glass.Update(0.25f);
    uint8_t block[CGlazier::SAVE_SIZE];
    uint8_t* at = block;
    glass.SaveState(&at);
    const uint8_t* back = block;
    glass.LoadState(&back);
    return 0;
}

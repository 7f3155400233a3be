// Bitmap files: the input is the whole file, read as it stands and again
// turned top-down into a DIB section; what is accepted is then touched end to
// end (palette, pixels, DIB bits) so that a size taken on trust shows up as
// an out-of-bounds read.

#include "FuzzFiles.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/files/FilingSystem.h"

#include <cstddef>
#include <cstdint>

namespace
{
uint32_t Touch(const uint8_t* bytes, int64_t count)
{
    uint32_t sum = 0;
    for (int64_t i = 0; bytes && i < count; ++i)
        sum += bytes[i];
    return sum;
}

void ReadAndTouch(const char* path, int topDown, int dibSection)
{
    BMPHandler bmp;
    if (!bmp.ReadBMP(path, topDown, dibSection, MEMCAT_TEXTURE_LOAD))
        return;
    volatile uint32_t sum = 0;
    sum = sum + Touch(bmp.GetPalette(), 4 * int64_t(bmp.GetPaletteCount()));
    sum = sum + Touch(bmp.GetPixels(), bmp.GetImageSize());
    sum = sum + Touch(bmp.GetDIBBits(), bmp.GetImageSize());
    sum = sum + uint32_t(bmp.GetWidth() + bmp.GetHeight() + bmp.GetBitDepth() + bmp.GetRowSize());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    InitialiseFileCachesMode(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzScratchFile scratch("picture.bmp");
    if (!scratch.Write(data, size))
        return 0;
    ReadAndTouch(scratch.Path(), 0, 0);
    ReadAndTouch(scratch.Path(), 1, 1);
    return 0;
}

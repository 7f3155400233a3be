// The one translation unit that holds stb_image (PNG, BMP and TGA only) and
// stb_dxt; their memory goes through the tracked operators.
#include "platform/d3dx/ImageDecode.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <climits>
#include <cstring>

namespace
{

void* StbAlloc(size_t size)
{
    // The owner is named right before the tracked operator it is meant for, so keep the two calls
    // together.
    SetAllocationOwner(__FILE__, __LINE__, "stb_image");
    return ::operator new(size, int(MEMCAT_TEXTURE_LOAD));
}

void StbFree(void* p)
{
    if (p)
    {
        SetAllocationOwner(__FILE__, __LINE__, "stb_image");
        ::operator delete(p);
    }
}

// Grows or shrinks by allocating, copying and freeing, since operator new has no resize. Going
// from 64 to 128 bytes, or from 128 to 64, copies 64 bytes. A null p acts as a plain allocation.
void* StbRealloc(void* p, size_t oldSize, size_t newSize)
{
    void* q = StbAlloc(newSize);
    // As with realloc, the old block stays with the caller when no new one is had.
    if (!q)
        return nullptr;
    if (p)
    {
        std::memcpy(q, p, oldSize < newSize ? oldSize : newSize);
        StbFree(p);
    }
    return q;
}

} // namespace

// stb_image reads these macros while it is compiled, so they must stand before its include, and
// allocation, release and resizing must be replaced together.
#define STBI_MALLOC(size) StbAlloc(size)
#define STBI_FREE(p) StbFree(p)
#define STBI_REALLOC_SIZED(p, oldSize, newSize) StbRealloc(p, oldSize, newSize)
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STB_IMAGE_IMPLEMENTATION
#define STB_DXT_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_dxt.h>
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

int ImageLooksLikeTGA(const uint8_t* b, uint32_t size)
{
    if (!b || size < 18)
        return 0;
    const uint8_t mapType = b[1], imageType = b[2], mapDepth = b[7], depth = b[16];
    // Sizes are little-endian: bytes 0x40, 0x01 give 0x140, or 320.
    const uint32_t width = (uint32_t)b[12] | ((uint32_t)b[13] << 8);
    const uint32_t height = (uint32_t)b[14] | ((uint32_t)b[15] << 8);
    if (mapType > 1 || width == 0 || height == 0)
        return 0;
    // Types 9 to 11 are the run-length encoded forms of 1 to 3, so each pair shares its rules.
    switch (imageType)
    {
    case 1:
    case 9: // colour-mapped
        // Pixels are 8-bit palette indices here; the colour depth is that of the palette entries.
        if (mapType != 1 || depth != 8 ||
            (mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32))
            return 0;
        return 1;
    case 2:
    case 10: // true colour
        return mapType == 0 && (depth == 15 || depth == 16 || depth == 24 || depth == 32);
    case 3:
    case 11: // grey
        return mapType == 0 && depth == 8;
    default:
        return 0;
    }
}

int ImageDecodeInfo(const uint8_t* bytes, uint32_t size, uint32_t* width, uint32_t* height,
                    uint32_t* channels)
{
    // stb_image takes the length as an int, so a larger size would turn negative in the cast.
    if (!bytes || size == 0 || size > INT_MAX)
        return 0;
    int w = 0, h = 0, c = 0;
    if (!stbi_info_from_memory(bytes, (int)size, &w, &h, &c) || w <= 0 || h <= 0)
        return 0;
    *width = (uint32_t)w;
    *height = (uint32_t)h;
    *channels = (uint32_t)c;
    return 1;
}

int ImageDecodeRGBA(const uint8_t* bytes, uint32_t size, uint32_t* width, uint32_t* height, uint8_t** rgba)
{
    *rgba = nullptr;
    if (!bytes || size == 0 || size > INT_MAX)
        return 0;
    int w = 0, h = 0, c = 0;
    // The final 4 makes stb_image expand every format to four channels; c still receives the count
    // in the file and is not used.
    stbi_uc* pixels = stbi_load_from_memory(bytes, (int)size, &w, &h, &c, 4);
    if (!pixels || w <= 0 || h <= 0)
    {
        if (pixels)
            stbi_image_free(pixels);
        return 0;
    }
    *width = (uint32_t)w;
    *height = (uint32_t)h;
    *rgba = pixels;
    return 1;
}

void ImageDecodeFree(uint8_t* rgba)
{
    if (rgba)
        stbi_image_free(rgba);
}

void ImageEncodeDXTBlock(uint8_t* out, const uint8_t* rgba16, int alpha)
{
    // Reads 64 bytes (16 pixels of 4) and writes 8 bytes for DXT1 or 16 for DXT5.
    stb_compress_dxt_block(out, rgba16, alpha, STB_DXT_NORMAL);
}

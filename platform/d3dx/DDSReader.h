#pragma once
// Reader of DDS file images in memory: the 128-byte header, field by field,
// and the faces and mip levels that follow it, every size checked against the
// bytes given.

#include "platform/d3d9/D3D9.h"

struct DDSImage
{
    enum
    {
        MAX_LEVELS = 16,
    };

    uint32_t width;
    uint32_t height;
    uint32_t levels; // mip levels present in the file (at least 1)
    uint32_t faces;  // 1, or 6 for a cube map
    D3DFORMAT format;
    // The pixel-format flags word and four-character code as stored.
    uint32_t pixelFlags;
    uint32_t fourCC;
    // Start of level l of face f: data + offsets[f][l]; sizes in bytes.
    const uint8_t* data;
    uint32_t offsets[6][MAX_LEVELS];
    uint32_t sizes[6][MAX_LEVELS];
};

// 1 and the image, or 0 when the bytes are not a DDS image this reader knows
// or are too short for what the header announces.
int ReadDDSImage(const uint8_t* bytes, uint32_t size, DDSImage* out);

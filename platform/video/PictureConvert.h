#pragma once
// Pictures of three planes (Y at full size, U and V at half width and half
// height, as MPEG-4 movies decode) to 32-bit B, G, R, A rows, with the video
// range and the BT.601 colours. Each pair of rows shares its chroma, so it is
// read and weighed once for both rows. Alpha is 255.

#include <cstdint>

struct PlanarPicture
{
    const uint8_t* planes[3]; // Y, U, V
    int32_t pitches[3];
    uint32_t width;
    uint32_t height;
};

// Converts the whole picture into rows of `pitch` bytes at `out` with the
// processor's 512-bit integer vectors; 0 (nothing written) on a processor
// without them.
int32_t ConvertYuv420ToBgra(const PlanarPicture& picture, uint8_t* out, uint32_t pitch);
// The same, one pixel at a time: what the fast form must match exactly.
void ConvertYuv420ToBgraByPixel(const PlanarPicture& picture, uint8_t* out, uint32_t pitch);

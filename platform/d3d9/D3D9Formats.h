#pragma once
// Pixel formats of the stand-in: sizes, and conversion of single pixels to and
// from 0xAARRGGBB. Shared by the device (uploads, copies) and the D3DX loader.

#include "platform/d3d9/D3D9.h"

struct D3D9FormatInfo
{
    uint32_t bytesPerPixel; // uncompressed; 0 for block formats
    uint32_t blockBytes;    // 4x4 block size of DXT formats, else 0
    uint32_t colourBits;    // bits of the format as a display format
    int32_t hasAlpha;
    int32_t known;
};

D3D9FormatInfo D3D9GetFormatInfo(D3DFORMAT format);
int D3D9IsBlockFormat(D3DFORMAT format);
// Bytes of one row (one row of blocks) and number of rows of a level.
uint32_t D3D9RowPitch(D3DFORMAT format, uint32_t width);
uint32_t D3D9RowCount(D3DFORMAT format, uint32_t height);
// Levels of a full mip chain down to 1x1.
uint32_t D3D9FullMipChain(uint32_t width, uint32_t height);

// One pixel of an uncompressed colour format (not P8) to 0xAARRGGBB; formats
// without alpha read as opaque; A8 reads as black with that alpha.
uint32_t D3D9DecodePixel(D3DFORMAT format, const uint8_t* bytes);
// 0xAARRGGBB into one pixel, channels rounded to the nearest step.
void D3D9EncodePixel(D3DFORMAT format, uint32_t argb, uint8_t* bytes);
// A 4x4 block of a DXT format into 16 0xAARRGGBB values (row by row).
void D3D9DecodeBlock(D3DFORMAT format, const uint8_t* block, uint32_t* argb16);
// A whole level of a DXT format (rows of blocks `pitch` bytes apart) into
// width x height 0xAARRGGBB values, row by row.
void D3D9DecodeBlockLevel(D3DFORMAT format, const uint8_t* blocks, uint32_t pitch, uint32_t width,
                          uint32_t height, uint32_t* argb);

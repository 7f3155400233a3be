#pragma once
// Decoding of PNG, BMP and TGA images to 32-bit colour (R, G, B, A bytes, row 0
// at the top), for the D3DX texture loader.

#include <cstdint>

// 1 with the size and the number of channels in the file (1 to 4), else 0.
int ImageDecodeInfo(const uint8_t* bytes, uint32_t size, uint32_t* width, uint32_t* height,
                    uint32_t* channels);
// 1 with the pixels (free them with ImageDecodeFree), or 0 for bad or truncated data.
int ImageDecodeRGBA(const uint8_t* bytes, uint32_t size, uint32_t* width, uint32_t* height, uint8_t** rgba);
void ImageDecodeFree(uint8_t* rgba);
// 1 when the 18-byte header is a TGA header this loader takes (TGA has no magic number).
int ImageLooksLikeTGA(const uint8_t* bytes, uint32_t size);
// One 4x4 block (R, G, B, A bytes, row by row) as DXT1 (alpha 0) or as the
// alpha-interpolated DXT5 block (alpha 1).
void ImageEncodeDXTBlock(uint8_t* out, const uint8_t* rgba16, int alpha);

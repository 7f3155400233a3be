#pragma once
// One picture over the whole screen (loading and splash screens): a 24-bit
// picture cut into tiles of at most 256 x 256 pixels, each a 16-bit 5-6-5
// texture, drawn stretched to the screen with a chosen opacity.

#include "Tessaro3/Base/MemoryTracker.h"

#include <cstdint>

class BMPHandler;
class CLinearBuffer;
class CSpriteDevice;
class CTexturePage;

class CFullScreenImage
{
public:
    enum
    {
        MAX_TILES = 15,
        TILE_SIZE = 256,
    };

    struct Tile
    {
        CTexturePage* page;
        float x0, y0, x1, y1; // pixel rectangle on the picture, inclusive
        float uExtent, vExtent;
    };

    explicit CFullScreenImage(CSpriteDevice* device);
    ~CFullScreenImage();
    CFullScreenImage(const CFullScreenImage&) = delete;
    CFullScreenImage& operator=(const CFullScreenImage&) = delete;

    int32_t LoadImageA(const char* fileName, CLinearBuffer* buffer = nullptr);
    // Cuts a picture of blue, green, red bytes (row 0 at the top, rows pitch
    // bytes apart) into tiles. 0, with no tiles, when it needs more than MAX_TILES.
    int32_t CutIntoTextures(const uint8_t* bgr, int32_t width, int32_t height, int32_t pitch,
                            CLinearBuffer* buffer);
    void Draw(uint32_t alpha);
    void ReleaseTextures();

    int32_t GetTileCount() const { return m_TileCount; }
    const Tile& GetTile(int32_t index) const { return m_Tiles[index]; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }

    // The texture pixel of a picture's blue, green, red bytes.
    static uint16_t PackPixel(uint8_t blue, uint8_t green, uint8_t red)
    {
        return uint16_t((red >> 3) << 11 | (green >> 2) << 5 | (blue >> 3));
    }

private:
    int32_t CreateImage(const uint8_t* bgr, int32_t pitch, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                        CLinearBuffer* buffer);

    CSpriteDevice* m_pDevice;
    TrackedArray<char> m_pName;
    int32_t m_Kind;
    int32_t m_Size24;
    int32_t m_Size16;
    int32_t m_Width;
    int32_t m_Height;
    Tile m_Tiles[MAX_TILES];
    int32_t m_TileCount;
};

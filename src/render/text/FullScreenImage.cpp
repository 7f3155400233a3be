/*
 * Loads a 24-bit bitmap, cuts it into tiles of 16-bit texture and draws them stretched over the
 * whole screen. LoadImageA reads the file and hands its pixels to CutIntoTextures, which has
 * CreateImage turn each tile into a texture page of the sprite device and an entry of the tile
 * table. Draw and ReleaseTextures work from that table and its count, so ReleaseTextures has to
 * run before another load resets the count.
 */
#include "render/text/FullScreenImage.h"

#include "Tessaro3/Base/Hashes.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/SystemFunctions.h"
#include "Tessaro3/Core/files/BMPHandler.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/RenderModes.h"
#include "render/text/SpriteDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

CFullScreenImage::CFullScreenImage(CSpriteDevice* device)
    : m_pDevice(device), m_Kind(0), m_Size24(0), m_Size16(0), m_Width(0), m_Height(0), m_Tiles{},
      m_TileCount(0)
{
}

CFullScreenImage::~CFullScreenImage() = default;

int32_t CFullScreenImage::LoadImageA(const char* fileName, CLinearBuffer* buffer)
{
    // With a null name the picture named last is loaded again; the name is kept as a copy, so the
    // caller's string may go away.
    if (fileName)
    {
        size_t length = std::strlen(fileName);
        TrackedArray<char> copy =
            TrackedNewArray<char>("CFullScreenImage::LoadImageA", MEMCAT_DEFAULT, length + 1);
        if (!copy)
            return 0;
        std::memcpy(copy.get(), fileName, length + 1);
        m_pName = std::move(copy);
    }
    if (!m_pName)
        return 0;

    TrackedPtr<BMPHandler> picture = TrackedNew<BMPHandler>("CFullScreenImage::LoadImageA", MEMCAT_DEFAULT);
    if (!picture)
        return 0;
    int32_t result = 0;
    m_Kind = 0;
    if (!picture->ReadBMP(m_pName.get(), 1, 0, MEMCAT_DEFAULT))
        ReportError("Unable to load bmp file\n\"%s\"\n", m_pName.get());
    else if (picture->GetBitDepth() != 24)
        ReportError("Bitmap \"%s\" has an illegal bit depth\n", m_pName.get());
    else
    {
        int32_t width = picture->GetWidth();
        // A bitmap's height may be negative to tell the row order, so only its size is used here.
        int32_t height = std::abs(picture->GetHeight());
        m_Size24 = width * height * 3;
        m_Size16 = width * height * 2;
        result = CutIntoTextures(picture->GetPixels(), width, height, picture->GetRowSize(), buffer);
    }
    return result;
}

int32_t CFullScreenImage::CutIntoTextures(const uint8_t* bgr, int32_t width, int32_t height, int32_t pitch,
                                          CLinearBuffer* buffer)
{
    m_TileCount = 0;
    m_Width = width;
    m_Height = height;
    // A row must hold at least width * 3 bytes, or the tile copy would read past its end.
    if (!bgr || width <= 0 || height <= 0 || pitch < width * 3)
        return 0;
    // Rounds up, so a partly filled tile counts: 800 x 600 gives 4 columns and 3 rows, 12 tiles.
    int32_t columns = (width + TILE_SIZE - 1) / TILE_SIZE;
    int32_t rows = (height + TILE_SIZE - 1) / TILE_SIZE;
    // The tile table holds 15 tiles (1024 x 768 takes 12): a larger picture
    // is refused whole rather than written past the table.
    if (columns * rows > MAX_TILES)
    {
        ReportError("Picture \"%s\" of %d x %d pixels needs %d tiles; at most %d are supported\n",
                    m_pName ? m_pName.get() : "", width, height, columns * rows, int32_t(MAX_TILES));
        return 0;
    }
    for (int32_t x = 0; x < width; x += TILE_SIZE)
    {
        for (int32_t y = 0; y < height; y += TILE_SIZE)
        {
            // Corners are inclusive and cut off at the picture's edge: at a width of 800 the last
            // column runs from 768 to 799.
            int32_t x1 = (x + TILE_SIZE < width ? x + TILE_SIZE : width) - 1;
            int32_t y1 = (y + TILE_SIZE < height ? y + TILE_SIZE : height) - 1;
            if (!CreateImage(bgr, pitch, x, y, x1, y1, buffer))
                return 0;
        }
    }
    return 1;
}

int32_t CFullScreenImage::CreateImage(const uint8_t* bgr, int32_t pitch, int32_t x0, int32_t y0, int32_t x1,
                                      int32_t y1, CLinearBuffer* buffer)
{
    const int32_t tileWidth = x1 - x0 + 1;
    const int32_t tileHeight = y1 - y0 + 1;
    // Textures have power-of-two sides, so an edge tile may fill only part of its own. A tile 88
    // pixels high lies in a texture of 128, and vExtent becomes 88 / 128 = 0.6875.
    const int32_t textureWidth = int32_t(NextPowerOfTwo(uint32_t(tileWidth)));
    const int32_t textureHeight = int32_t(NextPowerOfTwo(uint32_t(tileHeight)));
    const int32_t bytes = textureWidth * textureHeight * 2;
    uint16_t* pixels;
    if (buffer)
        pixels = static_cast<uint16_t*>(buffer->Alloc(bytes, 4));
    else
    {
        pixels = TrackedNewArray<uint16_t>("CFullScreenImage::CreateImage", MEMCAT_TEXTURE_LOAD,
                                           size_t(textureWidth) * size_t(textureHeight))
                     .release();
    }
    if (!pixels)
        return 0;
    // Clears the part of the texture that the tile does not cover.
    std::memset(pixels, 0, size_t(bytes));
    for (int32_t y = 0; y < tileHeight; ++y)
    {
        const uint8_t* row = bgr + size_t(y0 + y) * size_t(pitch) + size_t(x0) * 3;
        uint16_t* out = pixels + size_t(y) * size_t(textureWidth);
        for (int32_t x = 0; x < tileWidth; ++x)
            out[x] = PackPixel(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
    }
    char name[32];
    // The picture's hash and the tile's index keep the names of one picture's tiles apart.
    std::snprintf(name, sizeof name, "%d_%d", int32_t(HashName(m_pName ? m_pName.get() : "")), m_TileCount);
    CTexturePage* page = m_pDevice ? m_pDevice->AddMemoryTexture(name, textureWidth, textureHeight, pixels,
                                                                 textureWidth, buffer)
                                   : nullptr;
    // The pixels go back the way they were obtained, with the same byte count for the linear
    // buffer; nothing may use them after this.
    if (buffer)
        buffer->Release(bytes);
    else
        TrackedDeleteArray("CFullScreenImage::CreateImage", pixels);
    // A tile is entered even when its page is null; ReleaseTextures skips such pages.
    Tile& tile = m_Tiles[m_TileCount++];
    tile.page = page;
    tile.x0 = float(x0);
    tile.y0 = float(y0);
    tile.x1 = float(x1);
    tile.y1 = float(y1);
    tile.uExtent = float(tileWidth) / float(textureWidth);
    tile.vExtent = float(tileHeight) / float(textureHeight);
    return 1;
}

void CFullScreenImage::Draw(uint32_t alpha)
{
    if (!m_pDevice || m_TileCount == 0 || m_Width <= 0 || m_Height <= 0)
        return;
    const float sx = float(m_pDevice->GetScreenWidth()) / float(m_Width);
    const float sy = float(m_pDevice->GetScreenHeight()) / float(m_Height);
    m_pDevice->SetTextureClamp(0);
    // Filtering is switched on only when the picture is scaled, and the value returned here is set
    // again after the last tile.
    int32_t filter = m_pDevice->SetBilinearFilter((sx != 1.0f || sy != 1.0f) ? 1 : 0);
    m_pDevice->SetFogEnable(0);
    m_pDevice->SetRenderMode(alpha == 255 ? RENDERMODE_TEXTURE_ALPHA : RENDERMODE_MODULATE);
    // The low byte of alpha goes on top of white: 128 gives 0x80FFFFFF.
    const uint32_t colour = (alpha & 0xFF) << 24 | 0xFFFFFF;
    for (int32_t i = 0; i < m_TileCount; ++i)
    {
        const Tile& t = m_Tiles[i];
        // Adding 1 to the inclusive corner makes neighbours share an edge. At a scale of 1.25 the
        // first tile ends at 256 * 1.25 = 320, where the next begins.
        float left = t.x0 * sx, top = t.y0 * sy, right = (t.x1 + 1.0f) * sx, bottom = (t.y1 + 1.0f) * sy;
        SpriteScreenVertex v[4] = {
            {left, top, 0.5f, 1.0f, colour, 0.0f, 0.0f},
            {right, top, 0.5f, 1.0f, colour, t.uExtent, 0.0f},
            {right, bottom, 0.5f, 1.0f, colour, t.uExtent, t.vExtent},
            {left, bottom, 0.5f, 1.0f, colour, 0.0f, t.vExtent},
        };
        m_pDevice->SetTexture(0, t.page);
        m_pDevice->DrawScreenFan(v, 4);
    }
    m_pDevice->SetBilinearFilter(filter);
}

void CFullScreenImage::ReleaseTextures()
{
    for (int32_t i = 0; i < m_TileCount; ++i)
        if (m_pDevice && m_Tiles[i].page)
            m_pDevice->RemoveTexture(m_Tiles[i].page);
    // With the count at 0 a second call does nothing; the name stays, so LoadImageA can still
    // reload the picture.
    m_TileCount = 0;
}

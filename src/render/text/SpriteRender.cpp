/*
 * Loads a sprite sheet into records, texture coordinates and texture pages, and draws its sprites
 * as four-cornered fans on the screen or in the world. Read takes the file into memory and
 * ReadFromMemory checks and unpacks it, first assuming pages of 256 by 256; RecomputeUVs corrects
 * the coordinates once the real page size is known. Scale and colour are sticky state that later
 * draws use. The drawing methods work out corners and coordinates, then hand them to DrawQuad or
 * DrawWorldQuad, and return 1 even when the index is invalid and nothing is drawn.
 */
#include "render/text/SpriteRender.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/files/FileCache2.h"
#include "Tessaro3/Core/files/Files.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/win/Win.h"
#include "render/RenderDevice.h"
#include "render/text/SpriteDevice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// One device serves all sheets. A constructor given a device replaces it for the existing sheets
// too; a null argument leaves it alone.
CSpriteDevice* CSpriteRender::s_pDevice = nullptr;

namespace
{

constexpr float DEGREES_TO_RADIANS = 3.14159265358979f / 180.0f;

// Maps a pixel edge to a texture coordinate moved by half a texel, with a slightly enlarged
// divisor. At size 256, pixel 0 gives 1/512, about 0.00195, and pixel 128 gives about 0.50195.
float TextureCoordinate(float pixel, float size)
{
    return pixel / (size + 1.0f / size) + 1.0f / (2.0f * size);
}

// Turns four corners in place about (cx, cy). At 90 degrees an offset of (1, 0) becomes (0, 1):
// clockwise on the screen, where y grows downward, and counter-clockwise where y grows upward.
void Rotate(float* xs, float* ys, float cx, float cy, float degrees)
{
    float s = std::sin(degrees * DEGREES_TO_RADIANS);
    float c = std::cos(degrees * DEGREES_TO_RADIANS);
    for (int i = 0; i < 4; ++i)
    {
        // Both offsets are taken before either coordinate is overwritten, because each result
        // needs both.
        float dx = xs[i] - cx;
        float dy = ys[i] - cy;
        xs[i] = cx + dx * c - dy * s;
        ys[i] = cy + dx * s + dy * c;
    }
}

// Scales one channel of 0 to 255 and drops the fraction: 255 at 0.5 gives 127. Negative products
// become 0.
uint8_t ScaleChannel(uint32_t c, float multiplier)
{
    float v = float(c) / 255.0f * multiplier * 255.0f;
    if (v <= 0.0f)
        return 0;
    // Multipliers above 1 brighten; a channel never wraps past white.
    return v >= 255.0f ? 255 : uint8_t(v);
}

} // namespace

CSpriteRender::CSpriteRender(CSpriteDevice* device)
    : m_SpriteCount(0), m_TextureCount(0), m_ScaleFlags(0), m_ScaleX(1.0f),
      m_ScaleY(1.0f), m_ColourScale{1.0f, 1.0f, 1.0f, 1.0f}, m_Colour(0xFFFFFFFF),
      m_EffectiveColour(0xFFFFFFFF), m_PushedColour(0xFFFFFFFF), m_PushCount(0)
{
    if (device)
        s_pDevice = device;
}

CSpriteRender::~CSpriteRender()
{
    CleanUp();
}

// Releases the sheet's arrays and zeroes the counts, so that loops and page lookups find nothing.
// Scale and colour settings survive, and a new sheet loaded into the object uses them.
void CSpriteRender::CleanUp()
{
    m_pHeader.reset();
    m_pRecords.reset();
    m_pUVs.reset();
    m_ppPages.reset();
    m_SpriteCount = 0;
    m_TextureCount = 0;
}

// Returns 1 when the sheet was loaded. A missing file shows a message box; an empty or short one
// returns 0 without a message. In these cases the sheet loaded earlier stays, since the old data
// is cleared only in ReadFromMemory.
int32_t CSpriteRender::Read(const char* fileName, uint32_t textureFlags, int32_t, int32_t, int32_t)
{
    CFileCache2* file = fileName ? FileOpen(fileName, 0) : nullptr;
    if (!file)
    {
        // The box names the places searched, so that a player started from
        // the wrong folder sees where the game looked.
        char places[1024];
        DescribeLookupPlaces(fileName ? fileName : "", 0, places, sizeof(places));
        char text[1400];
        std::snprintf(text, sizeof(text), "%s\nnot found in %s", fileName ? fileName : "", places);
        MessageBoxA(nullptr, text, "Failed to open", 0);
        return 0;
    }
    int32_t size = FileGetSize(file);
    TrackedArray<uint8_t> data;
    if (size > 0)
        data = TrackedNewArray<uint8_t>("CSpriteRender::Read", MEMCAT_DEFAULT, size_t(size));
    int32_t result = 0;
    // The whole file must arrive: a short read is treated as a failure, not parsed in part.
    if (data && FileRead(data.get(), 1, uint32_t(size), file) == uint32_t(size))
    {
        FileClose(file);
        result = ReadFromMemory(fileName, data.get(), uint32_t(size), textureFlags);
    }
    else
        FileClose(file);
    return result;
}

// Replaces the current sheet with one unpacked from little-endian data. The old sheet is dropped
// first, so a failure leaves the object empty. The data is only read and may be freed after the
// call.
int32_t CSpriteRender::ReadFromMemory(const char* fileName, const uint8_t* data, uint32_t length,
                                      uint32_t textureFlags)
{
    CleanUp();
    if (!data || length < HEADER_BYTES)
        return 0;
    // The version sits at byte 4, the sprite count at 6, the texture count at 10, and the texture
    // names start at 12.
    const uint16_t version = LoadLE16(data + 4);
    const uint16_t count = LoadLE16(data + 6);
    const uint16_t textures = LoadLE16(data + 10);
    // The header has room for 17 texture names and no more.
    if (textures > MAX_TEXTURES)
        return 0;
    // An entry is a texture index, a name from version 2 on, and a run of 16-bit values.
    const uint32_t entryBytes = 2 + (version >= 2 ? SPRITE_NAME_BYTES : 0) + 2 * ENTRY_VALUES;
    // The length test above keeps this subtraction from wrapping, and the product is formed in 64
    // bits. Extra bytes after the last entry are accepted.
    if (uint64_t(count) * entryBytes > length - HEADER_BYTES)
        return 0;

    m_pHeader = TrackedNewArray<uint8_t>("CSpriteRender::Read", MEMCAT_DEFAULT, HEADER_BYTES);
    if (!m_pHeader)
        return 0;
    // The header is kept because the texture names are read from this copy further down.
    std::memcpy(m_pHeader.get(), data, HEADER_BYTES);
    if (count > 0)
    {
        m_pRecords = TrackedNewArray<SpriteRecord>("CSpriteRender::Read", MEMCAT_DEFAULT, count);
        m_pUVs = TrackedNewArray<SpriteUV>("CSpriteRender::Read", MEMCAT_DEFAULT, count);
        if (!m_pRecords || !m_pUVs)
        {
            CleanUp();
            return 0;
        }
    }
    const uint8_t* p = data + HEADER_BYTES;
    for (uint32_t i = 0; i < count; ++i, p += entryBytes)
    {
        // Skipping the optional name here lets both versions share the reads below. The first
        // value is passed over; the position starts at the second.
        const uint8_t* values = p + 2 + (version >= 2 ? SPRITE_NAME_BYTES : 0);
        SpriteRecord& r = m_pRecords[i];
        r.texture = LoadLE16(p);
        r.x = LoadLE16(values + 2);
        r.y = LoadLE16(values + 4);
        r.width = LoadLE16(values + 6);
        r.height = LoadLE16(values + 8);
        // Offsets are signed, so a sprite may reach left of or above the point it is drawn at.
        r.xOffset = int16_t(LoadLE16(values + 10));
        r.yOffset = int16_t(LoadLE16(values + 12));
        // A sprite on a page the sheet does not have could bind nothing, or
        // another sheet's memory.
        if (r.texture >= textures)
        {
            CleanUp();
            return 0;
        }
    }
    // The count is set only after all records have passed the page check.
    m_SpriteCount = count;
    // Page sizes are not consulted here, so 256 by 256 stands in until RecomputeUVs is called.
    ComputeUVs(256.0f, 256.0f);

    if (textures > 0)
    {
        m_ppPages = TrackedNewArray<CTexturePage*>("CSpriteRender::Read", MEMCAT_DEFAULT, textures);
        if (!m_ppPages)
        {
            CleanUp();
            return 0;
        }
    }
    m_TextureCount = textures;
    // Texture names are taken relative to the sheet's own folder.
    const char* folder = GetFolderPart(fileName ? fileName : "");
    for (int32_t t = 0; t < textures; ++t)
    {
        // A name of all 16 bytes has no terminator.
        char name[PATH_PART_SIZE + TEXTURE_NAME_BYTES + 1];
        size_t folderLength = std::strlen(folder);
        std::memcpy(name, folder, folderLength);
        const char* stored = reinterpret_cast<const char*>(m_pHeader.get() + 12 + TEXTURE_NAME_BYTES * t);
        size_t nameLength = strnlen(stored, TEXTURE_NAME_BYTES);
        std::memcpy(name + folderLength, stored, nameLength);
        name[folderLength + nameLength] = 0;
        // Without a device the page is null, yet the load still succeeds: sizes and offsets can be
        // used without textures.
        m_ppPages[t] = s_pDevice ? s_pDevice->AddTexture(name, textureFlags | MEMORY_TEXTURE) : nullptr;
    }
    return 1;
}

void CSpriteRender::ComputeUVs(float width, float height)
{
    for (int32_t i = 0; i < m_SpriteCount; ++i)
    {
        const SpriteRecord& r = m_pRecords[i];
        m_pUVs[i].uLeft = TextureCoordinate(float(r.x), width);
        m_pUVs[i].vTop = TextureCoordinate(float(r.y), height);
        // The right edge is one width past the left: x 10 and width 20 use pixels 10 and 30.
        m_pUVs[i].uRight = TextureCoordinate(float(r.x + r.width), width);
        m_pUVs[i].vBottom = TextureCoordinate(float(r.y + r.height), height);
    }
}

// Call this after loading, when the first page has its texture; before that it changes nothing.
// The first page's size is applied to all sprites, whatever page they use. A size of 256 by 256
// needs no work because loading assumed it.
void CSpriteRender::RecomputeUVs()
{
    int32_t width = 0, height = 0;
    if (m_TextureCount < 1 || !s_pDevice || !s_pDevice->GetTextureSize(m_ppPages[0], &width, &height) ||
        width <= 0 || height <= 0 || (width == 256 && height == 256))
        return;
    ComputeUVs(float(width), float(height));
}

CTexturePage* CSpriteRender::GetTexturePage(int32_t index) const
{
    return (index >= 0 && index < m_TextureCount) ? m_ppPages[index] : nullptr;
}

// Null for an invalid index. The pointer goes into the sheet's array and dies with the next load
// or CleanUp.
const CSpriteRender::SpriteRecord* CSpriteRender::GetRecord(int32_t index) const
{
    return Valid(index) ? &m_pRecords[index] : nullptr;
}

const CSpriteRender::SpriteUV* CSpriteRender::GetUV(int32_t index) const
{
    return Valid(index) ? &m_pUVs[index] : nullptr;
}

uint16_t CSpriteRender::GetWidthRaw(int32_t index) const
{
    return Valid(index) ? m_pRecords[index].width : 0;
}

uint16_t CSpriteRender::GetHeightRaw(int32_t index) const
{
    return Valid(index) ? m_pRecords[index].height : 0;
}

int16_t CSpriteRender::GetOffsetX(int32_t index) const
{
    return Valid(index) ? m_pRecords[index].xOffset : 0;
}

int16_t CSpriteRender::GetOffsetY(int32_t index) const
{
    return Valid(index) ? m_pRecords[index].yOffset : 0;
}

// Any nonzero scale flag scales this measure, so 40 at a factor of 0.5 gives 20. An invalid index
// gives 0.
float CSpriteRender::GetWidth(int32_t index) const
{
    float v = GetWidthRaw(index);
    return m_ScaleFlags ? v * m_ScaleX : v;
}

float CSpriteRender::GetHeight(int32_t index) const
{
    float v = GetHeightRaw(index);
    return m_ScaleFlags ? v * m_ScaleY : v;
}

float CSpriteRender::GetOffsetXScaled(int32_t index) const
{
    float v = GetOffsetX(index);
    return m_ScaleFlags ? v * m_ScaleX : v;
}

float CSpriteRender::GetOffsetYScaled(int32_t index) const
{
    float v = GetOffsetY(index);
    return m_ScaleFlags ? v * m_ScaleY : v;
}

// Sets one percentage for both axes, so 50 gives a factor of 0.5. Flag bit 0 scales the sprite's
// size and offsets while its position stays as passed; 100 clears the flags, and drawing skips the
// multiplication.
void CSpriteRender::SetScale(int32_t percent)
{
    m_ScaleX = m_ScaleY = float(percent) * 0.01f;
    m_ScaleFlags = percent == 100 ? 0 : 1;
}

// The caller picks the flags: bit 0 for size and offsets, bit 1 for the position. They are dropped
// when both percentages are 100.
void CSpriteRender::SetScales(int32_t xPercent, int32_t yPercent, uint32_t flags)
{
    m_ScaleX = float(xPercent) * 0.01f;
    m_ScaleY = float(yPercent) * 0.01f;
    m_ScaleFlags = (xPercent == 100 && yPercent == 100) ? 0 : flags;
}

// Takes plain factors, so values read earlier from the sheet can be put back without rounding to
// whole percentages.
void CSpriteRender::SetScaleFactors(float x, float y, uint32_t flags)
{
    m_ScaleX = x;
    m_ScaleY = y;
    m_ScaleFlags = (x == 1.0f && y == 1.0f) ? 0 : flags;
}

// Must run after each change of colour or multipliers, since drawing reads only this result.
// Multipliers are stored red, green, blue, alpha while the colour has alpha on top: 0xFFFFFFFF
// with 1, 0, 0, 0.5 gives 0x7FFF0000.
void CSpriteRender::UpdateEffectiveColour()
{
    m_EffectiveColour = uint32_t(ScaleChannel(m_Colour >> 24, m_ColourScale[3])) << 24 |
                        uint32_t(ScaleChannel((m_Colour >> 16) & 0xFF, m_ColourScale[0])) << 16 |
                        uint32_t(ScaleChannel((m_Colour >> 8) & 0xFF, m_ColourScale[1])) << 8 |
                        uint32_t(ScaleChannel(m_Colour & 0xFF, m_ColourScale[2]));
}

void CSpriteRender::SetColour(uint32_t argb, int32_t push)
{
    if (push == 1)
    {
        // The effective colour, multipliers included, is saved before the new colour replaces it.
        m_PushedColour = m_EffectiveColour;
        ++m_PushCount;
    }
    m_Colour = argb;
    UpdateEffectiveColour();
}

// The multipliers stay in force for colours set later, so a whole group of draws can be faded with
// one call.
void CSpriteRender::SetColourScale(float r, float g, float b, float a)
{
    m_ColourScale[0] = r;
    m_ColourScale[1] = g;
    m_ColourScale[2] = b;
    m_ColourScale[3] = a;
    UpdateEffectiveColour();
}

void CSpriteRender::SetAlpha(uint32_t alpha)
{
    SetColour((m_EffectiveColour & 0x00FFFFFF) | (alpha & 0xFF) << 24, 0);
}

uint32_t CSpriteRender::SetRenderMode(uint32_t mode)
{
    return s_pDevice ? s_pDevice->SetRenderMode(mode) : 0;
}

// Binds the page named by the sprite's record to stage 0. A null page clears the stage, so the
// previous sprite's texture is not drawn by mistake.
void CSpriteRender::SetSpriteTexture(int32_t index)
{
    if (Valid(index) && s_pDevice)
        s_pDevice->SetTexture(0, GetTexturePage(m_pRecords[index].texture));
}

// Draws four screen corners, given in order from the top left through top right, bottom right and
// bottom left. Positions and texture coordinates must follow the same order.
void CSpriteRender::DrawQuad(int32_t index, const float* xs, const float* ys, const float* us,
                             const float* vs)
{
    if (!s_pDevice)
        return;
    // Fog is switched off so that it cannot tint a flat screen sprite, and the earlier setting
    // returns after the draw.
    int32_t fog = s_pDevice->SetFogEnable(0);
    SpriteScreenVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {xs[i], ys[i], g_ScreenVertexZ, g_ScreenVertexRHW, m_EffectiveColour, us[i], vs[i]};
    SetSpriteTexture(index);
    s_pDevice->DrawScreenFan(v, 4);
    s_pDevice->SetFogEnable(fog);
}

// The corners lie in the plane z = 0 of the matrix's own space, which places and turns them. Fog
// is left as it is, unlike in DrawQuad.
void CSpriteRender::DrawWorldQuad(int32_t index, const float* xs, const float* ys, const float* us,
                                  const float* vs, const _MATRIX& world)
{
    if (!s_pDevice)
        return;
    SpriteWorldVertex v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = {xs[i], ys[i], 0.0f, m_EffectiveColour, us[i], vs[i]};
    SetSpriteTexture(index);
    s_pDevice->DrawWorldFan(v, 4, world);
}

int32_t CSpriteRender::DrawSprite(int32_t index, float x, float y)
{
    return DrawSpritePart(index, x, y, 0.0f, 0.0f, 1.0f, 1.0f);
}

// Draws the part of a sprite between two fractions of its width and height. With width 40, offset
// -20 and fractions 0 to 0.5, the left edge is -20 and the right 0; at x 100 this covers 80 to
// 100.
int32_t CSpriteRender::DrawSpritePart(int32_t index, float x, float y, float fx0, float fy0, float fx1,
                                      float fy1)
{
    if (!Valid(index))
        return 1;
    const SpriteRecord& r = m_pRecords[index];
    const SpriteUV& uv = m_pUVs[index];
    float left = r.xOffset + fx0 * r.width;
    float right = r.xOffset + fx1 * r.width;
    float top = r.yOffset + fy0 * r.height;
    float bottom = r.yOffset + fy1 * r.height;
    if (m_ScaleFlags & 1)
    {
        left *= m_ScaleX;
        right *= m_ScaleX;
        top *= m_ScaleY;
        bottom *= m_ScaleY;
    }
    if (m_ScaleFlags & 2)
    {
        // A scaled position is cut to a whole pixel: 101 at 0.5 becomes 50.
        x = float(int32_t(x * m_ScaleX));
        y = float(int32_t(y * m_ScaleY));
    }
    // The same fractions cut the texture, so the part keeps its proportions instead of squeezing
    // in the full picture.
    float u0 = uv.uLeft + fx0 * (uv.uRight - uv.uLeft), u1 = uv.uLeft + fx1 * (uv.uRight - uv.uLeft);
    float v0 = uv.vTop + fy0 * (uv.vBottom - uv.vTop), v1 = uv.vTop + fy1 * (uv.vBottom - uv.vTop);
    const float xs[4] = {x + left, x + right, x + right, x + left};
    const float ys[4] = {y + top, y + top, y + bottom, y + bottom};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    DrawQuad(index, xs, ys, us, vs);
    return 1;
}

// Fills the given rectangle; the record's size and offsets and the sheet's scale play no part. The
// last four fractions choose the piece of the sprite shown, and the angle turns the rectangle
// about its centre.
int32_t CSpriteRender::DrawSpriteEx(int32_t index, float left, float top, float right, float bottom,
                                    float fu0, float fv0, float fu1, float fv1, float angle)
{
    if (!Valid(index))
        return 1;
    const SpriteUV& uv = m_pUVs[index];
    float xs[4] = {left, right, right, left};
    float ys[4] = {top, top, bottom, bottom};
    if (angle != 0.0f)
        Rotate(xs, ys, (left + right) * 0.5f, (top + bottom) * 0.5f, angle);
    float u0 = uv.uLeft + fu0 * (uv.uRight - uv.uLeft), u1 = uv.uLeft + fu1 * (uv.uRight - uv.uLeft);
    float v0 = uv.vTop + fv0 * (uv.vBottom - uv.vTop), v1 = uv.vTop + fv1 * (uv.vBottom - uv.vTop);
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    DrawQuad(index, xs, ys, us, vs);
    return 1;
}

int32_t CSpriteRender::DrawSpriteStretched(int32_t index, float left, float top, float right, float bottom)
{
    return DrawSpriteFlipped(index, left, top, right, bottom, 0);
}

// Mode 1 mirrors left to right, 3 top to bottom, and 2 does both, which equals a half turn. Other
// modes draw the sprite unflipped.
int32_t CSpriteRender::DrawSpriteFlipped(int32_t index, float left, float top, float right, float bottom,
                                         int32_t mode)
{
    if (!Valid(index))
        return 1;
    const SpriteUV& uv = m_pUVs[index];
    float uL = uv.uLeft, uR = uv.uRight, vT = uv.vTop, vB = uv.vBottom;
    if (mode == 1 || mode == 2)
        std::swap(uL, uR);
    if (mode == 2 || mode == 3)
        std::swap(vT, vB);
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    const float us[4] = {uL, uR, uR, uL};
    const float vs[4] = {vT, vT, vB, vB};
    DrawQuad(index, xs, ys, us, vs);
    return 1;
}

// Turns the picture by quarters inside an unchanged rectangle, so a picture in a rectangle that is
// not square is stretched to fit.
int32_t CSpriteRender::DrawSpriteTurned(int32_t index, float left, float top, float right, float bottom,
                                        int32_t mode)
{
    if (!Valid(index))
        return 1;
    const SpriteUV& uv = m_pUVs[index];
    // The texture's corners in drawing order, turned a quarter per step.
    const float cu[4] = {uv.uLeft, uv.uRight, uv.uRight, uv.uLeft};
    const float cv[4] = {uv.vTop, uv.vTop, uv.vBottom, uv.vBottom};
    // The double remainder brings negative modes into 0 to 3: -1 becomes 3.
    int32_t turn = ((mode % 4) + 4) % 4;
    float us[4], vs[4];
    for (int i = 0; i < 4; ++i)
    {
        // With turn 1 the top left corner takes the texture's bottom left and the top right takes
        // its top left, a quarter turn clockwise.
        us[i] = cu[(i + 4 - turn) % 4];
        vs[i] = cv[(i + 4 - turn) % 4];
    }
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    DrawQuad(index, xs, ys, us, vs);
    return 1;
}

// Turns the sprite about the point it is drawn at, not about its middle. The two coincide when the
// offsets are minus half the size, such as -20 for a width of 40.
int32_t CSpriteRender::DrawSpriteRotated(int32_t index, float x, float y, float angle)
{
    if (!Valid(index))
        return 1;
    const SpriteRecord& r = m_pRecords[index];
    const SpriteUV& uv = m_pUVs[index];
    float left = r.xOffset, right = float(r.xOffset + r.width);
    float top = r.yOffset, bottom = float(r.yOffset + r.height);
    if (m_ScaleFlags & 1)
    {
        left *= m_ScaleX;
        right *= m_ScaleX;
        top *= m_ScaleY;
        bottom *= m_ScaleY;
    }
    if (m_ScaleFlags & 2)
    {
        x *= m_ScaleX;
        y *= m_ScaleX;
    }
    float xs[4] = {x + left, x + right, x + right, x + left};
    float ys[4] = {y + top, y + top, y + bottom, y + bottom};
    Rotate(xs, ys, x, y, angle);
    const float us[4] = {uv.uLeft, uv.uRight, uv.uRight, uv.uLeft};
    const float vs[4] = {uv.vTop, uv.vTop, uv.vBottom, uv.vBottom};
    DrawQuad(index, xs, ys, us, vs);
    return 1;
}

// Converts a factor to the percentage the general method expects: 1 becomes 100.
int32_t CSpriteRender::DrawSprite3D(int32_t index, const FVEC3& point, float scale)
{
    return DrawSprite3DScaled(index, point, 0.0f, scale * 100.0f);
}

// Draws a sprite at a world point with the device's billboard matrix, turned by the angle about
// that point within the sprite's plane.
int32_t CSpriteRender::DrawSprite3DScaled(int32_t index, const FVEC3& point, float angle, float percent)
{
    if (!Valid(index) || !s_pDevice)
        return 1;
    const SpriteRecord& r = m_pRecords[index];
    const SpriteUV& uv = m_pUVs[index];
    // At 100 percent k is 0.01, so 100 pixels make one world unit.
    float k = 0.01f * (percent * 0.01f);
    float left = r.xOffset * k, right = (r.xOffset + r.width) * k;
    // Sheet rows count downward while this plane's y grows upward, hence the minus signs. An
    // offset of -20 and height 40 at 100 percent give top 0.2 and bottom -0.2.
    float top = -r.yOffset * k, bottom = -(r.yOffset + r.height) * k;
    if (m_ScaleFlags & 1)
    {
        left *= m_ScaleX;
        right *= m_ScaleX;
        top *= m_ScaleY;
        bottom *= m_ScaleY;
    }
    float xs[4] = {left, right, right, left};
    float ys[4] = {top, top, bottom, bottom};
    if (angle != 0.0f)
        Rotate(xs, ys, 0.0f, 0.0f, angle);
    const float us[4] = {uv.uLeft, uv.uRight, uv.uRight, uv.uLeft};
    const float vs[4] = {uv.vTop, uv.vTop, uv.vBottom, uv.vBottom};
    DrawWorldQuad(index, xs, ys, us, vs, s_pDevice->GetBillboardMatrix(point));
    return 1;
}

// Width, height and offsets are in world units and replace the record's; the sheet's scale is not
// applied. The y offset counts downward: height 1 with offset -0.5 spans from 0.5 to -0.5 around
// the point.
int32_t CSpriteRender::DrawSprite3DSized(int32_t index, const FVEC3& point, float width, float height,
                                         float xOffset, float yOffset)
{
    if (!Valid(index) || !s_pDevice)
        return 1;
    const SpriteUV& uv = m_pUVs[index];
    const float xs[4] = {xOffset, xOffset + width, xOffset + width, xOffset};
    const float ys[4] = {-yOffset, -yOffset, -(yOffset + height), -(yOffset + height)};
    const float us[4] = {uv.uLeft, uv.uRight, uv.uRight, uv.uLeft};
    const float vs[4] = {uv.vTop, uv.vTop, uv.vBottom, uv.vBottom};
    DrawWorldQuad(index, xs, ys, us, vs, s_pDevice->GetBillboardMatrix(point));
    return 1;
}

// Draws the sprite in a fixed orientation from three angles instead of using the billboard matrix.
// A scale of 1 makes 100 pixels one world unit.
int32_t CSpriteRender::DrawSprite3DOriented(int32_t index, const FVEC3& point, float a0, float a1, float a2,
                                            float scale)
{
    if (!Valid(index) || !s_pDevice)
        return 1;
    const SpriteRecord& r = m_pRecords[index];
    const SpriteUV& uv = m_pUVs[index];
    float k = 0.01f * scale;
    float left = r.xOffset * k, right = (r.xOffset + r.width) * k;
    float top = -r.yOffset * k, bottom = -(r.yOffset + r.height) * k;
    if (m_ScaleFlags & 1)
    {
        left *= m_ScaleX;
        right *= m_ScaleX;
        top *= m_ScaleY;
        bottom *= m_ScaleY;
    }
    _MATRIX world, x, y;
    world.Identity();
    world.RotateZ(a2);
    x.Identity();
    x.RotateX(a0);
    y.Identity();
    y.RotateY(a1);
    // The Z turn is combined with the X turn and then the Y turn. Rotations do not commute, so
    // another order would face the sprite elsewhere.
    world.Multiply(x);
    world.Multiply(y);
    // The position is set last, so that the rotations cannot move the point.
    world.SetTranslation(point);
    const float xs[4] = {left, right, right, left};
    const float ys[4] = {top, top, bottom, bottom};
    const float us[4] = {uv.uLeft, uv.uRight, uv.uRight, uv.uLeft};
    const float vs[4] = {uv.vTop, uv.vTop, uv.vBottom, uv.vBottom};
    DrawWorldQuad(index, xs, ys, us, vs, world);
    return 1;
}

/*
 * Draw calls, texture requests and mode changes are appended to public vectors that a test reads
 * back, and nothing is rendered. A page is just an address inside a 64-byte member array, so it
 * can be compared and numbered but holds no texture data. SetTexture keeps the page that later
 * screen fans store with their vertices; world fans record none.
 */
#include "RecordingSpriteDevice.h"

RecordingSpriteDevice::RecordingSpriteDevice() : m_Billboard(), m_Pages{}
{
    m_Billboard.Identity();
}

int32_t RecordingSpriteDevice::PageIndex(CTexturePage* page) const
{
    if (!page)
        return -1;
    return int32_t(reinterpret_cast<char*>(page) - m_Pages);
}

CTexturePage* RecordingSpriteDevice::Page(int32_t index)
{
    // Indices wrap at 64, so the 65th name added shares the first one's page.
    return reinterpret_cast<CTexturePage*>(m_Pages + (index % int32_t(sizeof m_Pages)));
}

CTexturePage* RecordingSpriteDevice::AddTexture(const char* name, uint32_t flag)
{
    names.push_back(name);
    flags.push_back(flag);
    return Page(int32_t(names.size()) - 1);
}

void RecordingSpriteDevice::RemoveTexture(CTexturePage* page)
{
    removed.push_back(PageIndex(page));
}

int32_t RecordingSpriteDevice::GetTextureSize(CTexturePage* page, int32_t* width, int32_t* height)
{
    if (!page)
        return 0;
    *width = textureWidth;
    *height = textureHeight;
    return 1;
}

CTexturePage* RecordingSpriteDevice::AddMemoryTexture(const char* name, int32_t width, int32_t height,
                                                      const uint16_t* pixels, int32_t pitch,
                                                      CLinearBuffer* buffer)
{
    MemoryTexture t{name, width, height, {}, buffer};
    // The pitch counts pixels, not bytes, and row padding is dropped: with width 3 and pitch 4,
    // rows read from 0, 4, 8 are stored at 0, 3, 6.
    for (int32_t y = 0; y < height; ++y)
        t.pixels.insert(t.pixels.end(), pixels + y * pitch, pixels + y * pitch + width);
    memoryTextures.push_back(t);
    // Memory textures take their page number from the same sequence as named ones.
    return AddTexture(name, 0x400);
}

uint32_t RecordingSpriteDevice::SetRenderMode(uint32_t newMode)
{
    uint32_t previous = mode;
    mode = newMode;
    modes.push_back(newMode);
    return previous;
}

int32_t RecordingSpriteDevice::SetFogEnable(int32_t on)
{
    int32_t previous = fog;
    fog = on;
    return previous;
}

int32_t RecordingSpriteDevice::SetBilinearFilter(int32_t on)
{
    int32_t previous = filter;
    filter = on;
    return previous;
}

void RecordingSpriteDevice::SetTextureClamp(int32_t)
{
    clamped = 1;
}

void RecordingSpriteDevice::SetTexture(int32_t, CTexturePage* page)
{
    m_Bound = page;
}

void RecordingSpriteDevice::DrawScreenFan(const SpriteScreenVertex* vertices, int32_t count)
{
    Quad q{};
    // Vertices past the fourth are dropped; a shorter fan leaves the rest zeroed.
    for (int32_t i = 0; i < 4 && i < count; ++i)
        q.v[i] = vertices[i];
    q.page = m_Bound;
    quads.push_back(q);
}

void RecordingSpriteDevice::DrawWorldFan(const SpriteWorldVertex* vertices, int32_t count,
                                         const _MATRIX& world)
{
    WorldQuad q{};
    for (int32_t i = 0; i < 4 && i < count; ++i)
        q.v[i] = vertices[i];
    q.world = world;
    worldQuads.push_back(q);
}

const _MATRIX& RecordingSpriteDevice::GetBillboardMatrix(const FVEC3& point)
{
    // Every call overwrites the one matrix it returns by reference, so an earlier result changes
    // with it.
    m_Billboard.Identity();
    m_Billboard.SetTranslation(point);
    return m_Billboard;
}

void RecordingSpriteDevice::DrawRect(float left, float top, float right, float bottom, uint32_t argb)
{
    rects.push_back({left, top, right, bottom, argb});
}

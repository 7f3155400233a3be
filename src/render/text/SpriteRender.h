/*
 * Declares a sheet of sprites that callers load, tint, scale and then draw by index. Loading comes
 * first, since Valid accepts no index while the sprite count is zero. Colour and scale are state
 * of the sheet: they are set ahead of a draw call, so code that borrows a sheet has to put the old
 * values back. The device is one static pointer, which text code also fetches through GetDevice to
 * set filtering and draw plain rectangles.
 */
#pragma once
// A sprite sheet (".img"): rectangles cut from up to 17 texture pages, each
// with its own drawing offset, drawn as screen quads or camera-facing world
// quads, tinted by a colour and optionally scaled. Every 2D picture of the
// interface and every glyph of the fonts is a sprite.

#include "Tessaro3/Base/MemoryTracker.h"
#include <cstdint>

class CSpriteDevice;
class CTexturePage;
struct FVEC3;

class CSpriteRender
{
public:
    enum
    {
        HEADER_BYTES = 284,
        MAX_TEXTURES = 17,
        TEXTURE_NAME_BYTES = 16,
        SPRITE_NAME_BYTES = 256,
        ENTRY_VALUES = 7,
        MEMORY_TEXTURE = 0x400,
    };

    // Seven 16-bit values, as many as ENTRY_VALUES counts. The offsets are signed because a glyph
    // can rise above its line: offset -12 with height 15 covers -12 to 3.
    struct SpriteRecord
    {
        uint16_t texture;
        uint16_t x, y, width, height;
        int16_t xOffset, yOffset;
    };
    struct SpriteUV
    {
        float uLeft, vTop, uRight, vBottom;
    };

    // The device is shared by every sheet (the last one given is used).
    explicit CSpriteRender(CSpriteDevice* device);
    ~CSpriteRender();
    CSpriteRender(const CSpriteRender&) = delete;
    CSpriteRender& operator=(const CSpriteRender&) = delete;

    int32_t Read(const char* fileName, uint32_t textureFlags, int32_t unused1 = 0, int32_t unused2 = 0,
                 int32_t unused3 = 0);
    // The same from bytes already in memory (the name gives the pages' folder).
    int32_t ReadFromMemory(const char* fileName, const uint8_t* data, uint32_t length, uint32_t textureFlags);
    void CleanUp();
    void RecomputeUVs();

    int32_t GetSpriteCount() const { return m_SpriteCount; }
    int32_t GetTextureCount() const { return m_TextureCount; }
    CTexturePage* GetTexturePage(int32_t index) const;
    const SpriteRecord* GetRecord(int32_t index) const;
    const SpriteUV* GetUV(int32_t index) const;

    // The raw getters give unscaled whole pixels, while text layout adds the float forms to a
    // space width multiplied by GetScaleX. One sum must not mix the two kinds.
    uint16_t GetWidthRaw(int32_t index) const;
    uint16_t GetHeightRaw(int32_t index) const;
    int16_t GetOffsetX(int32_t index) const;
    int16_t GetOffsetY(int32_t index) const;
    float GetWidth(int32_t index) const;
    float GetHeight(int32_t index) const;
    float GetOffsetXScaled(int32_t index) const;
    float GetOffsetYScaled(int32_t index) const;

    void SetScale(int32_t percent);
    void SetScales(int32_t xPercent, int32_t yPercent, uint32_t flags);
    void SetScaleFactors(float x, float y, uint32_t flags);
    uint32_t GetScaleFlags() const { return m_ScaleFlags; }
    float GetScaleX() const { return m_ScaleX; }
    float GetScaleY() const { return m_ScaleY; }

    void SetColour(uint32_t argb, int32_t push = 0);
    void SetColourScale(float r, float g, float b, float a);
    void SetAlpha(uint32_t alpha);
    // Takes the top byte of the effective colour, not of m_Colour: 0x80FFFFFF gives 128.
    uint32_t GetAlpha() const { return m_EffectiveColour >> 24; }
    // Code that changes the tint for a while saves this base colour and hands it back to
    // SetColour.
    uint32_t GetColour() const { return m_Colour; }
    uint32_t GetEffectiveColour() const { return m_EffectiveColour; }
    uint32_t GetPushedColour() const { return m_PushedColour; }
    int32_t GetPushCount() const { return m_PushCount; }

    // Text drawing keeps the returned value and passes it back here when it is done, so the result
    // has to be the mode in force before the call.
    uint32_t SetRenderMode(uint32_t mode);
    void SetSpriteTexture(int32_t index);
    // When this is null, text layout falls back to a screen of 0 by 0.
    static CSpriteDevice* GetDevice() { return s_pDevice; }

    int32_t DrawSprite(int32_t index, float x, float y);
    int32_t DrawSpritePart(int32_t index, float x, float y, float fx0, float fy0, float fx1, float fy1);
    int32_t DrawSpriteEx(int32_t index, float left, float top, float right, float bottom, float u0, float v0,
                         float u1, float v1, float angle);
    int32_t DrawSpriteStretched(int32_t index, float left, float top, float right, float bottom);
    int32_t DrawSpriteFlipped(int32_t index, float left, float top, float right, float bottom, int32_t mode);
    int32_t DrawSpriteTurned(int32_t index, float left, float top, float right, float bottom, int32_t mode);
    int32_t DrawSpriteRotated(int32_t index, float x, float y, float angle);
    int32_t DrawSprite3D(int32_t index, const FVEC3& point, float scale);
    int32_t DrawSprite3DScaled(int32_t index, const FVEC3& point, float angle, float percent);
    int32_t DrawSprite3DSized(int32_t index, const FVEC3& point, float width, float height, float xOffset,
                              float yOffset);
    int32_t DrawSprite3DOriented(int32_t index, const FVEC3& point, float a0, float a1, float a2,
                                 float scale);

private:
    // The signed index lets negative numbers be refused too; with 100 sprites, 0 to 99 pass.
    bool Valid(int32_t index) const { return index >= 0 && index < m_SpriteCount; }
    void ComputeUVs(float width, float height);
    // Draws corners (top-left, top-right, bottom-right, bottom-left) with
    // their texture coordinates as a screen fan, fog off.
    void DrawQuad(int32_t index, const float* xs, const float* ys, const float* us, const float* vs);
    void DrawWorldQuad(int32_t index, const float* xs, const float* ys, const float* us, const float* vs,
                       const struct _MATRIX& world);
    void UpdateEffectiveColour();

    static CSpriteDevice* s_pDevice;

    TrackedArray<uint8_t> m_pHeader;
    TrackedArray<SpriteRecord> m_pRecords;
    TrackedArray<SpriteUV> m_pUVs;
    TrackedArray<CTexturePage*> m_ppPages;
    int32_t m_SpriteCount;
    int32_t m_TextureCount;
    uint32_t m_ScaleFlags;
    // Text multiplies its space width, pair advances and line step by m_ScaleX: a space of 6 at
    // scale 1.5 advances 9.
    float m_ScaleX, m_ScaleY;
    float m_ColourScale[4]; // r, g, b, a
    uint32_t m_Colour;
    uint32_t m_EffectiveColour;
    uint32_t m_PushedColour;
    int32_t m_PushCount;
};

#pragma once
// What sprite sheets, fonts and full-screen pictures need of the render
// device, the texture manager, the camera and the screen effects, gathered in
// one small interface. The game's implementation forwards each call to its
// owner (CRenderDevice, CTextureManager, CCamera, CScreenEffects); tests record
// the calls instead, so layouts are checked without a device.

#include <cstdint>

class CLinearBuffer;

class CTexturePage;
struct FVEC3;
struct _MATRIX;

// A pre-transformed vertex: screen position, depth, reciprocal w, colour and
// one texture coordinate set (28 bytes, as the device takes it).
struct SpriteScreenVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SpriteScreenVertex) == 28);

// A world vertex with colour and one texture coordinate set (24 bytes).
struct SpriteWorldVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(SpriteWorldVertex) == 24);

class CSpriteDevice
{
public:
    virtual ~CSpriteDevice() = default;

    // Texture manager: pages by name (flags as the texture manager takes them).
    virtual CTexturePage* AddTexture(const char* name, uint32_t flags) = 0;
    virtual void RemoveTexture(CTexturePage* page) = 0;
    // The size of a page's texture; 0 when it has none.
    virtual int32_t GetTextureSize(CTexturePage* page, int32_t* width, int32_t* height) = 0;
    // A page made from 16-bit 5-6-5 pixels in memory (rows of pitch pixels),
    // named, flagged as a texture from memory and loaded at once. The image
    // the page loads from is taken from the linear buffer when one is given
    // (and given back before the call returns), else from the heap.
    virtual CTexturePage* AddMemoryTexture(const char* name, int32_t width, int32_t height,
                                           const uint16_t* pixels, int32_t pitch, CLinearBuffer* buffer) = 0;

    // Device state; each returns the previous value.
    virtual uint32_t SetRenderMode(uint32_t mode) = 0;
    virtual int32_t SetFogEnable(int32_t on) = 0;
    virtual int32_t SetBilinearFilter(int32_t on) = 0;
    virtual void SetTextureClamp(int32_t stage) = 0;
    // Binds a page to a stage (its palette first when it has one).
    virtual void SetTexture(int32_t stage, CTexturePage* page) = 0;
    virtual int32_t GetScreenWidth() = 0;
    virtual int32_t GetScreenHeight() = 0;

    // A fan of pre-transformed vertices; a fan of world vertices under the
    // world matrix.
    virtual void DrawScreenFan(const SpriteScreenVertex* vertices, int32_t count) = 0;
    virtual void DrawWorldFan(const SpriteWorldVertex* vertices, int32_t count, const _MATRIX& world) = 0;

    // Camera: the billboard matrix at a point, and the view's second rotation
    // angle in degrees.
    virtual const _MATRIX& GetBillboardMatrix(const FVEC3& point) = 0;
    virtual float GetCameraYaw() = 0;

    // Screen effects: a filled rectangle in a colour.
    virtual void DrawRect(float left, float top, float right, float bottom, uint32_t argb) = 0;
};

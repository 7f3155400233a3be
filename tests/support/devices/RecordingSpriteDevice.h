#pragma once
// A sprite device that records what sprites, text and pictures would draw:
// every screen fan with its vertices and bound page, the state changes, the
// pages asked for by name. Pages are small numbered records of its own.

#include "Tessaro3/Core/geometry/Maths.h"
#include "render/text/SpriteDevice.h"

#include <string>
#include <vector>

class CTexturePage;

class RecordingSpriteDevice : public CSpriteDevice
{
public:
    struct Quad
    {
        SpriteScreenVertex v[4];
        CTexturePage* page;
    };
    struct WorldQuad
    {
        SpriteWorldVertex v[4];
        _MATRIX world;
    };
    struct Rect
    {
        float left, top, right, bottom;
        uint32_t colour;
    };
    struct MemoryTexture
    {
        std::string name;
        int32_t width, height;
        std::vector<uint16_t> pixels;
        CLinearBuffer* buffer; // where the device was told to take the image from
    };

    RecordingSpriteDevice();

    CTexturePage* AddTexture(const char* name, uint32_t flags) override;
    void RemoveTexture(CTexturePage* page) override;
    int32_t GetTextureSize(CTexturePage* page, int32_t* width, int32_t* height) override;
    CTexturePage* AddMemoryTexture(const char* name, int32_t width, int32_t height, const uint16_t* pixels,
                                   int32_t pitch, CLinearBuffer* buffer) override;
    uint32_t SetRenderMode(uint32_t mode) override;
    int32_t SetFogEnable(int32_t on) override;
    int32_t SetBilinearFilter(int32_t on) override;
    void SetTextureClamp(int32_t stage) override;
    void SetTexture(int32_t stage, CTexturePage* page) override;
    int32_t GetScreenWidth() override { return screenWidth; }
    int32_t GetScreenHeight() override { return screenHeight; }
    void DrawScreenFan(const SpriteScreenVertex* vertices, int32_t count) override;
    void DrawWorldFan(const SpriteWorldVertex* vertices, int32_t count, const _MATRIX& world) override;
    const _MATRIX& GetBillboardMatrix(const FVEC3& point) override;
    float GetCameraYaw() override { return cameraYaw; }
    void DrawRect(float left, float top, float right, float bottom, uint32_t argb) override;

    // Index of a page made by this device (-1 for null).
    int32_t PageIndex(CTexturePage* page) const;
    CTexturePage* Page(int32_t index);

    std::vector<std::string> names;
    std::vector<uint32_t> flags;
    std::vector<int32_t> removed;
    std::vector<MemoryTexture> memoryTextures;
    std::vector<Quad> quads;
    std::vector<WorldQuad> worldQuads;
    std::vector<Rect> rects;
    std::vector<uint32_t> modes;
    int32_t textureWidth = 256, textureHeight = 256;
    int32_t screenWidth = 640, screenHeight = 480;
    uint32_t mode = 0;
    int32_t fog = 1;
    int32_t filter = 0;
    int32_t clamped = 0;
    float cameraYaw = 0.0f;

private:
    CTexturePage* m_Bound = nullptr;
    _MATRIX m_Billboard;
    char m_Pages[64];
};

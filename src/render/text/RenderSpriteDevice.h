#pragma once
// The game's sprite device: every call of sprite sheets, fonts and full-screen
// pictures forwarded to the render device, the camera, the interface texture
// manager and the screen effects.

#include "render/text/SpriteDevice.h"

class CRenderDevice;
class CCamera;
class CTextureManager;
class CScreenEffectsCalls;

class CRenderSpriteDevice : public CSpriteDevice
{
public:
    enum : uint32_t
    {
        FVF_SCREEN = 0x144, // position with reciprocal w, colour, one texture coordinate set
        FVF_WORLD = 0x142,  // position, colour, one texture coordinate set
        MEMORY_TEXTURE = 0x400,
    };

    CRenderSpriteDevice(CRenderDevice* device, CCamera* camera, CTextureManager* textures,
                        CScreenEffectsCalls* effects);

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
    int32_t GetScreenWidth() override;
    int32_t GetScreenHeight() override;
    void DrawScreenFan(const SpriteScreenVertex* vertices, int32_t count) override;
    void DrawWorldFan(const SpriteWorldVertex* vertices, int32_t count, const _MATRIX& world) override;
    const _MATRIX& GetBillboardMatrix(const FVEC3& point) override;
    float GetCameraYaw() override;
    void DrawRect(float left, float top, float right, float bottom, uint32_t argb) override;

    void SetCamera(CCamera* camera) { m_pCamera = camera; }

private:
    enum
    {
        MAX_FAN_VERTICES = 16,
    };

    CRenderDevice* m_pDevice;
    CCamera* m_pCamera;
    CTextureManager* m_pTextures;
    CScreenEffectsCalls* m_pEffects;
};

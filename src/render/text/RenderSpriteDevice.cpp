/*
 * Passes sprite, font and picture drawing on to four objects it holds by pointer and does not
 * delete: device, camera, texture manager and effects. Each pointer is tested before use, so a
 * missing one yields zero, null, a plain matrix or no drawing instead of a crash. State setters
 * report the earlier value so that a caller can put it back after its draw. Vertices are copied
 * before they go to the device.
 */
#include "render/text/RenderSpriteDevice.h"

#include "Tessaro3/Base/ByteOrder.h"
#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "Tessaro3/Core/memory/LinearBuffer.h"
#include "render/Camera.h"
#include "render/RenderDevice.h"
#include "render/screen/ScreenEffectsCalls.h"
#include "render/textures/TextureManager.h"

#include <cstring>

namespace
{
// The device's in-memory images are DDS files: a 128-byte header, then rows.
constexpr int32_t IMAGE_HEADER_BYTES = 128;
} // namespace

CRenderSpriteDevice::CRenderSpriteDevice(CRenderDevice* device, CCamera* camera, CTextureManager* textures,
                                         CScreenEffectsCalls* effects)
    : m_pDevice(device), m_pCamera(camera), m_pTextures(textures), m_pEffects(effects)
{
}

CTexturePage* CRenderSpriteDevice::AddTexture(const char* name, uint32_t flags)
{
    return m_pTextures ? m_pTextures->AddTexture(name, flags) : nullptr;
}

void CRenderSpriteDevice::RemoveTexture(CTexturePage* page)
{
    if (m_pTextures && page)
        m_pTextures->RemoveTexture(page);
}

// Returns 0 for a null page or one without a texture yet, and then leaves width and height
// untouched, so callers must set them beforehand or test the result.
int32_t CRenderSpriteDevice::GetTextureSize(CTexturePage* page, int32_t* width, int32_t* height)
{
    if (!page || !page->GetTexture())
        return 0;
    *width = page->GetWidth();
    *height = page->GetHeight();
    return 1;
}

namespace
{
// Gives an image made by CreateTextureBuffer back where it came from.
void ReleaseTextureImage(uint8_t*& image, int32_t size, CLinearBuffer* buffer)
{
    // The release route must match the source: buffer memory is returned by its byte count, heap
    // memory by its pointer. A null image releases nothing.
    if (buffer && image)
        buffer->Release(size);
    else if (image)
        TrackedDeleteArray("CRenderSpriteDevice::AddMemoryTexture", image);
    image = nullptr;
}
} // namespace

// Builds a temporary image, loads a page from it and frees it on every path after creation. A null
// result means bad arguments, no usable image or no page. The caller's pixels are only read.
CTexturePage* CRenderSpriteDevice::AddMemoryTexture(const char* name, int32_t width, int32_t height,
                                                    const uint16_t* pixels, int32_t pitch,
                                                    CLinearBuffer* buffer)
{
    // A pitch below the width would make rows overlap, so it is refused along with empty sizes.
    if (!m_pDevice || !m_pTextures || !pixels || width <= 0 || height <= 0 || pitch < width)
        return nullptr;
    uint8_t* image = nullptr;
    const int32_t size = m_pDevice->CreateTextureBuffer(width, height, D3DFMT_R5G6B5, &image, buffer);
    // Two bytes per pixel must fit behind the header: a 64 by 32 image needs 128 + 4096 = 4224
    // bytes.
    if (size < IMAGE_HEADER_BYTES + width * height * 2 || !image)
    {
        ReleaseTextureImage(image, size, buffer);
        return nullptr;
    }
    for (int32_t y = 0; y < height; ++y)
    {
        // Target rows are packed at the width while source rows step by the pitch. With width 60
        // and pitch 64, row 1 is written 120 bytes after row 0 but read from pixel 64.
        uint8_t* row = image + IMAGE_HEADER_BYTES + size_t(y) * size_t(width) * 2;
        for (int32_t x = 0; x < width; ++x)
            StoreLE16(row + 2 * x, pixels[size_t(y) * size_t(pitch) + size_t(x)]);
    }
    CTexturePage* page = m_pTextures->AddTexture(name, MEMORY_TEXTURE);
    if (page)
    {
        page->SetImage(image, size);
        // Loading has to happen here, while the image still exists.
        m_pTextures->EnsureLoaded(page);
        // The image is freed next: the page must not keep its address for a
        // later load to read.
        page->SetImage(nullptr, 0);
    }
    ReleaseTextureImage(image, size, buffer);
    return page;
}

uint32_t CRenderSpriteDevice::SetRenderMode(uint32_t mode)
{
    return m_pDevice ? uint32_t(m_pDevice->SetRenderMode(int32_t(mode))) : 0;
}

int32_t CRenderSpriteDevice::SetFogEnable(int32_t on)
{
    if (!m_pDevice)
        return 0;
    // The state cache knows what was last sent; after a reset it knows
    // nothing, and fog is then taken to be off.
    const uint32_t previous = m_pDevice->GetRenderStateCacheEntry(D3DRS_FOGENABLE);
    // The cached state is read before this call, which would otherwise replace the value to be
    // returned.
    m_pDevice->SetFogEnable(on);
    return (previous == CRenderDevice::STATE_UNKNOWN || previous == 0) ? 0 : 1;
}

int32_t CRenderSpriteDevice::SetBilinearFilter(int32_t on)
{
    return m_pDevice ? m_pDevice->SetBilinearFilter(on) : 0;
}

void CRenderSpriteDevice::SetTextureClamp(int32_t stage)
{
    if (!m_pDevice)
        return;
    m_pDevice->SetStageAddressU(stage, 1);
    m_pDevice->SetStageAddressV(stage, 1);
}

// A page binds itself to the stage; a null page clears the stage through the device.
void CRenderSpriteDevice::SetTexture(int32_t stage, CTexturePage* page)
{
    if (page)
        page->SetToStage(stage);
    else if (m_pDevice)
        m_pDevice->SetTexture(stage, nullptr);
}

int32_t CRenderSpriteDevice::GetScreenWidth()
{
    return m_pDevice ? int32_t(m_pDevice->GetWidth()) : 0;
}

int32_t CRenderSpriteDevice::GetScreenHeight()
{
    return m_pDevice ? int32_t(m_pDevice->GetHeight()) : 0;
}

void CRenderSpriteDevice::DrawScreenFan(const SpriteScreenVertex* vertices, int32_t count)
{
    // A fan needs three vertices, and the local copy holds at most 16. Counts outside that range
    // draw nothing.
    if (!m_pDevice || !vertices || count < 3 || count > MAX_FAN_VERTICES)
        return;
    // The device moves screen vertices in place for its screen effects; the
    // caller's stay as they were.
    SpriteScreenVertex copy[MAX_FAN_VERTICES];
    std::memcpy(copy, vertices, sizeof(SpriteScreenVertex) * size_t(count));
    m_pDevice->SetFVF(FVF_SCREEN);
    // A fan of n vertices has n - 2 triangles, so a quad of 4 gives 2.
    m_pDevice->DrawTriFanUP(count - 2, copy, int32_t(sizeof(SpriteScreenVertex)));
}

void CRenderSpriteDevice::DrawWorldFan(const SpriteWorldVertex* vertices, int32_t count, const _MATRIX& world)
{
    if (!m_pDevice || !vertices || count < 3 || count > MAX_FAN_VERTICES)
        return;
    SpriteWorldVertex copy[MAX_FAN_VERTICES];
    std::memcpy(copy, vertices, sizeof(SpriteWorldVertex) * size_t(count));
    m_pDevice->SetWorldMatrix(&world);
    m_pDevice->SetFVF(FVF_WORLD);
    m_pDevice->DrawTriFanUP(count - 2, copy, int32_t(sizeof(SpriteWorldVertex)));
}

const _MATRIX& CRenderSpriteDevice::GetBillboardMatrix(const FVEC3& point)
{
    if (m_pCamera)
        return m_pCamera->GetBillboardMatrix(point);
    // Without a camera: an unturned quad at the point.
    static _MATRIX placed;
    // The matrix is static and shared: the returned reference holds this point only until the next
    // call without a camera.
    placed.Identity();
    placed.SetTranslation(point);
    return placed;
}

float CRenderSpriteDevice::GetCameraYaw()
{
    return m_pCamera ? m_pCamera->GetAngles().y : 0.0f;
}

void CRenderSpriteDevice::DrawRect(float left, float top, float right, float bottom, uint32_t argb)
{
    // The effects take a corner, a size and separate channels: 0x80FF0000 becomes red 255, green
    // 0, blue 0, alpha 128.
    if (m_pEffects)
        m_pEffects->DrawRect(left, top, right - left, bottom - top, int32_t((argb >> 16) & 0xFF),
                             int32_t((argb >> 8) & 0xFF), int32_t(argb & 0xFF), int32_t(argb >> 24), 1, 0);
}

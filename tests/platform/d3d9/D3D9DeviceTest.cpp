#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/D3D9Debug.h"
#include "platform/d3d9/D3D9Profile.h"
#include "platform/time/PlatformTime.h"
#include "support/devices/DeviceFixtures.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

class D3D9DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3D9UseAdapterProfiles(nullptr, 0);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        ASSERT_GE(d3d->GetAdapterCount(), 1u);
        params = WindowedPresentParameters(64, 48);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params,
                                    &device),
                  D3D_OK);
    }
    void TearDown() override
    {
        if (device)
        {
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d)
        {
            EXPECT_EQ(d3d->Release(), 0u);
        }
    }
    std::vector<uint32_t> Pixels()
    {
        std::vector<uint32_t> pixels(64 * 48);
        EXPECT_EQ(device->ReadRenderTarget(pixels.data(), 64, 48), D3D_OK);
        return pixels;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params = {};
};

TEST_F(D3D9DeviceTest, ClearTouchesOnlyTheViewport)
{
    ASSERT_EQ(
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1.0f, 0),
        D3D_OK);
    D3DVIEWPORT9 vp = {8, 4, 16, 10, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    const std::vector<uint32_t> px = Pixels();
    for (uint32_t y = 0; y < 48; ++y)
        for (uint32_t x = 0; x < 64; ++x)
        {
            const bool inside = x >= 8 && x < 24 && y >= 4 && y < 14;
            ASSERT_EQ(px[y * 64 + x], inside ? 0xFFFF0000u : 0xFF102030u) << x << "," << y;
        }
}

TEST_F(D3D9DeviceTest, OneToOneQuadReproducesTexels)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[8] = {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                0xFFFFFFFF, 0xFF808080, 0xFF123456, 0xFFABCDEF};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            uint8_t* p = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
            // A8R8G8B8 is stored as B, G, R, A bytes.
            p[0] = (uint8_t)texels[y * 4 + x];
            p[1] = (uint8_t)(texels[y * 4 + x] >> 8);
            p[2] = (uint8_t)(texels[y * 4 + x] >> 16);
            p[3] = (uint8_t)(texels[y * 4 + x] >> 24);
        }
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Pixel centres on integers: the quad's edges sit half a pixel out.
    for (int linear = 0; linear < 2; ++linear)
    {
        ASSERT_EQ(D3D9DebugDrawTexturedQuad(device, texture, 10 - 0.5f, 20 - 0.5f, 14 - 0.5f, 22 - 0.5f, 0, 0,
                                            1, 1, linear),
                  D3D_OK);
        const std::vector<uint32_t> px = Pixels();
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(px[(20 + y) * 64 + 10 + x], texels[y * 4 + x])
                    << x << "," << y << " linear " << linear;
        EXPECT_EQ(px[19 * 64 + 10], 0xFF000000u);
        EXPECT_EQ(px[20 * 64 + 14], 0xFF000000u);
    }
    texture->Release();
}

// Two DXT1 blocks side by side: red and blue in four-colour mode (c0 > c1),
// then blue and red in three-colour mode with a transparent black texel.
// Each block's first row picks its colours 0, 1, 2, 3 in turn, the rows
// below repeat colour 2, 3, 0 and 1.
TEST_F(D3D9DeviceTest, BlockTexturesSampleAsTheirDecodedTexels)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint8_t blocks[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xAA, 0xFF, 0x00,
                                0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xAA, 0xFF, 0x00};
    std::memcpy(locked.pBits, blocks, sizeof blocks);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Sampled as plain texels: a software rasteriser does not decode a
    // compressed block again at every fetch.
    glBindTexture(GL_TEXTURE_2D, texture->GetGLName());
    GLint compressed = GL_TRUE;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(compressed, GL_FALSE);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(
        D3D9DebugDrawTexturedQuad(device, texture, 10 - 0.5f, 20 - 0.5f, 18 - 0.5f, 24 - 0.5f, 0, 0, 1, 1, 0),
        D3D_OK);
    // Two thirds of the way is rounded down on the 8-bit channels, as
    // Direct3D 9 decodes; the transparent texel is black with alpha 0.
    const uint32_t fourColours[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
    const uint32_t threeColours[4] = {0xFF0000FF, 0xFFFF0000, 0xFF7F007F, 0x00000000};
    const int rowColour[4][4] = {{0, 1, 2, 3}, {2, 2, 2, 2}, {3, 3, 3, 3}, {0, 0, 0, 0}};
    const std::vector<uint32_t> px = Pixels();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const int index = rowColour[y][x % 4];
            EXPECT_EQ(px[(20 + y) * 64 + 10 + x], x < 4 ? fourColours[index] : threeColours[index])
                << x << "," << y;
        }
    texture->Release();
}

TEST_F(D3D9DeviceTest, PresentCopiesToTheFrontBuffer)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(
        device->CreateOffscreenPlainSurface(64, 48, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr),
        D3D_OK);
    ASSERT_EQ(device->GetFrontBufferData(0, surface), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + 47 * locked.Pitch + 63 * 4;
    EXPECT_EQ(p[0], 0x99);
    EXPECT_EQ(p[1], 0x66);
    EXPECT_EQ(p[2], 0x33);
    surface->UnlockRect();
    surface->Release();
    // Under the offscreen driver there is no display to wait for: presents
    // never wait, whatever interval was asked (tests run at full speed).
    EXPECT_EQ(D3D9DebugSwapInterval(device), 0);
    params.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(D3D9DebugSwapInterval(device), 0);
}

TEST_F(D3D9DeviceTest, LossAndResetKeepResourcesAndDropBindings)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    const char vsText[] = "void shader_main()\n{\n    oPos = iPos;\n    oD0 = iColor0;\n}\n";
    const char psText[] = "void shader_main()\n{\n    r0 = vD0;\n}\n";
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vsText, sizeof(vsText) - 1, &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(psText, sizeof(psText) - 1, &ps), D3D_OK);
    device->SetTexture(0, texture);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);

    // Lost: frames fail and a reset is refused until the window is back.
    device->SetLossState(D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&params), D3DERR_DEVICELOST);
    device->SetLossState(D3DERR_DEVICENOTRESET);

    // Every reference to the implicit surfaces must be given back first.
    IDirect3DSurface9* held = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &held), D3D_OK);
    EXPECT_EQ(device->Reset(&params), D3DERR_INVALIDCALL);
    held->Release();
    ASSERT_EQ(device->Reset(&params), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device->GetCounters().resets, 1u);

    // The bindings are gone (the device holds no reference any more), the
    // managed texture keeps its contents and the new target works.
    IDirect3DBaseTexture9* bound = texture;
    device->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(vs->Release(), 0u);
    EXPECT_EQ(ps->Release(), 0u);
    EXPECT_NE(texture->GetGLName(), 0u);
    EXPECT_EQ(texture->Release(), 0u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixels()[47 * 64 + 63], 0xFF445566u);
}

} // namespace

// A shown window's presents are paced to its display; while the clocks read a
// manual counter (a test playing frames) they never wait.
TEST(D3D9PresentPacingTest, AShownWindowIsNotHeldBackWhileTheCounterIsManual)
{
    SDL_Window* window = SDL_CreateWindow("paced", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    ASSERT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN);
    D3D9UseAdapterProfiles(nullptr, 0);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS params = WindowedPresentParameters(64, 48);
    params.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
        D3D_OK);
    PlatformTimeUseManualCounter(1000, 0);
    for (int i = 0; i < 4; ++i)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u + uint32_t(i), 1.0f, 0);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    PlatformTimeUseRealCounter();
    EXPECT_EQ(device->GetCounters().presents, 4u);
    EXPECT_EQ(device->GetCounters().refreshWaits, 0u);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
    SDL_DestroyWindow(window);
}

TEST(D3D9PresentPacingTest, APresentWaitsOutTheRefreshOnlyWhenTheSwapDidNot)
{
    struct Case
    {
        uint64_t sinceLast, swap;
        uint32_t hz;
        uint64_t wait;
    };
    constexpr uint64_t MS = 1000000;
    const Case cases[] = {
        {5 * MS, MS / 10, 60, 16666666 - 5 * MS}, // an unsynchronised swap: the rest of the refresh
        {5 * MS, MS / 10, 0, 16666666 - 5 * MS},  // an unknown rate counts as 60 Hz
        {2 * MS, 0, 144, 6944444 - 2 * MS},
        {20 * MS, 0, 60, 0},             // the frame took longer than a refresh
        {16666666, 0, 60, 0},            // exactly one refresh
        {15 * MS, 9 * MS, 60, 0},        // the swap waited for the display
        {1 * MS, 8333333, 60, 0},        // half a refresh in the swap counts as a wait
        {1 * MS, 8333332, 60, 15666666}, // just under it does not
    };
    for (const Case& c : cases)
        EXPECT_EQ(D3D9PresentWaitNs(c.sinceLast, c.swap, c.hz), c.wait)
            << c.sinceLast << " " << c.swap << " " << c.hz;
}

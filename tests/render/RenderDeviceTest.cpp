/*
 * Checks how CRenderDevice lists adapters and modes, picks depth formats, derives feature bits,
 * clears the screen and recovers from a lost device. The listing tests describe an adapter in a
 * D3D9AdapterProfile, install it with D3D9UseAdapterProfiles and then run Create with a callback
 * that cancels it, so the filled tables can be inspected without a device. The creation and
 * lost-device tests let Create finish and read back pixels, cached states and the device's
 * counters. The installed profiles are shared by all tests, so the fixture resets them around each
 * one, and a profile has to be installed before the Create that should see it.
 */
#include "render/RenderDevice.h"
#include "render/lights/Lights.h"

#include "platform/d3d9/D3D9Profile.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// Keeps the depth formats, capabilities and identifier of the default adapter but empties its mode
// list, so the modes a test adds are the whole input to the filter.
D3D9AdapterProfile BareProfile()
{
    D3D9AdapterProfile p;
    D3D9DefaultAdapterProfile(&p, -1);
    p.modeCount = 0;
    return p;
}

// Runs a check inside the set-up callback (the adapter table is filled and
// the Direct3D object alive), then cancels the creation.
int32_t RunAndCancel(CRenderDevice* device, HINSTANCE, HWND, void* argument)
{
    (*static_cast<std::function<void(CRenderDevice*)>*>(argument))(device);
    // Zero makes Create stop and return 0. The Direct3D object is released then, but the adapter
    // table stays filled, which is why tests can read records after the call.
    return 0;
}

// The check is passed by address through the callback's untyped argument. That works because the
// parameter lives until Create returns and the callback runs inside Create.
int32_t EnumerateOnly(CRenderDevice& device, std::function<void(CRenderDevice*)> check)
{
    return device.Create(nullptr, nullptr, RunAndCancel, &check);
}

class RenderDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override { D3D9UseAdapterProfiles(nullptr, 0); }
    void TearDown() override { D3D9UseAdapterProfiles(nullptr, 0); }

    // Returns the target as tightly packed rows from the top, so pixel (x, y) is at y * width + x.
    // EXPECT is used because a failing ASSERT returns without a value, which a function returning
    // a vector cannot do.
    std::vector<uint32_t> Pixels(CRenderDevice& device)
    {
        std::vector<uint32_t> pixels((size_t)device.GetWidth() * device.GetHeight());
        EXPECT_EQ(
            device.GetD3DDevice()->ReadRenderTarget(pixels.data(), device.GetWidth(), device.GetHeight()),
            D3D_OK);
        return pixels;
    }
};

TEST_F(RenderDeviceTest, ModeListIsFilteredCollapsedAndSorted)
{
    D3D9AdapterProfile p = BareProfile();
    p.displayFormats[p.displayFormatCount++] = D3DFMT_X1R5G5B5;
    // Nine modes go in and six should come out. The two 1024x768 X8R8G8B8 entries differ just in
    // refresh rate and become one; 640x399 and 639x480 each miss the 640x400 minimum by one, while
    // 640x400 itself stays.
    D3D9AddProfileMode(&p, 800, 600, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 1024, 768, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 1024, 768, 85, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 640, 400, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 640, 399, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 639, 480, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 800, 600, 60, D3DFMT_R5G6B5);
    D3D9AddProfileMode(&p, 640, 480, 60, D3DFMT_R5G6B5);
    D3D9AddProfileMode(&p, 1024, 768, 60, D3DFMT_X1R5G5B5);
    D3D9UseAdapterProfiles(&p, 1);

    CRenderDevice device;
    EXPECT_EQ(EnumerateOnly(device, [](CRenderDevice*) {}), 0);
    EXPECT_EQ(device.GetD3D(), nullptr); // released by the cancelled set-up
    ASSERT_EQ(device.GetAdapterCount(), 1);
    const AdapterRecord* adapter = device.GetAdapterRecord(0);
    ASSERT_EQ(adapter->deviceCount, 1);
    const DeviceRecord& record = adapter->devices[0];
    EXPECT_STREQ(record.name, "HAL");
    EXPECT_EQ(record.usableInWindow, 1);

    struct Expected
    {
        uint32_t width, height;
        D3DFORMAT format;
        uint32_t colourBits;
    };
    // Format outranks size in the order: 1024x768 in X1R5G5B5 comes before 640x480 in R5G6B5, and
    // within one format the smaller mode comes first. X1R5G5B5 counts as 16 bits, not 15.
    const Expected expected[] = {
        {1024, 768, D3DFMT_X1R5G5B5, 16}, {640, 480, D3DFMT_R5G6B5, 16},   {800, 600, D3DFMT_R5G6B5, 16},
        {640, 400, D3DFMT_X8R8G8B8, 32},  {800, 600, D3DFMT_X8R8G8B8, 32}, {1024, 768, D3DFMT_X8R8G8B8, 32},
    };
    ASSERT_EQ(record.modeCount, 6);
    for (int i = 0; i < 6; ++i)
    {
        const ModeRecord& m = record.modes[i];
        EXPECT_EQ(m.width, expected[i].width) << i;
        EXPECT_EQ(m.height, expected[i].height) << i;
        EXPECT_EQ(m.format, expected[i].format) << i;
        EXPECT_EQ(m.colourBits, expected[i].colourBits) << i;
        EXPECT_EQ(m.depthFormat, D3DFMT_D24S8) << i;
        EXPECT_EQ(m.depthBits, 24u);
        EXPECT_EQ(m.stencilBits, 8u);
        EXPECT_EQ(m.behaviour, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE);
    }
    // The 16-bit 800x600 mode is the default.
    EXPECT_EQ(record.chosenMode, 2);
}

// With no 16-bit 800x600 mode, the 32-bit one is taken, at index 1 between 640x480 and 1024x768.
// With no 800x600 mode at all, the choice is index 0, here 1024x768.
TEST_F(RenderDeviceTest, DefaultModeFallsBackToTheLast800x600)
{
    D3D9AdapterProfile p = BareProfile();
    D3D9AddProfileMode(&p, 640, 480, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 800, 600, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 1024, 768, 60, D3DFMT_X8R8G8B8);
    D3D9UseAdapterProfiles(&p, 1);
    CRenderDevice device;
    EnumerateOnly(device, [](CRenderDevice*) {});
    EXPECT_EQ(device.GetAdapterRecord(0)->devices[0].chosenMode, 1);

    p = BareProfile();
    D3D9AddProfileMode(&p, 1024, 768, 60, D3DFMT_X8R8G8B8);
    D3D9AddProfileMode(&p, 1280, 1024, 60, D3DFMT_X8R8G8B8);
    D3D9UseAdapterProfiles(&p, 1);
    CRenderDevice other;
    EnumerateOnly(other, [](CRenderDevice*) {});
    EXPECT_EQ(other.GetAdapterRecord(0)->devices[0].chosenMode, 0);
}

TEST_F(RenderDeviceTest, DepthFormatChoice)
{
    struct Case
    {
        std::vector<D3DFORMAT> available;
        uint32_t depth, stencil;
        int32_t prefer;
        D3DFORMAT expected;
    };
    // The rows give depth bits, stencil bits and the prefer flag. With the flag set a format must
    // carry stencil even when 0 bits are asked for: 16/0 takes D24S8 over D16, and D32 alone
    // yields D3DFMT_UNKNOWN. With it clear, a format without stencil wins where one fits (D16,
    // D24X8), but 24/0 still accepts D24S8 when the alternative is D16, which is too shallow.
    const Case cases[] = {
        {{D3DFMT_D24S8, D3DFMT_D16}, 16, 0, 1, D3DFMT_D24S8},
        {{D3DFMT_D24S8, D3DFMT_D16}, 16, 0, 0, D3DFMT_D16},
        {{D3DFMT_D24X4S4, D3DFMT_D24S8, D3DFMT_D16}, 16, 0, 1, D3DFMT_D24X4S4},
        {{D3DFMT_D24X8, D3DFMT_D24S8}, 24, 0, 0, D3DFMT_D24X8},
        {{D3DFMT_D24S8, D3DFMT_D16}, 24, 0, 0, D3DFMT_D24S8},
        {{D3DFMT_D15S1, D3DFMT_D16}, 15, 1, 1, D3DFMT_D15S1},
        {{D3DFMT_D32}, 32, 0, 0, D3DFMT_D32},
        {{D3DFMT_D32}, 32, 0, 1, D3DFMT_UNKNOWN},
        {{D3DFMT_D16}, 16, 8, 1, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases)
    {
        D3D9AdapterProfile p = BareProfile();
        p.depthFormatCount = 0;
        for (D3DFORMAT f : c.available)
            p.depthFormats[p.depthFormatCount++] = f;
        D3D9AddProfileMode(&p, 800, 600, 60, D3DFMT_X8R8G8B8);
        D3D9UseAdapterProfiles(&p, 1);
        CRenderDevice device;
        // D3DFMT_A8 is no row's expected answer, so a callback that never ran fails the
        // comparison. Starting from D3DFMT_UNKNOWN would hide that in the last two rows.
        D3DFORMAT chosen = D3DFMT_A8;
        // The question is asked inside the callback because the Direct3D object is gone once the
        // cancelled Create returns.
        EnumerateOnly(device, [&](CRenderDevice* d)
                      { chosen = d->ChooseDepthFormat(0, c.depth, c.stencil, c.prefer, D3DFMT_X8R8G8B8); });
        EXPECT_EQ(chosen, c.expected) << c.depth << "/" << c.stencil << " prefer " << c.prefer;
    }

    // A card that cannot mix depths gives 16-bit modes no stencil format, and a
    // format list without any usable depth format lists no modes at all.
    D3D9AdapterProfile p = BareProfile();
    p.stencilNeeds32Bit = 1;
    p.depthFormatCount = 0;
    p.depthFormats[p.depthFormatCount++] = D3DFMT_D24S8;
    D3D9AddProfileMode(&p, 800, 600, 60, D3DFMT_R5G6B5);
    D3D9AddProfileMode(&p, 800, 600, 60, D3DFMT_X8R8G8B8);
    D3D9UseAdapterProfiles(&p, 1);
    CRenderDevice device;
    EnumerateOnly(device, [](CRenderDevice*) {});
    const DeviceRecord& record = device.GetAdapterRecord(0)->devices[0];
    // D24S8 takes 32 bits per pixel, which the flag rules out beside a 16-bit target. With no D16
    // in the list the R5G6B5 mode has no depth format left and drops out, leaving one mode.
    ASSERT_EQ(record.modeCount, 1);
    EXPECT_EQ(record.modes[0].format, D3DFMT_X8R8G8B8);
}

TEST_F(RenderDeviceTest, FeatureBitsFromCapabilitiesAndAdapter)
{
    D3D9AdapterProfile p = BareProfile();
    // The function is static and works from the capabilities and identifier alone, so no device is
    // needed. The other expectations are written as changes to this base value.
    EXPECT_EQ(CRenderDevice::ComputeFeatures(p.caps, p.identifier), 0x1FBFu);

    struct Case
    {
        const char* description;
        uint32_t vendor;
        uint32_t expected;
    };
    // Both the vendor number and the description matter: vendor 0x1002 with a neutral name clears
    // 0x0020, and so does "ATI Radeon 8500" with vendor 0. The two 7000-class names clear 0x1000
    // instead, whatever their letter case, and Parhelia adds 0x2000.
    const Case cases[] = {
        {"Generic Card", 0x1002, 0x1F9F}, {"ATI Rage 128", 0, 0x1FBF & ~0x0821u},
        {"ATI Radeon 8500", 0, 0x1F9F},   {"RADEON 7000 series", 0, 0x0FBF},
        {"radeon 7200", 0, 0x0FBF},       {"3dfx Voodoo5", 0, 0x1FBF & ~0x0821u},
        {"Dozer", 0, 0x1FBF & ~0x0821u},  {"Matrox Parhelia", 0, 0x3FBF},
    };
    for (const Case& c : cases)
    {
        D3DADAPTER_IDENTIFIER9 id = p.identifier;
        std::snprintf(id.Description, sizeof(id.Description), "%s", c.description);
        id.VendorId = c.vendor;
        EXPECT_EQ(CRenderDevice::ComputeFeatures(p.caps, id), c.expected) << c.description;
    }

    D3DCAPS9 caps = p.caps;
    // Later groups start again from p.caps, so one group's change does not leak into the next. A
    // single texture stage costs the bits 0x0801, giving 0x17BE.
    caps.MaxSimultaneousTextures = 1;
    EXPECT_EQ(CRenderDevice::ComputeFeatures(caps, p.identifier), 0x1FBFu & ~0x0801u);
    caps = p.caps;
    caps.MaxVertexShaderConst = 27;
    caps.PixelShaderVersion = 0;
    EXPECT_EQ(CRenderDevice::ComputeFeatures(caps, p.identifier), 0x1FBFu & ~0x0600u);
    caps = p.caps;
    // Tests gains and losses in one call: the two raster capabilities add 0x4040, while losing
    // cube maps and alpha compares removes 0x1080, so 0x1FBF becomes 0x4F7F.
    caps.RasterCaps |= D3DPRASTERCAPS_ZFOG | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
    caps.TextureCaps &= ~D3DPTEXTURECAPS_CUBEMAP;
    caps.AlphaCmpCaps = 0;
    EXPECT_EQ(CRenderDevice::ComputeFeatures(caps, p.identifier), (0x1FBFu | 0x4040u) & ~0x1080u);
}

TEST_F(RenderDeviceTest, ListsAtMostTenAdapters)
{
    // Two more than the table holds; the surplus is dropped and the count stops at 10. Each
    // profile gets a mode because an adapter without usable modes has no device record.
    std::vector<D3D9AdapterProfile> profiles(12, BareProfile());
    for (D3D9AdapterProfile& p : profiles)
        D3D9AddProfileMode(&p, 800, 600, 60, D3DFMT_X8R8G8B8);
    D3D9UseAdapterProfiles(profiles.data(), 12);
    CRenderDevice device;
    int32_t seen = -1;
    EnumerateOnly(device, [&](CRenderDevice* d) { seen = d->GetAdapterCount(); });
    EXPECT_EQ(seen, 10);
}

TEST_F(RenderDeviceTest, CreationFailures)
{
    D3D9AdapterProfile none = BareProfile();
    D3D9UseAdapterProfiles(&none, 0);
    // Zero profiles means the default again; an adapter that will not start:
    D3D9AdapterProfile broken = BareProfile();
    D3D9AddProfileMode(&broken, 800, 600, 60, D3DFMT_X8R8G8B8);
    broken.failCreateDevice = 1;
    D3D9UseAdapterProfiles(&broken, 1);
    CRenderDevice device;
    // A null callback means nothing cancels the set-up, so the 0 comes from the failing device.
    // Destroy is then called on the half-built object, which has to cope with that.
    EXPECT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(device.IsCreated(), 0);
    device.Destroy();

    // An adapter without usable modes has no device record: creation fails.
    D3D9AdapterProfile empty = BareProfile();
    D3D9UseAdapterProfiles(&empty, 1);
    CRenderDevice other;
    EXPECT_EQ(other.Create(nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(RenderDeviceTest, CreatesClearsAndPresents)
{
    CRenderDevice device;
    // The fixture has put the default adapter back, so this creation runs on the default choice: a
    // windowed 800x600 mode with 16 colour bits.
    ASSERT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(device.IsCreated(), 1);
    EXPECT_EQ(g_pRenderDevice, &device);
    EXPECT_EQ(g_pD3DDevice, device.GetD3DDevice());
    EXPECT_EQ(g_pD3DCaps, &device.GetCaps());
    EXPECT_EQ(g_ScreenVertexRHW, 0.5f);
    EXPECT_EQ(device.GetWidth(), 800u);
    EXPECT_EQ(device.GetHeight(), 600u);
    EXPECT_EQ(device.GetColourBits(), 16u);
    EXPECT_EQ(device.GetStencilBits(), 8u);
    EXPECT_EQ(device.IsWindowed(), 1);
    EXPECT_EQ(device.GetBackBufferDesc().Width, 800u);
    EXPECT_EQ(device.GetVertexShaderMajor(), 1);
    // The last argument is the number of shader constants wanted, and the limit is inclusive: 96
    // is accepted and 97 refused.
    EXPECT_EQ(device.SupportsVertexShader(1, 1, 96), 1);
    EXPECT_EQ(device.SupportsVertexShader(1, 1, 97), 0);
    EXPECT_EQ(device.SupportsPixelShader(1, 4), 1);
    EXPECT_EQ(device.SupportsPixelShader(2, 0), 0);
    EXPECT_EQ(device.GetOptionFlags(), 0xFFFFFFFFu);
    EXPECT_EQ(g_UseShaderMeshes, 1);
    EXPECT_EQ(g_EnvironmentMaps, 1);
    const D3DMATERIAL9* material = device.GetDefaultMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->Specular.r, 0.5f);
    EXPECT_EQ(material->Power, 7.0f);

    ASSERT_EQ(device.GetViewportCount(), 1);
    const D3DVIEWPORT9* vp = device.GetViewport();
    EXPECT_EQ(vp->Width, 800u);
    EXPECT_EQ(vp->Height, 600u);

    // The setter returns the colour it replaces, which is opaque black on a new device.
    EXPECT_EQ(device.SetClearColour(0xFF204060), 0xFF000000u);
    device.BeginScene();
    // Starting a scene marks the cached texture as unknown, which differs from 0, the value left
    // after UnbindAll below.
    EXPECT_EQ(device.GetTextureCacheEntry(3), CRenderDevice::TEXTURE_UNKNOWN);
    device.Clear(1);
    EXPECT_EQ(device.EndScene(), 0);
    std::vector<uint32_t> px = Pixels(device);
    EXPECT_EQ(px[0], 0xFF204060u);
    EXPECT_EQ(px[599 * 800 + 799], 0xFF204060u);

    // Without the target flag only depth and stencil are cleared.
    device.SetClearColour(0xFFFFFFFF);
    device.Clear(0);
    EXPECT_EQ(Pixels(device)[1000], 0xFF204060u);

    // Covers columns 100 to 299 and rows 50 to 149. The probes below hit the first and last pixel
    // inside, then a neighbour above, below and to the right, which must keep the earlier colour.
    D3DVIEWPORT9 view = {100, 50, 200, 100, 0.0f, 1.0f};
    device.SetViewport(&view);
    // The device hands back the caller's own pointer, so a viewport structure must outlive its use
    // as the current one.
    EXPECT_EQ(device.GetViewport(), &view);
    device.Clear(1);
    px = Pixels(device);
    EXPECT_EQ(px[50 * 800 + 100], 0xFFFFFFFFu);
    EXPECT_EQ(px[149 * 800 + 299], 0xFFFFFFFFu);
    EXPECT_EQ(px[49 * 800 + 100], 0xFF204060u);
    EXPECT_EQ(px[150 * 800 + 299], 0xFF204060u);
    EXPECT_EQ(px[50 * 800 + 300], 0xFF204060u);

    // All four edges of the viewport are inside.
    EXPECT_EQ(device.PointInViewport(100.0f, 50.0f), 1);
    EXPECT_EQ(device.PointInViewport(300.0f, 150.0f), 1);
    EXPECT_EQ(device.PointInViewport(100.0f, 150.0f), 1);
    EXPECT_EQ(device.PointInViewport(300.0f, 50.0f), 1);
    EXPECT_EQ(device.PointInViewport(99.99f, 100.0f), 0);
    EXPECT_EQ(device.PointInViewport(200.0f, 150.01f), 0);

    device.Present();
    EXPECT_EQ(device.GetD3DDevice()->GetCounters().presents, 1u);
    device.UnbindAll();
    EXPECT_EQ(device.GetTextureCacheEntry(0), 0u);
    device.SetDefaultViewport();
    EXPECT_EQ(device.GetViewport()->Width, 800u);
    device.Destroy();
    EXPECT_EQ(device.GetD3DDevice(), nullptr);
    EXPECT_EQ(g_pD3DDevice, nullptr);
}

TEST_F(RenderDeviceTest, LostDeviceResetPath)
{
    CRenderDevice device;
    ASSERT_EQ(device.Create(nullptr, nullptr, nullptr, nullptr), 1);
    // The reset happens on this same object, so the pointer stays usable throughout the test and
    // its counters can be compared before and after.
    IDirect3DDevice9* d3d = device.GetD3DDevice();

    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    static_cast<uint8_t*>(locked.pBits)[0] = 0x5A;
    texture->UnlockRect(0);

    CLights lights(4);
    // Of the two lights given a type, just this one is flagged in use, so restoring the lights
    // should raise lightsSet by exactly one.
    lights.GetLight(1)->flags = LIGHTFLAG_IN_USE;
    lights.GetLight(1)->hardware.Type = D3DLIGHT_POINT;
    lights.GetLight(2)->hardware.Type = D3DLIGHT_POINT; // not in use
    device.SetLights(&lights);
    // Set to a non-default value so that the reset shows: the cached entry must stay 1 while the
    // device is lost and go to 0 once it has been reset.
    device.SetRenderStateCached(D3DRS_FOGENABLE, 1);
    const D3D9DeviceCounters before = d3d->GetCounters();

    // Lost: the frame is skipped and nothing changes.
    d3d->SetLossState(D3DERR_DEVICELOST);
    EXPECT_EQ(device.HandleLostDevice(), 0);
    EXPECT_EQ(d3d->GetCounters().resets, before.resets);
    EXPECT_EQ(d3d->GetCounters().renderStatesSent, before.renderStatesSent);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FOGENABLE), 1u);

    // Not reset: the device is reset, the states and lights are sent again.
    d3d->SetLossState(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device.HandleLostDevice(), 1);
    const D3D9DeviceCounters after = d3d->GetCounters();
    EXPECT_EQ(after.resets, before.resets + 1);
    EXPECT_GE(after.renderStatesSent, before.renderStatesSent + 15);
    EXPECT_EQ(after.lightsSet, before.lightsSet + 1);
    EXPECT_EQ(device.GetRenderStateCacheEntry(D3DRS_FOGENABLE), 0u);
    uint32_t value = 99;
    d3d->GetRenderState(D3DRS_LIGHTING, &value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(device.GetBackBufferDesc().Width, 800u);
    // The earlier call has already dealt with the loss, so this one reports a usable device
    // without a second reset.
    EXPECT_EQ(device.HandleLostDevice(), 1);
    EXPECT_EQ(d3d->GetCounters().resets, after.resets);

    // Managed resources survive untouched.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[0], 0x5A);
    texture->UnlockRect(0);
    EXPECT_NE(texture->GetGLName(), 0u);

    // A window mode change reports the loss too.
    D3D9ReportWindowModeChange(nullptr);
    EXPECT_EQ(device.HandleLostDevice(), 1);
    EXPECT_EQ(d3d->GetCounters().resets, after.resets + 1);

    // A reset that fails is checked: the frame is skipped until it succeeds.
    IDirect3DSurface9* held = device.GetRenderTarget();
    ASSERT_NE(held, nullptr);
    d3d->SetLossState(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device.HandleLostDevice(), 0);
    held->Release();
    EXPECT_EQ(device.HandleLostDevice(), 1);
    device.Clear(1);
    device.Present();

    texture->Release();
    // The lights were declared after the device and are destroyed before it, so the device is
    // detached from them first.
    device.SetLights(nullptr);
}

} // namespace

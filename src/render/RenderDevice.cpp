/*
 * Finds the display adapters and modes, creates the Direct3D 9 device and keeps it usable through
 * lost-device resets, frames and viewports. Create fills the adapter table, lets a setup callback
 * step in, then builds the device from the chosen adapter, device and mode records and publishes
 * it through the globals. Enumeration passes data from step to step in the scratch mode and format
 * lists, so its calls must keep their order. The feature bits worked out there later limit the
 * option flags and the shader queries. The render-state and texture caches mirror the device and
 * are spoiled or reset wherever the device may no longer match them.
 */
#include "render/RenderDevice.h"

#include "render/CameraDevice.h"
#include "render/lights/Lights.h"

#include "Tessaro3/Base/MemoryTracker.h"
#include "Tessaro3/Core/geometry/Maths.h"
#include "platform/win/Win.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

IDirect3D9* g_pD3D = nullptr;
IDirect3DDevice9* g_pD3DDevice = nullptr;
const D3DCAPS9* g_pD3DCaps = nullptr;
CRenderDevice* g_pRenderDevice = nullptr;
float g_ScreenVertexZ = 0.0f;
float g_ScreenVertexRHW = 0.0f;
int32_t g_UseShaderMeshes = 0;
int32_t g_UseShaderSkins = 0;
int32_t g_DetailTextures = 0;
int32_t g_EnvironmentMaps = 0;
uint32_t g_RenderOptionFlags = 0;

namespace
{

constexpr int32_t MIN_MODE_WIDTH = 640;
constexpr int32_t MIN_MODE_HEIGHT = 400;

// Drops a held COM reference and forgets it, so teardown can run twice.
template <class T> void ReleaseAndClear(T*& object)
{
    if (object)
    {
        object->Release();
        object = nullptr;
    }
}

// Counts the bits a pixel occupies, padding included, so X8R8G8B8 gives 32 and X1R5G5B5 gives 16.
// A format outside the list gives 0.
uint32_t ColourBitsOf(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X4R4G4B4:
        return 16;
    case D3DFMT_P8:
        return 8;
    default:
        return 0;
    }
}

// Counts usable bits only, so D24X8 gives 24 and 0. The stencil count ends up in m_StencilBits,
// which decides whether clears include the stencil buffer.
void DepthBitsOf(D3DFORMAT format, uint32_t* depth, uint32_t* stencil)
{
    switch (format)
    {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D16:
        *depth = 16;
        *stencil = 0;
        break;
    case D3DFMT_D32:
        *depth = 32;
        *stencil = 0;
        break;
    case D3DFMT_D15S1:
        *depth = 15;
        *stencil = 1;
        break;
    case D3DFMT_D24S8:
        *depth = 24;
        *stencil = 8;
        break;
    case D3DFMT_D24X8:
        *depth = 24;
        *stencil = 0;
        break;
    case D3DFMT_D24X4S4:
        *depth = 24;
        *stencil = 4;
        break;
    default:
        *depth = 0;
        *stencil = 0;
        break;
    }
}

bool Is16BitFormat(D3DFORMAT format)
{
    return format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

bool VersionAtLeast(uint32_t version, uint32_t major, uint32_t minor)
{
    if (version == 0)
        return false;
    const uint32_t vMajor = D3DSHADER_VERSION_MAJOR(version), vMinor = D3DSHADER_VERSION_MINOR(version);
    return vMajor > major || (vMajor == major && vMinor >= minor);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and teardown

CRenderDevice::CRenderDevice()
{
    m_ShadowLevel = 2;
    m_ShrubSwitch = 0;
    m_DDLTextures = 0;
    m_pGlossMapNorm = nullptr;
    m_hInstance = nullptr;
    m_hWnd = m_hWndSpare = m_hFocusWnd = nullptr;
    m_WindowStyle = 0;
    m_WindowRect = RECT{0, 0, 0, 0};
    m_ClientRect = RECT{0, 0, 0, 0};
    m_AdapterCount = 0;
    m_ChosenAdapter = 0;
    // A failed allocation is not reported here; Create tests both this table and m_pMatrices and
    // returns 0 when either is missing.
    m_pAdapters =
        TrackedNewArray<AdapterRecord>("CRenderDevice::CRenderDevice", MEMCAT_DEFAULT, MAX_ADAPTERS);
    if (m_pAdapters)
        std::memset(static_cast<void*>(m_pAdapters.get()), 0, sizeof(AdapterRecord) * MAX_ADAPTERS);
    std::memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    m_pD3D = nullptr;
    m_pDevice = nullptr;
    std::memset(&m_Caps, 0, sizeof(m_Caps));
    // A major version of -1 makes the shader queries answer no to any real version until a device
    // exists.
    m_VSMajor = m_PSMajor = -1;
    m_VSMinor = m_VSConstants = m_PSMinor = 0;
    m_Windowed = 1;
    m_pBackBuffer = m_pDepthStencil = nullptr;
    std::memset(&m_BackBufferDesc, 0, sizeof(m_BackBufferDesc));
    m_Features = 0;
    m_OptionFlags = 0;
    m_Width = m_Height = m_ColourBits = m_DepthBits = m_StencilBits = 0;
    // These defaults ask for at least 16 depth bits and no stencil, but prefer a format that has
    // one. EnumerateAdapters reads them through BuildAdapterFeatures.
    m_MinDepthBits = 16;
    m_MinStencilBits = 0;
    m_PreferStencil = 1;
    m_Viewport = D3DVIEWPORT9{0, 0, 0, 0, 0.0f, 1.0f};
    // m_pViewport must never be null, because PointInViewport dereferences it unchecked;
    // SetViewport turns null away for the same reason.
    m_pViewport = &m_Viewport;
    m_CentreX = m_CentreY = m_CentreZ = 0.0f;
    m_ViewportCount = 0;
    std::memset(m_Viewports, 0, sizeof(m_Viewports));
    m_ClearColour = 0xff000000;
    m_SceneCount = 0;
    m_pDefaultMaterial = nullptr;
    m_pBlankTexture = nullptr;
    m_PaletteCount = 0;
    m_UseDeviceBuffers = 1;
    m_pLights = nullptr;
    m_Created = 0;
    m_ScratchModeCount = 0;
    m_ScratchFormatCount = 0;
    // Nothing has been sent to a device yet, so both caches start with markers for unknown instead
    // of plausible values.
    for (uint32_t& entry : m_RenderStateCache)
        entry = STATE_UNKNOWN;
    for (uintptr_t& entry : m_TextureCache)
        entry = TEXTURE_UNKNOWN;
    m_pMatrices = TrackedNewArray<_MATRIX>("CRenderDevice::CRenderDevice", MEMCAT_DEFAULT, 6);
    if (m_pMatrices)
        for (int i = 0; i < 6; ++i)
            m_pMatrices[i].Identity();
    initSinCosTables();
    InitRenderStateFields();
    g_pRenderDevice = this;
    InstallCameraDeviceLink();
}

CRenderDevice::~CRenderDevice()
{
    // Destroy leaves the adapter table alone, so it is freed here. The global is cleared only if a
    // later device has not replaced this one.
    Destroy();
    m_pAdapters.reset();
    if (g_pRenderDevice == this)
        g_pRenderDevice = nullptr;
}

void CRenderDevice::initSinCosTables()
{
    for (int32_t i = 0; i < SINCOS_STEPS; ++i)
    {
        // Each entry is a step of 10 degrees, turned into radians: entry 9 is 90 degrees, with a
        // sine of about 1 and a cosine of about 0.
        const float radians = (float)i * 10.0f * 3.14159265358979f / 180.0f;
        m_SinTable[i] = std::sin(radians);
        m_CosTable[i] = std::cos(radians);
    }
}

void CRenderDevice::Publish()
{
    g_pRenderDevice = this;
}

void CRenderDevice::Shutdown()
{
    // Objects go before what made them: the material, texture and surfaces first, then the device,
    // then the Direct3D object. Every step accepts an empty pointer, so a second call, such as the
    // one from the destructor, does nothing more.
    m_Created = 0;
    m_pDefaultMaterial.reset();
    ReleaseAndClear(m_pBlankTexture);
    ReleaseAndClear(m_pBackBuffer);
    ReleaseAndClear(m_pDepthStencil);
    ReleaseAndClear(m_pDevice);
    ReleaseAndClear(m_pD3D);
    // Another device may have published itself since, and its globals must survive this teardown.
    if (g_pRenderDevice == this)
    {
        g_pD3D = nullptr;
        g_pD3DDevice = nullptr;
        g_pD3DCaps = nullptr;
    }
}

void CRenderDevice::Destroy()
{
    // Once the matrices are gone Create refuses to run, so an object that will be created again
    // needs Shutdown, not Destroy.
    Shutdown();
    m_pMatrices.reset();
}

AdapterRecord* CRenderDevice::GetAdapterRecord(int32_t adapter)
{
    // The limit is the number of adapters enumerated so far, not the size of the table, so an
    // unfilled record is never handed out.
    return (m_pAdapters && adapter >= 0 && adapter < m_AdapterCount) ? &m_pAdapters[adapter] : nullptr;
}

void CRenderDevice::SetDepthRequest(uint32_t depthBits, uint32_t stencilBits, int32_t preferStencil)
{
    // Takes effect only at the next enumeration, where depth formats are chosen for every mode. It
    // must be called before Create; the setup callback is already too late.
    m_MinDepthBits = depthBits;
    m_MinStencilBits = stencilBits;
    m_PreferStencil = preferStencil;
}

// ---------------------------------------------------------------------------
// Creation

int32_t CRenderDevice::Create(HINSTANCE instance, HWND window, DeviceSetupCallback callback, void* argument)
{
    m_hInstance = instance;
    m_hWnd = window;
    m_hWndSpare = window;
    m_hFocusWnd = window;
    m_Created = 0;
    m_SetupRefused = 0;
    m_pDevice = nullptr;
    if (!m_pAdapters || !m_pMatrices)
        return 0;
    m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
    if (!m_pD3D)
        return 0;

    // Must run before the callback and CreateDevice, since both depend on the adapter, device and
    // mode records it fills.
    EnumerateAdapters();
    if (m_AdapterCount == 0)
    {
        ReleaseAndClear(m_pD3D);
        return 0;
    }
    // At this point the choices are made but no device exists, so a change to the chosen adapter,
    // device, mode or fullScreen still takes effect. A return of 0 cancels creation, and
    // m_SetupRefused lets the caller tell that from a failure.
    if (callback && !callback(this, instance, window, argument))
    {
        m_SetupRefused = 1;
        ReleaseAndClear(m_pD3D);
        return 0;
    }
    ReadWindowRecord();
    if (!CreateDevice())
        return 0;
    InitStates();
    // The stencil flag is passed only when the depth format has stencil bits, because Direct3D
    // rejects a clear of a buffer that is not there.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | (m_StencilBits ? D3DCLEAR_STENCIL : 0),
                     m_ClearColour, 1.0f, 0);
    CreateDefaultMaterial();
    m_pBlankTexture = nullptr;
    m_ViewportCount = 0;
    // Takes its size from the back buffer description, which CreateDevice has just filled.
    SetDefaultViewport();

    // The globals are set only after every step that can fail. g_pD3DCaps points into this object,
    // so it is valid no longer than the object is.
    g_pD3D = m_pD3D;
    g_pD3DDevice = m_pDevice;
    g_pD3DCaps = &m_Caps;
    g_pRenderDevice = this;
    g_ScreenVertexZ = 0.0f;
    g_ScreenVertexRHW = 0.5f;
    m_Created = 1;
    return 1;
}

void CRenderDevice::ReadWindowRecord()
{
    m_WindowStyle = (uint32_t)GetWindowLongA(m_hWnd, -16);
    ::GetWindowRect(m_hWnd, &m_WindowRect);
    ::GetClientRect(m_hWnd, &m_ClientRect);
}

void CRenderDevice::EnumerateAdapters()
{
    m_AdapterCount = 0;
    uint32_t count = m_pD3D->GetAdapterCount();
    // The table has room for ten adapters; any beyond are not offered.
    if (count > MAX_ADAPTERS)
        count = MAX_ADAPTERS;
    for (uint32_t i = 0; i < count; ++i)
    {
        AdapterRecord& adapter = m_pAdapters[i];
        std::memset(static_cast<void*>(&adapter), 0, sizeof(adapter));
        m_pD3D->GetAdapterIdentifier(i, 0, &adapter.identifier);
        m_pD3D->GetAdapterDisplayMode(i, &adapter.desktop);
        // The record is counted before its lists are built so that the
        // builders can reach it through GetAdapterRecord.
        m_AdapterCount = (int32_t)i + 1;
        // The mode list leaves its result in the scratch arrays, which the feature builder reads
        // and the next adapter overwrites, so the two calls must stay paired and in this order.
        BuildModeList((int32_t)i);
        BuildAdapterFeatures((int32_t)i);
        adapter.fullScreen = 0;
    }
    ChooseDeviceType();
}

void CRenderDevice::ChooseDeviceType()
{
    // The default is the first device of the first adapter, in a window. CreateDevice checks the
    // indices again, so an adapter without a usable device fails there.
    m_ChosenAdapter = 0;
    if (m_AdapterCount > 0)
    {
        m_pAdapters[0].chosenDevice = 0;
        m_pAdapters[0].fullScreen = 0;
    }
}

int32_t CRenderDevice::compareDisplayModes(const void* a, const void* b)
{
    const D3DDISPLAYMODE& ma = *static_cast<const D3DDISPLAYMODE*>(a);
    const D3DDISPLAYMODE& mb = *static_cast<const D3DDISPLAYMODE*>(b);
    // Formats sort by descending enum value, which puts X1R5G5B5 (24) before R5G6B5 (23) and both
    // before X8R8G8B8 (22). Sizes then ascend by width and height. The default mode choice in
    // BuildAdapterFeatures depends on this order.
    if (ma.Format != mb.Format)
        return ma.Format > mb.Format ? -1 : 1;
    if (ma.Width != mb.Width)
        return ma.Width < mb.Width ? -1 : 1;
    if (ma.Height != mb.Height)
        return ma.Height < mb.Height ? -1 : 1;
    return 0;
}

void CRenderDevice::BuildModeList(int32_t adapterIndex)
{
    AdapterRecord& adapter = m_pAdapters[adapterIndex];
    m_ScratchModeCount = 0;
    m_ScratchFormatCount = 0;
    // The desktop format is listed first even if it yields no mode, so that BuildAdapterFeatures
    // still tests it for windowed use.
    m_ScratchFormats[m_ScratchFormatCount++] = adapter.desktop.Format;

    const D3DFORMAT formats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5};
    for (D3DFORMAT format : formats)
    {
        const uint32_t count = m_pD3D->GetAdapterModeCount((uint32_t)adapterIndex, format);
        for (uint32_t i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode;
            if (FAILED(m_pD3D->EnumAdapterModes((uint32_t)adapterIndex, format, i, &mode)))
                continue;
            if ((int32_t)mode.Width < MIN_MODE_WIDTH || (int32_t)mode.Height < MIN_MODE_HEIGHT)
                continue;
            // The refresh rate is left out of the comparison, so 800x600 at 60 Hz and at 75 Hz in
            // one format count as the same mode.
            bool listed = false;
            for (int32_t m = 0; m < m_ScratchModeCount && !listed; ++m)
                listed = m_ScratchModes[m].Width == mode.Width && m_ScratchModes[m].Height == mode.Height &&
                         m_ScratchModes[m].Format == mode.Format;
            if (listed || m_ScratchModeCount >= DeviceRecord::MAX_MODES)
                continue;
            // Every refresh rate of a size collapses into one entry.
            mode.RefreshRate = 0;
            m_ScratchModes[m_ScratchModeCount++] = mode;
            bool formatListed = false;
            for (int32_t f = 0; f < m_ScratchFormatCount; ++f)
                formatListed = formatListed || m_ScratchFormats[f] == mode.Format;
            // Formats stay unique in this list, so BuildAdapterFeatures matches each mode with at
            // most one of them and makes no duplicate mode records.
            if (!formatListed && m_ScratchFormatCount < MAX_SCRATCH_FORMATS)
                m_ScratchFormats[m_ScratchFormatCount++] = mode.Format;
        }
    }
    std::qsort(m_ScratchModes, (size_t)m_ScratchModeCount, sizeof(D3DDISPLAYMODE), &compareDisplayModes);
}

uint32_t CRenderDevice::ComputeFeatures(const D3DCAPS9& caps, const D3DADAPTER_IDENTIFIER9& identifier)
{
    uint32_t f = FEATURE_ALWAYS;
    // Multitexturing needs two blend stages, two simultaneous textures and the modulate operation;
    // lacking one of them loses the feature.
    if (caps.MaxTextureBlendStages >= 2 && caps.MaxSimultaneousTextures >= 2 &&
        (caps.TextureOpCaps & D3DTEXOPCAPS_MODULATE))
        f |= FEATURE_MULTITEXTURE;
    if ((caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) && (caps.DestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA))
        f |= FEATURE_ALPHA_BLEND;
    if ((caps.SrcBlendCaps & D3DPBLENDCAPS_ZERO) && (caps.DestBlendCaps & D3DPBLENDCAPS_SRCCOLOR))
        f |= FEATURE_MODULATE_BLEND;
    if (caps.RasterCaps & D3DPRASTERCAPS_DEPTHBIAS)
        f |= FEATURE_DEPTH_BIAS;
    if (caps.RasterCaps & D3DPRASTERCAPS_FOGVERTEX)
        f |= FEATURE_VERTEX_FOG;
    if (caps.RasterCaps & D3DPRASTERCAPS_FOGTABLE)
        f |= FEATURE_TABLE_FOG;
    if (caps.RasterCaps & D3DPRASTERCAPS_ZFOG)
        f |= FEATURE_DEPTH_FOG;
    if (caps.AlphaCmpCaps & D3DPCMPCAPS_GREATEREQUAL)
        f |= FEATURE_ALPHA_TEST_GE;
    // Both the version and the constant count must suffice: a 1.1 part with fewer than 28
    // constants is treated as having no vertex shaders.
    if (VersionAtLeast(caps.VertexShaderVersion, 1, 1) && caps.MaxVertexShaderConst >= 28)
        f |= FEATURE_VERTEX_SHADERS;
    if (VersionAtLeast(caps.PixelShaderVersion, 1, 0))
        f |= FEATURE_PIXEL_SHADERS;
    if (caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP)
        f |= FEATURE_TEMP_ARGUMENT;
    if (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP)
        f |= FEATURE_CUBE_MAPS;
    if (caps.RasterCaps & D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS)
        f |= FEATURE_SLOPE_DEPTH_BIAS;

    // An upper-case copy makes the name tests below ignore case. The loop stops one short of the
    // buffer's end to leave room for the terminator.
    char description[sizeof(identifier.Description)];
    size_t i = 0;
    for (; i + 1 < sizeof(description) && identifier.Description[i]; ++i)
        description[i] = (char)std::toupper((unsigned char)identifier.Description[i]);
    description[i] = 0;
    if (std::strstr(description, "PARHELIA"))
        f |= FEATURE_PARHELIA;
    // From here on, features that the capability bits granted are taken away for particular
    // hardware, so these tests must stay after all the additions above.
    if (identifier.VendorId == 0x1002)
        f &= ~FEATURE_TABLE_FOG;
    if (std::strstr(description, "RAGE"))
        f &= ~(FEATURE_TABLE_FOG | FEATURE_MULTITEXTURE);
    if (std::strstr(description, "RADEON") && std::strstr(description, "8500"))
        f &= ~FEATURE_TABLE_FOG;
    if (std::strstr(description, "RADEON") &&
        (std::strstr(description, "7200") || std::strstr(description, "7000")))
        f &= ~FEATURE_CUBE_MAPS;
    if (std::strstr(description, "DOZER") || std::strstr(description, "VOODOO"))
        f &= ~(FEATURE_MULTITEXTURE | FEATURE_TABLE_FOG);
    // The temporary argument is of use only with several blend stages. This comes last because the
    // name tests above may have removed multitexturing.
    if (!(f & FEATURE_MULTITEXTURE))
        f &= ~FEATURE_TEMP_ARGUMENT;
    return f;
}

D3DFORMAT CRenderDevice::ChooseDepthFormat(int32_t adapter, uint32_t d, uint32_t s, int32_t p,
                                           D3DFORMAT displayFormat)
{
    // A format must pass two tests: the adapter can make a depth surface of it, and that surface
    // can be paired with a render target of the display format.
    auto usable = [&](D3DFORMAT format)
    {
        return SUCCEEDED(m_pD3D->CheckDeviceFormat((uint32_t)adapter, D3DDEVTYPE_HAL, displayFormat,
                                                   D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, format)) &&
               SUCCEEDED(m_pD3D->CheckDepthStencilMatch((uint32_t)adapter, D3DDEVTYPE_HAL, displayFormat,
                                                        displayFormat, format));
    };
    // The depth and stencil counts are minimums, and the preference tries stencil formats even
    // when none is required. For 16, 0 and a set preference the order is D24X4S4, D24S8, D16, then
    // D24X8; without the preference D16 comes first.
    if (p)
    {
        if (d <= 24)
        {
            if (s <= 4 && usable(D3DFMT_D24X4S4))
                return D3DFMT_D24X4S4;
            if (s <= 8 && usable(D3DFMT_D24S8))
                return D3DFMT_D24S8;
        }
        if (d <= 15 && s < 2 && usable(D3DFMT_D15S1))
            return D3DFMT_D15S1;
    }
    if (d <= 16 && s == 0 && usable(D3DFMT_D16))
        return D3DFMT_D16;
    if (d <= 15 && s < 2 && usable(D3DFMT_D15S1))
        return D3DFMT_D15S1;
    if (d <= 24)
    {
        if (s == 0 && usable(D3DFMT_D24X8))
            return D3DFMT_D24X8;
        if (s <= 8 && usable(D3DFMT_D24S8))
            return D3DFMT_D24S8;
        if (s <= 4 && usable(D3DFMT_D24X4S4))
            return D3DFMT_D24X4S4;
    }
    // D32 has no stencil and is tried only without the preference. A request for 32 depth bits
    // with the preference set therefore ends as unknown, and modes of that format are dropped.
    if (d <= 32 && s == 0 && !p && usable(D3DFMT_D32))
        return D3DFMT_D32;
    return D3DFMT_UNKNOWN;
}

void CRenderDevice::BuildAdapterFeatures(int32_t adapterIndex)
{
    AdapterRecord& adapter = m_pAdapters[adapterIndex];
    if (adapter.deviceCount >= AdapterRecord::MAX_DEVICES)
        return;
    // The record is filled in the first free slot but not counted until the end, so an early
    // return leaves it invisible to the rest of the class.
    DeviceRecord& record = adapter.devices[adapter.deviceCount];
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    record.type = D3DDEVTYPE_HAL;
    if (FAILED(m_pD3D->GetDeviceCaps((uint32_t)adapterIndex, D3DDEVTYPE_HAL, &record.caps)))
        return;
    record.name = "HAL";
    record.features = ComputeFeatures(record.caps, adapter.identifier);
    record.multisample = D3DMULTISAMPLE_NONE;

    uint32_t behaviours[MAX_SCRATCH_FORMATS] = {};
    D3DFORMAT depthFormats[MAX_SCRATCH_FORMATS] = {};
    bool desktopUsable = false;
    for (int32_t k = 0; k < m_ScratchFormatCount; ++k)
    {
        const D3DFORMAT format = m_ScratchFormats[k];
        // A format skipped here keeps the zero it was initialised with, which is D3DFMT_UNKNOWN,
        // so the mode loop below passes over it.
        if (FAILED(m_pD3D->CheckDeviceType((uint32_t)adapterIndex, D3DDEVTYPE_HAL, format, format, 0)))
            continue;
        // Takes the fastest processing the hardware offers: a pure device needs hardware transform
        // as well, then plain hardware processing, then software.
        if ((record.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) &&
            (record.caps.DevCaps & D3DDEVCAPS_PUREDEVICE))
            behaviours[k] = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
        else if (record.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
            behaviours[k] = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        else
            behaviours[k] = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        depthFormats[k] =
            ChooseDepthFormat(adapterIndex, m_MinDepthBits, m_MinStencilBits, m_PreferStencil, format);
        if (depthFormats[k] != D3DFMT_UNKNOWN && format == adapter.desktop.Format)
            desktopUsable = true;
    }

    // Walking the sorted scratch list keeps its order in the mode records, with the behaviour and
    // depth format of the matching format copied into each.
    for (int32_t m = 0; m < m_ScratchModeCount; ++m)
        for (int32_t k = 0; k < m_ScratchFormatCount; ++k)
        {
            if (depthFormats[k] == D3DFMT_UNKNOWN || m_ScratchFormats[k] != m_ScratchModes[m].Format ||
                record.modeCount >= DeviceRecord::MAX_MODES)
                continue;
            ModeRecord& mode = record.modes[record.modeCount++];
            mode.width = m_ScratchModes[m].Width;
            mode.height = m_ScratchModes[m].Height;
            mode.format = m_ScratchModes[m].Format;
            mode.behaviour = behaviours[k];
            mode.depthFormat = depthFormats[k];
            mode.colourBits = ColourBitsOf(mode.format);
            DepthBitsOf(mode.depthFormat, &mode.depthBits, &mode.stencilBits);
        }

    // Prefers the first 16-bit 800x600 mode, then the last 800x600 mode of any format, then mode
    // 0. With 800x600 in X1R5G5B5, R5G6B5 and X8R8G8B8, the sort puts X1R5G5B5 first and it is
    // chosen; with only X8R8G8B8 it falls to that one.
    record.chosenMode = 0;
    int32_t last800 = -1, first800x16 = -1;
    for (int32_t m = 0; m < record.modeCount; ++m)
        if (record.modes[m].width == 800 && record.modes[m].height == 600)
        {
            last800 = m;
            if (first800x16 < 0 && Is16BitFormat(record.modes[m].format))
                first800x16 = m;
        }
    if (first800x16 >= 0)
        record.chosenMode = first800x16;
    else if (last800 >= 0)
        record.chosenMode = last800;

    if (desktopUsable)
    {
        record.usableInWindow = 1;
        record.windowed = 1;
    }
    // A device without modes stays uncounted, so CreateDevice can never select it.
    if (record.modeCount > 0)
        ++adapter.deviceCount;
}

int32_t CRenderDevice::CreateDevice()
{
    AdapterRecord* adapter = GetAdapterRecord(m_ChosenAdapter);
    // The indices may have been changed since enumeration, so each is checked against its count
    // before it is used.
    if (!adapter || adapter->chosenDevice < 0 || adapter->chosenDevice >= adapter->deviceCount)
        return 0;
    DeviceRecord& record = adapter->devices[adapter->chosenDevice];
    if (record.chosenMode < 0 || record.chosenMode >= record.modeCount)
        return 0;
    const ModeRecord& mode = record.modes[record.chosenMode];
    m_Windowed = adapter->fullScreen == 0 ? 1 : 0;
    record.windowed = m_Windowed;

    // Zeroing also leaves the full-screen refresh rate at 0, which Direct3D requires for a
    // windowed device.
    std::memset(&m_PresentParams, 0, sizeof(m_PresentParams));
    m_PresentParams.BackBufferWidth = mode.width;
    m_PresentParams.BackBufferHeight = mode.height;
    m_PresentParams.BackBufferCount = 1;
    m_PresentParams.MultiSampleType = record.multisample;
    m_PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_PresentParams.hDeviceWindow = m_hWnd;
    m_PresentParams.Windowed = m_Windowed;
    m_PresentParams.EnableAutoDepthStencil = 1;
    m_PresentParams.AutoDepthStencilFormat = mode.depthFormat;
    // A window takes the desktop's format and presents without waiting; full screen takes the
    // mode's format and waits for the vertical retrace. The size comes from the mode in both
    // cases.
    if (m_Windowed)
    {
        m_PresentParams.BackBufferFormat = adapter->desktop.Format;
        m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
    else
    {
        m_PresentParams.BackBufferFormat = mode.format;
        m_PresentParams.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    }

    // The focus window is the game's own window here: there is no desktop
    // window above it to take the focus.
    m_hFocusWnd = m_hWnd;
    if (FAILED(m_pD3D->CreateDevice((uint32_t)m_ChosenAdapter, record.type, m_hFocusWnd, mode.behaviour,
                                    &m_PresentParams, &m_pDevice)))
    {
        m_pDevice = nullptr;
        return 0;
    }

    m_pDevice->GetDeviceCaps(&m_Caps);
    m_VSMajor = (int32_t)D3DSHADER_VERSION_MAJOR(m_Caps.VertexShaderVersion);
    m_VSMinor = (int32_t)D3DSHADER_VERSION_MINOR(m_Caps.VertexShaderVersion);
    m_VSConstants = (int32_t)m_Caps.MaxVertexShaderConst;
    m_PSMajor = (int32_t)D3DSHADER_VERSION_MAJOR(m_Caps.PixelShaderVersion);
    m_PSMinor = (int32_t)D3DSHADER_VERSION_MINOR(m_Caps.PixelShaderVersion);
    m_Width = mode.width;
    m_Height = mode.height;
    m_ColourBits = mode.colourBits;
    m_DepthBits = mode.depthBits;
    m_StencilBits = mode.stencilBits;
    // Both calls add a reference, which Shutdown releases and which HandleLostDevice must give up
    // before a reset.
    m_pDevice->GetRenderTarget(0, &m_pBackBuffer);
    m_pDevice->GetDepthStencilSurface(&m_pDepthStencil);
    if (m_pBackBuffer)
        m_pBackBuffer->GetDesc(&m_BackBufferDesc);
    m_Features = record.features;
    // The capabilities may report a version although the feature was denied, for instance for too
    // few constants; -1 makes the Supports queries agree with the feature bits.
    if (!(m_Features & FEATURE_PIXEL_SHADERS))
        m_PSMajor = -1;
    if (!(m_Features & FEATURE_VERTEX_SHADERS))
        m_VSMajor = -1;
    SetFeatureFlags(0xFFFFFFFFu);
    return 1;
}

void CRenderDevice::SetFeatureFlags(uint32_t flags)
{
    // Flags are only added; the tests below then strip those the hardware cannot honour.
    // CreateDevice passes all ones to switch on everything possible. Without pixel shaders, for
    // example, bit 0x20 goes and both shader globals become 0, while detail textures and
    // environment maps can stay on.
    m_OptionFlags |= flags;
    if (!(m_Features & FEATURE_MULTITEXTURE))
        m_OptionFlags &= ~0x07u;
    if (!(m_Features & FEATURE_CUBE_MAPS))
        m_OptionFlags &= ~0x02u;
    if (m_StencilBits == 0)
        m_OptionFlags &= ~0x08u;
    if (!(m_Features & FEATURE_VERTEX_SHADERS))
        m_OptionFlags &= ~0x10u;
    if (!(m_Features & FEATURE_PIXEL_SHADERS))
        m_OptionFlags &= ~0x20u;
    const int32_t shaders = (m_OptionFlags & 0x04) && (m_OptionFlags & 0x20) ? 1 : 0;
    g_UseShaderMeshes = shaders;
    g_UseShaderSkins = shaders;
    g_DetailTextures = (m_OptionFlags & 0x01) ? 1 : 0;
    g_EnvironmentMaps = (m_OptionFlags & 0x02) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// States needed by creation and reset

// ---------------------------------------------------------------------------
// Frame

int32_t CRenderDevice::HandleLostDevice()
{
    // Returns 1 when the frame may be drawn and 0 when it must be skipped. A device that is still
    // lost cannot be reset yet, so that case only waits for a later call.
    if (!m_pDevice)
        return 0;
    const HRESULT level = m_pDevice->TestCooperativeLevel();
    if (level == D3DERR_DEVICELOST)
        return 0;
    if (level != D3DERR_DEVICENOTRESET)
        return 1;

    // Reset fails while references to the back buffer or other default-pool surfaces are held. If
    // it does fail, the pointers are already null and the next attempt can pass through here
    // again.
    ReleaseAndClear(m_pBackBuffer);
    ReleaseAndClear(m_pDepthStencil);
    // A reset that fails leaves the device unusable this turn: skip the frame
    // and try again on the next one rather than draw on a dead device.
    if (FAILED(m_pDevice->Reset(&m_PresentParams)))
        return 0;
    m_pDevice->GetRenderTarget(0, &m_pBackBuffer);
    m_pDevice->GetDepthStencilSurface(&m_pDepthStencil);
    if (m_pBackBuffer)
    {
        m_pBackBuffer->GetDesc(&m_BackBufferDesc);
        m_pDevice->SetRenderTarget(0, m_pBackBuffer);
    }
    // Reset returns the device's states to their defaults, so the cached values no longer describe
    // it. Inverting makes every entry differ from the value last recorded, and this has to precede
    // InitStates.
    for (uint32_t& entry : m_RenderStateCache)
        entry = ~entry;
    InitStates();
    // The lights set on the device are lost with the reset as well and have to be sent again.
    if (m_pLights)
        m_pLights->ResendAll();
    return 1;
}

void CRenderDevice::BeginScene()
{
    // The count goes up even without a device, and EndScene lowers it the same way, so paired
    // calls always balance. Textures bound between scenes may have bypassed the cache, so it is
    // forgotten here.
    ++m_SceneCount;
    for (uintptr_t& entry : m_TextureCache)
        entry = TEXTURE_UNKNOWN;
    if (m_pDevice)
        m_pDevice->BeginScene();
}

int32_t CRenderDevice::EndScene()
{
    if (m_pDevice)
        m_pDevice->EndScene();
    // Returns the number of scenes still open, 0 when the calls are balanced.
    return --m_SceneCount;
}

void CRenderDevice::Present()
{
    if (m_pDevice)
        m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void CRenderDevice::Clear(int32_t clearTarget)
{
    if (!m_pDevice)
        return;
    const uint32_t flags =
        D3DCLEAR_ZBUFFER | (clearTarget ? D3DCLEAR_TARGET : 0u) | (m_StencilBits ? D3DCLEAR_STENCIL : 0u);
    m_pDevice->Clear(0, nullptr, flags, m_ClearColour, 1.0f, 0);
}

uint32_t CRenderDevice::SetClearColour(uint32_t argb)
{
    // The previous colour is returned so that a caller can put it back afterwards.
    const uint32_t previous = m_ClearColour;
    m_ClearColour = argb;
    return previous;
}

// ---------------------------------------------------------------------------
// Viewports

void CRenderDevice::SetDefaultViewport()
{
    m_Viewport = D3DVIEWPORT9{0, 0, m_BackBufferDesc.Width, m_BackBufferDesc.Height, 0.0f, 1.0f};
    m_pViewport = &m_Viewport;
    // The halves are taken in integers before the conversion, so an odd width of 801 gives a
    // centre of 400.
    m_CentreX = (float)(m_BackBufferDesc.Width / 2);
    m_CentreY = (float)(m_BackBufferDesc.Height / 2);
    m_CentreZ = 0.0f;
    if (m_pDevice)
        m_pDevice->SetViewport(&m_Viewport);
    m_Viewports[0] = m_Viewport;
    m_ViewportCount = 1;
}

void CRenderDevice::SetViewport(D3DVIEWPORT9* viewport)
{
    if (!viewport)
        return;
    if (m_pDevice)
        m_pDevice->SetViewport(viewport);
    // The pointer is kept, not a copy, so the caller's record must outlive its use as the current
    // viewport. Later edits to it show in PointInViewport but reach the device only through
    // another call.
    m_pViewport = viewport;
    m_CentreX = (float)(viewport->Width / 2);
    m_CentreY = (float)(viewport->Height / 2);
    m_CentreZ = 0.0f;
}

D3DVIEWPORT9* CRenderDevice::GetViewportRecord(int32_t index)
{
    // The limit is the table size, not m_ViewportCount, so slots not yet in use can be fetched and
    // filled.
    return index >= 0 && index < MAX_VIEWPORTS ? &m_Viewports[index] : nullptr;
}

int32_t CRenderDevice::PointInViewport(float x, float y) const
{
    const D3DVIEWPORT9& v = *m_pViewport;
    // Both edges count as inside: with X at 0 and a width of 640, an x of 640 still passes.
    return x >= (float)v.X && x <= (float)(v.X + v.Width) && y >= (float)v.Y && y <= (float)(v.Y + v.Height)
               ? 1
               : 0;
}

// ---------------------------------------------------------------------------
// Capabilities

int32_t CRenderDevice::SupportsVertexShader(int32_t major, int32_t minor, int32_t constants) const
{
    // The constant count is a separate condition, so a higher version does not make up for too few
    // constants.
    const bool version = m_VSMajor > major || (m_VSMajor == major && m_VSMinor >= minor);
    return version && m_VSConstants >= constants ? 1 : 0;
}

int32_t CRenderDevice::SupportsPixelShader(int32_t major, int32_t minor) const
{
    return m_PSMajor > major || (m_PSMajor == major && m_PSMinor >= minor) ? 1 : 0;
}

IDirect3DSurface9* CRenderDevice::GetRenderTarget()
{
    // Direct3D adds a reference to the surface it returns, so the caller has to release it.
    IDirect3DSurface9* surface = nullptr;
    if (!m_pDevice || FAILED(m_pDevice->GetRenderTarget(0, &surface)))
        return nullptr;
    return surface;
}

void CRenderDevice::UnbindAll()
{
    if (!m_pDevice)
        return;
    // The shader calls are made only where the device supports shaders; streams, indices and
    // textures are cleared regardless, so the device stops holding references to them.
    if (SupportsVertexShader(1, 0, 10))
        m_pDevice->SetVertexShader(nullptr);
    if (SupportsPixelShader(1, 0))
        m_pDevice->SetPixelShader(nullptr);
    m_pDevice->SetIndices(nullptr);
    for (uint32_t stream = 0; stream < 4; ++stream)
        m_pDevice->SetStreamSource(stream, nullptr, 0, 0);
    for (uint32_t stage = 0; stage < 4; ++stage)
        m_pDevice->SetTexture(stage, nullptr);
    // Zero stands for a null texture, a known state, unlike the TEXTURE_UNKNOWN that BeginScene
    // writes.
    for (uintptr_t& entry : m_TextureCache)
        entry = 0;
}

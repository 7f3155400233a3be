#include "platform/d3d9/D3D9Formats.h"
#include "platform/d3d9/D3D9Internal.h"
#include "platform/d3d9/D3D9Profile.h"

#include "Tessaro3/Base/MemoryTracker.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <initializer_list>

namespace
{

// Profiles chosen by a test for the next object (none: the default per display).
D3D9AdapterProfile* g_chosenProfiles = nullptr;
// Stays 0 whenever g_chosenProfiles is null; Direct3DCreate9 then counts the displays instead.
uint32_t g_chosenCount = 0;

// Plain pointers that hold no reference; null marks a free slot. A device has to be unregistered
// before it is destroyed, or the event watch would call into freed memory.
IDirect3DDevice9* g_devices[16] = {};

bool Listed(const D3DFORMAT* list, uint32_t count, D3DFORMAT format)
{
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == format)
            return true;
    return false;
}

// Formats that carry stencil bits. CheckDepthStencilMatch uses this for adapters that tie stencil
// to 32-bit colour.
bool HasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D15S1 || format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4;
}

// Tests for 16 and not for 32 because SDL counts only the used bits: its RGB888 reports 24
// although a pixel takes 4 bytes.
D3DFORMAT FormatFromSdl(uint32_t sdlFormat)
{
    return SDL_BITSPERPIXEL(sdlFormat) == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
}

} // namespace

uint32_t D3D9Object::AddRef()
{
    return ++m_refs;
}

// The count is copied to a local because m_refs goes away with the object. A return of 0 means the
// object has been deleted and must not be touched again.
uint32_t D3D9Object::Release()
{
    const uint32_t refs = --m_refs;
    if (refs == 0)
    {
        D3D9Object* self = this;
        TrackedDelete("D3D9Object::Release", self);
    }
    return refs;
}

// A mode equal in all four values is skipped, so the standard sizes and the display's own list can
// overlap. Once MAX_MODES is reached, further modes are dropped silently.
void D3D9AddProfileMode(D3D9AdapterProfile* profile, uint32_t width, uint32_t height, uint32_t refresh,
                        D3DFORMAT format)
{
    for (uint32_t i = 0; i < profile->modeCount; ++i)
    {
        const D3DDISPLAYMODE& m = profile->modes[i];
        if (m.Width == width && m.Height == height && m.RefreshRate == refresh && m.Format == format)
            return;
    }
    if (profile->modeCount < D3D9AdapterProfile::MAX_MODES)
        profile->modes[profile->modeCount++] = D3DDISPLAYMODE{width, height, refresh, format};
}

void D3D9DefaultAdapterProfile(D3D9AdapterProfile* out, int32_t displayIndex)
{
    // The lists below are filled by counting up from their zeroed counts, so this has to come
    // first. It also leaves stencilNeeds32Bit and failCreateDevice off.
    std::memset(out, 0, sizeof(*out));
    D3DADAPTER_IDENTIFIER9& id = out->identifier;
    std::strcpy(id.Driver, "q2gl");
    std::strcpy(id.Description, "Quillon OpenGL Adapter");
    std::strcpy(id.DeviceName, "\\\\.\\DISPLAY1");
    // Index 11 is the digit at the end of the name. The remainder keeps it to one character:
    // display 0 gives 1, display 8 gives 9.
    id.DeviceName[11] = (char)('1' + (displayIndex % 9));
    id.DriverVersion = 0x0001000000000000ll;

    // Fallback for a negative index or when SDL can't report the desktop. It has to be settled
    // before the mode list, which is limited by the desktop's size.
    out->desktop = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    SDL_DisplayMode desktop;
    if (displayIndex >= 0 && SDL_GetDesktopDisplayMode(displayIndex, &desktop) == 0 && desktop.w > 0)
        out->desktop = D3DDISPLAYMODE{(uint32_t)desktop.w, (uint32_t)desktop.h,
                                      (uint32_t)desktop.refresh_rate, FormatFromSdl(desktop.format)};

    // These caps are constants and nothing is queried from GL. CreateDevice passes them to the
    // device, and CheckDeviceFormat reads TextureCaps for cube maps.
    D3DCAPS9& c = out->caps;
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = (uint32_t)(displayIndex < 0 ? 0 : displayIndex);
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_TSSARGTEMP;
    c.RasterCaps = D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_DEPTHBIAS;
    c.ZCmpCaps = 0xFF;
    c.SrcBlendCaps = 0x1FFF;
    c.DestBlendCaps = 0x1FFF;
    c.AlphaCmpCaps = 0xFF;
    c.TextureCaps = D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    c.TextureFilterCaps = 0x03030300;
    c.CubeTextureFilterCaps = 0x03030300;
    c.TextureAddressCaps = 0x1F;
    c.MaxTextureWidth = 4096;
    c.MaxTextureHeight = 4096;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    c.StencilCaps = D3DSTENCILCAPS_ALL;
    c.FVFCaps = 8;
    c.TextureOpCaps = 0x03FFFFFF;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 4;
    c.MaxActiveLights = 8;
    c.MaxUserClipPlanes = 6;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 4;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = 96;
    c.PixelShaderVersion = D3DPS_VERSION(1, 4);
    c.PixelShader1xMaxValue = 8.0f;

    const D3DFORMAT depth[] = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
    for (D3DFORMAT f : depth)
        out->depthFormats[out->depthFormatCount++] = f;
    const D3DFORMAT textures[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5,
                                  D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4, D3DFMT_A8,
                                  D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_P8,       D3DFMT_DXT1,
                                  D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,     D3DFMT_DXT5};
    for (D3DFORMAT f : textures)
        out->textureFormats[out->textureFormatCount++] = f;
    out->displayFormats[out->displayFormatCount++] = D3DFMT_X8R8G8B8;
    out->displayFormats[out->displayFormatCount++] = D3DFMT_R5G6B5;

    // The game's standard sizes in both depths, whatever the desktop lists,
    // as far as they fit on the desktop: a larger one would not be seen whole.
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
    // On a 1280x800 desktop the first three sizes are added and 1280x1024 is left out, since 1024
    // exceeds 800. All modes of one format come before those of the other.
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5})
        for (const auto& s : sizes)
            if (s[0] <= out->desktop.Width && s[1] <= out->desktop.Height)
                D3D9AddProfileMode(out, s[0], s[1], 60, f);
    // The display's own modes follow the standard ones. A negative index has no display to ask.
    if (displayIndex >= 0)
    {
        const int count = SDL_GetNumDisplayModes(displayIndex);
        for (int i = 0; i < count; ++i)
        {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(displayIndex, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
                D3D9AddProfileMode(out, (uint32_t)mode.w, (uint32_t)mode.h, (uint32_t)mode.refresh_rate,
                                   FormatFromSdl(mode.format));
        }
    }
}

// Takes a copy, so the caller may free its array afterwards. Null or a count of 0 returns to the
// default profiles, as does a failed allocation. Existing IDirect3D9 objects have their own copies
// and don't change.
void D3D9UseAdapterProfiles(const D3D9AdapterProfile* profiles, uint32_t count)
{
    if (g_chosenProfiles)
    {
        TrackedDeleteArray("D3D9UseAdapterProfiles", g_chosenProfiles);
        g_chosenProfiles = nullptr;
    }
    g_chosenCount = 0;
    if (!profiles || count == 0)
        return;
    g_chosenProfiles =
        TrackedNewArray<D3D9AdapterProfile>("D3D9UseAdapterProfiles", MEMCAT_DEFAULT, count).release();
    if (!g_chosenProfiles)
        return;
    std::memcpy(g_chosenProfiles, profiles, sizeof(D3D9AdapterProfile) * count);
    g_chosenCount = count;
}

// Window events reach the devices on that window (mode changes, focus).
static int WindowEventWatch(void*, SDL_Event* event)
{
    // SDL ignores the result of an event watch, so returning 1 filters nothing. The watch runs
    // when an event is added to the queue, not when the program polls for it.
    if (event->type != SDL_WINDOWEVENT)
        return 1;
    for (IDirect3DDevice9* device : g_devices)
        if (device && device->GetWindow() && SDL_GetWindowID(device->GetWindow()) == event->window.windowID)
            device->OnWindowEvent(event->window.event);
    return 1;
}

void D3D9RegisterDevice(IDirect3DDevice9* device)
{
    // Looked up before the device takes its slot, since afterwards the list is no longer empty.
    // Adding the watch only for the first device keeps each event from being delivered twice.
    bool first = true;
    for (IDirect3DDevice9* slot : g_devices)
        if (slot)
            first = false;
    for (IDirect3DDevice9*& slot : g_devices)
        if (!slot)
        {
            slot = device;
            if (first)
                SDL_AddEventWatch(WindowEventWatch, nullptr);
            return;
        }
}

void D3D9UnregisterDevice(IDirect3DDevice9* device)
{
    bool any = false;
    for (IDirect3DDevice9*& slot : g_devices)
    {
        if (slot == device)
            slot = nullptr;
        any = any || slot;
    }
    // The watch goes with the last device and is added again by the next first one.
    if (!any)
        SDL_DelEventWatch(WindowEventWatch, nullptr);
}

// A null window stands for all devices. The state set here makes Draw return without drawing while
// it lasts.
void D3D9ReportWindowModeChange(HWND window)
{
    for (IDirect3DDevice9* device : g_devices)
        if (device && (!window || device->GetWindow() == window))
            device->SetLossState(D3DERR_DEVICENOTRESET);
}

IDirect3D9* Direct3DCreate9(uint32_t sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    // SDL counts these calls, so each successful one needs its own SDL_QuitSubSystem. The
    // destructor makes that call once the object exists; the failure path below has to make it by
    // hand.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    IDirect3D9* d3d = TrackedNew<IDirect3D9>("Direct3DCreate9", MEMCAT_DEFAULT).release();
    if (!d3d)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    uint32_t count = g_chosenCount;
    if (!g_chosenProfiles)
    {
        const int displays = SDL_GetNumVideoDisplays();
        // SDL returns a negative number on error, which must not be turned into a huge unsigned
        // count.
        count = displays > 0 ? (uint32_t)displays : 0;
    }
    if (count)
    {
        d3d->m_profiles = TrackedNewArray<D3D9AdapterProfile>("Direct3DCreate9", MEMCAT_DEFAULT, count);
        // Without memory for the profiles the object is still returned, but with no adapters, so
        // queries that take an adapter refuse every index.
        if (!d3d->m_profiles)
            count = 0;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (g_chosenProfiles)
            d3d->m_profiles[i] = g_chosenProfiles[i];
        else
            D3D9DefaultAdapterProfile(&d3d->m_profiles[i], (int32_t)i);
    }
    d3d->m_count = count;
    return d3d;
}

// Balances the SDL_InitSubSystem call in Direct3DCreate9.
IDirect3D9::~IDirect3D9()
{
    m_profiles.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const D3D9AdapterProfile* IDirect3D9::GetProfile(uint32_t adapter) const
{
    return adapter < m_count ? &m_profiles[adapter] : nullptr;
}

uint32_t IDirect3D9::GetAdapterCount()
{
    return m_count;
}

HRESULT IDirect3D9::GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* out)
{
    if (adapter >= m_count || !out)
        return D3DERR_INVALIDCALL;
    *out = m_profiles[adapter].identifier;
    return D3D_OK;
}

// Gives the upper limit for the mode index of EnumAdapterModes, which counts the same way.
uint32_t IDirect3D9::GetAdapterModeCount(uint32_t adapter, D3DFORMAT format)
{
    if (adapter >= m_count)
        return 0;
    uint32_t n = 0;
    const D3D9AdapterProfile& p = m_profiles[adapter];
    for (uint32_t i = 0; i < p.modeCount; ++i)
        if (p.modes[i].Format == format)
            ++n;
    return n;
}

HRESULT IDirect3D9::EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out)
{
    if (adapter >= m_count || !out)
        return D3DERR_INVALIDCALL;
    const D3D9AdapterProfile& p = m_profiles[adapter];
    uint32_t n = 0;
    // The index counts only modes of the wanted format, as n++ runs only after a format match.
    // With formats X8R8G8B8, R5G6B5, X8R8G8B8, mode 1 of X8R8G8B8 is the third entry.
    for (uint32_t i = 0; i < p.modeCount; ++i)
        if (p.modes[i].Format == format && n++ == mode)
        {
            *out = p.modes[i];
            return D3D_OK;
        }
    return D3DERR_INVALIDCALL;
}

// This is the desktop mode as it was when the profile was filled; a later change of the display
// doesn't show here.
HRESULT IDirect3D9::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out)
{
    if (adapter >= m_count || !out)
        return D3DERR_INVALIDCALL;
    *out = m_profiles[adapter].desktop;
    return D3D_OK;
}

HRESULT IDirect3D9::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                    D3DFORMAT backBufferFormat, int32_t windowed)
{
    if (adapter >= m_count)
        return D3DERR_INVALIDCALL;
    const D3D9AdapterProfile& p = m_profiles[adapter];
    if (type != D3DDEVTYPE_HAL || !Listed(p.displayFormats, p.displayFormatCount, displayFormat))
        return D3DERR_NOTAVAILABLE;
    // An unknown back buffer format means the display's own, which is allowed only in a window. In
    // full screen it goes on to the comparison and is refused.
    if (backBufferFormat == D3DFMT_UNKNOWN && windowed)
        return D3D_OK;
    // A back buffer may add alpha to the display format, because the colour bits stay the same.
    // The X1R5G5B5 pair matters only for profiles that list that display format.
    const bool same = backBufferFormat == displayFormat ||
                      (displayFormat == D3DFMT_X8R8G8B8 && backBufferFormat == D3DFMT_A8R8G8B8) ||
                      (displayFormat == D3DFMT_X1R5G5B5 && backBufferFormat == D3DFMT_A1R5G5B5);
    return same ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      uint32_t usage, D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)
{
    if (adapter >= m_count)
        return D3DERR_INVALIDCALL;
    const D3D9AdapterProfile& p = m_profiles[adapter];
    if (type != D3DDEVTYPE_HAL || !Listed(p.displayFormats, p.displayFormatCount, adapterFormat))
        return D3DERR_NOTAVAILABLE;
    // The usage decides which list applies, and depth is tested first. Render targets have a fixed
    // set of formats instead of a list in the profile, and neither usage reaches the cube map
    // test.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return Listed(p.depthFormats, p.depthFormatCount, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_RENDERTARGET)
        return (checkFormat == D3DFMT_A8R8G8B8 || checkFormat == D3DFMT_X8R8G8B8 ||
                checkFormat == D3DFMT_R5G6B5)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    if (resourceType == D3DRTYPE_CUBETEXTURE && !(p.caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP))
        return D3DERR_NOTAVAILABLE;
    return Listed(p.textureFormats, p.textureFormatCount, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT IDirect3D9::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)
{
    if (adapter >= m_count)
        return D3DERR_INVALIDCALL;
    const D3D9AdapterProfile& p = m_profiles[adapter];
    if (type != D3DDEVTYPE_HAL || !Listed(p.displayFormats, p.displayFormatCount, adapterFormat) ||
        !Listed(p.depthFormats, p.depthFormatCount, depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    // On such an adapter D24S8 with an R5G6B5 target is refused, as its colourBits are 16, while
    // D24X8 passes. A target format with 0 colourBits is refused with stencil too.
    if (p.stencilNeeds32Bit && HasStencil(depthStencilFormat) &&
        D3D9GetFormatInfo(renderTargetFormat).colourBits != 32)
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT IDirect3D9::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* out)
{
    if (adapter >= m_count || !out)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    *out = m_profiles[adapter].caps;
    return D3D_OK;
}

// Invalid arguments leave *out untouched; every later failure leaves it null. A profile with
// failCreateDevice set makes the call fail before a device is built.
HRESULT IDirect3D9::CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviour,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out)
{
    if (!out || !params || adapter >= m_count)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (type != D3DDEVTYPE_HAL || m_profiles[adapter].failCreateDevice)
        return D3DERR_NOTAVAILABLE;
    IDirect3DDevice9* device = TrackedNew<IDirect3DDevice9>("IDirect3D9::CreateDevice", MEMCAT_DEFAULT, this,
                                                            adapter, m_profiles[adapter].caps, behaviour)
                                   .release();
    if (!device)
        return E_OUTOFMEMORY;
    const HRESULT hr = device->Open(focusWindow, params);
    if (FAILED(hr))
    {
        // A device that failed to open is given up through its reference count, and the caller
        // gets the error from Open.
        device->Release();
        return hr;
    }
    *out = device;
    return D3D_OK;
}

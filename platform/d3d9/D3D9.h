/*
 * Gives the renderer the constants, structures and interface classes it would get from Direct3D 9,
 * keeping the numeric values so that tests on codes, masks and versions work unchanged.
 * Direct3DCreate9 makes the IDirect3D9 object, which answers questions about adapters, modes and
 * formats; its CreateDevice then hands the device back through an out pointer. Lifetime runs on
 * the reference count in D3D9Object, which starts at one for whoever made the object. The device,
 * resource, shader and state headers are included at the very end because they build on the types
 * declared here.
 */
#pragma once
// Our Direct3D 9 stand-in: the object, the device and the resources the
// renderer calls, with the shapes, arguments and result codes of Direct3D 9,
// drawn with OpenGL 3.3 core on an SDL2 window.
//
// The Direct3D conventions hold at this boundary: left-handed row-vector
// matrices, clip depth 0..1, pixel centres on integer coordinates, a clear that
// touches only the viewport, pre-transformed vertices in render-target pixels,
// texture row 0 at the top, A8R8G8B8 stored as B, G, R, A bytes and flat shading
// from the first vertex. Nothing above this layer sees a GL name.

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/d3d9/D3D9Types.h"
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

using HRESULT = int32_t;
using D3DCOLOR = uint32_t;

#define D3D_SDK_VERSION 31
#define D3DADAPTER_DEFAULT 0

// Success is decided by sign alone: zero and positive codes pass, codes with the top bit set are
// negative and fail. Comparing with D3D_OK instead would turn a positive success code into a
// failure.
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)

constexpr HRESULT D3D_OK = 0;
// The literal is too big for a signed 32-bit integer, so the cast is needed; it keeps the bits and
// makes the value negative, as FAILED expects.
constexpr HRESULT E_FAIL = (HRESULT)0x80004005u;
constexpr HRESULT E_OUTOFMEMORY = (HRESULT)0x8007000Eu;
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = (HRESULT)0x8876017Cu;
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = (HRESULT)0x88760818u;
// In Direct3D 9 a lost device can't be reset yet; the next code, D3DERR_DEVICENOTRESET, says that
// it now can. A caller waits on the first and resets on the second.
constexpr HRESULT D3DERR_DEVICELOST = (HRESULT)0x88760868u;
constexpr HRESULT D3DERR_DEVICENOTRESET = (HRESULT)0x88760869u;
constexpr HRESULT D3DERR_NOTAVAILABLE = (HRESULT)0x8876086Au;
constexpr HRESULT D3DERR_INVALIDCALL = (HRESULT)0x8876086Cu;

// Each argument is cut to its low 8 bits so that it can't spill into its neighbour, but it wraps
// instead of clamping: 300 becomes 44. Arguments 255, 16, 32, 48 give 0xFF102030.
#define D3DCOLOR_ARGB(a, r, g, b)                                                                            \
    ((D3DCOLOR)((((uint32_t)(a)&0xff) << 24) | (((uint32_t)(r)&0xff) << 16) | (((uint32_t)(g)&0xff) << 8) |  \
                ((uint32_t)(b)&0xff)))

// The first character lands in the lowest byte, so the code matches four characters read from a
// file as a little-endian word: D, X, T, 1 gives 0x31545844. Going through uint8_t keeps a
// negative char from filling the upper bytes with ones.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return (uint32_t)(uint8_t)a | ((uint32_t)(uint8_t)b << 8) | ((uint32_t)(uint8_t)c << 16) |
           ((uint32_t)(uint8_t)d << 24);
}

// The names list channels from the highest bit down, so memory order is the reverse: A8B8G8R8 lies
// in memory as R, G, B, A. The fixed 32-bit type leaves room for the four-character codes at the
// end.
enum D3DFORMAT : uint32_t
{
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_A8 = 28,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    // This and the two index formats describe buffers, not pixels; they fill the Format field of
    // the buffer descriptions below.
    D3DFMT_VERTEXDATA = 100,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = 0x31545844u, // "DXT1"
    // DXT2 and DXT4 are laid out as DXT3 and DXT5 but hold colour already multiplied by alpha.
    D3DFMT_DXT2 = 0x32545844u,
    D3DFMT_DXT3 = 0x33545844u,
    D3DFMT_DXT4 = 0x34545844u,
    D3DFMT_DXT5 = 0x35545844u,
};

enum D3DDEVTYPE : uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

// Under Direct3D 9's rules, resources in the default pool must be released before a device reset
// and made again after it, while managed ones survive it.
enum D3DPOOL : uint32_t
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : uint32_t
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

// The order is the same as that of OpenGL's cube face targets, so a face number can serve as an
// offset from the positive X target.
enum D3DCUBEMAP_FACES : uint32_t
{
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum D3DMULTISAMPLE_TYPE : uint32_t
{
    D3DMULTISAMPLE_NONE = 0,
};

enum D3DSWAPEFFECT : uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

// The values start at 1, so a zeroed D3DLIGHT9 has no valid type until one is set.
enum D3DLIGHTTYPE : uint32_t
{
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// Usage bits.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x00000001;
constexpr uint32_t D3DUSAGE_DEPTHSTENCIL = 0x00000002;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x00000008;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x00000200;
constexpr uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x00000400;

// Lock bits.
constexpr uint32_t D3DLOCK_READONLY = 0x00000010;
// The caller's promise not to touch data that earlier draws may still use, so the lock need not
// wait for them.
constexpr uint32_t D3DLOCK_NOOVERWRITE = 0x00001000;
// Gives up the buffer's whole old contents, so everything a later draw needs must be written
// again.
constexpr uint32_t D3DLOCK_DISCARD = 0x00002000;

// Clear bits.
constexpr uint32_t D3DCLEAR_TARGET = 0x00000001;
constexpr uint32_t D3DCLEAR_ZBUFFER = 0x00000002;
constexpr uint32_t D3DCLEAR_STENCIL = 0x00000004;

// Behaviour bits of device creation.
constexpr uint32_t D3DCREATE_PUREDEVICE = 0x00000010;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x00000020;
constexpr uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x00000040;
constexpr uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x00000080;

// Present parameter bits.
constexpr uint32_t D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x00000001;
constexpr uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Capability bits the renderer reads.
constexpr uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
// The prefix tells which D3DCAPS9 field a bit belongs to. Values repeat between fields: 0x00000004
// is D3DPBLENDCAPS_SRCCOLOR and also D3DPTEXTURECAPS_ALPHA, so a test against the wrong field
// compiles and answers wrongly.
constexpr uint32_t D3DDEVCAPS_PUREDEVICE = 0x00100000;
constexpr uint32_t D3DPMISCCAPS_TSSARGTEMP = 0x00400000;
constexpr uint32_t D3DPRASTERCAPS_FOGVERTEX = 0x00000080;
constexpr uint32_t D3DPRASTERCAPS_FOGTABLE = 0x00000100;
constexpr uint32_t D3DPRASTERCAPS_FOGRANGE = 0x00010000;
constexpr uint32_t D3DPRASTERCAPS_ZFOG = 0x00200000;
constexpr uint32_t D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x02000000;
constexpr uint32_t D3DPRASTERCAPS_DEPTHBIAS = 0x04000000;
constexpr uint32_t D3DPCMPCAPS_GREATEREQUAL = 0x00000040;
// The blend bits serve two fields, SrcBlendCaps and DestBlendCaps, which have to be tested
// separately.
constexpr uint32_t D3DPBLENDCAPS_ZERO = 0x00000001;
constexpr uint32_t D3DPBLENDCAPS_ONE = 0x00000002;
constexpr uint32_t D3DPBLENDCAPS_SRCCOLOR = 0x00000004;
constexpr uint32_t D3DPBLENDCAPS_INVSRCCOLOR = 0x00000008;
constexpr uint32_t D3DPBLENDCAPS_SRCALPHA = 0x00000010;
constexpr uint32_t D3DPBLENDCAPS_INVSRCALPHA = 0x00000020;
// A limit, not an ability: when it is set, texture sizes are bound to powers of two.
// D3DPTEXTURECAPS_CUBEMAP_POW2 says the same for cube maps.
constexpr uint32_t D3DPTEXTURECAPS_POW2 = 0x00000002;
constexpr uint32_t D3DPTEXTURECAPS_ALPHA = 0x00000004;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x00000800;
constexpr uint32_t D3DPTEXTURECAPS_MIPCUBEMAP = 0x00010000;
constexpr uint32_t D3DPTEXTURECAPS_CUBEMAP_POW2 = 0x00020000;
constexpr uint32_t D3DTEXOPCAPS_MODULATE = 0x00000008;
// A mask of nine bits. A non-zero AND shows only that some operation is there; full support needs
// the result to equal the mask.
constexpr uint32_t D3DSTENCILCAPS_ALL = 0x000001ff;

// The upper word marks the shader kind, so version 3.0 gives 0xFFFE0300 here and 0xFFFF0300 for
// pixel shaders. Compare versions of one kind only, since a pixel version is larger than a vertex
// version whatever its number. Neither part is masked, so both must stay below 256.
constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor)
{
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor)
{
    return 0xFFFF0000u | (major << 8) | minor;
}
// The mask drops the kind word, so this works for both kinds: 0xFFFE0300 shifted right by 8 is
// 0xFFFE03, which leaves 3.
constexpr uint32_t D3DSHADER_VERSION_MAJOR(uint32_t version)
{
    return (version >> 8) & 0xFF;
}
constexpr uint32_t D3DSHADER_VERSION_MINOR(uint32_t version)
{
    return version & 0xFF;
}

// Render-state numbers the device layer knows by name; the state array holds
// all 256 numbers.
enum D3DRENDERSTATETYPE : uint32_t
{
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_COLORWRITEENABLE = 168,
};
// A state number used as an index must be below this.
constexpr uint32_t D3D9_RENDER_STATE_COUNT = 256;

// These four are the values Direct3D 9 starts with for fill mode, shade mode, culling and the
// depth test.
constexpr uint32_t D3DFILL_SOLID = 3;
constexpr uint32_t D3DSHADE_GOURAUD = 2;
constexpr uint32_t D3DCULL_CCW = 3;
constexpr uint32_t D3DCMP_LESSEQUAL = 4;

struct PALETTEENTRY
{
    uint8_t peRed, peGreen, peBlue, peFlags;
};
// Palettes are handled as packed four-byte entries, so padding would shift every entry after the
// first.
static_assert(sizeof(PALETTEENTRY) == 4);

struct D3DCOLORVALUE
{
    float r, g, b, a;
};

struct D3DDISPLAYMODE
{
    uint32_t Width;
    uint32_t Height;
    uint32_t RefreshRate;
    D3DFORMAT Format;
};

// The strings have fixed room that includes the closing zero, so longer names have to be cut to
// fit.
struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    int64_t DriverVersion;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t SubSysId;
    uint32_t Revision;
    uint8_t DeviceIdentifier[16];
    uint32_t WHQLLevel;
};

// The capability fields through the pixel shader version, in Direct3D 9's order.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    uint32_t AdapterOrdinal;
    uint32_t Caps, Caps2, Caps3;
    uint32_t PresentationIntervals;
    uint32_t CursorCaps;
    uint32_t DevCaps;
    uint32_t PrimitiveMiscCaps;
    uint32_t RasterCaps;
    uint32_t ZCmpCaps;
    uint32_t SrcBlendCaps;
    uint32_t DestBlendCaps;
    uint32_t AlphaCmpCaps;
    uint32_t ShadeCaps;
    uint32_t TextureCaps;
    uint32_t TextureFilterCaps;
    uint32_t CubeTextureFilterCaps;
    uint32_t VolumeTextureFilterCaps;
    uint32_t TextureAddressCaps;
    uint32_t VolumeTextureAddressCaps;
    uint32_t LineCaps;
    uint32_t MaxTextureWidth, MaxTextureHeight;
    uint32_t MaxVolumeExtent;
    uint32_t MaxTextureRepeat;
    uint32_t MaxTextureAspectRatio;
    uint32_t MaxAnisotropy;
    float MaxVertexW;
    float GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom;
    float ExtentsAdjust;
    uint32_t StencilCaps;
    uint32_t FVFCaps;
    uint32_t TextureOpCaps;
    uint32_t MaxTextureBlendStages;
    uint32_t MaxSimultaneousTextures;
    uint32_t VertexProcessingCaps;
    uint32_t MaxActiveLights;
    uint32_t MaxUserClipPlanes;
    uint32_t MaxVertexBlendMatrices;
    uint32_t MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    uint32_t MaxPrimitiveCount;
    uint32_t MaxVertexIndex;
    uint32_t MaxStreams;
    uint32_t MaxStreamStride;
    // Holds a D3DVS_VERSION value with its kind word, so compare it with another such value, not
    // with a bare major number: any real version is larger than 3.
    uint32_t VertexShaderVersion;
    uint32_t MaxVertexShaderConst;
    uint32_t PixelShaderVersion;
    float PixelShader1xMaxValue;
};

// CreateDevice takes this through a pointer that isn't const, so the caller's copy may be changed
// by the call.
struct D3DPRESENT_PARAMETERS
{
    uint32_t BackBufferWidth;
    uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    uint32_t BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    int32_t Windowed;
    // AutoDepthStencilFormat below counts only when this is non-zero.
    int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    uint32_t Flags;
    uint32_t FullScreen_RefreshRateInHz;
    uint32_t PresentationInterval;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    uint32_t MultiSampleQuality;
    uint32_t Width;
    uint32_t Height;
};

// Pitch is the distance in bytes from one row to the next and may exceed the row's own size, so
// step by it and not by the width. A 100-pixel A8R8G8B8 row needs 400 bytes, yet row y starts at
// pBits + y * Pitch. For DXT formats a row is a row of 4 by 4 blocks.
struct D3DLOCKED_RECT
{
    int32_t Pitch;
    void* pBits;
};

// Depth 0..1 is mapped onto MinZ..MaxZ, so a zeroed structure flattens everything to depth 0; MaxZ
// is normally 1.
struct D3DVIEWPORT9
{
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};

// The right and bottom edges are exclusive: 10, 10, 50, 30 covers 40 by 20 pixels.
struct D3DRECT
{
    int32_t x1, y1, x2, y2;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
    float Power;
};

// Brightness at distance d is divided by Attenuation0 + Attenuation1 * d + Attenuation2 * d * d,
// so the three must not all be zero. With 1, 0 and 0.01, a light 10 units away has half its
// strength. Theta and Phi are a spot's inner and outer cone angles in radians.
struct D3DLIGHT9
{
    D3DLIGHTTYPE Type;
    D3DCOLORVALUE Diffuse, Specular, Ambient;
    D3DVECTOR Position;
    D3DVECTOR Direction;
    float Range, Falloff;
    float Attenuation0, Attenuation1, Attenuation2;
    float Theta, Phi;
};

// Offset counts bytes from the start of the vertex within its own stream, not from the start of
// the whole declaration.
struct D3DVERTEXELEMENT9
{
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type, Method, Usage, UsageIndex;
};
// The element that ends a declaration.
constexpr D3DVERTEXELEMENT9 D3DDECL_END()
{
    // Declarations are passed as bare arrays without a count; stream 0xFF is what stops a walk
    // over them.
    return D3DVERTEXELEMENT9{0xFF, 0, 17, 0, 0, 0};
}

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
    uint32_t FVF;
};

struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    uint32_t Usage;
    D3DPOOL Pool;
    uint32_t Size;
};

// Declared ahead so that the classes can name each other through pointers before the headers at
// the end define them.
class IDirect3D9;
class IDirect3DDevice9;
class IDirect3DBaseTexture9;
class IDirect3DTexture9;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexDeclaration9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;

// Objects whose constructors only the device (or the Direct3D object) may
// call are still made and freed by the tracked allocation templates.
#define D3D9_TRACKED_ALLOCATION_FRIENDS                                                                      \
    template <class T, class... A> friend TrackedPtr<T> TrackedNew(TrackedSite, int, A&&...);                \
    template <class T> friend struct TrackedDeleter;                                                         \
    template <class T> friend void TrackedDelete(TrackedSite, T*&) noexcept

// Reference counting as COM objects count: the last Release frees.
class D3D9Object
{
    // Friendship isn't inherited, so a derived class that hides its own constructor or destructor
    // has to repeat this line, as IDirect3D9 does.
    D3D9_TRACKED_ALLOCATION_FRIENDS;

public:
    virtual uint32_t AddRef();
    virtual uint32_t Release();
    uint32_t GetRefCount() const { return m_refs; }

protected:
    D3D9Object() = default;
    // Protected, so outside code can't delete an object that others still hold; it has to go
    // through Release. Virtual, so that freeing through the base runs the derived clean-up.
    virtual ~D3D9Object() = default;
    // A copy would carry its own count for the same underlying resource, so copying is barred.
    D3D9Object(const D3D9Object&) = delete;
    D3D9Object& operator=(const D3D9Object&) = delete;

    // The maker already holds one reference and needs no AddRef. One AddRef after creation makes
    // 2, and two Releases are then needed to free the object.
    uint32_t m_refs = 1;
};

// Null without a video system (the caller's start-up then fails).
IDirect3D9* Direct3DCreate9(uint32_t sdkVersion);

struct D3D9AdapterProfile;

class IDirect3D9 : public D3D9Object
{
public:
    uint32_t GetAdapterCount();
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* out);
    // Gives the bound for EnumAdapterModes: with the same adapter and format, mode runs from 0 to
    // one below this count.
    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format);
    HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out);
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out);
    // The answer of this and the other checks is a result code, not a truth value: D3D_OK is zero,
    // so test it with SUCCEEDED.
    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                            D3DFORMAT backBufferFormat, int32_t windowed);
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat);
    HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat);
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* out);
    // The device comes back through out with a reference that belongs to the caller, who has to
    // Release it.
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviour,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** out);

    // The profile an adapter was listed with (layer-internal and tests).
    const D3D9AdapterProfile* GetProfile(uint32_t adapter) const;

private:
    // The constructor is private, so Direct3DCreate9 needs this friendship to make the object.
    friend IDirect3D9* Direct3DCreate9(uint32_t);
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    IDirect3D9() = default;
    // Defined out of line because D3D9AdapterProfile is only declared at this point, and
    // destroying the array below needs its full definition.
    ~IDirect3D9() override;

    TrackedArray<D3D9AdapterProfile> m_profiles;
    uint32_t m_count = 0;
};

#include "platform/d3d9/D3D9Device.h"
#include "platform/d3d9/D3D9Resources.h"
#include "platform/d3d9/D3D9Shaders.h"
#include "platform/d3d9/D3D9States.h"

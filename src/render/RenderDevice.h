#pragma once
// The one render device: owns the Direct3D object and device, lists the
// adapters, device records and display modes the launch dialog offers, creates
// the device on the chosen mode, keeps the present parameters for the reset
// after a loss, and makes the resources the other drawing code uses.

#include "Tessaro3/Base/MemoryTracker.h"
#include "platform/d3d9/D3D9.h"

#include "render/RenderModes.h"
#include "render/RenderSettings.h"

#include <cstdint>

class CGameClock;
class CLights;
class CTexturePage;
class CVertexShader;
class CPixelShader;
class CVertexShaderManager;
class CPixelShaderManager;
class CLinearBuffer;
struct _MATRIX;

// One display mode of a device record (every field 32-bit).
struct ModeRecord
{
    uint32_t width;
    uint32_t height;
    D3DFORMAT format;
    uint32_t behaviour;
    D3DFORMAT depthFormat;
    uint32_t colourBits;
    uint32_t depthBits;
    uint32_t stencilBits;
};
static_assert(sizeof(ModeRecord) == 32);

struct DeviceRecord
{
    enum
    {
        MAX_MODES = 150,
    };

    D3DDEVTYPE type;
    D3DCAPS9 caps;
    const char* name;
    int32_t usableInWindow;
    uint32_t features;
    int32_t modeCount;
    ModeRecord modes[MAX_MODES];
    int32_t chosenMode;
    int32_t windowed;
    D3DMULTISAMPLE_TYPE multisample;
};

struct AdapterRecord
{
    enum
    {
        MAX_DEVICES = 5,
    };

    D3DADAPTER_IDENTIFIER9 identifier;
    D3DDISPLAYMODE desktop;
    int32_t deviceCount;
    DeviceRecord devices[MAX_DEVICES];
    int32_t chosenDevice;
    int32_t fullScreen;
    uint32_t spare;
};

// Feature bits of a device record.
enum : uint32_t
{
    FEATURE_MULTITEXTURE = 0x0001,
    FEATURE_ALPHA_BLEND = 0x0002,
    FEATURE_MODULATE_BLEND = 0x0004,
    FEATURE_DEPTH_BIAS = 0x0008,
    FEATURE_VERTEX_FOG = 0x0010,
    FEATURE_TABLE_FOG = 0x0020,
    FEATURE_DEPTH_FOG = 0x0040,
    FEATURE_ALPHA_TEST_GE = 0x0080,
    FEATURE_ALWAYS = 0x0100,
    FEATURE_VERTEX_SHADERS = 0x0200,
    FEATURE_PIXEL_SHADERS = 0x0400,
    FEATURE_TEMP_ARGUMENT = 0x0800,
    FEATURE_CUBE_MAPS = 0x1000,
    FEATURE_PARHELIA = 0x2000,
    FEATURE_SLOPE_DEPTH_BIAS = 0x4000,
};

// Image kinds and creation flags of textures from memory.
enum : int32_t
{
    IMAGE_UNKNOWN = 0,
    IMAGE_BMP = 1,
    IMAGE_PNG = 2,
    IMAGE_TGA = 3,
    IMAGE_DDS = 4,
};
enum : uint32_t
{
    IMAGEFLAG_MIPMAPS = 0x01,
    IMAGEFLAG_ALPHA = 0x02,
    IMAGEFLAG_HIGH_COLOUR = 0x04,
    IMAGEFLAG_ALPHA_MAP = 0x08,
};

struct ImageInfo
{
    int32_t kind;
    int32_t width;
    int32_t height;
};

// The kind of an image by its first bytes (0 when it is none the device reads).
int32_t getImageFileKind(const uint8_t* bytes, uint32_t size);

using DeviceSetupCallback = int32_t (*)(class CRenderDevice* device, HINSTANCE instance, HWND window,
                                        void* argument);

class CRenderDevice
{
public:
    enum
    {
        MAX_ADAPTERS = 10,
        MAX_VIEWPORTS = 4,
        RENDER_STATE_COUNT = 209,
        TEXTURE_STAGES = 8,
        SINCOS_STEPS = 36,
    };
    static constexpr uint32_t STATE_UNKNOWN = 0xdeadface;
    static constexpr uintptr_t TEXTURE_UNKNOWN = ~uintptr_t(0);

    CRenderDevice();
    ~CRenderDevice();
    CRenderDevice(const CRenderDevice&) = delete;
    CRenderDevice& operator=(const CRenderDevice&) = delete;

    // Creation and teardown.
    int32_t Create(HINSTANCE instance, HWND window, DeviceSetupCallback callback, void* argument);
    // 1 when the last Create stopped because the set-up callback answered 0
    // (the player cancelled the launch dialog): a quiet end, not a failure.
    int32_t WasSetupRefused() const { return m_SetupRefused; }
    int32_t CreateDevice();
    void Shutdown();
    void Destroy();
    void Publish();

    // Enumeration (also re-run by the launch dialog's choices).
    void EnumerateAdapters();
    void BuildModeList(int32_t adapter);
    void BuildAdapterFeatures(int32_t adapter);
    D3DFORMAT ChooseDepthFormat(int32_t adapter, uint32_t depthBits, uint32_t stencilBits,
                                int32_t preferStencil, D3DFORMAT displayFormat);
    void ChooseDeviceType();
    static uint32_t ComputeFeatures(const D3DCAPS9& caps, const D3DADAPTER_IDENTIFIER9& identifier);
    void SetFeatureFlags(uint32_t flags);

    // Frame.
    int32_t HandleLostDevice();
    void BeginScene();
    int32_t EndScene();
    void Present();
    void Clear(int32_t clearTarget);
    uint32_t SetClearColour(uint32_t argb);

    // Viewports.
    void SetDefaultViewport();
    void SetViewport(D3DVIEWPORT9* viewport);
    D3DVIEWPORT9* GetViewport() const { return m_pViewport; }
    D3DVIEWPORT9* GetViewportRecord(int32_t index);
    int32_t GetViewportCount() const { return m_ViewportCount; }
    int32_t PointInViewport(float x, float y) const;

    // Split screen (RenderDeviceViewports.cpp): the list takes one player
    // view for each of count local players (1 to 4) over the back buffer:
    // two share it top and bottom, three give the first the top half and
    // the others the bottom quarters, four take the quarters. The current
    // viewport stays as it is.
    void SetSplitViewports(int32_t count);

    // Capabilities.
    int32_t SupportsVertexShader(int32_t major, int32_t minor, int32_t constants) const;
    int32_t SupportsPixelShader(int32_t major, int32_t minor) const;
    IDirect3DSurface9* GetRenderTarget();
    int32_t GetVertexCacheSize() const { return 16; }
    void SetUseDeviceBuffers(int32_t on) { m_UseDeviceBuffers = on; }
    int32_t UseDeviceBuffers() const { return m_UseDeviceBuffers; }
    void UnbindAll();

    // Render-state cache and the setters built on it (RenderStates.cpp).
    uint32_t SetRenderStateCached(D3DRENDERSTATETYPE state, uint32_t value);
    uint32_t SetClipping(uint32_t on);
    uint32_t SetCullMode(uint32_t mode);
    uint32_t SetShadeMode(uint32_t mode);
    uint32_t SetSpecular(uint32_t on);
    uint32_t SetZEnable(uint32_t on);
    uint32_t SetZWrite(uint32_t on);
    uint32_t SetStencilEnable(uint32_t on);
    void SetTextureFactor(uint32_t argb);
    uint32_t GetTextureFactor() const { return m_RenderStateCache[D3DRS_TEXTUREFACTOR]; }
    uint32_t GetLighting() const { return m_RenderStateCache[D3DRS_LIGHTING]; }
    void SetLighting(int32_t on);
    void SetFillMode(int32_t solid);
    // The wireframe option that the fill-mode switches of meshes and skins
    // follow, and the shadow-only pass, in which skins draw their shadow
    // volumes and nothing else.
    void SetWireframe(int32_t on) { m_Wireframe = on != 0; }
    int32_t GetWireframe() const { return m_Wireframe; }
    void SetShadowOnlyPass(int32_t on) { m_ShadowOnlyPass = on != 0; }
    int32_t IsShadowOnlyPass() const { return m_ShadowOnlyPass; }
    void SetFogEnable(int32_t on);
    int32_t SetAlphaBlend(int32_t on);
    void SetAlphaTest(int32_t enable, uint32_t reference);
    int32_t SetDepthBias(int32_t level);
    void SetTexture(int32_t stage, IDirect3DBaseTexture9* texture);
    void SetBlankTexture(int32_t stage);
    int32_t SetMipFilter(int32_t on);
    int32_t SetBilinearFilter(int32_t on);
    int32_t GetBilinearFilter() const { return m_BilinearFilter; }
    int32_t SetReservedState(int32_t) { return 1; }
    // Address modes as SetAddressU/SetAddressV take them (not Direct3D's numbering).
    static constexpr int32_t ADDRESS_WRAP = 0;
    static constexpr int32_t ADDRESS_CLAMP = 1;
    HRESULT SetAddressU(int32_t mode);
    HRESULT SetAddressV(int32_t mode);
    HRESULT SetStageAddressU(int32_t stage, int32_t mode);
    HRESULT SetStageAddressV(int32_t stage, int32_t mode);
    void SetFVF(uint32_t code);
    uint32_t GetFVF() const { return m_FVF; }
    void InitStates();
    int32_t SetRenderMode(int32_t mode);
    int32_t GetRenderMode() const { return m_RenderMode; }
    int32_t GetStageCount() const { return m_StageCount; }
    // Fog.
    void SetFog(uint32_t colour, float start, float end, float density);
    void SetTableFog(uint32_t colour, float start, float end, float density);
    void SetVertexFog(uint32_t colour, float start, float end, float density);
    void SetFogStart(float start);
    void SetFogEnd(float end);
    void GetFog(uint32_t* colour, float* start, float* end, float* density) const;
    float GetFogRatio() const { return m_FogRatio; }
    float GetFogFactor() const { return m_FogFactor; }
    // Transforms.
    void SetWorldMatrix(const _MATRIX* m);
    void SetViewMatrix(const _MATRIX* m);
    void SetProjectionMatrix(const _MATRIX* m);
    const _MATRIX* GetWorldMatrix() const;
    const _MATRIX* GetViewMatrix() const;
    const _MATRIX* GetProjectionMatrix() const;
    const _MATRIX* GetWorldViewProjection();
    // Texture-coordinate animation.
    void SetScrollClock(CGameClock* clock) { m_pScrollClock = clock; }
    void UpdateTextureScroll();
    const D3DMATRIX& GetScrollMatrix(int32_t which) const { return m_ScrollMatrix[which & 1]; }
    // Screen-space effects on pre-transformed vertices.
    void SetScreenZoom(float zoom);
    void SetScreenRotation(float degrees);
    void SetScreenScaleR(float factor);
    void SetScreenScaleG(float factor);
    void SetScreenScaleB(float factor);
    void SetScreenScaleA(float factor);
    void SetScreenEffectsSwitch(int32_t on) { m_ScreenEffectsOn = on; }
    uint32_t GetScreenEffectBits() const { return m_ScreenEffects; }
    void BuildScreenTransform();
    void ApplyScreenEffects(void* vertices, int32_t count);

    // Draw calls, the dot3 path and projected-texture lights (DrawCalls.cpp).
    void DrawLinesUP(int32_t n, void* vertices, int32_t stride);
    void DrawLineStripUP(int32_t n, void* vertices, int32_t stride);
    void DrawTriStripUP(int32_t n, void* vertices, int32_t stride);
    void DrawTriFanUP(int32_t n, void* vertices, int32_t stride);
    void DrawIndexedTriStripUP(int32_t n, int32_t vertexCount, const void* vertices, const uint16_t* indices,
                               int32_t stride);
    void DrawIndexedTriListUP(int32_t n, int32_t vertexCount, const void* vertices, const uint16_t* indices,
                              int32_t stride);
    void DrawIndexedTriList(int32_t n, int32_t vertexCount, int32_t ignored);
    void DrawIndexedTriStrip(int32_t n, int32_t vertexCount, int32_t ignored);
    void SetDrawInputA(IDirect3DVertexBuffer9* buffer, int32_t stride);
    void SetDrawIndices(IDirect3DIndexBuffer9* indices);
    void SetDrawInputB(IDirect3DVertexBuffer9* buffer, int32_t stride);
    void BeginProjectedLights(CTexturePage* page, const D3DVECTOR& eye, const D3DVECTOR& target, float fov,
                              float farPlane, int32_t blend);
    int32_t AddProjectedLight(CTexturePage* page, const D3DVECTOR& eye, const D3DVECTOR& target, float fov,
                              float farPlane, int32_t use);
    void SetupProjectedTexture(CTexturePage* page, const D3DVECTOR& eye, const D3DVECTOR& target, float fov,
                               float farPlane);
    // With the switch on, meshes draw no projected-texture light passes.
    void SetProjectedLightsOff(int32_t off) { m_ProjectedLightsOff = off ? 1 : 0; }
    int32_t GetProjectedLightsOff() const { return m_ProjectedLightsOff; }
    uint8_t* CreateBasisVectors(const uint8_t* vertices, int32_t vertexCount, const uint16_t* indices,
                                int32_t indexCount, int32_t strip, CLinearBuffer* buffer);
    static void ComputeTangent(const uint8_t* vertices, uint8_t* basis, int32_t i0, int32_t i1, int32_t i2);
    // The shader managers the dot3 path draws with (made by the engine root).
    void SetShaderManagers(CVertexShaderManager* vertexShaders, CPixelShaderManager* pixelShaders);
    CVertexShaderManager* GetVertexShaders() const { return m_pVertexShaders; }
    CVertexShader* GetBoundVertexShader() const { return m_pBoundVS; }
    CPixelShader* GetBoundPixelShader() const { return m_pBoundPS; }
    // The binding of texture pages the dot3 and projected-light paths use:
    // CTexturePage::SetToStage unless a caller installs its own; null puts
    // the pages' own binding back.
    using TexturePageBinder = int32_t (*)(CTexturePage* page, int32_t stage);
    void SetTexturePageBinder(TexturePageBinder binder);
    TexturePageBinder GetTexturePageBinder() const { return m_pfnBindPage; }
    CRenderSettings& GetRenderSettings() { return m_RenderSettings; }
    void SetLights(CLights* lights) { m_pLights = lights; }
    CLights* GetLights() const { return m_pLights; }

    // Resources.
    IDirect3DVertexBuffer9* CreateVertexBuffer(int32_t count, uint32_t format, int32_t stride);
    IDirect3DIndexBuffer9* CreateIndexBuffer(int32_t count);
    void* LockBuffer(IDirect3DVertexBuffer9* buffer);
    void* LockBuffer(IDirect3DIndexBuffer9* buffer);
    void UnlockBuffer(IDirect3DVertexBuffer9* buffer);
    void UnlockBuffer(IDirect3DIndexBuffer9* buffer);
    void ReleaseBuffer(IDirect3DVertexBuffer9* buffer);
    void ReleaseBuffer(IDirect3DIndexBuffer9* buffer);
    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** out);
    HRESULT CreateOffscreenSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                   IDirect3DSurface9** out);
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destinationPoint);
    void SetMaterial(const D3DMATERIAL9* material);
    void SetLight(uint32_t index, const D3DLIGHT9* light);
    void EnableLight(uint32_t index, int32_t on);
    void CreateDefaultMaterial();
    D3DMATERIAL9* GetDefaultMaterial() const { return m_pDefaultMaterial.get(); }
    int32_t LoadPalette(PALETTEENTRY* entries);
    void SetPalette(int32_t number);
    void ResetPalettes() { m_PaletteCount = 0; }

    static int32_t GetImageType(const char* fileName);
    static int32_t GetImageInfo(const uint8_t* bytes, uint32_t size, ImageInfo* out);
    IDirect3DTexture9* CreateTextureFromMemory(const uint8_t* bytes, uint32_t size, PALETTEENTRY* palette,
                                               D3DCOLOR colourKey, uint32_t flags, int32_t scalePercent);
    IDirect3DCubeTexture9* CreateCubeTextureFromMemory(const uint8_t* bytes, uint32_t size,
                                                       PALETTEENTRY* palette, D3DCOLOR colourKey,
                                                       uint32_t flags, int32_t scalePercent);
    int32_t CreateTextureBuffer(int32_t width, int32_t height, D3DFORMAT format, uint8_t** out,
                                CLinearBuffer* buffer);
    int32_t SaveScreenshot(const char* fileName);

    // Records read and written by the launch dialog and the start-up.
    int32_t GetAdapterCount() const { return m_AdapterCount; }
    int32_t GetChosenAdapter() const { return m_ChosenAdapter; }
    void SetChosenAdapter(int32_t adapter) { m_ChosenAdapter = adapter; }
    AdapterRecord* GetAdapterRecord(int32_t adapter);
    IDirect3D9* GetD3D() const { return m_pD3D; }
    IDirect3DDevice9* GetD3DDevice() const { return m_pDevice; }
    const D3DCAPS9& GetCaps() const { return m_Caps; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_PresentParams; }
    uint32_t GetFeatures() const { return m_Features; }
    uint32_t GetOptionFlags() const { return m_OptionFlags; }
    int32_t IsCreated() const { return m_Created; }
    int32_t IsWindowed() const { return m_Windowed; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    uint32_t GetColourBits() const { return m_ColourBits; }
    uint32_t GetDepthBits() const { return m_DepthBits; }
    uint32_t GetStencilBits() const { return m_StencilBits; }
    void SetStencilBits(uint32_t bits) { m_StencilBits = bits; }
    void SetDepthRequest(uint32_t depthBits, uint32_t stencilBits, int32_t preferStencil);
    uint32_t GetClearColour() const { return m_ClearColour; }
    int32_t GetSceneCount() const { return m_SceneCount; }
    const D3DSURFACE_DESC& GetBackBufferDesc() const { return m_BackBufferDesc; }
    const RECT& GetWindowRect() const { return m_WindowRect; }
    const RECT& GetClientRect() const { return m_ClientRect; }
    uint32_t GetWindowStyle() const { return m_WindowStyle; }
    HWND GetWindow() const { return m_hWnd; }
    uint32_t GetRenderStateCacheEntry(uint32_t state) const
    {
        return state < RENDER_STATE_COUNT ? m_RenderStateCache[state] : STATE_UNKNOWN;
    }
    uintptr_t GetTextureCacheEntry(int32_t stage) const { return m_TextureCache[stage]; }
    int32_t GetVertexShaderMajor() const { return m_VSMajor; }
    int32_t GetPixelShaderMajor() const { return m_PSMajor; }
    float GetSin(int32_t step) const { return m_SinTable[step]; }
    float GetCos(int32_t step) const { return m_CosTable[step]; }

    // Darkens every pixel the shadow volumes of this view marked (ShadowVolume.cpp).
    void RenderShadowPass();
    // The level script's shadow values: the switches for light kinds 1 and 0
    // and the strength (all cleared at level start).
    void SetShadowValues(int32_t switchKind1, int32_t switchKind0, float strength)
    {
        m_ShadowSwitch[1] = switchKind1;
        m_ShadowSwitch[0] = switchKind0;
        m_ShadowStrength = strength;
    }

    // Settings held for other parts of the renderer.
    int32_t m_ShadowLevel;
    int32_t m_ShadowSwitch[2] = {0, 0};
    float m_ShadowStrength = 0.0f;
    // Written by prepareObjectShadow for the screen pass.
    float m_ShadowDarkness = 0.0f;
    uint8_t m_ShrubSwitch;
    int32_t m_DDLTextures;
    class CTexturePage* m_pGlossMapNorm;

private:
    int32_t m_SetupRefused = 0;
    void initSinCosTables();
    void ReadWindowRecord();
    static int32_t compareDisplayModes(const void* a, const void* b);

    HINSTANCE m_hInstance;
    HWND m_hWnd;
    HWND m_hWndSpare;
    HWND m_hFocusWnd;
    uint32_t m_WindowStyle;
    RECT m_WindowRect;
    RECT m_ClientRect;

    int32_t m_AdapterCount;
    int32_t m_ChosenAdapter;
    TrackedArray<AdapterRecord> m_pAdapters; // MAX_ADAPTERS records

    D3DPRESENT_PARAMETERS m_PresentParams;
    IDirect3D9* m_pD3D;
    IDirect3DDevice9* m_pDevice;
    D3DCAPS9 m_Caps;
    int32_t m_VSMajor, m_VSMinor, m_VSConstants;
    int32_t m_PSMajor, m_PSMinor;
    int32_t m_Windowed;
    IDirect3DSurface9* m_pBackBuffer;
    IDirect3DSurface9* m_pDepthStencil;
    D3DSURFACE_DESC m_BackBufferDesc;
    uint32_t m_Features;
    uint32_t m_OptionFlags;
    uint32_t m_Width, m_Height, m_ColourBits, m_DepthBits, m_StencilBits;
    uint32_t m_MinDepthBits, m_MinStencilBits;
    int32_t m_PreferStencil;
    int32_t m_Wireframe = 0;
    int32_t m_ShadowOnlyPass = 0;

    D3DVIEWPORT9 m_Viewport;
    D3DVIEWPORT9* m_pViewport;
    float m_CentreX, m_CentreY, m_CentreZ;
    int32_t m_ViewportCount;
    D3DVIEWPORT9 m_Viewports[MAX_VIEWPORTS];

    uint32_t m_ClearColour;
    int32_t m_SceneCount;
    TrackedPtr<D3DMATERIAL9> m_pDefaultMaterial;
    IDirect3DBaseTexture9* m_pBlankTexture;
    int32_t m_PaletteCount;
    int32_t m_UseDeviceBuffers;
    CLights* m_pLights;
    int32_t m_ProjectedLightsOff = 0;
    int32_t m_Created;

    // Scratch lists of the adapter being enumerated: its display modes and
    // the back buffer formats they use.
    enum
    {
        MAX_SCRATCH_FORMATS = 8,
    };
    D3DDISPLAYMODE m_ScratchModes[DeviceRecord::MAX_MODES];
    int32_t m_ScratchModeCount;
    D3DFORMAT m_ScratchFormats[MAX_SCRATCH_FORMATS];
    int32_t m_ScratchFormatCount;

    uint32_t m_RenderStateCache[RENDER_STATE_COUNT];
    uintptr_t m_TextureCache[TEXTURE_STAGES];

    // Render-state and mode fields (RenderStates.cpp).
    void InitRenderStateFields();
    void SetModeStates(int32_t mode);
    void SetStage(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2,
                  uint32_t alphaOp, uint32_t alphaArg1, uint32_t alphaArg2);
    void SetScreenFlag(uint32_t bit, int32_t set);
    int32_t m_MipFilter;
    int32_t m_BilinearFilter;
    int32_t m_AlphaTestSwitch;
    int32_t m_RenderMode;
    int32_t m_StageCount;
    int32_t m_RecordedStageCount;
    int32_t m_FirstDraw;
    int32_t m_WantedFog;
    int32_t m_WantedAlphaBlend;
    uint32_t m_FogColour;
    float m_FogStart, m_FogEnd, m_FogDensity, m_FogRatio, m_FogFactor;
    int32_t m_DepthBiasLevel;
    const _MATRIX* m_pLastWorld;
    int32_t m_WorldViewValid;
    int32_t m_WorldViewProjectionValid;
    uint32_t m_FVF;
    uint32_t m_ScreenEffects;
    int32_t m_ScreenEffectsOn;
    float m_ScreenZoom;
    float m_ScreenRotation;
    float m_ScreenScale[4]; // red, green, blue, alpha
    struct TextureScroll
    {
        int32_t mirrorU, mirrorV;
        float scrollPeriod, wobblePeriod, amplitude;
    };
    CGameClock* m_pScrollClock;
    TextureScroll m_Scroll[2];
    D3DMATRIX m_ScrollMatrix[2];

    // Draw inputs and the dot3 state (DrawCalls.cpp).
    void Draw(uint32_t primitive, int32_t n, void* vertices, int32_t stride, int32_t vertexCount,
              const uint16_t* indices, int32_t indexed, int32_t screenVertices);
    void SetupDot3();
    uint32_t m_DrawFlags;
    IDirect3DVertexBuffer9* m_pStream0;
    int32_t m_Stride0;
    IDirect3DVertexBuffer9* m_pStream1;
    int32_t m_Stride1;
    IDirect3DIndexBuffer9* m_pDrawIndices;
    CVertexShader* m_pBoundVS;
    CPixelShader* m_pBoundPS;
    CVertexShaderManager* m_pVertexShaders;
    CPixelShaderManager* m_pPixelShaders;
    TexturePageBinder m_pfnBindPage;
    CRenderSettings m_RenderSettings;

    TrackedArray<_MATRIX> m_pMatrices; // world, view, projection, screen, world-view-projection, world-view
    float m_SinTable[SINCOS_STEPS];
    float m_CosTable[SINCOS_STEPS];
};

// The current object's lights for the dot3 path: five indices into the world
// light set (0xff ends the list, read from slot 4 down) and a weight per slot.
class CLightSelection
{
public:
    static void Set(const uint8_t* indices, const float* weights)
    {
        s_pIndices = indices;
        s_pWeights = weights;
    }
    static const uint8_t* s_pIndices;
    static const float* s_pWeights;
};

// Written by CRenderDevice::Create and CRenderDevice::Publish.
extern IDirect3D9* g_pD3D;
extern IDirect3DDevice9* g_pD3DDevice;
extern const D3DCAPS9* g_pD3DCaps;
extern CRenderDevice* g_pRenderDevice;
// The depth and reciprocal w that screen-space vertices carry.
extern float g_ScreenVertexZ;
extern float g_ScreenVertexRHW;
// Switches published by SetFeatureFlags for the mesh and skin code.
extern int32_t g_UseShaderMeshes;
extern int32_t g_UseShaderSkins;
extern int32_t g_DetailTextures;
extern int32_t g_EnvironmentMaps;
// The global copy of the engine's render option word (set by the environment);
// bit 0x80 allows hardware lighting.
extern uint32_t g_RenderOptionFlags;
constexpr uint32_t RENDER_OPTION_LIGHTING = 0x80;

#pragma once
// The device of the Direct3D 9 stand-in. Included by D3D9.h.
//
// The back buffer is a GL framebuffer object of the present parameters' size
// with the requested depth-stencil format; Present copies it into a second
// object (the front buffer, which GetFrontBufferData reads) and then onto the
// window. GL keeps its context through a window mode change, so the device
// reports itself lost there (and when a test injects a loss) to keep the
// game's reset path alive.

#include <cstdint>

struct D3D9DeviceCounters
{
    uint32_t renderStatesSent; // SetRenderState calls
    uint32_t lightsSet;        // SetLight calls
    uint32_t lightEnables;     // LightEnable calls
    uint32_t clears;
    uint32_t presents;
    uint32_t resets;       // successful resets
    uint32_t refreshWaits; // presents that waited out the rest of a refresh
};

// How long a present waits after its swap, in nanoseconds, so that a shown
// window gets frames no faster than its display refreshes (60 Hz when the
// rate is unknown): nothing when the swap itself waited half a refresh or
// more (the driver synchronises) or when a refresh has passed since the last
// present; else the rest of that refresh.
uint64_t D3D9PresentWaitNs(uint64_t sinceLastPresentNs, uint64_t swapNs, uint32_t refreshHz);

class IDirect3DDevice9 : public D3D9Object
{
public:
    HRESULT TestCooperativeLevel();
    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR colour, float z,
                  uint32_t stencil);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    HRESULT GetDirect3D(IDirect3D9** out);

    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** out);
    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface);
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** out);
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, IDirect3DSurface9** out);
    HRESULT GetFrontBufferData(uint32_t swapChain, IDirect3DSurface9* destination);

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** out, void* shared);
    HRESULT CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** out, void* shared);
    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** out, void* shared);
    HRESULT CreateIndexBuffer(uint32_t length, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** out, void* shared);
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** out, void* shared);
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out);
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destinationPoint);

    HRESULT SetMaterial(const D3DMATERIAL9* material);
    HRESULT GetMaterial(D3DMATERIAL9* material);
    HRESULT SetLight(uint32_t index, const D3DLIGHT9* light);
    HRESULT GetLight(uint32_t index, D3DLIGHT9* light);
    HRESULT LightEnable(uint32_t index, int32_t enable);
    HRESULT GetLightEnable(uint32_t index, int32_t* enable);

    HRESULT SetPaletteEntries(uint32_t paletteNumber, const PALETTEENTRY* entries);
    HRESULT GetPaletteEntries(uint32_t paletteNumber, PALETTEENTRY* entries);
    HRESULT SetCurrentTexturePalette(uint32_t paletteNumber);
    HRESULT GetCurrentTexturePalette(uint32_t* paletteNumber);

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value);
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture);
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** out);
    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                            uint32_t stride);
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer);
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration);
    HRESULT SetFVF(uint32_t fvf);
    HRESULT GetFVF(uint32_t* fvf);
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader);
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader);

    // Pipeline states, shaders and draws (D3D9Draw.cpp).
    HRESULT SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, uint32_t type, uint32_t* value);
    HRESULT SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    HRESULT GetSamplerState(uint32_t sampler, uint32_t type, uint32_t* value);
    HRESULT SetTransform(uint32_t type, const D3DMATRIX* matrix);
    HRESULT GetTransform(uint32_t type, D3DMATRIX* matrix);
    // Our shader files hold GLSL text, so creation takes the file's bytes and size.
    HRESULT CreateVertexShader(const void* code, uint32_t size, IDirect3DVertexShader9** out);
    HRESULT CreatePixelShader(const void* code, uint32_t size, IDirect3DPixelShader9** out);
    HRESULT SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count);
    HRESULT SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count);
    HRESULT DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count);
    HRESULT DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t count);
    HRESULT DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride);
    HRESULT DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t count,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                   uint32_t stride);

    enum
    {
        MAX_TEXTURE_STAGES = 8,
        MAX_STREAMS = 4,
        MAX_PALETTES = 4096,
    };

    // Layer internals (texture uploads, the loader, the debug draw and tests).
    bool MakeCurrent();
    HWND GetWindow() const { return m_window; }
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_params; }
    const PALETTEENTRY* GetPalette(uint32_t number) const;
    uint32_t GetCurrentPaletteNumber() const { return m_currentPalette; }
    const D3D9DeviceCounters& GetCounters() const { return m_counters; }
    class D3D9Pipeline* GetPipeline() const { return m_pipeline.get(); }
    // GL state was changed outside the pipeline (debug drawing): send all again.
    void ForgetGLState();
    // Loss as the window system would cause it: D3DERR_DEVICELOST (frames fail
    // until the window is back, then not reset), D3DERR_DEVICENOTRESET, or
    // D3D_OK to end a loss without a reset.
    void SetLossState(HRESULT state);
    // Reads the current render target as 0xAARRGGBB values, row 0 at the top.
    HRESULT ReadRenderTarget(uint32_t* argb, uint32_t width, uint32_t height);
    uint32_t GetTargetWidth() const { return m_params.BackBufferWidth; }
    uint32_t GetTargetHeight() const { return m_params.BackBufferHeight; }
    // The GL framebuffer of the back buffer and the vertex array of the context.
    uint32_t GetBackFramebuffer() const { return m_backFbo; }
    uint32_t GetVertexArray() const { return m_vao; }
    // Called by the window-event watch.
    void OnWindowEvent(uint32_t windowEvent);
    // Draws the fans and lists from memory gathered since the last state
    // change (DrawPrimitiveUP) as one draw. Every call that changes what a
    // draw reads, or reads what draws wrote, runs it first.
    void FlushBatch()
    {
        if (m_batchVertexCount)
            DrawBatch();
    }
    uint32_t GetBatchedVertexCount() const { return m_batchVertexCount; }

    // Drawing part of a frame over the last one's pixels (D3D9Redraw.cpp).
    // While a clip is set, every clear and draw of the back buffer changes
    // only the pixels inside its boxes (at most MAX_CLIP_BOXES; more, or
    // none, is the whole target).
    void SetRedrawClip(const D3DRECT* boxes, uint32_t count);
    // The box of back-buffer pixels that the clears and draws between the two
    // calls can touch, in pixels, right and bottom excluded: the whole target
    // for a draw whose vertices it cannot follow, empty for none.
    void BeginDrawBox();
    D3DRECT EndDrawBox();
    // The box of back-buffer pixels whose stencil may be other than 0: what
    // draws that can raise it reached, and clears to other than 0, since a
    // clear to 0 of the stencil last covered the box (pixels, right and bottom
    // excluded; empty for none).
    D3DRECT GetStencilBox()
    {
        FlushBatch();
        return m_stencilBox;
    }
    // Changes with every clear and draw of the back buffer and every new one.
    uint32_t GetTargetSerial() const { return m_targetSerial; }
    // Tests: while on, every clear and draw is also made whole into a second
    // target, which starts as a copy of the back buffer (also after a reset)
    // and is read here.
    void SetRedrawCheck(bool on);
    HRESULT ReadRedrawCheck(uint32_t* argb, uint32_t width, uint32_t height);

    enum
    {
        MAX_CLIP_BOXES = 4,
    };

private:
    friend class IDirect3D9;
    D3D9_TRACKED_ALLOCATION_FRIENDS;
    IDirect3DDevice9(IDirect3D9* d3d, uint32_t adapter, const D3DCAPS9& caps, uint32_t behaviour);
    ~IDirect3DDevice9() override;

    HRESULT Open(HWND focusWindow, D3DPRESENT_PARAMETERS* params);
    HRESULT BuildTargets();
    void FreeTargets();
    HRESULT ApplyWindowMode();
    void ApplyViewport();

    IDirect3D9* m_d3d;
    uint32_t m_adapter;
    D3DCAPS9 m_caps;
    uint32_t m_behaviour;
    D3DPRESENT_PARAMETERS m_params = {};
    HWND m_window = nullptr;
    bool m_ownWindow = false;
    void* m_context = nullptr;
    bool m_watching = false;
    bool m_changingMode = false;

    uint32_t m_backFbo = 0, m_backColour = 0, m_backDepth = 0;
    uint32_t m_frontFbo = 0, m_frontColour = 0;
    uint32_t m_vao = 0;

    IDirect3DSurface9* m_backBuffer = nullptr;
    IDirect3DSurface9* m_depthSurface = nullptr;

    // The end of the last present (steady clock, nanoseconds; 0 before the first).
    uint64_t m_lastPresentNs = 0;
    void WaitOutRefresh(uint64_t swapStartNs);

    HRESULT m_lossState = D3D_OK;
    int m_inScene = 0;
    D3DVIEWPORT9 m_viewport = {};

    uint32_t m_renderStates[D3D9_RENDER_STATE_COUNT] = {};
    D3DMATERIAL9 m_material = {};
    D3DLIGHT9* m_lights = nullptr; // grown on demand
    uint8_t* m_lightEnabled = nullptr;
    uint32_t m_lightCount = 0;
    PALETTEENTRY* m_palettes = nullptr; // 256 entries per palette number
    uint32_t m_paletteCount = 0;
    uint32_t m_currentPalette = 0xFFFF;

    IDirect3DBaseTexture9* m_textures[MAX_TEXTURE_STAGES] = {};
    IDirect3DVertexBuffer9* m_streams[MAX_STREAMS] = {};
    uint32_t m_streamOffsets[MAX_STREAMS] = {};
    uint32_t m_streamStrides[MAX_STREAMS] = {};
    IDirect3DIndexBuffer9* m_indices = nullptr;
    IDirect3DVertexDeclaration9* m_declaration = nullptr;
    uint32_t m_fvf = 0;
    IDirect3DVertexShader9* m_vertexShader = nullptr;
    IDirect3DPixelShader9* m_pixelShader = nullptr;
    TrackedPtr<class D3D9Pipeline> m_pipeline;

    HRESULT Draw(const struct D3D9DrawCall& call);

    // The batch of DrawPrimitiveUP: the vertices of a triangle list of one
    // stride (allocated at the first batched draw).
    enum
    {
        BATCH_VERTICES = 12288,
        BATCH_MAX_STRIDE = 64,
    };
    bool AddToBatch(uint32_t type, uint32_t count, const void* vertices, uint32_t stride);
    void DrawBatch();
    TrackedArray<uint8_t> m_batchVertices;
    uint32_t m_batchStride = 0;
    uint32_t m_batchVertexCount = 0;

    D3D9DeviceCounters m_counters = {};

    HRESULT RunDraw(const struct D3D9DrawInputs& in, const D3D9DrawCall& call);
    // Clears the box (pixels, top-left origin) inside the redraw clip.
    void ClearBox(uint32_t mask, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    D3DRECT DrawCallBox(const D3D9DrawCall& call) const;
    void AddToDrawBox(const D3DRECT& box);
    static void GrowBox(D3DRECT& into, const D3DRECT& box);
    bool DrawRaisesStencil() const;
    void MakeCheckTarget();
    void FreeCheckTarget();
    D3DRECT m_clip[MAX_CLIP_BOXES] = {};
    uint32_t m_clipCount = 0;
    bool m_clipOn = false;
    bool m_boxing = false;
    D3DRECT m_drawBox = {};
    D3DRECT m_stencilBox = {};
    uint32_t m_targetSerial = 0;
    bool m_checkWanted = false;
    uint32_t m_checkFbo = 0, m_checkColour = 0, m_checkDepth = 0;
};
